#pragma once

#include <QEasingCurve>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace orvanta {

// A slow, endless back-and-forth (a breath) that moves only as often as the eye can tell: while
// `running`, `value` goes from 0 to 1 over `duration` along `easing` and back again, forever,
// and changes only in steps of about `step`. A small orb that breathes by a pixel or two is
// thus redrawn a few times a second rather than at the display's full rate, and looks the same:
//
//     BreathClock { running: orb.breathing; duration: Theme.breathe.duration
//                   easing: Theme.breathe.easing; step: 0.25 / (orb.size * swing) }
//
// The steps are timed for the fastest part of the curve; slower parts take fewer changes. A
// value that did not move wakes nothing. GUI thread only.
class BreathClock : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
    Q_PROPERTY(int duration READ duration WRITE setDuration NOTIFY durationChanged)
    Q_PROPERTY(QEasingCurve easing READ easing WRITE setEasing NOTIFY easingChanged)
    Q_PROPERTY(double step READ step WRITE setStep NOTIFY stepChanged)
    Q_PROPERTY(double value READ value NOTIFY valueChanged)
    Q_PROPERTY(int interval READ interval NOTIFY intervalChanged)

public:
    // The longest and shortest wait between two looks at the clock: however small the step, a
    // breath never moves less often than this, nor more often than a display refreshes.
    static constexpr int longestInterval = 120;
    static constexpr int shortestInterval = 16;

    explicit BreathClock(QObject *parent = nullptr);

    bool running() const { return m_running; }
    void setRunning(bool running);
    int duration() const { return m_duration; }
    void setDuration(int milliseconds);
    QEasingCurve easing() const { return m_easing; }
    void setEasing(const QEasingCurve &easing);
    double step() const { return m_step; }
    void setStep(double step);
    double value() const { return m_value; }
    // The wait between two looks at the clock, in milliseconds.
    int interval() const { return m_timer.interval(); }

    // Where the breath is `elapsed` milliseconds after it began: 0 at the start, 1 after one
    // `duration`, 0 again after two.
    static double valueAt(qint64 elapsed, int duration, const QEasingCurve &easing);
    // The wait that moves a breath along `easing` by about `step` at its fastest.
    static int intervalFor(int duration, const QEasingCurve &easing, double step);

Q_SIGNALS:
    void runningChanged();
    void durationChanged();
    void easingChanged();
    void stepChanged();
    void valueChanged();
    void intervalChanged();

private:
    void retime();
    void tick();

    bool m_running = false;
    int m_duration = 2400;
    QEasingCurve m_easing{QEasingCurve::InOutSine};
    double m_step = 0.05;
    double m_value = 0;
    QTimer m_timer;
    QElapsedTimer m_clock;
};

} // namespace orvanta
