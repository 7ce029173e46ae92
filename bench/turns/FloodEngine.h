#pragma once

// A stand-in engine for one question: how much memory the app holds while an engine sends a
// stream line far larger than any reply. It answers "/health" and "/v1/voice/turn" as the test
// engine does and "/api/stream" with one "data: " line of `lineBytes` bytes, written a block at
// a time from the same 64 KB as the client takes it: the line itself is never in memory, so
// whatever the process holds is the app's. Plain sockets on a thread of its own, one
// connection at a time, each closed after its reply.

#include "HttpRequestParser.h"
#include "TestEngine.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orvanta::bench {

class FloodEngine
{
public:
    explicit FloodEngine(qint64 lineBytes)
        : m_lineBytes(lineBytes)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof(address);
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0
            || ::listen(m_listener, 8) != 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            qFatal("the flood engine cannot listen");
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }

    ~FloodEngine()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_listener);
    }

    quint16 port() const { return m_port; }
    // Bytes of the line written before the client let go, over all streams.
    qint64 lineBytesSent() const { return m_sent; }

private:
    void serve()
    {
        while (!m_stop) {
            pollfd waiting{m_listener, POLLIN, 0};
            if (::poll(&waiting, 1, 100) <= 0)
                continue;
            const int connection = ::accept(m_listener, nullptr, nullptr);
            if (connection < 0)
                continue;
            answer(connection);
            ::close(connection);
        }
    }

    static bool sendAll(int connection, const char *data, qint64 size)
    {
        while (size > 0) {
            const ssize_t sent = ::send(connection, data, size_t(size), MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            data += sent;
            size -= sent;
        }
        return true;
    }

    void answer(int connection)
    {
        test::HttpRequestParser parser;
        test::RecordedRequest request;
        char buffer[16 * 1024];
        for (;;) {
            const test::HttpRequestParser::Result result = parser.next(&request);
            if (result == test::HttpRequestParser::Result::request)
                break;
            if (result == test::HttpRequestParser::Result::malformed)
                return;
            const ssize_t received = ::recv(connection, buffer, sizeof(buffer), 0);
            if (received <= 0)
                return;
            parser.append(QByteArray(buffer, qsizetype(received)));
        }

        const auto reply = [connection](const QByteArray &type, const QByteArray &body) {
            const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: "
                + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
            sendAll(connection, head.constData(), head.size()) && sendAll(connection, body.constData(), body.size());
        };
        if (request.path == QLatin1String("/health")) {
            reply("application/json", test::TestEngine::healthJson());
        } else if (request.path == QLatin1String("/v1/voice/turn")) {
            reply("application/json", QJsonDocument(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")},
                                                                {QStringLiteral("answer"), test::TestEngine::defaultAnswer()}})
                                          .toJson(QJsonDocument::Compact));
        } else if (request.path == QLatin1String("/api/stream")) {
            const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\ndata: ";
            if (!sendAll(connection, head.constData(), head.size()))
                return;
            const QByteArray block(64 * 1024, 'x');
            for (qint64 left = m_lineBytes; left > 0 && !m_stop;) {
                const qint64 size = std::min<qint64>(left, block.size());
                if (!sendAll(connection, block.constData(), size))
                    return;
                m_sent += size;
                left -= size;
            }
            const QByteArray end = "\n\ndata: [DONE]\n\n";
            sendAll(connection, end.constData(), end.size());
        } else {
            const QByteArray missing = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            sendAll(connection, missing.constData(), missing.size());
        }
    }

    qint64 m_lineBytes;
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_sent{0};
    std::thread m_thread;
};

} // namespace orvanta::bench
