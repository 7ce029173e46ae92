#pragma once

#include "KavrinState.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace orvanta {

// The numbers behind the small status views (QML singleton `StatusMetrics`): the status orb's
// scale, layers and badge, the voice waveform's bars and the thinking spinner's ring. The views
// only bind to these; every function is pure.
class StatusMetrics : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // What moves the orb's badge symbol: the three dots lighting in turn while thinking, a
    // fading pulse while listening; nothing while speaking or with reduced motion.
    enum class BadgeEffect { None, VariableColor, Pulse };
    Q_ENUM(BadgeEffect)

    explicit StatusMetrics(QObject *parent = nullptr);

    // --- Status orb, `size` being its diameter ---

    // 1 with reduced motion; idle 0.94 or 1.06 (breathing out or in); listening
    // 1 + min(0.45 × level, 0.35); thinking 1; speaking 1 + min(0.5 × level, 0.4).
    Q_INVOKABLE double orbScale(orvanta::KavrinStates::KavrinState state, double level, bool breatheUp,
                                bool reduceMotion) const;
    // How far one breath carries the idle scale (from breathing out to breathing in); 0 with
    // reduced motion.
    Q_INVOKABLE double orbBreathSwing(bool reduceMotion) const;
    Q_INVOKABLE double orbDiscOpacity(orvanta::KavrinStates::KavrinState state) const;
    Q_INVOKABLE double orbBrandOpacity(orvanta::KavrinStates::KavrinState state) const;
    Q_INVOKABLE double orbRingWidth(double size) const;
    Q_INVOKABLE double orbBrandSize(double size) const;
    // The badge's symbol; empty while idle (no badge).
    Q_INVOKABLE QString orbBadgeSymbol(orvanta::KavrinStates::KavrinState state) const;
    Q_INVOKABLE double orbBadgeSymbolSize(double size) const;
    Q_INVOKABLE double orbBadgeDiameter(double size) const;   // the symbol padded on every side
    // From the orb's centre to the badge's, both to the right and downwards.
    Q_INVOKABLE double orbBadgeOffset(double size) const;
    Q_INVOKABLE orvanta::StatusMetrics::BadgeEffect orbBadgeEffect(orvanta::KavrinStates::KavrinState state,
                                                                  bool reduceMotion) const;

    // --- Voice waveform; `t` is in seconds since 2001-01-01 00:00:00 UTC ---

    Q_INVOKABLE double waveformAmplitude(double level, bool active) const;
    // (|sin(7t + 0.42 × index)| × 0.75 + 0.25) × amplitude × 48 + 4.
    Q_INVOKABLE double waveformBarHeight(double t, int index, double level, bool active) const;
    Q_INVOKABLE double waveformBarOpacity(bool active) const;
    // `t` held to the last 1/24 s: the bars change at most 24 times a second.
    Q_INVOKABLE double waveformTick(double t) const;
    // How long the waveform's clock runs before it starts over: a whole number of the bars'
    // periods (π/7 s), so starting over shows no jump.
    Q_INVOKABLE double waveformClockSpan() const;
    Q_INVOKABLE double referenceSeconds(const QDateTime &date) const;

    // --- Thinking spinner ---

    // The ring stays 8 % larger than the pulsing core.
    Q_INVOKABLE double spinnerRingScale(double pulse) const;
};

} // namespace orvanta
