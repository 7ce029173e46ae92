#pragma once

#include "DesktopOpener.h"

namespace orvanta {

// Shows the document vault in the file manager, for the buttons of the settings, the vault
// view, the tools pane and the composer.
class VaultOpener
{
public:
    VaultOpener() = delete;

    // Opens LocalVaultWatcher::defaultVaultURL() (recreated first when it is missing); whether
    // the desktop opened it is not reported.
    static void openVaultInFinder(DesktopOpener &opener = DesktopOpener::shared());
};

} // namespace orvanta
