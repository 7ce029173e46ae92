/*
 * Drives a value that eases from 0 to 1 and back over two durations, for breathing animations.
 * Starting resets an elapsed timer, and each tick derives the value from elapsed time rather than
 * by counting ticks, so late ticks never drift. Any change of duration, easing or step recomputes
 * the tick interval.
 */
#include "BreathClock.h"

#include <algorithm>
#include <cmath>

namespace orvanta {

BreathClock::BreathClock(QObject *parent)
    : QObject(parent)
{
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &BreathClock::tick);
    retime();
}

void BreathClock::setRunning(bool running)
{
    if (running == m_running)
        return;
    m_running = running;
    if (running) {
        // Each breath starts breathed out.
        m_clock.start();
        m_timer.start();
        if (m_value != 0) {
            m_value = 0;
            Q_EMIT valueChanged();
        }
    } else {
        m_timer.stop();
    }
    Q_EMIT runningChanged();
}

void BreathClock::setDuration(int milliseconds)
{
    milliseconds = std::max(1, milliseconds);
    if (milliseconds == m_duration)
        return;
    m_duration = milliseconds;
    retime();
    Q_EMIT durationChanged();
}

void BreathClock::setEasing(const QEasingCurve &easing)
{
    if (easing == m_easing)
        return;
    m_easing = easing;
    retime();
    Q_EMIT easingChanged();
}

void BreathClock::setStep(double step)
{
    if (!std::isfinite(step) || step <= 0)
        step = 1;
    if (step == m_step)
        return;
    m_step = step;
    retime();
    Q_EMIT stepChanged();
}

double BreathClock::valueAt(qint64 elapsed, int duration, const QEasingCurve &easing)
{
    const qint64 period = 2 * qint64(std::max(1, duration));
    // This is a triangle wave: with duration 1000, elapsed times 300 and 1700 both give progress
    // 0.3, one rising and one falling. The double modulo keeps a negative elapsed time in range.
    const qint64 at = ((elapsed % period) + period) % period;
    const double progress = at <= duration ? double(at) / duration : double(period - at) / duration;
    return easing.valueForProgress(std::clamp(progress, 0.0, 1.0));
}

int BreathClock::intervalFor(int duration, const QEasingCurve &easing, double step)
{
    // The curve's steepest slope, sampled finely enough for the theme's smooth curves.
    constexpr int samples = 200;
    double steepest = 0;
    for (int i = 0; i < samples; ++i) {
        const double a = easing.valueForProgress(double(i) / samples);
        const double b = easing.valueForProgress(double(i + 1) / samples);
        steepest = std::max(steepest, std::abs(b - a) * samples);
    }
    // A flat curve never changes, so the slowest interval is enough.
    if (steepest <= 0)
        return longestInterval;
    // This is the time the value needs to move one step at its fastest: a linear curve (slope 1)
    // over 1000 ms with step 0.01 waits 10 ms, then the result is clamped to the class's bounds.
    const double wait = step * std::max(1, duration) / steepest;
    return int(std::clamp(std::floor(wait), double(shortestInterval), double(longestInterval)));
}

void BreathClock::retime()
{
    const int before = m_timer.interval();
    m_timer.setInterval(intervalFor(m_duration, m_easing, m_step));
    if (m_timer.interval() != before)
        Q_EMIT intervalChanged();
}

void BreathClock::tick()
{
    const double now = valueAt(m_clock.elapsed(), m_duration, m_easing);
    if (now == m_value)
        return;
    // Only a move that shows: a tick near the turn of the breath changes nothing worth a frame.
    if (std::abs(now - m_value) < m_step / 2 && now != 0 && now != 1)
        return;
    // Exactly 0 and 1 bypass the threshold above, so the breath always lands on its extremes.
    m_value = now;
    Q_EMIT valueChanged();
}

} // namespace orvanta
