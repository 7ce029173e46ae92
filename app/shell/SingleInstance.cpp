#include "SingleInstance.h"

#include "log/OrvantaLog.h"
#include "platform/Paths.h"
#include "platform/PrivateFile.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSysInfo>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace orvanta {

namespace {

constexpr char showRequest[] = "show\n";
constexpr char shownReply[] = "ok\n";
// Requests are one short line; anything longer is not from us.
constexpr qint64 maxRequestBytes = 64;
// A client that connects and says nothing is dropped after this.
constexpr auto silentClientLimit = 5s;

int remainingMs(const QElapsedTimer &clock, std::chrono::milliseconds deadline)
{
    return int(std::max<qint64>(0, deadline.count() - clock.elapsed()));
}

// One attempt at the running app's socket, with plain system calls: this runs before any Qt
// application object (and its event dispatcher) exists.
bool askToShow(const QByteArray &path, const QElapsedTimer &clock, std::chrono::milliseconds deadline)
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= qsizetype(sizeof(address.sun_path)))
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool answered = false;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0
        && ::send(fd, showRequest, sizeof(showRequest) - 1, MSG_NOSIGNAL) == qsizetype(sizeof(showRequest) - 1)) {
        QByteArray reply;
        while (!reply.contains('\n') && reply.size() < maxRequestBytes) {
            pollfd waiting = {fd, POLLIN, 0};
            const int ready = ::poll(&waiting, 1, remainingMs(clock, deadline));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                break;
            char buffer[16];
            const ssize_t got = ::read(fd, buffer, sizeof(buffer));
            if (got <= 0)
                break;
            reply.append(buffer, got);
        }
        answered = reply == shownReply;
    }
    ::close(fd);
    return answered;
}

// Moves what stands at `path` (a folder, a FIFO, a link) to "<path>.moved-aside-<UTC time>",
// never deleting it. False when nothing could be moved.
bool moveAside(const QString &path)
{
    const QString base = path + QStringLiteral(".moved-aside-")
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString target = base;
    struct stat info{};
    for (int n = 2; ::lstat(QFile::encodeName(target).constData(), &info) == 0; ++n)
        target = base + QLatin1Char('-') + QString::number(n);
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) != 0)
        return false;
    OrvantaLog::warn(QStringLiteral("Single instance: moved aside what stood at %1").arg(path));
    return true;
}

bool sameFile(int fd, const QByteArray &path)
{
    struct stat opened{};
    struct stat named{};
    return ::fstat(fd, &opened) == 0 && ::lstat(path.constData(), &named) == 0 && opened.st_dev == named.st_dev
        && opened.st_ino == named.st_ino;
}

} // namespace

QString SingleInstance::defaultFolder()
{
    return chooseFolder(qEnvironmentVariable("XDG_RUNTIME_DIR"), fallbackFolder());
}

QString SingleInstance::chooseFolder(const QString &runtimeDir, const QString &fallback)
{
    const QString runtimeProblem = runtimeDir.isEmpty() ? QString() : unusable(runtimeDir);
    if (!runtimeDir.isEmpty() && runtimeProblem.isEmpty())
        return runtimeDir;
    // Qt's own fallback, /tmp/runtime-<user>, may have been made by another user first.
    const QString problem = runtimeDir.isEmpty() ? QStringLiteral("XDG_RUNTIME_DIR is not set")
                                                 : QStringLiteral("XDG_RUNTIME_DIR %1 %2").arg(runtimeDir, runtimeProblem);
    PrivateFile::makeFolder(fallback);
    const QString fallbackProblem = unusable(fallback);
    if (fallbackProblem.isEmpty()) {
        OrvantaLog::warn(QStringLiteral("Single instance: %1; using %2").arg(problem, fallback));
        return fallback;
    }
    OrvantaLog::warn(QStringLiteral("Single instance: %1, and %2 %3").arg(problem, fallback, fallbackProblem));
    return {};
}

