#include "SingleInstance.h"

#include "log/OrvantaLog.h"
#include "platform/Paths.h"
#include "platform/PrivateFile.h"
#include "platform/StoreGate.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMetaObject>
#include <QSysInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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
// Said at once by an app whose window does not exist yet: it shows it once it does.
constexpr char startingReply[] = "starting\n";
// Said at once by an app that is quitting: the launch waits until it has ended, then starts.
constexpr char endingReply[] = "ending\n";
// Requests are one short line; anything longer is not from us.
constexpr qint64 maxRequestBytes = 64;
// A client that connects and says nothing is dropped after this.
constexpr auto silentClientLimit = 5s;
// Clients served at once; more wait in the socket's queue.
constexpr std::size_t maxClients = 16;

constexpr char takenOver[] = "another launch has taken this app's place";

int remainingMs(const QElapsedTimer &clock, std::chrono::milliseconds deadline)
{
    return int(std::max<qint64>(0, deadline.count() - clock.elapsed()));
}

enum class Answer { shown, starting, ending, none };

// One attempt at the running app's socket, with plain system calls: this runs before any Qt
// application object (and its event dispatcher) exists.
Answer askToShow(const QByteArray &path, const QElapsedTimer &clock, std::chrono::milliseconds deadline)
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= qsizetype(sizeof(address.sun_path)))
        return Answer::none;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Answer::none;
    Answer answer = Answer::none;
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
        if (reply.startsWith(shownReply))
            answer = Answer::shown;
        else if (reply.startsWith(startingReply))
            answer = Answer::starting;
        else if (reply.startsWith(endingReply))
            answer = Answer::ending;
    }
    ::close(fd);
    return answer;
}

