/*
 * Opens the vault's default folder URL through the given opener, ignoring its result.
 */
#include "VaultOpener.h"

#include "vault/LocalVaultWatcher.h"

namespace orvanta {

void VaultOpener::openVaultInFinder(DesktopOpener &opener)
{
    opener.openUrl(QUrl::fromLocalFile(LocalVaultWatcher::defaultVaultURL()));
}

} // namespace orvanta
