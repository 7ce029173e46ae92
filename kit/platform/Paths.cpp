/*
 * Resolves the app's folders on Linux from HOME, the XDG variables and QStandardPaths. Each base
 * folder is computed once into a function-local static, so it is initialised on first use and
 * later changes to the environment are not seen. The leaf paths are rebuilt on each call by
 * appending fixed names to those cached bases. `userFolders` filters the standard user locations,
 * and `extension` works on the string alone, without touching the disk.
 */
#include "platform/Paths.h"

#include <QDir>
#include <QStandardPaths>

namespace orvanta {

namespace {

// Only cleans the path, collapsing separators and resolving . and ..; a relative input stays
// relative, so absoluteness must come from the caller.
QString cleanAbsolute(const QString &path)
{
    return QDir::cleanPath(path);
}

// An XDG base folder: the variable when it holds an absolute path (the XDG rule: relative
// values are ignored), else the default under the home folder.
QString xdgBase(const char *variable, const QString &fallbackUnderHome)
{
    const QString value = qEnvironmentVariable(variable);
    // For example, XDG_DATA_HOME="data" is relative, is ignored, and gives $HOME/.local/share.
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return cleanAbsolute(value);
    // Calls home(), so home's cached value is initialised before any XDG base that falls back.
    return cleanAbsolute(Paths::home() + QLatin1Char('/') + fallbackUnderHome);
}

} // namespace

QString Paths::home()
{
    static const QString value = [] {
        const QString h = qEnvironmentVariable("HOME");
        // A HOME that is unset or set but empty falls back to QDir::homePath().
        return cleanAbsolute(h.isEmpty() ? QDir::homePath() : h);
    }();
    return value;
}

QString Paths::dataHome()
{
    static const QString value = xdgBase("XDG_DATA_HOME", QStringLiteral(".local/share"));
    return value;
}

QString Paths::configHome()
{
    static const QString value = xdgBase("XDG_CONFIG_HOME", QStringLiteral(".config"));
    return value;
}

QString Paths::cacheHome()
{
    static const QString value = xdgBase("XDG_CACHE_HOME", QStringLiteral(".cache"));
    return value;
}

QString Paths::stateHome()
{
    static const QString value = xdgBase("XDG_STATE_HOME", QStringLiteral(".local/state"));
    return value;
}

// Not cached themselves; each call rebuilds the path from the cached bases, so the results stay
// the same for the process's life.
QString Paths::pelmoraSupportDir() { return dataHome() + QStringLiteral("/Pelmora"); }
QString Paths::appSupportDir() { return dataHome() + QStringLiteral("/Pelmora/Orvanta"); }
QString Paths::bundleSupportDir() { return dataHome() + QStringLiteral("/com.pelmora.orvanta"); }
QString Paths::logDir() { return stateHome() + QStringLiteral("/Pelmora"); }
QString Paths::logFile() { return logDir() + QStringLiteral("/orvanta.log"); }
QString Paths::engineLogFile() { return logDir() + QStringLiteral("/kavrin.log"); }
QString Paths::updatesDir() { return cacheHome() + QStringLiteral("/Pelmora/OrvantaUpdates"); }
QString Paths::defaultsFile() { return configHome() + QStringLiteral("/Pelmora/Orvanta/defaults.json"); }

QString Paths::documentsDir()
{
    static const QString value = [] {
        const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // When the desktop reports no documents folder, ~/Documents is used.
        return cleanAbsolute(docs.isEmpty() ? home() + QStringLiteral("/Documents") : docs);
    }();
    return value;
}

QString Paths::vaultDir() { return documentsDir() + QStringLiteral("/Orvanta Vault"); }
QString Paths::pelmoraHome() { return home() + QStringLiteral("/.pelmora"); }
QString Paths::modelsDir() { return pelmoraHome() + QStringLiteral("/models"); }
QString Paths::engineConfigFile() { return pelmoraHome() + QStringLiteral("/config/kavrin.json"); }

QStringList Paths::userFolders()
{
    static const QStringList value = [] {
        QStringList folders;
        const QString homeDir = home();
        // The order decides which duplicate is kept: the first location to resolve to a folder
        // wins, and later ones naming the same folder are dropped.
        for (const auto location : {QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation,
                                    QStandardPaths::DownloadLocation, QStandardPaths::MusicLocation,
                                    QStandardPaths::PicturesLocation, QStandardPaths::MoviesLocation}) {
            const QString folder = QStandardPaths::writableLocation(location);
            if (folder.isEmpty())
                continue;
            const QString clean = cleanAbsolute(folder);
            // xdg-user-dirs points unused folders at $HOME; allowing that would allow everything.
            if (clean == homeDir || folders.contains(clean))
                continue;
            folders.append(clean);
        }
        return folders;
    }();
    return value;
}

QString Paths::extension(const QString &path)
{
    // With no slash, lastIndexOf gives -1, and +1 makes the whole path the name.
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // -1 means there is no dot; 0 means the dot begins the name. For example, ".pdf" gives empty,
    // "a.tar.gz" gives "gz", and "notes." gives dot 5, so mid(6) is empty.
    if (dot <= 0)
        return {};
    return name.mid(dot + 1);
}

} // namespace orvanta