void answerAndClose(int fd, const char *reply, std::size_t length)
{
    const ssize_t sent = ::send(fd, reply, length, MSG_NOSIGNAL | MSG_DONTWAIT);
    Q_UNUSED(sent);
    ::close(fd);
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

// The socket, served from a thread of its own from right after the claim: the GUI thread may be
// busy for seconds before its window exists, and a later launch must learn meanwhile that the
// app is alive and starting. The thread reads each request; until the window exists it answers
// "starting" and keeps the connection for the window, afterwards it hands the request to the GUI
// thread, which shows the window and answers (so an app whose GUI thread hangs still fails to
// answer, and is taken over). Once the app is quitting it answers "ending" itself, at once: the
// GUI thread may be busy for long writing the last save, and is never to be taken over then.
// Plain system calls only: it starts before the application object.
struct SingleInstance::Listener
{
    struct Client
    {
        int fd = -1;
        std::string request;
        std::chrono::steady_clock::time_point deadline;
    };

    SingleInstance *owner = nullptr;
    int socket = -1;
    int wake[2] = {-1, -1};   // a byte written to wake[1] wakes the thread: to end, or to take `replacement`
    std::thread thread;

    std::mutex mutex;
    bool stopping = false;
    int replacement = -1;               // a socket made again at the path, to serve from now on
    bool ready = false;                 // the window exists
    bool ending = false;                // the app is quitting
    std::vector<int> kept;              // answered "starting", waiting for the window
    std::map<quint64, int> handed;      // handed to the GUI thread, by id
    quint64 nextId = 0;

    ~Listener()
    {
        stop();
        for (const int fd : kept)
            ::close(fd);
        for (const auto &[id, fd] : handed)
            ::close(fd);
        for (const int fd : {socket, replacement, wake[0], wake[1]}) {
            if (fd >= 0)
                ::close(fd);
        }
    }

    void wakeUp()
    {
        const char byte = 0;
        const ssize_t written = ::write(wake[1], &byte, 1);
        Q_UNUSED(written);
    }

    void stop()
    {
        if (!thread.joinable())
            return;
        {
            std::lock_guard<std::mutex> guard(mutex);
            stopping = true;
        }
        wakeUp();
        thread.join();
    }

    // The socket's file was made again: the thread serves `fd` from now on and closes the old
    // one, which nobody can reach any more.
    void replace(int fd)
    {
        {
            std::lock_guard<std::mutex> guard(mutex);
            if (replacement >= 0)
                ::close(replacement);
            replacement = fd;
        }
        wakeUp();
    }

    // A request read whole: kept for the window, or handed to the GUI thread; answered at once
    // while the app is ending.
    void received(int fd)
    {
        std::unique_lock<std::mutex> guard(mutex);
        if (ending) {
            guard.unlock();
            answerAndClose(fd, endingReply, sizeof(endingReply) - 1);
            return;
        }
        if (!ready) {
            kept.push_back(fd);
            guard.unlock();
            const ssize_t sent = ::send(fd, startingReply, sizeof(startingReply) - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            Q_UNUSED(sent);
            return;
        }
        const quint64 id = nextId++;
        handed.emplace(id, fd);
        guard.unlock();
        // Dropped by Qt if the instance is gone by then; its destructor closes the connection.
        QMetaObject::invokeMethod(
            owner, [owner = owner, id] { owner->answer(id); }, Qt::QueuedConnection);
    }

    void run(std::promise<void> started)
    {
        std::vector<Client> clients;
        std::vector<pollfd> waiting;
        // Allocated before the start goes on: this thread's arena is made now, not later from
        // what the start prepares for its own threads.
        clients.reserve(maxClients);
        waiting.reserve(maxClients + 2);
        started.set_value();
        for (;;) {
            waiting.clear();
            waiting.push_back({wake[0], POLLIN, 0});
            waiting.push_back({socket, short(clients.size() < maxClients ? POLLIN : 0), 0});
            auto soonest = std::chrono::steady_clock::time_point::max();
            for (const Client &client : clients) {
                waiting.push_back({client.fd, POLLIN, 0});
                soonest = std::min(soonest, client.deadline);
            }
            int timeout = -1;
            if (!clients.empty()) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(soonest - std::chrono::steady_clock::now());
                timeout = int(std::max<qint64>(0, left.count()) + 1);
            }
            const int polled = ::poll(waiting.data(), nfds_t(waiting.size()), timeout);
            if (polled < 0 && errno != EINTR)
                break;
            if (polled > 0 && (waiting[0].revents & POLLIN)) {
                char woken[16];
                while (::read(wake[0], woken, sizeof woken) > 0) {
                }
                std::lock_guard<std::mutex> guard(mutex);
                if (stopping)
                    break;
                if (replacement >= 0) {
                    ::close(socket);
                    socket = std::exchange(replacement, -1);
                }
                continue;
            }
            const auto now = std::chrono::steady_clock::now();
            // Requests read whole, or clients that said too much, too little or nothing in time.
            for (std::size_t i = 0; i < clients.size(); ++i) {
                Client &client = clients[i];
                const short events = polled > 0 ? waiting[i + 2].revents : short(0);
                bool done = false;
                if (events & (POLLIN | POLLHUP | POLLERR)) {
                    char buffer[maxRequestBytes];
                    const ssize_t got = ::recv(client.fd, buffer, sizeof buffer, MSG_DONTWAIT);
                    if (got > 0)
                        client.request.append(buffer, std::size_t(got));
                    const std::size_t end = client.request.find('\n');
                    if (end != std::string::npos) {
                        if (client.request.compare(0, end + 1, showRequest) == 0)
                            received(std::exchange(client.fd, -1));
                        done = true;
                    } else if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)
                               || client.request.size() > std::size_t(maxRequestBytes)) {
                        done = true;
                    }
                }
                if (!done && now >= client.deadline)
                    done = true;
                if (done) {
                    if (client.fd >= 0)
                        ::close(client.fd);
                    client.fd = -1;
                }
            }
            clients.erase(std::remove_if(clients.begin(), clients.end(), [](const Client &c) { return c.fd < 0; }),
                          clients.end());
            if (polled > 0 && (waiting[1].revents & POLLIN)) {
                const int fd = ::accept4(socket, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd >= 0)
                    clients.push_back({fd, {}, now + silentClientLimit});
            }
        }
        for (const Client &client : clients)
            ::close(client.fd);
    }
};

