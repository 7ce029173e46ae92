#include "platform/PrivateFile.h"
#include "platform/StoreGate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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

// The mode the umask leaves of `mode`. Read from /proc: umask(2) can only be read by setting it,
// which would race with files other threads create meanwhile.
mode_t lessUmask(mode_t mode)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
            if (!line.startsWith("Umask:"))
                continue;
            bool ok = false;
            const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
            if (ok)
                return mode & ~mode_t(mask) & 0777;
        }
    }
    // Unknown: the stricter of the usual umasks.
    return mode & ~mode_t(077);
}

// Whether `fd` and the name `path` are still the same file: a cleaner may have removed the name
// between the open and the lock.
bool stillNamed(int fd, const QByteArray &path)
{
    struct stat opened{};
    struct stat named{};
    return ::fstat(fd, &opened) == 0 && ::lstat(path.constData(), &named) == 0 && opened.st_dev == named.st_dev
        && opened.st_ino == named.st_ino;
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

bool PrivateFile::makeStoreFolder(const QString &folder, Access access)
{
    // One already there is no write: nothing is asked, nor a refusal logged.
    if (QFileInfo(folder).isDir())
        return true;
    return StoreGate::allows(folder) && makeFolder(folder, access);
}

int PrivateFile::openForReading(const QString &path, Content &content)
{
    content = Content();
    const QByteArray name = QFile::encodeName(path);
    struct stat info{};
    if (::stat(name.constData(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            content.status = Content::Status::missing;
        } else {
            content.status = Content::Status::unreadable;
            content.error = systemError(errno);
        }
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        content.status = Content::Status::notRegular;
        return -1;
    }
    // Non-blocking, and checked again once open: whatever was put at the path since, a FIFO
    // would be found out instead of waited on.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        content.status = errno == ENOENT ? Content::Status::missing : Content::Status::unreadable;
        content.error = systemError(errno);
        return -1;
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        content.status = Content::Status::notRegular;
        return -1;
    }
    content.status = Content::Status::read;
    return fd;
}

PrivateFile::Content PrivateFile::read(const QString &path)
{
    Content content;
    const int fd = openForReading(path, content);
    if (fd < 0)
        return content;
    struct stat info{};
    if (::fstat(fd, &info) != 0)
        info.st_size = 0;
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
    if (!StoreGate::allows(path)) {
        setError(error, StoreGate::refusal());
        return false;
    }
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

    const qsizetype slash = target.lastIndexOf('/');
    const QString fileName = QFile::decodeName(target.mid(slash + 1));
    removeStaleTemporaries(QFile::decodeName(target.left(std::max<qsizetype>(slash, 1))),
                           [&fileName](const QString &name) { return isTemporaryName(name, fileName); });

    const QString folder = QFile::decodeName(target.left(slash + 1));
    QString temporaryPath;
    const int fd = createTemporary(
        [&folder, &fileName](const QString &token) { return folder + QLatin1Char('.') + fileName + QLatin1Char('.') + token; },
        &temporaryPath);
    if (fd < 0) {
        setError(error, systemError(errno));
        return false;
    }
    const QByteArray temporary = QFile::encodeName(temporaryPath);
    bool written = writeAll(fd, bytes);
    int failure = written ? 0 : errno;
    if (written && ::fsync(fd) != 0) {
        written = false;
        failure = errno;
    }
    // Asked again at the last moment: the process may have been stopped while it wrote.
    if (written && !StoreGate::allows(path)) {
        written = false;
        failure = EPERM;
    }
    if (written && ::rename(temporary.constData(), target.constData()) != 0) {
        written = false;
        failure = errno;
    }
    if (written) {
        // Only now the file's own mode: until it is in place the copy is the user's alone, also
        // when a kill leaves it behind. A failure here leaves the file stricter than asked. A
        // private store stays the user's alone even when the file it replaces was not: that
        // file's mode came from elsewhere (a copy, a restore, an older version), never from us.
        const mode_t mode = access == Access::ownerOnly ? mode_t(0600) : existingMode ? *existingMode : lessUmask(0666);
        if (mode != 0600)
            ::fchmod(fd, mode);
    } else {
        ::unlink(temporary.constData());
        setError(error, systemError(failure ? failure : EIO));
    }
    // Also gives up the lock on the temporary.
    ::close(fd);
    return written;
}

int PrivateFile::createTemporary(const std::function<QString(const QString &token)> &pathFor, QString *path)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        *path = pathFor(QString::number(QRandomGenerator::global()->generate(), 36));
        const QByteArray name = QFile::encodeName(*path);
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && stillNamed(fd, name))
            return fd;
        // A cleaner took it for a leftover in the instant between the two: it removes it.
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

bool PrivateFile::isTemporaryName(const QString &name, const QString &fileName)
{
    // ".<file name>.<token>", the token a 32-bit number in base 36: one to seven of 0-9 a-z.
    const qsizetype tokenStart = fileName.size() + 2;
    const qsizetype tokenLength = name.size() - tokenStart;
    if (tokenLength < 1 || tokenLength > 7 || !name.startsWith(QLatin1Char('.'))
        || QStringView(name).mid(1, fileName.size()) != fileName || name.at(tokenStart - 1) != QLatin1Char('.'))
        return false;
    return std::all_of(name.cbegin() + tokenStart, name.cend(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
    });
}

int PrivateFile::removeStaleTemporaries(const QString &folder, const std::function<bool(const QString &name)> &isTemporaryOf)
{
    const QByteArray folderName = QFile::encodeName(folder);
    DIR *listing = ::opendir(folderName.constData());
    if (!listing)
        return 0;
    QList<QByteArray> candidates;
    while (const dirent *entry = ::readdir(listing)) {
        // Temporaries are hidden files; anything else is passed over without decoding its name.
        if (entry->d_name[0] == '.' && isTemporaryOf(QFile::decodeName(entry->d_name)))
            candidates.append(folderName + '/' + entry->d_name);
    }
    ::closedir(listing);

    int removed = 0;
    for (const QByteArray &candidate : std::as_const(candidates)) {
        // Never a link, a FIFO or a stranger's file; never one a save still holds.
        const int fd = ::open(candidate.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info{};
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid()
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && stillNamed(fd, candidate) && ::unlink(candidate.constData()) == 0)
            ++removed;
        ::close(fd);
    }
    return removed;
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
