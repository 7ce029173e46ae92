#pragma once

#include <QDateTime>
#include <QString>

namespace orvanta {

// A file we could not read is moved aside, never overwritten: the user's data stays on disk
// for whoever wants to recover it. A file we read only in part is kept beside itself before
// anything replaces it.
class SetAside
{
public:
    SetAside() = delete;

    // Renames `path` to "<path>.corrupt-<UTC time>" ("chat_history.json.corrupt-20260305T140709Z"),
    // adding "-2", "-3", … when that name is taken. A regular file set aside is the user's alone
    // (0600) whatever its mode was; one that another name also reaches keeps its mode there, and
    // a private copy of it is set aside instead. Returns the new path, or an empty text when
    // there was nothing to move or the rename failed.
    static QString moveAside(const QString &path, const QDateTime &now = QDateTime::currentDateTimeUtc());

    // Keeps the file at `path`, as it is now, also under "<path>.<kind>-<UTC time>" (named as
    // above), the user's alone (0600): a second name for the same file where the file system
    // has them and no other name reaches it (the file is then made private too), else a copy. A
    // later replacement of `path` then leaves the kept file as it was. When a file of that kind
    // beside it already is the same file, nothing is made and its path is returned. Empty when
    // nothing could be kept.
    static QString keep(const QString &path, const QString &kind, const QDateTime &now = QDateTime::currentDateTimeUtc());

    // Writes `bytes` beside `path` as "<path>.<kind>-<UTC time>" (named as above), the user's
    // alone (0600): for what the file at `path` never held whole. Returns the new path, or an
    // empty text when nothing could be written.
    static QString keepBytes(const QString &path, const QString &kind, const QByteArray &bytes,
                             const QDateTime &now = QDateTime::currentDateTimeUtc());
};

} // namespace orvanta
