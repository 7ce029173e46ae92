/*
 * Paints a blurred disc filled with an angular gradient. Each setter stores its value and requests
 * a repaint; disc size and blur also recompute the implicit size so the blur has room. paint()
 * builds the picture through the static render() at the window's device pixel ratio and draws it
 * at the item's origin.
 */
#include "AngularGlow.h"

#include "ImageBlur.h"

#include <QConicalGradient>
#include <QPainter>
#include <QQuickWindow>

#include <cmath>

namespace orvanta {

AngularGlow::AngularGlow(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void AngularGlow::setColors(const QList<QColor> &colors)
{
    if (colors == m_colors)
        return;
    m_colors = colors;
    update();
    Q_EMIT colorsChanged();
}

void AngularGlow::setDiscSize(qreal size)
{
    if (size == m_discSize)
        return;
    m_discSize = size;
    updateImplicitSize();
    update();
    Q_EMIT discSizeChanged();
}

void AngularGlow::setBlurRadius(qreal radius)
{
    if (radius == m_blurRadius)
        return;
    m_blurRadius = radius;
    updateImplicitSize();
    update();
    Q_EMIT blurRadiusChanged();
}

QImage AngularGlow::render(const QList<QColor> &colors, qreal discSize, qreal blurRadius, QSize size, qreal scale)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (colors.isEmpty() || discSize <= 0 || size.isEmpty())
        return image;
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF centre(size.width() / 2.0, size.height() / 2.0);
        // A conical gradient runs anticlockwise from the right; the stops are mirrored so the
        // colours follow each other clockwise, as on screen angles grow downwards.
        QConicalGradient gradient(centre, 0);
        const int last = int(colors.size()) - 1;
        // With three colours A, B, C the stops are A at 1, B at 0.5 and C at 0; a single colour
        // sits alone at 0, which avoids dividing by zero.
        for (int i = 0; i <= last; ++i)
            gradient.setColorAt(last == 0 ? 0 : 1.0 - double(i) / last, colors[i]);
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        // Disc size and blur radius are given in points, so both are multiplied by the scale to
        // work in device pixels.
        const qreal radius = discSize * scale / 2;
        painter.drawEllipse(centre, radius, radius);
    }
    return ImageBlur::gaussian(image, blurRadius * scale);
}

void AngularGlow::updateImplicitSize()
{
    const qreal side = m_discSize + 2 * ImageBlur::reach(m_blurRadius);
    setImplicitSize(side, side);
}

void AngularGlow::paint(QPainter *painter)
{
    const qreal scale = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize pixels(int(std::ceil(width() * scale)), int(std::ceil(height() * scale)));
    QImage glow = render(m_colors, m_discSize, m_blurRadius, pixels, scale);
    // Tagging the ratio makes drawImage place the device-pixel image at the item's logical size
    // instead of scale times larger.
    glow.setDevicePixelRatio(scale);
    painter->drawImage(QPointF(0, 0), glow);
}

} // namespace orvanta
