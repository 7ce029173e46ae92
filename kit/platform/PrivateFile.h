#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace orvanta {

// How the app's own files are read and written: its data, state, settings and cache.
//
// - Private: they hold what the user said and did, so a file written here is readable by its
//   user alone (0600), also when it replaces one that others could read, and so is every folder
//   created for one (0700). A folder that already exists keeps its mode.
// - Regular files only: something else at a store's path (a FIFO, a device, a folder) is never
//   opened for reading or replaced, so nothing here blocks, whatever stands at the path.
// - Atomic: a file is replaced whole or not at all; a failed write leaves the earlier file as
//   it was. The new text is written to a temporary beside the file (".<name>.<token>"), which
//   is the user's alone whatever the file's own mode, and the temporaries that interrupted
//   saves left behind are removed by the next save.
//
// Folders among the user's own (the vault in their documents) take `Access::usual`: the modes
// the user's umask gives, as any other program's there.
class PrivateFile
{
public:
    PrivateFile() = delete;

    enum class Access {
        ownerOnly,   // files written 0600 (a replaced file too), new folders 0700
        usual,       // new files 0666 and folders 0777, less the umask; a replaced file keeps its mode
    };

    // Creates `folder` with every missing parent. True when a folder stands there afterwards.
    static bool makeFolder(const QString &folder, Access access = Access::ownerOnly);
    // makeFolder() for a folder of the user's stores: a missing one is made only while the
    // StoreGate allows writing, as for any other write to a store.
    static bool makeStoreFolder(const QString &folder, Access access = Access::ownerOnly);

    struct Content
    {
        enum class Status {
            read,         // `bytes` holds the whole file
            missing,      // nothing at the path
            notRegular,   // a FIFO, a device, a folder, …: never opened
            unreadable,   // there, but could not be read (`error` says why)
        };
        Status status = Status::missing;
        QByteArray bytes;
        QString error;
    };
    // The whole content of the regular file at `path` (links are followed).
    static Content read(const QString &path);
    // The regular file at `path` opened for reading (links are followed), for a reader that
    // takes only part of it; -1 when there is none, with `content` saying why (its bytes stay
    // empty). The caller closes it.
    static int openForReading(const QString &path, Content &content);

    // Replaces the file at `path` with `bytes`: written to a new file beside it (0600 while it
    // is written), flushed to disk, then renamed over it. Under `Access::ownerOnly` the file is
    // 0600 afterwards whatever mode the one it replaced had; under `Access::usual` an existing
    // file's mode is kept. A link
    // at the path is followed, as QSaveFile does. Refused when something other than a regular
    // file stands at the path; the folder must exist. On failure `*error` (when given) says
    // why, and the earlier file is untouched. Temporaries of earlier saves of the same file that
    // were cut short (a killed process) are removed first.
    static bool writeAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr,
                                Access access = Access::ownerOnly);

    // A new file, empty and the user's alone (0600), at the path `pathFor` makes of a fresh
    // random token ("k3x9q1"). It is locked for as long as the returned descriptor stays open,
    // which keeps removeStaleTemporaries away from it. -1 (errno says why) when none could be
    // made; `*path` names the file made.
    static int createTemporary(const std::function<QString(const QString &token)> &pathFor, QString *path);

    // Whether `name` is the name a save of `fileName` gives its temporary.
    static bool isTemporaryName(const QString &name, const QString &fileName);
    // Removes from `folder` the temporaries of interrupted saves: regular files whose name
    // `isTemporaryOf` accepts and that no save is writing right now (a save holds a lock on its
    // temporary until it is renamed into place). Returns how many were removed.
    static int removeStaleTemporaries(const QString &folder, const std::function<bool(const QString &name)> &isTemporaryOf);

    // Appends `bytes` to the regular file at `path`, created when missing (0600). False when it
    // cannot be opened or written, or something else stands there.
    static bool append(const QString &path, const QByteArray &bytes);
    // Makes sure a regular file that can be appended to stands at `path`, as `append` would.
    static bool prepareForAppend(const QString &path);
};

} // namespace orvanta
