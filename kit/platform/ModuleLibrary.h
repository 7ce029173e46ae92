#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>

namespace orvanta {

// One of the app's own libraries that is loaded the first time it is needed instead of at
// start-up (the media module, the PDF reader): what it links would otherwise be loaded and
// relocated before the window shows. The library exports one C function, `entry`, that
// returns a table of entry points; `accepts` says whether a table is of this build.
class ModuleLibrary
{
public:
    using Accepts = bool (*)(const void *api);

    ModuleLibrary(const char *fileName, const char *entry, Accepts accepts, QString failureEvent);
    ModuleLibrary(const ModuleLibrary &) = delete;
    ModuleLibrary &operator=(const ModuleLibrary &) = delete;

    // Where a module is looked for, in order: the installed library folder beside the
    // executable's, the executable's own folder, then the build's output folder.
    static QStringList defaultFolders();

    QString fileName() const { return QString::fromLatin1(m_fileName); }
    // Replaces the folders searched; only before the first use.
    void setFolders(const QStringList &folders);

    // The module's table, loading it on the first call (any thread); nothing, with the reason
    // in `error`, when it cannot be loaded. A failure is remembered and logged once, as
    // `failureEvent` with the reason.
    const void *api(QString *error = nullptr);

private:
    const char *const m_fileName;
    const char *const m_entry;
    const Accepts m_accepts;
    const QString m_failureEvent;

    QMutex m_lock;
    QStringList m_folders;
    bool m_tried = false;
    const void *m_api = nullptr;
    QString m_error;
};

} // namespace orvanta
