// turns_flood_engine: a stand-in engine in a process of its own, for one question: how much
// memory the app holds while an engine sends a stream far larger than the app's limit, as
// fast as the connection takes it.
//
//   turns_flood_engine line|tokens|voice|voice-unannounced BYTES
//
// It listens on a free port of 127.0.0.1, prints "flood-engine listening on 127.0.0.1:<port>",
// answers "/health" and "/v1/voice/turn" as the test engine does, and "/api/stream" with BYTES
// bytes of event stream, then "data: [DONE]":
//   line    one "data: " line without a line break;
//   tokens  token lines of 64 characters each, as an engine streams them;
//   voice   a voice turn asking to speak is answered with a reply of BYTES bytes (its length
//           announced) whose "audio_base64" is a WAV of 16-bit mono 22.05 kHz silence, a long
//           spoken answer (any other, the app's warm-up among them, as the test engine does);
//   voice-unannounced  the same without its length: the closed connection ends it.
// The stream is written a block at a time from the same 64 KB, so the engine holds none of it:
// blocking writes, each as soon as the connection takes it. After each stream (or voice reply)
// it prints "stream <bytes of the body written> complete|closed" (closed: the client went
// first).
// One connection at a time, each closed after its reply; SIGTERM ends it.
#include "HttpRequestParser.h"
#include "TestEngine.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace orvanta;

namespace {

bool sendAll(int connection, const char *data, qint64 size)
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

// 64 KB of stream: `x` for the line, whole token lines (and a few blanks to fill) for tokens.
QByteArray block(bool tokens)
{
    constexpr qsizetype size = 64 * 1024;
    if (!tokens)
        return QByteArray(size, 'x');
    const QByteArray line = "data: {\"choices\":[{\"delta\":{\"content\":\""
        + QByteArray("Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do ") + "\"}}]}\n\n";
    QByteArray lines;
    while (lines.size() + line.size() <= size)
        lines += line;
    return lines.leftJustified(size, '\n');
}

void stream(int connection, bool tokens, qint64 bytes)
{
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n";
    if (!sendAll(connection, head.constData(), head.size()))
        return;
    const QByteArray data = block(tokens);
    qint64 sent = 0;
    bool complete = tokens || sendAll(connection, "data: ", 6);
    while (complete && sent < bytes) {
        const qint64 size = std::min<qint64>(bytes - sent, data.size());
        complete = sendAll(connection, data.constData(), size);
        if (complete)
            sent += size;
    }
    const QByteArray end = "\n\ndata: [DONE]\n\n";
    complete = complete && sendAll(connection, end.constData(), end.size());
    std::printf("stream %lld %s\n", static_cast<long long>(sent), complete ? "complete" : "closed");
    std::fflush(stdout);
}

// A voice-turn reply of `bytes` bytes: the answer, then a WAV in Base64 filling the rest.
void voiceReply(int connection, qint64 bytes, bool announced)
{
    const QByteArray head = "{\"status\":\"ok\",\"answer\":\"" + test::TestEngine::defaultAnswer().toUtf8()
        + "\",\"audio_base64\":\"";
    const QByteArray tail = "\"}";
    const qint64 base64Size = (bytes - head.size() - tail.size()) / 4 * 4;
    const qint64 wavSize = base64Size / 4 * 3;
    // The 44-byte header and one byte of sound make 45 bytes, whole Base64 groups; the rest of
    // the sound is zeros, "AAAA" for every 3 bytes.
    QByteArray start(44, '\0');
    const auto put32 = [&start](int at, quint32 value) {
        for (int i = 0; i < 4; ++i)
            start[at + i] = char((value >> (8 * i)) & 0xFF);
    };
    const auto put16 = [&start](int at, quint16 value) {
        start[at] = char(value & 0xFF);
        start[at + 1] = char(value >> 8);
    };
    start.replace(0, 4, "RIFF");
    put32(4, quint32(wavSize - 8));
    start.replace(8, 8, "WAVEfmt ");
    put32(16, 16);
    put16(20, 1);           // PCM
    put16(22, 1);           // mono
    put32(24, 22050);
    put32(28, 22050 * 2);
    put16(32, 2);
    put16(34, 16);
    start.replace(36, 4, "data");
    put32(40, quint32(wavSize - 44));
    start.append('\0');
    const QByteArray firstGroups = start.toBase64();
    const QByteArray zeros(64 * 1024, 'A');

    const qint64 total = head.size() + base64Size + tail.size();
    const QByteArray length = announced ? "Content-Length: " + QByteArray::number(total) + "\r\n" : QByteArray();
    const QByteArray headers = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" + length + "Connection: close\r\n\r\n";
    qint64 sent = 0;
    bool complete = sendAll(connection, headers.constData(), headers.size()) && sendAll(connection, head.constData(), head.size())
        && sendAll(connection, firstGroups.constData(), firstGroups.size());
    if (complete)
        sent = head.size() + firstGroups.size();
    qint64 left = base64Size - firstGroups.size();
    while (complete && left > 0) {
        const qint64 size = std::min<qint64>(left, zeros.size());
        complete = sendAll(connection, zeros.constData(), size);
        left -= size;
        if (complete)
            sent += size;
    }
    complete = complete && sendAll(connection, tail.constData(), tail.size());
    if (complete)
        sent += tail.size();
    std::printf("stream %lld %s\n", static_cast<long long>(sent), complete ? "complete" : "closed");
    std::fflush(stdout);
}

void answer(int connection, const char *mode, qint64 bytes)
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
    } else if (request.path == QLatin1String("/v1/voice/turn") && std::strncmp(mode, "voice", 5) == 0
               && QJsonDocument::fromJson(request.body).object().value(QStringLiteral("speak")).toBool()) {
        voiceReply(connection, bytes, std::strcmp(mode, "voice") == 0);
    } else if (request.path == QLatin1String("/v1/voice/turn")) {
        reply("application/json", QJsonDocument(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")},
                                                            {QStringLiteral("answer"), test::TestEngine::defaultAnswer()}})
                                      .toJson(QJsonDocument::Compact));
    } else if (request.path == QLatin1String("/api/stream")) {
        stream(connection, std::strcmp(mode, "tokens") == 0, bytes);
    } else {
        const QByteArray missing = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        sendAll(connection, missing.constData(), missing.size());
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3 || (std::strcmp(argv[1], "line") != 0 && std::strcmp(argv[1], "tokens") != 0
                      && std::strcmp(argv[1], "voice") != 0 && std::strcmp(argv[1], "voice-unannounced") != 0)) {
        std::fprintf(stderr, "usage: turns_flood_engine line|tokens|voice|voice-unannounced BYTES\n");
        return 2;
    }
    const char *mode = argv[1];
    const qint64 bytes = std::strtoll(argv[2], nullptr, 10);

    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0
        || ::listen(listener, 8) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        std::fprintf(stderr, "turns_flood_engine: cannot listen on 127.0.0.1\n");
        return 1;
    }
    std::printf("flood-engine listening on 127.0.0.1:%u\n", unsigned(ntohs(address.sin_port)));
    std::fflush(stdout);
    for (;;) {
        const int connection = ::accept(listener, nullptr, nullptr);
        if (connection < 0)
            continue;
        answer(connection, mode, bytes);
        ::close(connection);
    }
}
