#include "SpinnerRing.h"

#include <QConicalGradient>
#include <QPainter>
#include <QPen>

#include <algorithm>

namespace orvanta {

namespace {

// The track under the arc, as a share of the arc's own opacity.
constexpr qreal trackOpacity = 0.18;
// The arc covers three quarters of the circle.
constexpr qreal arcShare = 0.75;

} // namespace

SpinnerRing::SpinnerRing(QQuickItem *parent)
    : PrepaintedItem(parent)
{
}

void SpinnerRing::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    repaint();
    Q_EMIT colorChanged();
}

void SpinnerRing::setLineWidth(qreal width)
{
    if (width == m_lineWidth)
        return;
    m_lineWidth = width;
    repaint();
    Q_EMIT lineWidthChanged();
}

PrepaintedItem::Painting SpinnerRing::painting() const
{
    return [color = m_color, lineWidth = m_lineWidth](QPainter &painter, QSizeF size) {
        const qreal side = std::min(size.width(), size.height());
        if (side <= lineWidth || lineWidth <= 0)
            return;
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF centre(size.width() / 2, size.height() / 2);
        const qreal radius = (side - lineWidth) / 2;
        const QRectF ring(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);

        QColor track = color;
        track.setAlphaF(float(color.alphaF() * trackOpacity));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(track, lineWidth));
        painter.drawEllipse(ring);

        // A conical gradient runs anticlockwise from its start angle: the head at the top in full
        // colour, the tail fading to nothing three quarters of the way round.
        QColor clear = color;
        clear.setAlpha(0);
        QConicalGradient gradient(centre, 90);
        gradient.setColorAt(0, color);
        gradient.setColorAt(arcShare, clear);
        gradient.setColorAt(1, clear);
        painter.setPen(QPen(QBrush(gradient), lineWidth, Qt::SolidLine, Qt::FlatCap));
        painter.drawArc(ring, 90 * 16, int(arcShare * 360 * 16));
        // A round head; a round cap would take the gradient's faded end just past the top.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QPointF(centre.x(), centre.y() - radius), lineWidth / 2, lineWidth / 2);
    };
}

} // namespace orvanta
