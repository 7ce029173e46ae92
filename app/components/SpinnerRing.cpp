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
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void SpinnerRing::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
    Q_EMIT colorChanged();
}

void SpinnerRing::setLineWidth(qreal width)
{
    if (width == m_lineWidth)
        return;
    m_lineWidth = width;
    update();
    Q_EMIT lineWidthChanged();
}

void SpinnerRing::paint(QPainter *painter)
{
    const qreal side = std::min(width(), height());
    if (side <= m_lineWidth || m_lineWidth <= 0)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    const QPointF centre(width() / 2, height() / 2);
    const qreal radius = (side - m_lineWidth) / 2;
    const QRectF ring(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);

    QColor track = m_color;
    track.setAlphaF(float(m_color.alphaF() * trackOpacity));
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(track, m_lineWidth));
    painter->drawEllipse(ring);

    // A conical gradient runs anticlockwise from its start angle: the head at the top in full
    // colour, the tail fading to nothing three quarters of the way round.
    QColor clear = m_color;
    clear.setAlpha(0);
    QConicalGradient gradient(centre, 90);
    gradient.setColorAt(0, m_color);
    gradient.setColorAt(arcShare, clear);
    gradient.setColorAt(1, clear);
    painter->setPen(QPen(QBrush(gradient), m_lineWidth, Qt::SolidLine, Qt::FlatCap));
    painter->drawArc(ring, 90 * 16, int(arcShare * 360 * 16));
    // A round head; a round cap would take the gradient's faded end just past the top.
    painter->setPen(Qt::NoPen);
    painter->setBrush(m_color);
    painter->drawEllipse(QPointF(centre.x(), centre.y() - radius), m_lineWidth / 2, m_lineWidth / 2);
}

} // namespace orvanta