QString SingleInstance::fallbackFolder()
{
    return Paths::stateHome() + QStringLiteral("/Pelmora/runtime");
}

QString SingleInstance::unusable(const QString &folder)
{
    if (!QDir::isAbsolutePath(folder))
        return QStringLiteral("is not an absolute path");
    struct stat info{};
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0)
        return QStringLiteral("cannot be used: ") + QString::fromLocal8Bit(std::strerror(errno));
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("is not a folder");
    if (info.st_uid != ::geteuid())
        return QStringLiteral("belongs to another user");
    if ((info.st_mode & 077) != 0)
        return QStringLiteral("is open to other users");
    return {};
}

SingleInstance::SingleInstance(QString folder, QObject *parent)
    : QObject(parent)
    , m_folder(std::move(folder))
{
}

SingleInstance::~SingleInstance()
{
    release();
}

QString SingleInstance::lockPath() const
{
    return m_folder + QStringLiteral("/orvanta-%1.lock").arg(::getuid());
}

QString SingleInstance::socketPath() const
{
    return m_folder + QStringLiteral("/orvanta-%1.socket").arg(::getuid());
}

SingleInstance::Lock SingleInstance::lock()
{
    const QByteArray path = QFile::encodeName(lockPath());
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Never through a link, never blocking on a FIFO.
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        struct stat info{};
        if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                const int error = errno;
                ::close(fd);
                if (error == EWOULDBLOCK) {
                    m_heldLock = std::make_pair(quint64(info.st_dev), quint64(info.st_ino));
                    return Lock::held;
                }
                m_lockProblem = QString::fromLocal8Bit(std::strerror(error));
                return Lock::unusable;
            }
            // Replaced (a take-over) or removed (a release) between the open and the lock: the
            // lock must be on the file everyone else finds there.
            if (!sameFile(fd, path)) {
                ::close(fd);
                continue;
            }
            // For whoever looks: the process, no application name, the host (QLockFile's form).
            const QByteArray holder = QByteArray::number(qint64(::getpid())) + "\n\n" + QSysInfo::machineHostName().toUtf8() + '\n';
            // Only informative: the lock holds without it.
            const bool noted = ::ftruncate(fd, 0) == 0 && ::pwrite(fd, holder.constData(), size_t(holder.size()), 0) > 0;
            Q_UNUSED(noted);
            m_lockFd = fd;
            return Lock::taken;
        }
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        // A folder, a link, a FIFO: no lock file of ours. It is moved aside, never deleted.
        if ((fd >= 0 || error == ELOOP || error == EISDIR || error == ENXIO) && moveAside(lockPath()))
            continue;
        m_lockProblem = QString::fromLocal8Bit(std::strerror(fd >= 0 ? EINVAL : error));
        return Lock::unusable;
    }
    m_lockProblem = QStringLiteral("the lock file keeps changing");
    return Lock::unusable;
}

void SingleInstance::warnUnguarded(const QString &why) const
{
    const QString text = QStringLiteral("cannot use %1 (%2); running without the single-instance check")
                             .arg(m_folder.isEmpty() ? QStringLiteral("a runtime folder") : lockPath(), why);
    std::fprintf(stderr, "orvanta: %s\n", qPrintable(text));
    OrvantaLog::warn(QStringLiteral("Single instance: ") + text);
}

bool SingleInstance::claim()
{
    m_primary = true;
    if (m_folder.isEmpty()) {
        warnUnguarded(QStringLiteral("no private folder for it"));
        return true;
    }
    switch (lock()) {
    case Lock::taken:
        return true;
    case Lock::held:
        m_primary = false;
        return false;
    case Lock::unusable:
        break;
    }
    warnUnguarded(m_lockProblem);
    return true;
}

