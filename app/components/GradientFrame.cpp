#include "GradientFrame.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace orvanta {

GradientFrame::GradientFrame(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void GradientFrame::setRadius(qreal radius)
{
    if (radius == m_radius)
        return;
    m_radius = radius;
    update();
    Q_EMIT radiusChanged();
}

void GradientFrame::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
    Q_EMIT colorChanged();
}

void GradientFrame::setBorderWidth(qreal width)
{
    if (width == m_borderWidth)
        return;
    m_borderWidth = width;
    update();
    Q_EMIT borderWidthChanged();
}

void GradientFrame::setBorderColors(const QList<QColor> &colors)
{
    if (colors == m_borderColors)
        return;
    m_borderColors = colors;
    update();
    Q_EMIT borderColorsChanged();
}

void GradientFrame::paint(QPainter *painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(0, 0, width(), height());
    QPainterPath shape;
    shape.addRoundedRect(bounds, m_radius, m_radius);
    painter->fillPath(shape, m_color);

    if (m_borderWidth <= 0 || m_borderColors.isEmpty())
        return;
    QLinearGradient gradient(bounds.topLeft(), bounds.bottomRight());
    const int last = int(m_borderColors.size()) - 1;
    for (int i = 0; i <= last; ++i)
        gradient.setColorAt(last == 0 ? 0 : double(i) / last, m_borderColors[i]);
    // Stroked along a path inset by half the width, so the whole line stays inside the item.
    const qreal half = m_borderWidth / 2;
    const QRectF line = bounds.adjusted(half, half, -half, -half);
    const qreal radius = qMax<qreal>(0, m_radius - half);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(QBrush(gradient), m_borderWidth));
    painter->drawRoundedRect(line, radius, radius);
}

} // namespace orvanta
