/*
 * Keeps the frame's four look properties and hands PrepaintedItem a painting that fills a rounded
 * rectangle with one colour and strokes a diagonal gradient outline inside it. Each setter ignores
 * an equal value; otherwise it stores the value, calls repaint() so a new picture is started with
 * it, and then emits its signal.
 */
#include "GradientFrame.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace orvanta {

GradientFrame::GradientFrame(QQuickItem *parent)
    : PrepaintedItem(parent)
{
}

void GradientFrame::setRadius(qreal radius)
{
    // Exact comparison: setting an equal value starts no new picture and emits nothing.
    if (radius == m_radius)
        return;
    m_radius = radius;
    repaint();
    Q_EMIT radiusChanged();
}

void GradientFrame::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    repaint();
    Q_EMIT colorChanged();
}

void GradientFrame::setBorderWidth(qreal width)
{
    if (width == m_borderWidth)
        return;
    m_borderWidth = width;
    repaint();
    Q_EMIT borderWidthChanged();
}

void GradientFrame::setBorderColors(const QList<QColor> &colors)
{
    if (colors == m_borderColors)
        return;
    m_borderColors = colors;
    repaint();
    Q_EMIT borderColorsChanged();
}

PrepaintedItem::Painting GradientFrame::painting() const
{
    // The closure captures copies of the four fields because it runs on a painting thread and may
    // outlive the item, so any change made after this returns needs another repaint().
    return [radius = m_radius, color = m_color, borderWidth = m_borderWidth,
            borderColors = m_borderColors](QPainter &painter, QSizeF size) {
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds(QPointF(0, 0), size);
        QPainterPath shape;
        shape.addRoundedRect(bounds, radius, radius);
        painter.fillPath(shape, color);

        // With a width of 0 or less, or no colours, only the fill is drawn.
        if (borderWidth <= 0 || borderColors.isEmpty())
            return;
        QLinearGradient gradient(bounds.topLeft(), bounds.bottomRight());
        const int last = int(borderColors.size()) - 1;
        // Stops are spaced evenly from 0 to 1, so three colours sit at 0, 0.5 and 1. A single
        // colour sits at 0 alone, which avoids dividing by zero.
        for (int i = 0; i <= last; ++i)
            gradient.setColorAt(last == 0 ? 0 : double(i) / last, borderColors[i]);
        // Stroked along a path inset by half the width, so the whole line stays inside the item.
        const qreal half = borderWidth / 2;
        const QRectF line = bounds.adjusted(half, half, -half, -half);
        // The inset path's corner radius shrinks by the same half width and is clamped at 0. For
        // example, radius 8 with width 4 gives 6.
        const qreal inner = qMax<qreal>(0, radius - half);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QBrush(gradient), borderWidth));
        painter.drawRoundedRect(line, inner, inner);
    };
}

} // namespace orvanta