SingleInstance::SingleInstance(QString folder, std::chrono::milliseconds lockCheck, QObject *parent)
    : QObject(parent)
    , m_folder(std::move(folder))
{
    m_lockCheck.setInterval(lockCheck);
    connect(&m_lockCheck, &QTimer::timeout, this, [this] { checkLock(); });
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
            // A file with another name too (a hard link to one of the user's files) is not ours
            // to write: its name is moved aside, and the lock made afresh.
            if (::fstat(fd, &info) != 0 || info.st_nlink != 1 || info.st_uid != ::geteuid()) {
                ::close(fd);
                if (moveAside(lockPath()))
                    continue;
                m_lockProblem = QStringLiteral("the lock file is not ours and cannot be moved aside");
                return Lock::unusable;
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
        // A folder, a symbolic link, a FIFO: no lock file of ours. It is moved aside, never
        // deleted.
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
    if (!lockInItsPlace())
        return false;
    if (m_lockFd >= 0) {
        std::fprintf(stderr, "orvanta: starting in its place\n");
        OrvantaLog::warn(QStringLiteral("Single instance: the running app did not answer; this launch takes its place"));
    }
    return true;
}

bool SingleInstance::lockInItsPlace()
{
    switch (lock()) {
    case Lock::taken:
        m_primary = true;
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

SingleInstance::Launch SingleInstance::launch()
{
    if (claim())
        return Launch::first;
    if (handOver())
        return Launch::handedOver;
    // Not handed over: the app that held the place has ended meanwhile (it may have been
    // quitting: its end was waited for), and this launch is now the first; or it never answered
    // (it hangs, or never listened), and this launch takes its place, unless another launch has
    // just done so, which then gets the window.
    if (m_primary || takeOver())
        return Launch::first;
    if (handOver())
        return Launch::handedOver;
    return m_primary ? Launch::first : Launch::unanswered;
}

bool SingleInstance::handOver(std::chrono::milliseconds deadline)
{
    const QByteArray path = QFile::encodeName(socketPath());
    QElapsedTimer clock;
    clock.start();
    bool toldEnding = false;
    for (;;) {
        switch (askToShow(path, clock, deadline)) {
        case Answer::shown:
            return true;
        case Answer::starting:
            // Alive and on its way: it shows its window once it has one, and is never taken over.
            std::fprintf(stderr, "orvanta: Orvanta is starting; its window shows once it is ready\n");
            return true;
        case Answer::ending:
            // Still writing its last save, or stopping its engine: never taken over. This launch
            // starts once it has ended, unless another launch is quicker and becomes the app.
            if (!std::exchange(toldEnding, true))
                std::fprintf(stderr, "orvanta: Orvanta is closing; this launch starts once it has ended\n");
            if (claimOnceEnded())
                return false;
            clock.restart();
            continue;
        case Answer::none:
            break;
        }
        // An app that has just ended leaves its place free, its socket gone a moment before its
        // lock: this launch is then the first.
        if (lock() == Lock::taken) {
            m_primary = true;
            return false;
        }
        if (clock.elapsed() >= deadline.count())
            break;
        // The running app takes the lock before it listens: give it a moment to get there.
        ::usleep(50'000);
    }
    std::fprintf(stderr, "orvanta: Orvanta is already running but did not answer\n");
    return false;
}

bool SingleInstance::claimOnceEnded()
{
    // The kernel's lock ends with the process holding it (or when it lets go of it): waiting for
    // it is waiting for the app's end, however long its last save takes.
    const int fd = ::open(QFile::encodeName(lockPath()).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        struct stat info{};
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
            while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
        ::close(fd);
    }
    return lockInItsPlace();
}

int SingleInstance::bindSocket()
{
    const QByteArray path = QFile::encodeName(socketPath());
    const auto fail = [this](const QString &why) {
        if (std::exchange(m_socketProblemSaid, why) != why)
            OrvantaLog::warn(QStringLiteral("Single instance: cannot listen on %1: %2").arg(socketPath(), why));
        return -1;
    };
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= qsizetype(sizeof(address.sun_path)))
        return fail(QStringLiteral("the path is too long"));
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    // The path is touched only while the lock there is this instance's: a launch that stalled
    // after its claim, while another launch took its place, finds that launch's lock here and
    // leaves its socket alone.
    switch (lockAtPath()) {
    case AtPath::ours:
        break;
    case AtPath::none:
        return fail(QStringLiteral("the lock file is gone"));
    case AtPath::other:
        return fail(QStringLiteral("another launch holds the lock"));
    }
    // Holding the lock means no app answers on this socket: a socket left there is a crashed
    // or hung app's, and anything else standing there (a folder) is moved out of the way.
    struct stat info{};
    if (::lstat(path.constData(), &info) == 0) {
        if (S_ISSOCK(info.st_mode))
            ::unlink(path.constData());
        else
            moveAside(socketPath());
    }
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socket < 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    if (::bind(socket, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0) {
        const int error = errno;
        ::close(socket);
        return fail(QString::fromLocal8Bit(std::strerror(error)));
    }
    // Reached by this user alone, whatever the umask gave it.
    ::chmod(path.constData(), 0700);
    if (::listen(socket, SOMAXCONN) != 0) {
        const int error = errno;
        ::unlink(path.constData());
        ::close(socket);
        return fail(QString::fromLocal8Bit(std::strerror(error)));
    }
    if (::lstat(path.constData(), &info) == 0)
        m_socketFile = std::make_pair(quint64(info.st_dev), quint64(info.st_ino));
    m_socketProblemSaid.clear();
    return socket;
}

bool SingleInstance::listenWhileStarting()
{
    if (m_listener)
        return true;
    if (!m_primary || m_lockFd < 0)
        return false;
    auto listener = std::make_unique<Listener>();
    listener->owner = this;
    if (::pipe2(listener->wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        OrvantaLog::warn(QStringLiteral("Single instance: cannot listen on %1: %2")
                             .arg(socketPath(), QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    listener->socket = bindSocket();
    if (listener->socket < 0)
        return false;
    std::promise<void> started;
    std::future<void> running = started.get_future();
    Listener *serving = listener.get();
    listener->thread = std::thread([serving, started = std::move(started)]() mutable { serving->run(std::move(started)); });
    running.wait();
    m_listener = std::move(listener);
    return true;
}

void SingleInstance::keepSocket()
{
    if (!m_listener)
        return;
    struct stat info{};
    if (::lstat(QFile::encodeName(socketPath()).constData(), &info) == 0
        && std::make_pair(quint64(info.st_dev), quint64(info.st_ino)) == m_socketFile)
        return;
    // Gone (removed, or with its folder) or replaced (by a launch that stalled while this one
    // took its place, or that crashed): later launches would find no app and take this one's
    // place.
    const int socket = bindSocket();
    if (socket < 0)
        return;
    m_listener->replace(socket);
    OrvantaLog::warn(QStringLiteral("Single instance: the socket %1 was gone or not this app's; listening on it again").arg(socketPath()));
}

bool SingleInstance::listen()
{
    // An app resumed after a take-over shows nothing for anyone: it is about to end.
    if (!checkLock() || !listenWhileStarting())
        return false;
    std::vector<int> kept;
    {
        std::lock_guard<std::mutex> guard(m_listener->mutex);
        if (m_listener->ready)
            return true;
        m_listener->ready = true;
        kept.swap(m_listener->kept);
    }
    if (kept.empty())
        return true;
    // Launches made while the app was starting: one showing answers them all.
    for (std::size_t i = 0; i < kept.size(); ++i)
        OrvantaLog::info(QStringLiteral("Another launch asked for the window"));
    Q_EMIT showRequested();
    for (const int fd : kept)
        answerAndClose(fd, shownReply, sizeof(shownReply) - 1);
    return true;
}

void SingleInstance::beginEnding()
{
    if (!m_listener)
        return;
    std::vector<int> waiting;
    {
        std::lock_guard<std::mutex> guard(m_listener->mutex);
        m_listener->ending = true;
        waiting.swap(m_listener->kept);
        for (const auto &[id, fd] : m_listener->handed)
            waiting.push_back(fd);
        m_listener->handed.clear();
    }
    // Launches that asked meanwhile: the window they asked for goes with this app.
    for (const int fd : waiting)
        answerAndClose(fd, endingReply, sizeof(endingReply) - 1);
}

void SingleInstance::answer(quint64 id)
{
    // Taken over while the request waited (this thread hung): the app now in this one's place
    // has the window to show.
    if (!m_listener || !checkLock())
        return;
    int fd = -1;
    {
        std::lock_guard<std::mutex> guard(m_listener->mutex);
        const auto found = m_listener->handed.find(id);
        if (found == m_listener->handed.end())
            return;
        fd = found->second;
        m_listener->handed.erase(found);
    }
    OrvantaLog::info(QStringLiteral("Another launch asked for the window"));
    Q_EMIT showRequested();
    answerAndClose(fd, shownReply, sizeof(shownReply) - 1);
}

SingleInstance::AtPath SingleInstance::lockAtPath() const
{
    struct stat opened{};
    struct stat named{};
    // Whatever keeps the path from being looked at (a folder gone, or made unreadable) shows no
    // other app there either.
    if (::lstat(QFile::encodeName(lockPath()).constData(), &named) != 0)
        return AtPath::none;
    return ::fstat(m_lockFd, &opened) == 0 && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino
        ? AtPath::ours
        : AtPath::other;
}

bool SingleInstance::ownsLock() const
{
    return m_lockFd < 0 || lockAtPath() != AtPath::other;
}

// The lock file's identity, for the store guard, which asks on whichever thread writes. Not the
// descriptor: the check also runs while release() closes it. Held open, the file keeps its
// inode number, so no file made later at the path can carry it. Changed, under the mutex, when
// the lock is made again, so that a write never takes the new file for another launch's.
struct SingleInstance::HeldLock
{
    QByteArray path;
    std::mutex mutex;
    dev_t device = 0;
    ino_t inode = 0;

    bool noOtherLock()
    {
        const std::lock_guard<std::mutex> locked(mutex);
        struct stat named{};
        return ::lstat(path.constData(), &named) != 0 || (named.st_dev == device && named.st_ino == inode);
    }
};

void SingleInstance::guardStores()
{
    if (m_lockFd < 0 || m_storeGuard)
        return;
    struct stat held{};
    if (::fstat(m_lockFd, &held) != 0)
        return;
    m_held = std::make_shared<HeldLock>();
    m_held->path = QFile::encodeName(lockPath());
    m_held->device = held.st_dev;
    m_held->inode = held.st_ino;
    m_storeGuard = StoreGate::guard([held = m_held] { return held->noOtherLock(); }, QString::fromLatin1(takenOver));
    m_lockCheck.start();
}

bool SingleInstance::makeLockAgain()
{
    const auto say = [this](const QString &what) {
        if (std::exchange(m_lockGoneSaid, what) != what)
            OrvantaLog::warn(QStringLiteral("Single instance: the lock file %1 is gone; %2").arg(lockPath(), what));
    };
    if (m_lockGoneSaid.isEmpty())
        say(QStringLiteral("no other launch holds the place, so this app keeps running and makes it again"));
    // The folder too, when it went with it; one that is not the user's alone is never used.
    struct stat info{};
    if (::lstat(QFile::encodeName(m_folder).constData(), &info) != 0 && errno == ENOENT)
        PrivateFile::makeFolder(m_folder);
    if (const QString problem = unusable(m_folder); !problem.isEmpty()) {
        say(QStringLiteral("it cannot be made again yet: %1 %2").arg(m_folder, problem));
        return true;
    }
    const int previous = m_lockFd;
    Lock made = Lock::unusable;
    {
        std::unique_lock<std::mutex> locked;
        if (m_held)
            locked = std::unique_lock<std::mutex>(m_held->mutex);
        made = lock();
        if (made == Lock::taken && m_held && ::fstat(m_lockFd, &info) == 0) {
            m_held->device = info.st_dev;
            m_held->inode = info.st_ino;
        }
    }
    switch (made) {
    case Lock::taken:
        ::close(previous);
        m_lockGoneSaid.clear();
        OrvantaLog::warn(QStringLiteral("Single instance: made the lock file %1 again").arg(lockPath()));
        return true;
    case Lock::held:
        // A launch made while it was gone holds it now: that launch has taken this app's place.
        return false;
    case Lock::unusable:
        break;
    }
    say(QStringLiteral("it cannot be made again yet: %1").arg(m_lockProblem));
    return true;
}

bool SingleInstance::checkLock()
{
    if (m_lost)
        return false;
    if (m_lockFd < 0)
        return true;
    switch (lockAtPath()) {
    case AtPath::ours:
        break;
    case AtPath::none:
        if (!makeLockAgain())
            return loseLock();
        break;
    case AtPath::other:
        return loseLock();
    }
    if (lockAtPath() == AtPath::ours)
        keepSocket();
    return true;
}

bool SingleInstance::loseLock()
{
    m_lost = true;
    m_lockCheck.stop();
    if (m_storeGuard)
        StoreGate::close(QString::fromLatin1(takenOver));
    OrvantaLog::warn(QStringLiteral("Single instance: %1; it ends without writing").arg(QLatin1String(takenOver)));
    Q_EMIT lockLost();
    return false;
}

void SingleInstance::release()
{
    m_lockCheck.stop();
    // Ending after a take-over nobody has noticed yet, the process still writes nothing; an app
    // that kept its lock needs the guard no more. A closed gate stays closed.
    if (m_storeGuard) {
        if (!ownsLock())
            StoreGate::close(QString::fromLatin1(takenOver));
        StoreGate::unguard(*std::exchange(m_storeGuard, std::nullopt));
    }
    if (m_listener) {
        m_listener.reset();
        // The file goes only while it is still ours: after a take-over it is the new app's.
        const QByteArray path = QFile::encodeName(socketPath());
        struct stat info{};
        if (::lstat(path.constData(), &info) == 0
            && std::make_pair(quint64(info.st_dev), quint64(info.st_ino)) == m_socketFile)
            ::unlink(path.constData());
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
