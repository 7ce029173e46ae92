#pragma once

#include "HttpHeaders.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>

namespace orvanta::test {

// A reply exactly as the test server will write it. Everything a client may meet on the wire
// is a field: the status, the headers, how the body is framed, where it is cut into pieces,
// how long the server waits before the headers and between pieces, and whether the
// connection drops in the middle of the body.
//
//   ScriptedReply reply = ScriptedReply::json(R"({"status":"ok"})");
//   reply.headerDelay = 2s;                       // answer late
//
//   ScriptedReply cut = ScriptedReply::bytes(data);
//   cut.closeAfterBodyBytes = 100;                // full Content-Length, then a dropped connection
//   cut.closeDelay = 50ms;                        // ... a moment after the 100 bytes
struct ScriptedReply
{
    enum class Framing {
        contentLength,  // "Content-Length: <whole body>"
        chunked,        // "Transfer-Encoding: chunked", one HTTP chunk per piece (empty pieces skipped)
        untilClose,     // no length at all: the body ends when the server closes the connection
    };

    int status = 200;
    // Sent as given, after the status line. A header named here replaces the one the server
    // would add itself ("Content-Length", "Transfer-Encoding", "Connection").
    HttpHeaders headers;
    // The body, written in one piece; ignored when `chunks` is not empty.
    QByteArray body;
    // The body as separate pieces: each is written on its own, with `chunkDelay` before every
    // piece but the first. Under `Framing::chunked` each piece is one HTTP chunk, so a raw
    // client sees exactly these boundaries.
    QList<QByteArray> chunks;
    Framing framing = Framing::contentLength;
    std::chrono::milliseconds headerDelay{0};  // after the request is complete, before the status line
    std::chrono::milliseconds chunkDelay{0};   // between two pieces of the body
    // Closes the connection once this many body bytes (not counting chunk framing) have been
    // written; negative means never. The headers still announce the whole body. Chunked, a cut
    // at the end of a piece leaves its chunk whole: only the chunks after it and the last
    // (empty) chunk never come.
    qint64 closeAfterBodyBytes = -1;
    // How long the connection stays open, silent, after those bytes before it closes. A client
    // that has taken the bytes before it sees the close meets the loss another way (Qt 6.4 then
    // sometimes reports a reply cut short of its Content-Length as finished without an error).
    std::chrono::milliseconds closeDelay{0};
    // Pieces without a delay between them are handed to the socket only as fast as the client
    // takes them (the next waits while more than 256 KiB sit unsent in the server's own buffer),
    // as a real server writes a large reply: a reply of any size costs the server little
    // memory, and a client that closes the connection early leaves the rest unwritten. Off:
    // they are all handed over at once.
    bool writtenAsTaken = false;

    // The pieces the body is written in: `chunks`, or `body` alone.
    QList<QByteArray> pieces() const;
    // The whole body, pieces joined.
    QByteArray wholeBody() const;

    // "Content-Type: application/json".
    static ScriptedReply json(QByteArray body, int status = 200);
    // "Content-Type: text/plain; charset=utf-8".
    static ScriptedReply text(QByteArray body, int status = 200);
    // Any bytes, with the given content type.
    static ScriptedReply bytes(QByteArray body, QByteArray contentType = "application/octet-stream",
                               int status = 200);
    // A file's bytes, read now, written in pieces of `pieceSize` bytes; an unreadable file
    // answers 404. `Framing::chunked` or `Framing::untilClose` hide the length from the client.
    static ScriptedReply file(const QString &path, Framing framing = Framing::contentLength,
                              qsizetype pieceSize = 64 * 1024);
    // Server-sent events: "Content-Type: text/event-stream", chunked, each line written
    // verbatim with "\n" appended as its own chunk. Blank lines, "event:" lines and malformed
    // lines are sent just as given.
    static ScriptedReply eventStream(const QList<QByteArray> &lines);
    // A reply with no body and the given status.
    static ScriptedReply empty(int status);

    // `data` cut into pieces of at most `size` bytes (size 1: one piece per byte).
    static QList<QByteArray> split(const QByteArray &data, qsizetype size);
};

} // namespace orvanta::test
