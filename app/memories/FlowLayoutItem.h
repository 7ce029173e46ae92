#pragma once

#include <QList>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace orvanta {

// QML's `FlowLayout { spacing: 6 }`: places its visible children at their implicit sizes, left
// to right, wrapping when the next child would pass the right edge, with the kit's FlowLayout
// rule (QML's Flow keeps an oversized child on an empty row; this one starts a new row for it).
//
// Its implicit width is the room taken when nobody sets a width (400); its implicit height is
// what the rows take at the current width. A Repeater among the children is not laid out (it
// only makes the chips). Children are resized to their implicit sizes. GUI thread only.
class FlowLayoutItem : public QQuickItem
{
    Q_OBJECT
    QML_NAMED_ELEMENT(FlowLayout)
    Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)

public:
    explicit FlowLayoutItem(QQuickItem *parent = nullptr);

    qreal spacing() const { return m_spacing; }
    void setSpacing(qreal spacing);

Q_SIGNALS:
    void spacingChanged();

protected:
    void updatePolish() override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void componentComplete() override;

private:
    QList<QQuickItem *> laidOutChildren() const;
    void watch(QQuickItem *child);

    qreal m_spacing = 0;
};

} // namespace orvanta
