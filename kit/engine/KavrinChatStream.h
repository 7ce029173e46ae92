#pragma once

#include "engine/KavrinStreamEvent.h"
#include "engine/NetworkFailure.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QObject>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace orvanta {

// The engine's streamed chat reply as a channel: the request runs from the moment the stream
// is made, every event is pushed into an unbounded buffer as its bytes arrive (the producer
// never waits for the reader), and the reader takes them with next():
//
//   std::unique_ptr<KavrinChatStream> stream = client.streamChat(prompt);
//   for (;;) {
//       auto next = stream->next();
//       std::optional<KavrinStreamEvent> event = co_await next;
//       if (!event) break;
//       …
//   }
//
// The stream delivers zero or more `token` events, at most one `done`, then its end: next()
// gives std::nullopt after a normal end, or throws the failure once (then std::nullopt):
// KavrinError::http (status outside 200–299, empty body text), KavrinError::badURL,
// KavrinError::tooLarge past the limits below, or NetworkFailure when the connection fails,
// before or during the reply.
//
// A reply that stops after a whole line without "data: [DONE]" ends normally, without `done`.
// So does one that came to the Content-Length it announced: nothing of it can be missing, and
// its last line is read as any other, line end or not ("data: Hola" is a token). Without a
// length to count (chunked, or ended by a close), so does one whose bytes after its last line
// end cannot be a cut data line: white space, any line but a data line ("event: end", "id: 7",
// ": keep-alive", "data:Hola", all skipped as the line rules skip them), the closing line, or a
// "data: " line whose JSON object or array is whole (handled as a line). A data line there
// that may have lost its end (or the beginning of "data: " itself) was cut on the way, and so
// was a reply shorter than its announced Content-Length, even when the connection reports
// nothing wrong (a dropped keep-alive connection can look like a finished reply): the stream
// ends with a NetworkFailure and the unfinished line is never read as a token. A reply that
// passes the limits below ends the moment it passes them: the request is aborted and no more
// of it is read. The stream holds no more of a reply than a line at the limit, one read of
// 256 KiB and Qt's read buffer of 1 MiB, and gives a long line's memory back to the system when
// the reply ends.
//
// A reader that stops early calls cancel() or destroys the stream: the request is aborted, the
// rest of the reply is never read, and next() gives std::nullopt from then on. Use the stream
// on the thread that made it, with one next() pending at a time.
//
// The reply is read and split into events on a thread of its own (one for all streams, with
// its own connections to the engine, kept alive between streams): however the engine sends
// it, a flood of tiny pieces included, the reader's thread only takes finished events, woken
// once for all those that arrived together.
class KavrinChatStream : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype defaultByteLimit = 8 * 1024 * 1024;

    struct Limits
    {
        // The longest line of the event stream, in bytes.
        qsizetype lineBytes = defaultByteLimit;
        // The longest reply: the UTF-8 bytes of all its tokens together.
        qsizetype replyBytes = defaultByteLimit;
    };

    ~KavrinChatStream() override;

    QCoro::Task<std::optional<KavrinStreamEvent>> next();
    // Whether next() answers without waiting: an event, the end or a failure is there already.
    bool ready() const;
    void cancel();

private:
    friend class KavrinClient;
    struct Channel;
    class Producer;

    // Sends `request` at once from the streams' thread.
    KavrinChatStream(const QNetworkRequest &request, const QByteArray &body, Limits limits);
    // A stream that has already failed, without sending anything.
    explicit KavrinChatStream(std::exception_ptr failure);

    std::shared_ptr<Channel> m_channel;
};

} // namespace orvanta
