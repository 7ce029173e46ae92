#include "SingleInstance.h"

#include "log/OrvantaLog.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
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

} // namespace

QString SingleInstance::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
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

bool SingleInstance::claim()
{
    m_primary = true;
    if (m_folder.isEmpty())
        return true;
    m_lock = std::make_unique<QLockFile>(lockPath());
    // Only a holder that is no longer running makes the lock stale, never its age: the app
    // may run for weeks.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0))
        return true;
    const QLockFile::LockError error = m_lock->error();
    m_lock.reset();
    if (error == QLockFile::LockFailedError) {
        m_primary = false;
        return false;
    }
    std::fprintf(stderr, "orvanta: cannot use %s; running without the single-instance check\n",
                 qPrintable(lockPath()));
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
    if (!m_primary || !m_lock || m_server)
        return m_server != nullptr;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Holding the lock means no running app serves this socket: a file left there is a
    // crashed app's.
    QLocalServer::removeServer(socketPath());
    if (!m_server->listen(socketPath())) {
        OrvantaLog::warn(QStringLiteral("Single instance: cannot listen on %1: %2")
                             .arg(socketPath(), m_server->errorString()));
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::serve);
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
        // Removes the socket file too.
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
    if (m_lock) {
        m_lock->unlock();
        m_lock.reset();
    }
}

} // namespace orvanta
