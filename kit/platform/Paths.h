#pragma once

#include <QString>
#include <QStringList>

namespace orvanta {

// Where the app keeps its files on Linux. Every folder comes from the environment (HOME and the
// XDG variables) the first time it is asked for and is kept for the life of the process; leaf
// names are the ones the app has always used, so files stay recognisable across platforms.
class Paths
{
public:
    Paths() = delete;

    static QString home();            // $HOME
    static QString dataHome();        // $XDG_DATA_HOME, else ~/.local/share
    static QString configHome();      // $XDG_CONFIG_HOME, else ~/.config
    static QString cacheHome();       // $XDG_CACHE_HOME, else ~/.cache
    static QString stateHome();       // $XDG_STATE_HOME, else ~/.local/state

    // The maker's per-user folder, and the app's own folder inside it
    // (personality.json, user_discovery.json, chat_history.json).
    static QString pelmoraSupportDir();   // <data>/Pelmora
    static QString appSupportDir();       // <data>/Pelmora/Orvanta
    // The folder named after the app's identifier (vault_catalog.json).
    static QString bundleSupportDir();    // <data>/com.pelmora.orvanta

    static QString logDir();              // <state>/Pelmora
    static QString logFile();             // <state>/Pelmora/orvanta.log
    static QString engineLogFile();       // <state>/Pelmora/kavrin.log
    static QString updatesDir();          // <cache>/Pelmora/OrvantaUpdates
    static QString defaultsFile();        // <config>/Pelmora/Orvanta/defaults.json

    // The user's documents folder as the desktop names it (localised names included).
    static QString documentsDir();
    static QString vaultDir();            // <documents>/Orvanta Vault

    // The engine's own folders.
    static QString pelmoraHome();         // ~/.pelmora
    static QString modelsDir();           // ~/.pelmora/models
    static QString engineConfigFile();    // ~/.pelmora/config/kavrin.json

    // The XDG user folders (desktop, documents, downloads, music, pictures, videos) as
    // resolved for this user; a folder that resolves to the home folder itself is left out.
    static QStringList userFolders();

    // The extension of the path's last component as written, without the dot: what follows its
    // last full stop, unless that full stop begins the name (".pdf" is a hidden file without
    // one). Empty when there is none, also for a name ending in a full stop.
    static QString extension(const QString &path);
};

} // namespace orvanta
