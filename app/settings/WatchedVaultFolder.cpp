/*
 * Keeps the vault folder's path and last path component for the settings view, reread when
 * constructed and on each language change; opening is handed to the vault opener.
 */
#include "WatchedVaultFolder.h"

#include "OrvantaL10n.h"
#include "VaultOpener.h"

#include "vault/LocalVaultWatcher.h"

#include <QFileInfo>

namespace orvanta {

WatchedVaultFolder::WatchedVaultFolder(QObject *parent)
    : QObject(parent)
{
    connect(&OrvantaL10n::shared(), &OrvantaL10n::codeChanged, this, &WatchedVaultFolder::refresh);
    refresh();
}

void WatchedVaultFolder::refresh()
{
    const QString path = LocalVaultWatcher::defaultVaultURL();
    const QString name = QFileInfo(path).fileName();
    // Rereads that change nothing emit nothing.
    if (path == m_path && name == m_name)
        return;
    m_path = path;
    m_name = name;
    Q_EMIT folderChanged();
}

void WatchedVaultFolder::open()
{
    VaultOpener::openVaultInFinder();
}

} // namespace orvanta
