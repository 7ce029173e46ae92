#pragma once

#include <QString>

namespace orvanta {

// Keeps a log file bounded: once it is full, "<file>" becomes "<file>.1" (replacing the one
// before, readable by the user alone) and the next line starts a new "<file>". One older
// generation is kept, so a log takes at most twice its limit on disk.
class LogRotation
{
public:
    LogRotation() = delete;

    // 5 MiB: a few days of a busy app, and still quick to open and to send along.
    static constexpr qint64 defaultLimit = 5 * 1024 * 1024;

    // "<path>.1".
    static QString previousFile(const QString &path);

    // Rotates the regular file at `path` when it already holds something and `incoming` more
    // bytes would take it past `limit`. Nothing happens to a missing file, to anything other
    // than a regular file (a link, a FIFO), or when `limit` is not positive. True when the file
    // was rotated.
    static bool rotateIfFull(const QString &path, qint64 limit, qint64 incoming = 0);
};

} // namespace orvanta
