#pragma once

#include "HttpRequestParser.h"
#include "RecordedRequest.h"
#include "ScriptedReply.h"

#include <QObject>
#include <QPointer>
#include <QTcpSocket>

#include <functional>

namespace orvanta::test {

// One client connection of TestHttpServer, living on the server's thread: it reads requests
// one after another (keep-alive and pipelining included), asks the server for each reply and
// writes the reply exactly as scripted. Requests that arrive while a reply is being written
// wait their turn.
class HttpConnection : public QObject
{
    Q_OBJECT

public:
    struct Hooks
    {
        // Records a whole request and picks its reply.
        std::function<ScriptedReply(const RecordedRequest &)> respond;
        // The reply's last byte, or its scripted drop, has been handed to the socket.
        std::function<void()> finished;
        // The client closed the connection while the reply was still being written.
        std::function<void()> abandoned;
        // Body bytes (not counting chunk framing) handed to the socket.
        std::function<void(qint64)> wroteBody;
    };

    HttpConnection(QTcpSocket *socket, Hooks hooks, QObject *parent);

    static QByteArray reasonPhrase(int status);

private:
    bool writable() const;
    void readInput();
    void processInput();
    void startReply(const ScriptedReply &reply, bool closeAfter);
    void writeHead();
    void writeNextPiece();
    void finishReply();
    void dropConnection();
    void onDisconnected();
    void onBytesWritten();

    QPointer<QTcpSocket> m_socket;
    Hooks m_hooks;
    HttpRequestParser m_parser;

    bool m_replying = false;
    bool m_closing = false;
    ScriptedReply m_reply;
    QList<QByteArray> m_pieces;
    qsizetype m_nextPiece = 0;
    qint64 m_bodyWritten = 0;
    bool m_delayElapsed = false;
    bool m_waitingForRoom = false;   // a reply written as taken waits for the client
    bool m_closeAfterReply = false;
    bool m_bodyAllowed = true;   // the status allows a body (the headers announce it)
    bool m_bodySent = true;      // …and the request was not HEAD
    bool m_headRequest = false;
};

} // namespace orvanta::test
