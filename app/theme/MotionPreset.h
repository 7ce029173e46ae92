#pragma once

#include <QEasingCurve>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace orvanta {

// One of the theme's animations, for a Behavior or an Animation:
//     Behavior on x { NumberAnimation { duration: Theme.snappy.duration; easing: Theme.snappy.easing } }
// The original's springs become a fixed duration with an easing whose overshoot matches the
// spring's damping; a repeating preset runs forever, reversing on every pass when `reverses`.
struct MotionPreset
{
    Q_GADGET
    QML_VALUE_TYPE(motionPreset)
    Q_PROPERTY(int duration MEMBER duration CONSTANT)
    Q_PROPERTY(QEasingCurve easing MEMBER easing CONSTANT)
    Q_PROPERTY(bool repeats MEMBER repeats CONSTANT)
    Q_PROPERTY(bool reverses MEMBER reverses CONSTANT)

public:
    int duration = 0;   // milliseconds
    QEasingCurve easing;
    bool repeats = false;
    bool reverses = false;

    bool operator==(const MotionPreset &) const = default;
};

} // namespace orvanta
