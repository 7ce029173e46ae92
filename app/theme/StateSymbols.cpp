/*
 * Maps each assistant state to its symbol name by one switch; the badge reuses it, leaving idle
 * blank.
 */
#include "StateSymbols.h"

namespace orvanta {

QString StateSymbols::symbol(KavrinState state)
{
    switch (state) {
    case KavrinState::idle:
        return QStringLiteral("hare.fill");
    case KavrinState::listening:
        return QStringLiteral("waveform");
    case KavrinState::thinking:
        return QStringLiteral("ellipsis");
    case KavrinState::speaking:
        return QStringLiteral("speaker.wave.2.fill");
    }
    // A value outside the four states names no symbol.
    return {};
}

QString StateSymbols::badgeSymbol(KavrinState state)
{
    return state == KavrinState::idle ? QString() : symbol(state);
}

} // namespace orvanta