bool SingleInstance::takeOver()
{
    if (m_primary)
        return true;
    // Only the file this launch found held: one that differs is another launch's take-over.
    const QByteArray path = QFile::encodeName(lockPath());
    struct stat info{};
    if (m_heldLock && ::lstat(path.constData(), &info) == 0 && quint64(info.st_dev) == m_heldLock->first
        && quint64(info.st_ino) == m_heldLock->second)
        ::unlink(path.constData());
    switch (lock()) {
    case Lock::taken:
        m_primary = true;
        std::fprintf(stderr, "orvanta: starting in its place\n");
        OrvantaLog::warn(QStringLiteral("Single instance: the running app did not answer; this launch takes its place"));
        return true;
    case Lock::held:
        return false;
    case Lock::unusable:
        break;
    }
    m_primary = true;
    warnUnguarded(m_lockProblem);
    return true;
}

bool SingleInstance::handOver(std::chrono::milliseconds deadline) const
{
    const QByteArray path = QFile::encodeName(socketPath());
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (askToShow(path, clock, deadline))
            return true;
        if (clock.elapsed() >= deadline.count())
            break;
        // The running app takes the lock before it listens: give it a moment to get there.
        ::usleep(50'000);
    }
    std::fprintf(stderr, "orvanta: Orvanta is already running but did not answer\n");
    return false;
}

bool SingleInstance::listen()
{
    if (!m_primary || m_lockFd < 0 || m_server)
        return m_server != nullptr;
    // Holding the lock means no app answers on this socket: a socket left there is a crashed
    // or hung app's, and anything else standing there (a folder) is moved out of the way.
    const QByteArray path = QFile::encodeName(socketPath());
    struct stat info{};
    if (::lstat(path.constData(), &info) == 0) {
        if (S_ISSOCK(info.st_mode))
            ::unlink(path.constData());
        else
            moveAside(socketPath());
    }
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(socketPath())) {
        OrvantaLog::warn(QStringLiteral("Single instance: cannot listen on %1: %2")
                             .arg(socketPath(), m_server->errorString()));
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::serve);
    if (::lstat(path.constData(), &info) == 0)
        m_socketFile = std::make_pair(quint64(info.st_dev), quint64(info.st_ino));
    return true;
}

void SingleInstance::serve()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(silentClientLimit, socket, &QLocalSocket::abort);
        const auto read = [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > maxRequestBytes)
                    socket->abort();
                return;
            }
            const QByteArray request = socket->readLine(maxRequestBytes);
            if (request == showRequest) {
                OrvantaLog::info(QStringLiteral("Another launch asked for the window"));
                Q_EMIT showRequested();
                socket->write(shownReply);
            }
            socket->disconnectFromServer();
        };
        connect(socket, &QLocalSocket::readyRead, this, read);
        if (socket->bytesAvailable() > 0)
            read();
    }
}

void SingleInstance::release()
{
    if (m_server) {
        // Closing removes the socket file by its name. After a take-over that name is the new
        // app's socket, which must outlive this one: it is kept out of the way meanwhile.
        const QByteArray path = QFile::encodeName(socketPath());
        struct stat info{};
        const bool foreign = ::lstat(path.constData(), &info) == 0
            && std::make_pair(quint64(info.st_dev), quint64(info.st_ino)) != m_socketFile;
        const QByteArray kept = path + ".kept-" + QByteArray::number(qint64(::getpid()));
        const bool moved = foreign && ::rename(path.constData(), kept.constData()) == 0;
        m_server->close();
        if (moved)
            ::rename(kept.constData(), path.constData());
        delete m_server;
        m_server = nullptr;
    }
    if (m_lockFd >= 0) {
        // The file goes only while it is still ours: after a take-over it is the new app's.
        const QByteArray path = QFile::encodeName(lockPath());
        if (sameFile(m_lockFd, path))
            ::unlink(path.constData());
        ::close(m_lockFd);
        m_lockFd = -1;
    }
}

} // namespace orvanta
