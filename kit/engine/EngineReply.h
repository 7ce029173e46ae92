#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>
#include <optional>

class QNetworkReply;

namespace orvanta {

// What the engine client's routines and its chat stream share about one engine reply.
class EngineReply
{
public:
    EngineReply() = delete;

    // Qt reports an HTTP status outside 2xx as a reply error of its own (407 among its proxy
    // failures); whenever a status arrived, those are answers, not failures. A failure in
    // transit is everything else: no connection, a connection dropped mid-body, the idle
    // timeout, an abort.
    static bool failedInTransit(const QNetworkReply &reply);
    // Why a reply that finished without an error still lost part of its body on the way: Qt 6.4
    // sometimes finishes a reply whose connection closed before the announced Content-Length
    // as if it were whole. Nothing when `received` body bytes are what the reply announced, or
    // when it announced no length (a chunked or compressed body cannot be counted this way).
    static std::optional<QString> cutShort(const QNetworkReply &reply, qint64 received);
    // Whether `received` body bytes are exactly the length the reply announced (one that counts
    // them: not chunked, not compressed): then nothing of the body can have been cut.
    static bool wholeByLength(const QNetworkReply &reply, qint64 received);
    // The HTTP status; -1 when the reply carries none.
    static int status(const QNetworkReply &reply);

    // Passes a reply without a status and 200–299; otherwise throws KavrinError::http with the
    // body as text (empty when it is not valid UTF-8), neither cut nor scrubbed here.
    static void validate(int status, const QByteArray &body);

    // Qt holds at most `bytes` of the reply that have not been read, and stops reading from
    // the connection meanwhile: an engine that sends faster than the reply is read cannot fill
    // memory, and what arrives is reported (readyRead) as it comes instead of once the flood
    // pauses.
    static void boundReadBuffer(QNetworkReply &reply, qint64 bytes);

    // The bytes as text, or nothing when they are not valid UTF-8.
    static std::optional<QString> strictUtf8(QByteArrayView bytes);

    // Replies are deleted later, never under a signal they may still be emitting.
    struct DeleteLater
    {
        void operator()(QNetworkReply *reply) const;
    };
    using Handle = std::unique_ptr<QNetworkReply, DeleteLater>;
};

} // namespace orvanta
