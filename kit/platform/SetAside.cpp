#include "platform/SetAside.h"
#include "platform/PrivateFile.h"
#include "platform/StoreGate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvanta {

namespace {

// "<path>.<kind>-<UTC time>", with "-2", "-3", … when that name is taken.
QString freeName(const QString &path, const QString &kind, const QDateTime &now)
{
    const QString base = path + QLatin1Char('.') + kind + QLatin1Char('-')
        + now.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString target = base;
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = base + QLatin1Char('-') + QString::number(n);
    return target;
}

bool isPrivate(const struct stat &file)
{
    return (file.st_mode & 077) == 0;
}

// A new file at `to`, the user's alone (0600), holding what `from` holds. Nothing is left at
// `to` when the copy fails.
bool copyPrivately(const QString &from, const QString &to)
{
    const QByteArray target = QFile::encodeName(to);
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const int out = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool copied = true;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            copied = got == 0;
            break;
        }
        for (ssize_t done = 0; copied && done < got;) {
            const ssize_t put = ::write(out, buffer + done, size_t(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            copied = put > 0;
            done += put;
        }
        if (!copied)
            break;
    }
    copied = ::close(out) == 0 && copied;
    ::close(in);
    if (!copied)
        ::unlink(target.constData());
    return copied;
}

} // namespace

QString SetAside::moveAside(const QString &path, const QDateTime &now)
{
    if (!QFileInfo::exists(path) || !StoreGate::allows(path))
        return {};
    const QString target = freeName(path, QStringLiteral("corrupt"), now);
    struct stat file{};
    const bool regular = ::lstat(QFile::encodeName(path).constData(), &file) == 0 && S_ISREG(file.st_mode);
    // Reached by another name too: that name keeps its file as it is, and the one set aside is
    // a private copy.
    if (regular && !isPrivate(file) && file.st_nlink > 1 && copyPrivately(path, target)) {
        QFile::remove(path);
        return target;
    }
    if (!QFile::rename(path, target))
        return {};
    // What the store held is the user's alone, whatever mode the file had come with.
    if (regular && !isPrivate(file) && file.st_nlink == 1)
        ::chmod(QFile::encodeName(target).constData(), 0600);
    return target;
}

QString SetAside::keep(const QString &path, const QString &kind, const QDateTime &now)
{
    struct stat file{};
    if (::stat(QFile::encodeName(path).constData(), &file) != 0 || !S_ISREG(file.st_mode) || !StoreGate::allows(path))
        return {};
    const QFileInfo info(path);
    const QStringList earlier = info.dir().entryList({info.fileName() + QLatin1Char('.') + kind + QStringLiteral("-*")},
                                                     QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &name : earlier) {
        const QString candidate = info.dir().filePath(name);
        struct stat kept{};
        if (::lstat(QFile::encodeName(candidate).constData(), &kept) == 0 && S_ISREG(kept.st_mode)
            && kept.st_dev == file.st_dev && kept.st_ino == file.st_ino)
            return candidate;
    }
    const QString target = freeName(path, kind, now);
    // A second name shares the file's mode: it is made only for a file the user's alone, or
    // one that no other name reaches (the store's own, made private with it, as every save of
    // it would make it). A file open to others under another name, or reached through a link,
    // is copied instead.
    struct stat named{};
    const bool direct = ::lstat(QFile::encodeName(path).constData(), &named) == 0 && S_ISREG(named.st_mode);
    if (direct && (isPrivate(file) || file.st_nlink == 1)) {
        const QByteArray linked = QFile::encodeName(target);
        if (::link(QFile::encodeName(path).constData(), linked.constData()) == 0) {
            if (!isPrivate(file))
                ::chmod(linked.constData(), 0600);
            return target;
        }
    }
    return copyPrivately(path, target) ? target : QString();
}

QString SetAside::keepBytes(const QString &path, const QString &kind, const QByteArray &bytes, const QDateTime &now)
{
    const QString target = freeName(path, kind, now);
    return PrivateFile::writeAtomically(target, bytes) ? target : QString();
}

} // namespace orvanta
