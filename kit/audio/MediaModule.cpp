#include "audio/MediaModule.h"

#include "log/OrvantaLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QMutex>
#include <QMutexLocker>

namespace orvanta {

namespace {

struct ModuleState
{
    QMutex lock;
    QStringList folders;
    bool tried = false;
    const MediaModuleApi *api = nullptr;
    QString error;
};

ModuleState &state()
{
    // Never destroyed: the module stays loaded for the life of the process, and devices it
    // made may still be let go by exit handlers.
    static ModuleState *const instance = new ModuleState;
    return *instance;
}

const MediaModuleApi *load(const QStringList &folders, QString *error)
{
    QStringList reasons;
    for (const QString &folder : folders) {
        if (folder.isEmpty())
            continue;
        const QString path = QDir(folder).filePath(QString::fromLatin1(MediaModule::fileName));
        if (!QFileInfo::exists(path))
            continue;
        // Never unloaded (QLibrary's destructor leaves it loaded).
        QLibrary library(path);
        auto entry = reinterpret_cast<OrvantaMediaModuleEntry>(library.resolve(ORVANTA_MEDIA_MODULE_ENTRY));
        if (!entry) {
            reasons.append(library.errorString());
            continue;
        }
        const MediaModuleApi *api = entry();
        if (!api || api->version != MediaModuleApi::currentVersion || !api->microphone || !api->speaker
            || !api->camera || !api->voice) {
            reasons.append(QStringLiteral("%1 is of another build").arg(path));
            continue;
        }
        return api;
    }
    *error = reasons.isEmpty() ? QStringLiteral("%1 not found in %2")
                                     .arg(QString::fromLatin1(MediaModule::fileName), folders.join(QLatin1Char(':')))
                               : reasons.join(QStringLiteral("; "));
    return nullptr;
}

} // namespace

QStringList MediaModule::defaultFolders()
{
    QStringList folders;
    const QString executableFolder = QCoreApplication::applicationDirPath();
    if (!executableFolder.isEmpty()) {
        folders.append(QDir::cleanPath(executableFolder + QStringLiteral("/" ORVANTA_MEDIA_MODULE_RELATIVE_DIR)));
        folders.append(executableFolder);
    }
    folders.append(QStringLiteral(ORVANTA_MEDIA_MODULE_BUILD_DIR));
    return folders;
}

void MediaModule::setFolders(const QStringList &folders)
{
    ModuleState &s = state();
    QMutexLocker locker(&s.lock);
    s.folders = folders;
}

const MediaModuleApi *MediaModule::api(QString *error)
{
    ModuleState &s = state();
    QMutexLocker locker(&s.lock);
    if (!s.tried) {
        s.tried = true;
        const QStringList folders = s.folders.isEmpty() ? defaultFolders() : s.folders;
        s.api = load(folders, &s.error);
        if (!s.api)
            OrvantaLog::error(QStringLiteral("media.module.fail error=") + s.error);
    }
    if (!s.api && error)
        *error = QStringLiteral("Audio and camera support could not be loaded: ") + s.error;
    return s.api;
}

} // namespace orvanta
