/*
 * Computes the numbers that the status orb, the voice waveform and the thinking spinner's ring
 * bind to, as a QML singleton. Each function works only from its arguments and a few fixed
 * constants, so QML can call them in any order and as often as it likes. A few build on others:
 * the badge diameter pads the symbol size, the breath swing subtracts two idle scales, and the bar
 * height scales the waveform amplitude.
 */
#include "StatusMetrics.h"

#include "StateSymbols.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orvanta {

namespace {

// Added on both sides of the badge symbol. For size 40 the symbol is max(8.8, 8) = 8.8, so the
// badge diameter is 8.8 + 2 × 4 = 16.8.
constexpr double badgePadding = 4;
// The waveform's fastest redraw, per second.
constexpr double waveformFrameRate = 24;

} // namespace

StatusMetrics::StatusMetrics(QObject *parent)
    : QObject(parent)
{
}

double StatusMetrics::orbScale(KavrinState state, double level, bool breatheUp, bool reduceMotion) const
{
    if (reduceMotion)
        return 1.0;
    switch (state) {
    case KavrinState::idle:
        return breatheUp ? 1.06 : 0.94;
    case KavrinState::listening:
        // Level 0.5 gives 1 + 0.225 = 1.225. Any level from about 0.78 upward is held at the cap
        // of 1.35.
        return 1 + std::min(0.45 * level, 0.35);
    case KavrinState::thinking:
        return 1.0;
    case KavrinState::speaking:
        return 1 + std::min(0.5 * level, 0.4);
    }
    // Reached only when `state` holds a value outside the listed cases.
    return 1.0;
}

double StatusMetrics::orbBreathSwing(bool reduceMotion) const
{
    // Taken from orbScale, so it follows the idle values: 1.06 − 0.94 = 0.12, or 1 − 1 = 0 with
    // reduced motion.
    return orbScale(KavrinState::idle, 0, true, reduceMotion) - orbScale(KavrinState::idle, 0, false, reduceMotion);
}

double StatusMetrics::orbDiscOpacity(KavrinState state) const
{
    return state == KavrinState::idle ? 0.45 : 0.9;
}

double StatusMetrics::orbBrandOpacity(KavrinState state) const
{
    return state == KavrinState::idle ? 1.0 : 0.92;
}

double StatusMetrics::orbRingWidth(double size) const
{
    // Never thinner than 1: a size of 20 gives 0.8, which is raised to 1.
    return std::max(0.04 * size, 1.0);
}

double StatusMetrics::orbBrandSize(double size) const
{
    return 0.72 * size;
}

QString StatusMetrics::orbBadgeSymbol(KavrinState state) const
{
    return StateSymbols::badgeSymbol(state);
}

double StatusMetrics::orbBadgeSymbolSize(double size) const
{
    return std::max(0.22 * size, 8.0);
}

double StatusMetrics::orbBadgeDiameter(double size) const
{
    return orbBadgeSymbolSize(size) + 2 * badgePadding;
}

double StatusMetrics::orbBadgeOffset(double size) const
{
    return 0.28 * size;
}

StatusMetrics::BadgeEffect StatusMetrics::orbBadgeEffect(KavrinState state, bool reduceMotion) const
{
    if (reduceMotion)
        return BadgeEffect::None;
    switch (state) {
    case KavrinState::thinking:
        return BadgeEffect::VariableColor;
    case KavrinState::listening:
        return BadgeEffect::Pulse;
    case KavrinState::idle:
    case KavrinState::speaking:
        break;
    }
    return BadgeEffect::None;
}

double StatusMetrics::waveformAmplitude(double level, bool active) const
{
    return active ? std::max(level, 0.08) : 0.04;
}

double StatusMetrics::waveformBarHeight(double t, int index, double level, bool active) const
{
    const double wave = std::abs(std::sin(7 * t + 0.42 * index));
    // The wave term is in [0, 1], so the factor is in [0.25, 1]. Active at level 0.5, a bar runs
    // from 0.25 × 0.5 × 48 + 4 = 10 up to 28. Inactive, it stays between 4.48 and 5.92.
    return (wave * 0.75 + 0.25) * waveformAmplitude(level, active) * 48 + 4;
}

double StatusMetrics::waveformBarOpacity(bool active) const
{
    return active ? 0.9 : 0.35;
}

double StatusMetrics::waveformTick(double t) const
{
    // Here t = 10.05 gives floor(241.2) = 241, and 241 / 24 ≈ 10.0417.
    return std::floor(t * waveformFrameRate) / waveformFrameRate;
}

// The span is 8000 periods of π/7 s, so the sine values at 0 and at the span are equal.
double StatusMetrics::waveformClockSpan() const
{
    // About an hour.
    return 8000 * std::numbers::pi / 7;
}

double StatusMetrics::referenceSeconds(const QDateTime &date) const
{
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    // Milliseconds since the fixed reference instant, converted to fractional seconds. The value
    // is negative for earlier dates.
    return reference.msecsTo(date) / 1000.0;
}

double StatusMetrics::spinnerRingScale(double pulse) const
{
    // A pulse of 1 gives 1.08, and a pulse of 0.9 gives 0.972.
    return pulse * 1.08;
}

} // namespace orvanta
