#include "HttpConnection.h"

#include <QTimer>

namespace orvanta::test {

namespace {

// How much of a reply written as taken may wait in the server's own buffer.
constexpr qint64 takenWindow = 256 * 1024;

} // namespace

HttpConnection::HttpConnection(QTcpSocket *socket, Hooks hooks, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_hooks(std::move(hooks))
{
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, &HttpConnection::readInput);
    connect(socket, &QTcpSocket::disconnected, this, &HttpConnection::onDisconnected);
    connect(socket, &QTcpSocket::bytesWritten, this, &HttpConnection::onBytesWritten);
    readInput();
}

QByteArray HttpConnection::reasonPhrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 413: return "Content Too Large";
    case 422: return "Unprocessable Content";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
    }
}

void HttpConnection::readInput()
{
    if (!m_socket)
        return;
    m_parser.append(m_socket->readAll());
    if (!m_replying)
        processInput();
}

void HttpConnection::processInput()
{
    if (m_closing || !m_socket)
        return;
    RecordedRequest request;
    switch (m_parser.next(&request)) {
    case HttpRequestParser::Result::needMore:
        if (m_parser.takeContinueRequest())
            m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
        return;
    case HttpRequestParser::Result::malformed: {
        const QByteArray why = m_parser.error();
        m_socket->write("HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain\r\nContent-Length: "
                        + QByteArray::number(why.size()) + "\r\nConnection: close\r\n\r\n" + why);
        m_closing = true;
        m_socket->disconnectFromHost();
        return;
    }
    case HttpRequestParser::Result::request:
        break;
    }
    request.clientPort = m_socket->peerPort();
    const bool closeAfter = HttpRequestParser::wantsClose(request);
    // A reply to HEAD announces its body but never sends it.
    m_headRequest = request.method == "HEAD";
    startReply(m_hooks.respond(request), closeAfter);
}

void HttpConnection::startReply(const ScriptedReply &reply, bool closeAfter)
{
    m_replying = true;
    m_reply = reply;
    m_pieces = reply.pieces();
    m_nextPiece = 0;
    m_bodyWritten = 0;
    m_waitingForRoom = false;
    m_closeAfterReply = closeAfter || reply.framing == ScriptedReply::Framing::untilClose;
    m_bodyAllowed = !(reply.status < 200 || reply.status == 204 || reply.status == 304);
    m_bodySent = m_bodyAllowed && !m_headRequest;
    if (reply.headerDelay.count() > 0)
        QTimer::singleShot(reply.headerDelay, this, &HttpConnection::writeHead);
    else
        writeHead();
}

bool HttpConnection::writable() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

void HttpConnection::writeHead()
{
    // A delay may end after the client has gone.
    if (!writable())
        return;
    const ScriptedReply &reply = m_reply;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    for (const auto &[name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    if (m_bodyAllowed) {
        switch (reply.framing) {
        case ScriptedReply::Framing::contentLength:
            if (!findHeader(reply.headers, "Content-Length"))
                head += "Content-Length: " + QByteArray::number(reply.wholeBody().size()) + "\r\n";
            break;
        case ScriptedReply::Framing::chunked:
            if (!findHeader(reply.headers, "Transfer-Encoding"))
                head += "Transfer-Encoding: chunked\r\n";
            break;
        case ScriptedReply::Framing::untilClose:
            break;
        }
    }
    if (m_closeAfterReply && !findHeader(reply.headers, "Connection"))
        head += "Connection: close\r\n";
    head += "\r\n";
    m_socket->write(head);
    if (!m_bodySent) {
        m_pieces.clear();
        if (m_reply.closeAfterBodyBytes >= 0)
            dropConnection();
        else
            finishReply();
        return;
    }
    writeNextPiece();
}

void HttpConnection::writeNextPiece()
{
    // Undelayed pieces go out in one pass: a reply of many thousands of pieces must not wait
    // for a timer each.
    if (!writable())
        return;
    while (m_nextPiece < m_pieces.size()) {
        if (m_nextPiece > 0 && m_reply.chunkDelay.count() > 0 && !m_delayElapsed) {
            m_delayElapsed = true;
            m_socket->flush();
            QTimer::singleShot(m_reply.chunkDelay, this, &HttpConnection::writeNextPiece);
            return;
        }
        if (m_reply.writtenAsTaken && m_socket->bytesToWrite() > takenWindow) {
            // Resumed from onBytesWritten, its delay (if any) already spent.
            m_waitingForRoom = true;
            return;
        }
        m_delayElapsed = false;
        const QByteArray &piece = m_pieces.at(m_nextPiece++);
        QByteArray data = piece;
        const qint64 limit = m_reply.closeAfterBodyBytes;
        const bool cut = limit >= 0 && m_bodyWritten + piece.size() >= limit;
        if (cut)
            data.truncate(limit - m_bodyWritten);
        if (m_reply.framing == ScriptedReply::Framing::chunked) {
            // A cut right after a piece leaves its chunk whole: only the chunks after it, and
            // the last (empty) chunk, never come.
            const bool whole = data.size() == piece.size();
            if (!piece.isEmpty())
                m_socket->write(QByteArray::number(piece.size(), 16) + "\r\n" + data + (whole ? "\r\n" : ""));
        } else {
            m_socket->write(data);
        }
        m_bodyWritten += data.size();
        if (m_hooks.wroteBody)
            m_hooks.wroteBody(data.size());
        if (cut) {
            dropConnection();
            return;
        }
    }
    finishReply();
}

void HttpConnection::dropConnection()
{
    // The scripted drop: the headers promised more than the client will get. The server's
    // count is updated before the bytes leave (they go out when the event loop next runs), so
    // a client that has seen the end never finds the reply still counted as in progress.
    m_closing = true;
    m_replying = false;
    if (m_hooks.finished)
        m_hooks.finished();
    if (m_reply.closeDelay.count() > 0) {
        m_socket->flush();
        QTimer::singleShot(m_reply.closeDelay, this, [this] {
            if (m_socket)
                m_socket->disconnectFromHost();
        });
        return;
    }
    m_socket->disconnectFromHost();
}

void HttpConnection::finishReply()
{
    if (m_bodySent && m_reply.framing == ScriptedReply::Framing::chunked)
        m_socket->write("0\r\n\r\n");
    m_replying = false;
    m_reply = {};
    m_pieces.clear();
    if (m_hooks.finished)
        m_hooks.finished();
    if (m_closeAfterReply) {
        m_closing = true;
        m_socket->disconnectFromHost();
        return;
    }
    m_socket->flush();
    // A request that arrived during the reply (pipelining) is answered now.
    processInput();
}

void HttpConnection::onBytesWritten()
{
    if (!m_waitingForRoom || !m_socket || m_socket->bytesToWrite() > takenWindow)
        return;
    m_waitingForRoom = false;
    writeNextPiece();
}

void HttpConnection::onDisconnected()
{
    if (m_replying) {
        m_replying = false;
        if (m_hooks.abandoned)
            m_hooks.abandoned();
    }
    deleteLater();
}

} // namespace orvanta::test
