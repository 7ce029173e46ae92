#pragma once

#include "RecordedRequest.h"
#include "ScriptedReply.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QThread>
#include <QUrl>

#include <chrono>
#include <functional>

class QTcpServer;

namespace orvanta::test {

// A small HTTP/1.1 server for tests, on 127.0.0.1 only. Each route answers with a scripted
// reply (see ScriptedReply) or with a handler that builds one from the request; every request
// is recorded whole for assertions. A request no route matches gets 404.
//
//   TestHttpServer server;                                   // a free port
//   server.route("POST", "/capture/", ScriptedReply::json("{}"));
//   … point the code under test at server.baseUrl() …
//   ASSERT_TRUE(server.waitForRequests(1));
//   EXPECT_EQ(server.requests().first().jsonObject().value("event").toString(), "app_start");
//
// The server runs on its own thread, so it keeps answering while the test's thread is blocked
// (a blocking health check, a QProcess wait). Consequently handlers run on the server's thread:
// they should only read their request and return a reply, or touch state guarded by a lock.
// Routes can be added at any time; for a given method and path the latest route wins, which is
// how a test overrides a default. Connections are kept alive between requests unless the
// client or the reply says otherwise.
class TestHttpServer : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<ScriptedReply(const RecordedRequest &)>;

    // Listens on 127.0.0.1:`port`; 0 lets the system pick a free port. Throws
    // std::runtime_error when the port cannot be had.
    explicit TestHttpServer(quint16 port = 0, QObject *parent = nullptr);
    ~TestHttpServer() override;

    quint16 port() const { return m_port; }
    QUrl baseUrl() const;                            // "http://127.0.0.1:<port>"
    QUrl url(const QString &pathAndQuery) const;     // baseUrl() plus "/path?query"

    // `method` is matched exactly ("GET"). `path` is matched against the path as sent (escapes
    // kept, query left out); a path ending in "*" matches every path that begins with the text
    // before the "*" ("/api/mcp/servers/*").
    void route(const QByteArray &method, const QString &path, ScriptedReply reply);
    void route(const QByteArray &method, const QString &path, Handler handler);

    // Called on the server's thread for each request as soon as it is recorded, before its
    // reply is chosen or sent: for what the client must be able to see once it has its reply
    // (kavrin-test-engine's request log). Replaces any earlier hook.
    void setRequestHook(std::function<void(const RecordedRequest &)> hook);

    // Every request received so far, in arrival order.
    QList<RecordedRequest> requests() const;
    // Those whose path as sent equals `path`.
    QList<RecordedRequest> requests(const QString &path) const;
    qsizetype requestCount() const;
    void clearRequests();
    // Runs the event loop until at least `count` requests have been recorded; false when they
    // have not after `deadline`.
    bool waitForRequests(qsizetype count, std::chrono::milliseconds deadline = std::chrono::seconds(10));

    // Replies started and not yet finished, dropped or abandoned: a request the server is
    // still answering (a delayed reply, a long stream).
    int repliesInProgress() const;
    // Replies whose client closed the connection before their last byte was written, as a
    // client does when it cancels a request.
    int abandonedReplies() const;
    // Body bytes (not counting chunk framing) handed to the connections so far, over all
    // replies: with ScriptedReply::writtenAsTaken, about what the clients took.
    qint64 bodyBytesWritten() const;

    // A port on 127.0.0.1 that nothing listened on a moment ago, outside the range the system
    // hands out by itself: for a server the test is about to start. Another test may still take
    // it meanwhile (rarely), so for "nothing answers here" use deadPort().
    static quint16 freePort();
    // A port on 127.0.0.1 held bound but never listening for the rest of the process: every
    // connection to it is refused, and no other server can take it.
    static quint16 deadPort();

Q_SIGNALS:
    // Emitted on the server object's own thread after a request has been recorded.
    void requestReceived();
    // Emitted when the server is done with a reply: written in full, dropped as scripted, or
    // abandoned by the client (abandonedReplies() tells these apart).
    void replyFinished();

private:
    struct Route
    {
        QByteArray method;
        QString path;
        Handler handler;
    };

    ScriptedReply respond(const RecordedRequest &request);
    Handler findHandler(const RecordedRequest &request) const;

    QThread m_thread;
    QTcpServer *m_listener = nullptr;   // lives on m_thread
    quint16 m_port = 0;

    mutable QMutex m_mutex;
    QList<Route> m_routes;
    std::function<void(const RecordedRequest &)> m_requestHook;
    QList<RecordedRequest> m_requests;
    int m_inProgress = 0;
    int m_abandoned = 0;
    qint64 m_bodyBytesWritten = 0;
};

} // namespace orvanta::test
