#include "SidewaysWheel.h"

#include <QWheelEvent>

#include <cmath>

namespace orvanta {

SidewaysWheel::SidewaysWheel(QQuickItem *parent)
    : QQuickItem(parent)
{
}

void SidewaysWheel::wheelEvent(QWheelEvent *event)
{
    const QPoint angle = event->angleDelta();
    const QPoint pixels = event->pixelDelta();
    // A wheel step is 120 eighths of a degree; a touchpad also gives its distance in pixels.
    const auto distance = [](int eighths, int exact) { return exact != 0 ? qreal(exact) : eighths * pixelsPerStep / 120; };
    qreal towardsStart = 0;
    if (std::abs(angle.x()) > std::abs(angle.y()))
        towardsStart = distance(angle.x(), pixels.x());
    else if (event->modifiers().testFlag(Qt::ShiftModifier) && angle.y() != 0)
        towardsStart = distance(angle.y(), pixels.y());
    if (towardsStart == 0 || !isEnabled()) {
        event->ignore();
        return;
    }
    event->accept();
    Q_EMIT scrolled(-towardsStart);
}

} // namespace orvanta
