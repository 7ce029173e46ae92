#pragma once

#include "PrepaintedItem.h"

#include <QColor>
#include <QList>
#include <QtQml/qqmlregistration.h>

namespace orvanta {

// A rounded rectangle filled with one colour and outlined with a gradient running from the
// top-left to the bottom-right corner (QML `GradientFrame`), which a Rectangle's border cannot
// draw. The outline's colours are evenly spaced along that diagonal; it lies inside the item.
class GradientFrame : public PrepaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(qreal borderWidth READ borderWidth WRITE setBorderWidth NOTIFY borderWidthChanged)
    Q_PROPERTY(QList<QColor> borderColors READ borderColors WRITE setBorderColors NOTIFY borderColorsChanged)

public:
    explicit GradientFrame(QQuickItem *parent = nullptr);

    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    qreal borderWidth() const { return m_borderWidth; }
    void setBorderWidth(qreal width);
    QList<QColor> borderColors() const { return m_borderColors; }
    void setBorderColors(const QList<QColor> &colors);

Q_SIGNALS:
    void radiusChanged();
    void colorChanged();
    void borderWidthChanged();
    void borderColorsChanged();

protected:
    Painting painting() const override;

private:
    qreal m_radius = 0;
    QColor m_color = Qt::transparent;
    qreal m_borderWidth = 1;
    QList<QColor> m_borderColors;
};

} // namespace orvanta
