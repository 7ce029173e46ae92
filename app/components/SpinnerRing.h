#pragma once

#include "PrepaintedItem.h"

#include <QColor>
#include <QtQml/qqmlregistration.h>

namespace orvanta {

// The ring of an indeterminate progress spinner (QML `SpinnerRing`): a faint full circle with
// an arc of three quarters over it, full colour at its head (the top) and fading out along its
// tail, anticlockwise. Turning it is the item's own `rotation`; ActivitySpinner does that. The
// ring fills the item's smaller side, its stroke inside the item.
class SpinnerRing : public PrepaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(qreal lineWidth READ lineWidth WRITE setLineWidth NOTIFY lineWidthChanged)

public:
    explicit SpinnerRing(QQuickItem *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    qreal lineWidth() const { return m_lineWidth; }
    void setLineWidth(qreal width);

Q_SIGNALS:
    void colorChanged();
    void lineWidthChanged();

protected:
    Painting painting() const override;

private:
    QColor m_color = Qt::white;
    qreal m_lineWidth = 2;
};

} // namespace orvanta
