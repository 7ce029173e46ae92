/*
 * Loads one of the app's module libraries the first time its table is asked for, under a mutex so
 * any thread may ask. It tries each folder in order, resolves the exported entry function, calls
 * it and keeps the first table that `m_accepts` approves. The outcome is settled once: `m_tried`
 * stops any later search, and on failure the joined reasons are logged once and handed back on
 * every later call. Because of that, `setFolders` only changes the search when it comes before the
 * first `api` call.
 */
#include "platform/ModuleLibrary.h"

#include "log/OrvantaLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QMutexLocker>

namespace orvanta {

ModuleLibrary::ModuleLibrary(const char *fileName, const char *entry, Accepts accepts, QString failureEvent)
    : m_fileName(fileName)
    , m_entry(entry)
    , m_accepts(accepts)
    , m_failureEvent(std::move(failureEvent))
{
}

QStringList ModuleLibrary::defaultFolders()
{
    QStringList folders;
    const QString executableFolder = QCoreApplication::applicationDirPath();
    if (!executableFolder.isEmpty()) {
        // cleanPath removes doubled separators and dot segments from the joined folder path.
        folders.append(QDir::cleanPath(executableFolder + QStringLiteral("/" ORVANTA_MODULE_RELATIVE_DIR)));
        folders.append(executableFolder);
    }
    folders.append(QStringLiteral(ORVANTA_MODULE_BUILD_DIR));
    return folders;
}

void ModuleLibrary::setFolders(const QStringList &folders)
{
    QMutexLocker locker(&m_lock);
    m_folders = folders;
}

const void *ModuleLibrary::api(QString *error)
{
    QMutexLocker locker(&m_lock);
    if (!m_tried) {
        m_tried = true;
        // An empty list given to setFolders falls back to the default folders too.
        const QStringList folders = m_folders.isEmpty() ? defaultFolders() : m_folders;
        QStringList reasons;
        for (const QString &folder : folders) {
            if (folder.isEmpty())
                continue;
            const QString path = QDir(folder).filePath(fileName());
            if (!QFileInfo::exists(path))
                continue;
            // Never unloaded (QLibrary's destructor leaves it loaded): what it made may still
            // be let go by exit handlers.
            QLibrary library(path);
            using Entry = const void *(*)();
            auto entry = reinterpret_cast<Entry>(library.resolve(m_entry));
            if (!entry) {
                reasons.append(library.errorString());
                continue;
            }
            const void *api = entry();
            // A null table, or one `m_accepts` rejects, is recorded as another build and the
            // search moves on to the next folder.
            if (!api || !m_accepts(api)) {
                reasons.append(QStringLiteral("%1 is of another build").arg(path));
                continue;
            }
            m_api = api;
            break;
        }
        if (!m_api) {
            // When no folder holds the file, the message names every folder searched, joined by
            // ':'. Otherwise it is each folder's reason, joined by "; ".
            m_error = reasons.isEmpty()
                          ? QStringLiteral("%1 not found in %2").arg(fileName(), folders.join(QLatin1Char(':')))
                          : reasons.join(QStringLiteral("; "));
            OrvantaLog::error(m_failureEvent + QStringLiteral(" error=") + m_error);
        }
    }
    // `error` is written only on failure; on success the caller's string is left as it was.
    if (!m_api && error)
        *error = m_error;
    return m_api;
}

} // namespace orvanta
