/*
 * Runs an HTTP test server whose QTcpServer lives on a private QThread, so replies go out while
 * the test's thread is blocked. Each accepted socket becomes an HttpConnection that calls back
 * through hooks. respond records the request, runs the request hook and returns the reply of the
 * latest matching route; finished, abandoned and wroteBody keep the counters. Routes, the hook,
 * the recorded requests and the counters are shared by both threads under m_mutex, and signals are
 * posted back to this object's thread with queued calls.
 */
#include "TestHttpServer.h"

#include "HttpConnection.h"

#include <QEventLoop>
#include <QFile>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTimer>

#include <QDeadlineTimer>

#include <exception>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace orvanta::test {

namespace {

bool pathMatches(const QString &pattern, const QString &path)
{
    if (pattern.endsWith(QLatin1Char('*')))
        return path.startsWith(QStringView(pattern).chopped(1));
    return pattern == path;
}

} // namespace

TestHttpServer::TestHttpServer(quint16 port, QObject *parent)
    : QObject(parent)
{
    m_thread.setObjectName(QStringLiteral("TestHttpServer"));
    // Created without a parent because an object with a parent cannot be moved to another thread;
    // it is deleted explicitly on m_thread instead.
    m_listener = new QTcpServer;
    m_listener->moveToThread(&m_thread);
    m_thread.start();

    QString error;
    HttpConnection::Hooks hooks;
    // All hooks are called from connections on m_thread, so every shared field they touch is
    // changed under m_mutex.
    hooks.respond = [this](const RecordedRequest &request) { return respond(request); };
    hooks.finished = [this] {
        {
            QMutexLocker lock(&m_mutex);
            // Balances the increment made in respond; the signal is posted to this object's thread
            // rather than emitted from m_thread.
            --m_inProgress;
        }
        QMetaObject::invokeMethod(this, [this] { Q_EMIT replyFinished(); }, Qt::QueuedConnection);
    };
    hooks.abandoned = [this] {
        {
            QMutexLocker lock(&m_mutex);
            --m_inProgress;
            // An abandoned reply leaves the in-progress count too, and is also counted on its own
            // so abandonedReplies can tell it from a finished one.
            ++m_abandoned;
        }
        QMetaObject::invokeMethod(this, [this] { Q_EMIT replyFinished(); }, Qt::QueuedConnection);
    };
    hooks.wroteBody = [this](qint64 bytes) {
        QMutexLocker lock(&m_mutex);
        m_bodyBytesWritten += bytes;
    };
    // BlockingQueuedConnection makes this thread wait until the lambda has run on m_thread. That
    // is why error can be captured by reference and why m_port is set before the constructor
    // returns.
    QMetaObject::invokeMethod(
        m_listener,
        [this, port, hooks, &error] {
            // Loopback only: nothing outside this machine can reach a test server.
            if (!m_listener->listen(QHostAddress(QHostAddress::LocalHost), port)) {
                error = m_listener->errorString();
                return;
            }
            // With port 0 the system chose the port, so the bound one is read back here.
            m_port = m_listener->serverPort();
            QObject::connect(m_listener, &QTcpServer::newConnection, m_listener, [this, hooks] {
                // Drains every pending socket, since one newConnection signal may stand for
                // several connections.
                while (QTcpSocket *socket = m_listener->nextPendingConnection())
                    new HttpConnection(socket, hooks, m_listener);
            });
        },
        Qt::BlockingQueuedConnection);

    if (!error.isEmpty()) {
        // The destructor does not run after a throwing constructor, so the listener and the thread
        // are torn down here, in the destructor's order, before throwing.
        QMetaObject::invokeMethod(m_listener, [this] { delete m_listener; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
        throw std::runtime_error("test server cannot listen on 127.0.0.1:" + std::to_string(port) + ": "
                                 + error.toStdString());
    }
}

TestHttpServer::~TestHttpServer()
{
    // Connections and pending timers go with the listener, on their own thread.
    QMetaObject::invokeMethod(m_listener, [this] { delete m_listener; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

QUrl TestHttpServer::baseUrl() const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_port);
    return url;
}

QUrl TestHttpServer::url(const QString &pathAndQuery) const
{
    return QUrl(baseUrl().toString() + pathAndQuery);
}

void TestHttpServer::route(const QByteArray &method, const QString &path, ScriptedReply reply)
{
    // Each request gets its own copy of the same reply.
    route(method, path, [reply = std::move(reply)](const RecordedRequest &) { return reply; });
}

void TestHttpServer::route(const QByteArray &method, const QString &path, Handler handler)
{
    QMutexLocker lock(&m_mutex);
    // Appended, never replaced: findHandler searches from the back, so a later route for the same
    // method and path shadows earlier ones without removing them.
    m_routes.append({method, path, std::move(handler)});
}

void TestHttpServer::setRequestHook(std::function<void(const RecordedRequest &)> hook)
{
    QMutexLocker lock(&m_mutex);
    m_requestHook = std::move(hook);
}

QList<RecordedRequest> TestHttpServer::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

QList<RecordedRequest> TestHttpServer::requests(const QString &path) const
{
    QList<RecordedRequest> matching;
    // Takes a copy under the lock through requests() and filters it unlocked.
    for (const RecordedRequest &request : requests()) {
        if (request.path == path)
            matching.append(request);
    }
    return matching;
}

qsizetype TestHttpServer::requestCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests.size();
}

void TestHttpServer::clearRequests()
{
    QMutexLocker lock(&m_mutex);
    m_requests.clear();
}

bool TestHttpServer::waitForRequests(qsizetype count, std::chrono::milliseconds deadline)
{
    // requestReceived is posted to this thread after each recording, so a request recorded
    // between the check and exec() still wakes the loop.
    QDeadlineTimer timer(deadline);
    QEventLoop loop;
    connect(this, &TestHttpServer::requestReceived, &loop, &QEventLoop::quit);
    QTimer timeout;
    timeout.setSingleShot(true);
    connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    while (requestCount() < count) {
        if (timer.hasExpired())
            return false;
        // The single-shot timer restarts with whatever is left of the deadline on each pass. The
        // loop quits on either a new request or the timer, and then the count is checked again.
        // With a 10 s deadline and a request at 3 s, the next pass waits about 7 s.
        timeout.start(std::chrono::milliseconds(timer.remainingTime()));
        loop.exec();
    }
    return true;
}

int TestHttpServer::repliesInProgress() const
{
    QMutexLocker lock(&m_mutex);
    return m_inProgress;
}

int TestHttpServer::abandonedReplies() const
{
    QMutexLocker lock(&m_mutex);
    return m_abandoned;
}

qint64 TestHttpServer::bodyBytesWritten() const
{
    QMutexLocker lock(&m_mutex);
    return m_bodyBytesWritten;
}

quint16 TestHttpServer::freePort()
{
    // Chosen below the range the system gives out itself (to port-0 servers and to outgoing
    // connections, ip_local_port_range): a port from that range could be given to another
    // test's socket between this probe and the bind that follows it.
    quint16 lowest = 32768;
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (range.open(QIODevice::ReadOnly)) {
        bool read = false;
        // The file holds two numbers separated by white space, such as "32768\t60999".
        // simplified() turns the tab into one space and section takes the first number. When the
        // file cannot be read or parsed, 32768 stays.
        const uint first = QString::fromLatin1(range.readAll()).simplified().section(QLatin1Char(' '), 0, 0).toUInt(&read);
        if (read && first <= 65535)
            lowest = quint16(first);
    }
    constexpr quint16 span = 12000;
    // Ensures lowest - span is at least 1024, so no drawn port falls below 1024: with lowest
    // 32768, ports come from 20768 to 32767.
    if (lowest >= 1024 + span) {
        for (int attempt = 0; attempt < 200; ++attempt) {
            const auto port = quint16(lowest - span + QRandomGenerator::global()->bounded(span));
            // The probe closes its socket when it goes out of scope, so the returned port is free
            // again for the caller to bind.
            QTcpServer probe;
            if (probe.listen(QHostAddress(QHostAddress::LocalHost), port))
                return port;
        }
    }
    // After 200 failed draws, or when the range starts too low, falls back to a port the system
    // picks, which comes from the system's own range.
    QTcpServer probe;
    if (!probe.listen(QHostAddress(QHostAddress::LocalHost), 0))
        throw std::runtime_error("no free port on 127.0.0.1");
    return probe.serverPort();
}

quint16 TestHttpServer::deadPort()
{
    // A function-local static is initialized once, even with concurrent callers, so every call in
    // the process returns the same held port.
    static const quint16 port = [] {
        // Bound without SO_REUSEADDR and never listening: connections are refused, and no
        // other socket can bind the port while this one is open (it stays open until exit).
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof address;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            throw std::runtime_error("no port to hold on 127.0.0.1");
        // The system picked the port at bind time because sin_port was 0; getsockname reads it
        // back in network byte order.
        return ntohs(address.sin_port);
    }();
    return port;
}

TestHttpServer::Handler TestHttpServer::findHandler(const RecordedRequest &request) const
{
    QMutexLocker lock(&m_mutex);
    // Searches newest first, so the latest route added for a method and path wins. The handler is
    // returned by copy so it runs after the lock is released, which lets a handler call route or
    // other locked methods without deadlocking on the non-recursive mutex.
    for (auto route = m_routes.crbegin(); route != m_routes.crend(); ++route) {
        if (route->method == request.method && pathMatches(route->path, request.path))
            return route->handler;
    }
    return {};
}

ScriptedReply TestHttpServer::respond(const RecordedRequest &request)
{
    // The hook is copied out under the lock and called after the lock is released, for the same
    // reason as the handler in findHandler.
    std::function<void(const RecordedRequest &)> hook;
    {
        QMutexLocker lock(&m_mutex);
        m_requests.append(request);
        // Counted before the reply exists; the finished or abandoned hook takes it off again.
        ++m_inProgress;
        hook = m_requestHook;
    }
    if (hook)
        hook(request);
    // Posted only after the request is recorded, so waitForRequests on this object's thread sees
    // the new count when it wakes.
    QMetaObject::invokeMethod(this, [this] { Q_EMIT requestReceived(); }, Qt::QueuedConnection);

    const Handler handler = findHandler(request);
    if (!handler)
        return ScriptedReply::text("no route for " + request.method + ' ' + request.path.toUtf8(), 404);
    try {
        return handler(request);
    } catch (const std::exception &error) {
        // A faulty handler answers 500 instead of taking the server thread down.
        return ScriptedReply::text(QByteArray("handler failed: ") + error.what(), 500);
    }
}

} // namespace orvanta::test
