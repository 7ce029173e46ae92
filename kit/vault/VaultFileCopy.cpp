#include "vault/VaultFileCopy.h"

#include "platform/PrivateFile.h"
#include "platform/StoreGate.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvanta {

namespace {

// A copy on its way into the vault: ".orvanta-copy-<token>.part".
bool isPartialCopy(const QString &name)
{
    return name.startsWith(QLatin1String(".orvanta-copy-")) && name.endsWith(QLatin1String(".part"));
}

} // namespace

VaultFileCopy::Outcome VaultFileCopy::copyIntoVault(QString source, QString destination)
{
    if (!StoreGate::allows(destination))
        return {false, StoreGate::refusal()};
    const int inFd = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (inFd < 0)
        return {false, qt_error_string(errno)};
    struct stat sourceInfo{};
    QFile in;
    // Reading anything but a regular file could wait forever (a pipe) or copy a device.
    if (::fstat(inFd, &sourceInfo) != 0 || !S_ISREG(sourceInfo.st_mode)) {
        ::close(inFd);
        return {false, QStringLiteral("Not a regular file")};
    }
    if (!in.open(inFd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(inFd);
        return {false, in.errorString()};
    }

    // Copies cut short by a kill are removed here; a copy running beside this one holds a lock
    // on its file and is left alone.
    const QString folder = QFileInfo(destination).path();
    PrivateFile::removeStaleTemporaries(folder, isPartialCopy);
    QString partial;
    const int outFd = PrivateFile::createTemporary(
        [&folder](const QString &token) { return folder + QStringLiteral("/.orvanta-copy-") + token + QStringLiteral(".part"); },
        &partial);
    if (outFd < 0)
        return {false, qt_error_string(errno)};
    QFile out;
    if (!out.open(outFd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle)) {
        ::unlink(QFile::encodeName(partial).constData());
        ::close(outFd);
        return {false, out.errorString()};
    }
    const auto fail = [&out, &partial, outFd](const QString &error) {
        out.close();
        ::unlink(QFile::encodeName(partial).constData());
        ::close(outFd);
        return Outcome{false, error};
    };

    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 read = in.read(buffer.data(), buffer.size());
        if (read < 0)
            return fail(in.errorString());
        if (read == 0)
            break;
        errno = 0;
        if (out.write(buffer.constData(), read) != read) {
            // A write cut short (a full disk) leaves Qt's text at "Unknown error"; errno says why.
            const int code = errno;
            return fail(code != 0 ? qt_error_string(code) : out.errorString());
        }
    }
    out.close();
    if (out.error() != QFileDevice::NoError)
        return fail(out.errorString());
    if (!StoreGate::allows(destination))
        return fail(StoreGate::refusal());
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(destination).constData()) != 0)
        return fail(qt_error_string(errno));
    // As a copy made in the file manager: the original's permissions, once it is in place (the
    // partial copy was the user's alone).
    ::fchmod(outFd, sourceInfo.st_mode & 07777);
    // Also gives up the lock on the copy.
    ::close(outFd);
    return {true, {}};
}

} // namespace orvanta
