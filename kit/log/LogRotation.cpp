#include "log/LogRotation.h"

#include <QFile>

#include <cstdio>
#include <sys/stat.h>

namespace orvanta {

QString LogRotation::previousFile(const QString &path)
{
    return path + QStringLiteral(".1");
}

bool LogRotation::rotateIfFull(const QString &path, qint64 limit, qint64 incoming)
{
    if (limit <= 0)
        return false;
    const QByteArray current = QFile::encodeName(path);
    struct stat info = {};
    // The entry itself: a link is left alone rather than followed somewhere else.
    if (::lstat(current.constData(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0)
        return false;
    if (qint64(info.st_size) + qMax<qint64>(incoming, 0) <= limit)
        return false;
    const QByteArray previous = QFile::encodeName(previousFile(path));
    // One rename: the full file is never half moved, and the older generation goes with it.
    if (::rename(current.constData(), previous.constData()) != 0)
        return false;
    // The lines are written unredacted: the kept generation stays the user's alone, whatever
    // mode the file had before.
    ::chmod(previous.constData(), S_IRUSR | S_IWUSR);
    return true;
}

} // namespace orvanta
