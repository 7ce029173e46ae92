/*
 * Stateless mappings from the assistant's state to the voice screen's visuals: each call reads
 * only its arguments, so QML bindings that call it re-evaluate when the state or the reduce-motion
 * setting changes.
 */
#include "VoiceModeContent.h"

namespace orvanta {

VoiceModeContent::VoiceModeContent(QObject *parent)
    : QObject(parent)
{
}

bool VoiceModeContent::waveformActive(KavrinState state) const
{
    return state == KavrinState::listening || state == KavrinState::speaking;
}

QString VoiceModeContent::micSymbol(KavrinState state) const
{
    return state == KavrinState::listening ? QStringLiteral("mic.fill") : QStringLiteral("mic.slash.fill");
}

bool VoiceModeContent::micEffect(KavrinState state, bool reduceMotion) const
{
    return state == KavrinState::listening && !reduceMotion;
}

} // namespace orvanta
