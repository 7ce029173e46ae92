#pragma once

#include "engine/KavrinStreamEvent.h"
#include "engine/NetworkFailure.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class QNetworkAccessManager;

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
// KavrinError::http (status outside 200–299, empty body text), KavrinError::badURL, or
// NetworkFailure when the connection fails, before or during the reply.
//
// A reply is complete only with its "data: [DONE]" line. One that ends without it, or in the
// middle of a line, was cut on the way even when the connection reports nothing wrong (a
// dropped keep-alive connection can look like a finished reply): it ends with a NetworkFailure
// and its unfinished line is never read as a token. So does a reply that passes the limits
// below; the bytes beyond them are never held.
//
// A reader that stops early calls cancel() or destroys the stream: the request is aborted, the
// rest of the reply is never read, and next() gives std::nullopt from then on. Use the stream
// on the thread that made it, with one next() pending at a time.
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
    void cancel();

private:
    friend class KavrinClient;
    struct Channel;

    // Sends `request` at once on `network`, which the stream keeps alive until it ends.
    KavrinChatStream(std::shared_ptr<QNetworkAccessManager> network, const QNetworkRequest &request, const QByteArray &body,
                     Limits limits);
    // A stream that has already failed, without sending anything.
    explicit KavrinChatStream(std::exception_ptr failure);

    void onMetaDataChanged();
    void onFinished();
    bool validated();
    // Reads what has arrived and hands its lines on, a few milliseconds at a time: a reply that
    // arrives all at once (thousands of events in one read) never holds the thread for long.
    void scheduleWork();
    void work();
    // Splits at CR and LF; a line ends only at its terminator, so a token or a UTF-8 character
    // cut between two reads waits for the rest.
    bool nextLine(QByteArrayView &line);
    // False once the stream has ended ("[DONE]" or a failure).
    bool handleLine(QByteArrayView line);
    // The reply's last bytes, after everything else was read.
    void finish();
    void fail(QNetworkReply::NetworkError error, QString why);
    void push(KavrinStreamEvent event);
    void end(std::exception_ptr failure);
    void stopReply();

    std::shared_ptr<Channel> m_channel;
    std::shared_ptr<QNetworkAccessManager> m_network;
    QPointer<QNetworkReply> m_reply;
    Limits m_limits;
    QByteArray m_pending;
    qsizetype m_lineStart = 0;   // the first byte of m_pending not yet handed on
    qsizetype m_scanned = 0;     // bytes of m_pending already searched for a line end
    qsizetype m_replyBytes = 0;
    bool m_validated = false;
    bool m_arrived = false;      // the reply has finished arriving
    std::exception_ptr m_failedInTransit;   // how, when it broke off on the way
    bool m_workScheduled = false;
};

} // namespace orvanta
