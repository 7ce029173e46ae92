#pragma once

#include "KavrinState.h"

#include <QIcon>
#include <QImage>
#include <QString>

namespace orvanta {

// The tray icon: the app's mark (artwork of its own, else the application's icon), or the
// state's symbol when there is neither, with a small badge symbol in its lower right corner
// while the assistant is busy (the symbols are StateSymbols'). Drawn anew for every state
// change (the image lookup runs again each time, so a mark installed later shows). GUI thread
// only (symbols are drawn with the icon font).
class MenuBarLabel
{
public:
    MenuBarLabel() = delete;

    // The mark's side in the menu bar, in logical pixels.
    static constexpr int markSize = 18;

    // The first of "MenuBarIcon" (compiled in, then installed), "pelmora-icon" (compiled in,
    // then installed), the installed "pelmora-logo" and the application's icon
    // (AppImages::appIconFile()), as a copy fitted into markSize × markSize (aspect kept,
    // centred); null when there is none.
    static QImage markImage();

    // The icon for `state`, `size` pixels square.
    static QImage render(KavrinState state, int size);
    // The same at the sizes trays ask for.
    static QIcon icon(KavrinState state);

private:
    static QImage findMark();
};

} // namespace orvanta
