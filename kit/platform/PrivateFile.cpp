#include "platform/PrivateFile.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvanta {

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        left -= n;
    }
    return true;
}

// A new file beside `target` that no one else could have opened: created here, never there
// before. Its mode is `mode` less the umask.
int createSibling(const QByteArray &target, mode_t mode, QByteArray *name)
{
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = target.left(slash + 1);
    const QByteArray base = target.mid(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = folder + '.' + base + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        const int fd = ::open(name->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// For appending to the regular file at `path`, created when missing; -1 when it cannot be
// opened or something else stands there.
int openForAppend(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info{};
    if (::stat(name.constData(), &info) == 0 && !S_ISREG(info.st_mode))
        return -1;
    const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

bool PrivateFile::makeFolder(const QString &folder, Access access)
{
    const QByteArray path = QFile::encodeName(QDir::cleanPath(QDir(folder).absolutePath()));
    struct stat info{};
    for (qsizetype end = 1; end <= path.size(); ++end) {
        if (end < path.size() && path.at(end) != '/')
            continue;
        const QByteArray part = path.left(end);
        if (::stat(part.constData(), &info) == 0)
            continue;
        if (access == Access::ownerOnly) {
            if (::mkdir(part.constData(), 0700) == 0) {
                // Exactly 0700, whatever the umask takes away.
                ::chmod(part.constData(), 0700);
            } else if (errno != EEXIST) {
                return false;
            }
        } else if (::mkdir(part.constData(), 0777) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

PrivateFile::Content PrivateFile::read(const QString &path)
{
    Content content;
    const QByteArray name = QFile::encodeName(path);
    struct stat info{};
    if (::stat(name.constData(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            content.status = Content::Status::missing;
        } else {
            content.status = Content::Status::unreadable;
            content.error = systemError(errno);
        }
        return content;
    }
    if (!S_ISREG(info.st_mode)) {
        content.status = Content::Status::notRegular;
        return content;
    }
    // Non-blocking, and checked again once open: whatever was put at the path since, a FIFO
    // would be found out instead of waited on.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        content.status = errno == ENOENT ? Content::Status::missing : Content::Status::unreadable;
        content.error = systemError(errno);
        return content;
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        content.status = Content::Status::notRegular;
        return content;
    }
    QByteArray bytes;
    bytes.reserve(qsizetype(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            content.status = Content::Status::unreadable;
            content.error = systemError(errno);
            ::close(fd);
            return content;
        }
        if (n == 0)
            break;
        bytes.append(buffer, n);
    }
    ::close(fd);
    content.status = Content::Status::read;
    content.bytes = std::move(bytes);
    return content;
}

bool PrivateFile::writeAtomically(const QString &path, const QByteArray &bytes, QString *error, Access access)
{
    QByteArray target = QFile::encodeName(QDir(path).absolutePath());
    struct stat info{};
    std::optional<mode_t> existingMode;
    if (::stat(target.constData(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) {
            setError(error, QStringLiteral("Not a regular file: ") + path);
            return false;
        }
        existingMode = info.st_mode & 07777;
        // Through a link to the file it points at, so the link stays a link.
        char resolved[PATH_MAX];
        if (::lstat(target.constData(), &info) == 0 && S_ISLNK(info.st_mode) && ::realpath(target.constData(), resolved))
            target = resolved;
    } else if (errno != ENOENT) {
        setError(error, systemError(errno));
        return false;
    }

    QByteArray temporary;
    const int fd = createSibling(target, access == Access::ownerOnly ? 0600 : 0666, &temporary);
    if (fd < 0) {
        setError(error, systemError(errno));
        return false;
    }
    bool written = writeAll(fd, bytes);
    int failure = written ? 0 : errno;
    if (written && existingMode) {
        written = ::fchmod(fd, *existingMode) == 0;
    } else if (written && access == Access::ownerOnly) {
        // Exactly 0600, whatever the umask takes away.
        written = ::fchmod(fd, 0600) == 0;
    }
    if (written && ::fsync(fd) != 0)
        written = false;
    if (!written && failure == 0)
        failure = errno;
    if (::close(fd) != 0 && written) {
        written = false;
        failure = errno;
    }
    if (written && ::rename(temporary.constData(), target.constData()) != 0) {
        written = false;
        failure = errno;
    }
    if (!written) {
        ::unlink(temporary.constData());
        setError(error, systemError(failure ? failure : EIO));
    }
    return written;
}

bool PrivateFile::append(const QString &path, const QByteArray &bytes)
{
    const int fd = openForAppend(path);
    if (fd < 0)
        return false;
    const bool written = writeAll(fd, bytes);
    return ::close(fd) == 0 && written;
}

bool PrivateFile::prepareForAppend(const QString &path)
{
    const int fd = openForAppend(path);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace orvanta
