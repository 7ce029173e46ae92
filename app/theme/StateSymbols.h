#pragma once

#include "KavrinState.h"

#include <QString>

namespace orvanta {

// The symbol each assistant state shows as, wherever a state is a symbol: the tray's icon
// without a mark and its badge, the status orb's badge.
//
// | state     | symbol                | badge                 |
// | idle      | "hare.fill"           | none                  |
// | listening | "waveform"            | "waveform"            |
// | thinking  | "ellipsis"            | "ellipsis"            |
// | speaking  | "speaker.wave.2.fill" | "speaker.wave.2.fill" |
class StateSymbols
{
public:
    StateSymbols() = delete;

    static QString symbol(KavrinState state);
    // Empty while idle.
    static QString badgeSymbol(KavrinState state);
};

} // namespace orvanta
