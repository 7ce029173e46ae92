/*
 * Passes the views' open-folder request straight to VaultOpener.
 */
#include "VaultFolder.h"

#include "VaultOpener.h"

namespace orvanta {

void VaultFolder::open() const
{
    VaultOpener::openVaultInFinder();
}

} // namespace orvanta
