#include "engine/KavrinChatStream.h"

#include "engine/EngineReply.h"
#include "engine/KavrinError.h"
#include "engine/NetworkFailure.h"
#include "platform/Utf8Size.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <coroutine>
#include <deque>
#include <stdexcept>
#include <utility>

namespace orvanta {

// Shared between the stream and a pending next(): a reader woken after the stream object is
// gone still finds its answer here.
struct KavrinChatStream::Channel
{
    std::deque<KavrinStreamEvent> events;
    bool ended = false;
    std::exception_ptr failure;
    std::coroutine_handle<> waiter;
    bool wakeScheduled = false;
};

namespace {

using namespace std::chrono_literals;

// How long one pass over arrived bytes may run before it lets the event loop turn.
constexpr std::chrono::milliseconds workSlice = 4ms;
// How much is taken from the reply at a time, and how much Qt may hold for us meanwhile.
constexpr qint64 readChunk = 256 * 1024;
constexpr qint64 replyBuffer = 1024 * 1024;

// The reader is resumed from the event loop, never from inside a reply's signal: it may
// cancel or destroy the stream the moment it has its event.
template<typename C>
void wake(const std::shared_ptr<C> &channel)
{
    if (!channel->waiter || channel->wakeScheduled)
        return;
    channel->wakeScheduled = true;
    QTimer::singleShot(0, [channel] {
        channel->wakeScheduled = false;
        if (std::coroutine_handle<> waiter = std::exchange(channel->waiter, {}))
            waiter.resume();
    });
}

template<typename C>
struct Arrival
{
    std::shared_ptr<C> channel;

    bool await_ready() const noexcept { return !channel->events.empty() || channel->ended; }
    void await_suspend(std::coroutine_handle<> awaiting) noexcept { channel->waiter = awaiting; }
    void await_resume() const noexcept {}
};

bool isJsonSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// The text of {"choices":[{"delta":{"content":"…"}}, …]}: every choice an object, the first
// one's delta an object, its content a string (possibly empty). Anything else is no content.
std::optional<QString> deltaContent(const QString &payload)
{
    // Only an object can hold it; this spares plain-text tokens a failed parse.
    qsizetype first = 0;
    while (first < payload.size() && isJsonSpace(payload.at(first)))
        ++first;
    if (first == payload.size() || payload.at(first) != u'{')
        return std::nullopt;

    // Qt's own reader: only the shape matters here, not 1 versus 1.0, and it is the faster
    // one for a parse per token.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(payload.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue choices = document.object().value(QLatin1String("choices"));
    if (!choices.isArray())
        return std::nullopt;
    const QJsonArray elements = choices.toArray();
    if (elements.isEmpty())
        return std::nullopt;
    for (const QJsonValue &element : elements) {
        if (!element.isObject())
            return std::nullopt;
    }
    const QJsonValue delta = elements.first().toObject().value(QLatin1String("delta"));
    if (!delta.isObject())
        return std::nullopt;
    const QJsonValue content = delta.toObject().value(QLatin1String("content"));
    if (!content.isString())
        return std::nullopt;
    return content.toString();
}

} // namespace

KavrinChatStream::KavrinChatStream(std::shared_ptr<QNetworkAccessManager> network, const QNetworkRequest &request,
                                   const QByteArray &body, Limits limits)
    : m_channel(std::make_shared<Channel>())
    , m_network(std::move(network))
    , m_limits(limits)
{
    QNetworkReply *reply = m_network->post(request, body);
    m_reply = reply;
    // Qt stops reading the connection while this much waits for us: a flood is held back on
    // the wire, not in memory.
    reply->setReadBufferSize(replyBuffer);
    connect(reply, &QNetworkReply::metaDataChanged, this, &KavrinChatStream::onMetaDataChanged);
    connect(reply, &QNetworkReply::readyRead, this, &KavrinChatStream::scheduleWork);
    connect(reply, &QNetworkReply::finished, this, &KavrinChatStream::onFinished);
    if (reply->isFinished())
        QMetaObject::invokeMethod(this, &KavrinChatStream::onFinished, Qt::QueuedConnection);
}

KavrinChatStream::KavrinChatStream(std::exception_ptr failure)
    : m_channel(std::make_shared<Channel>())
{
    m_channel->ended = true;
    m_channel->failure = std::move(failure);
}

KavrinChatStream::~KavrinChatStream()
{
    cancel();
}

QCoro::Task<std::optional<KavrinStreamEvent>> KavrinChatStream::next()
{
    // Only the channel is used past the first suspension: the stream may be gone by then.
    const std::shared_ptr<Channel> channel = m_channel;
    if (channel->waiter)
        throw std::logic_error("KavrinChatStream::next() is already pending");
    Arrival<Channel> arrival{channel};
    co_await arrival;

    if (!channel->events.empty()) {
        KavrinStreamEvent event = std::move(channel->events.front());
        channel->events.pop_front();
        co_return event;
    }
    if (std::exception_ptr failure = std::exchange(channel->failure, nullptr))
        std::rethrow_exception(failure);
    co_return std::nullopt;
}

void KavrinChatStream::cancel()
{
    stopReply();
    m_channel->events.clear();
    m_channel->failure = nullptr;
    m_channel->ended = true;
    wake(m_channel);
}

void KavrinChatStream::onMetaDataChanged()
{
    // A redirect Qt is about to follow is not the answer yet; readyRead and finished check
    // whatever comes last.
    const int status = EngineReply::status(*m_reply);
    if (status >= 300 && status <= 399)
        return;
    validated();
}

void KavrinChatStream::onFinished()
{
    if (m_channel->ended || !m_reply)
        return;
    if (EngineReply::failedInTransit(*m_reply)) {
        // The lines that came whole before the failure are still handed on, then the failure.
        m_failedInTransit = std::make_exception_ptr(NetworkFailure(m_reply->error(), m_reply->errorString()));
        if (!m_validated) {
            end(m_failedInTransit);
            return;
        }
    } else if (!validated()) {
        return;
    }
    m_arrived = true;
    scheduleWork();
}

bool KavrinChatStream::validated()
{
    if (m_validated)
        return true;
    try {
        // The error body is never read: the status says enough.
        EngineReply::validate(EngineReply::status(*m_reply), QByteArray());
    } catch (const KavrinError &) {
        end(std::current_exception());
        return false;
    }
    m_validated = true;
    return true;
}

void KavrinChatStream::scheduleWork()
{
    if (m_workScheduled || m_channel->ended)
        return;
    m_workScheduled = true;
    QMetaObject::invokeMethod(this, &KavrinChatStream::work, Qt::QueuedConnection);
}

void KavrinChatStream::work()
{
    m_workScheduled = false;
    if (m_channel->ended || !m_reply || !validated())
        return;
    QElapsedTimer clock;
    clock.start();
    const auto compact = [this] {
        m_pending.remove(0, m_lineStart);
        m_scanned -= m_lineStart;
        m_lineStart = 0;
    };
    for (;;) {
        if (clock.nsecsElapsed() >= std::chrono::nanoseconds(workSlice).count()) {
            compact();
            scheduleWork();
            return;
        }
        const auto tooLong = [this] {
            fail(QNetworkReply::UnknownContentError,
                 QStringLiteral("a line of the reply is longer than %1 bytes").arg(m_limits.lineBytes));
        };
        QByteArrayView line;
        if (nextLine(line)) {
            if (line.size() > m_limits.lineBytes) {
                tooLong();
                return;
            }
            if (!handleLine(line))
                return;
            continue;
        }
        // Only the start of a line is here: it must not grow past the limit.
        if (m_pending.size() - m_lineStart > m_limits.lineBytes) {
            tooLong();
            return;
        }
        const qint64 available = m_reply->bytesAvailable();
        if (available <= 0)
            break;
        compact();
        m_pending.append(m_reply->read(std::min(available, readChunk)));
    }
    compact();
    if (m_failedInTransit)
        end(m_failedInTransit);
    else if (m_arrived)
        finish();
}

bool KavrinChatStream::nextLine(QByteArrayView &line)
{
    const char *data = m_pending.constData();
    const qsizetype size = m_pending.size();
    for (qsizetype i = m_scanned; i < size; ++i) {
        if (data[i] != '\n' && data[i] != '\r')
            continue;
        // CR LF gives an empty line between the two, which the line rules skip.
        line = QByteArrayView(data + m_lineStart, i - m_lineStart);
        m_lineStart = i + 1;
        m_scanned = i + 1;
        return true;
    }
    m_scanned = size;
    return false;
}

void KavrinChatStream::finish()
{
    // Everything has been read. What is left is a line without its end: only the closing line
    // itself may come that way; anything else was cut.
    const QString last = QString::fromUtf8(QByteArrayView(m_pending).sliced(m_lineStart)).trimmed();
    if (last == QLatin1String("data: [DONE]")) {
        handleLine(QByteArrayView(m_pending).sliced(m_lineStart));
        return;
    }
    fail(QNetworkReply::RemoteHostClosedError,
         last.isEmpty() ? QStringLiteral("the reply ended before its closing \"data: [DONE]\" line")
                        : QStringLiteral("the reply ended in the middle of a line"));
}

void KavrinChatStream::fail(QNetworkReply::NetworkError error, QString why)
{
    end(std::make_exception_ptr(NetworkFailure(error, std::move(why))));
}

bool KavrinChatStream::handleLine(QByteArrayView bytes)
{
    const QString line = QString::fromUtf8(bytes).trimmed();
    // Empty lines, "event:", "id:", "retry:", ":" comments and "data:" without its blank.
    if (!line.startsWith(QLatin1String("data: ")))
        return true;
    const QString payload = line.mid(6);
    if (payload == QLatin1String("[DONE]")) {
        push(KavrinStreamEvent::done());
        end(nullptr);
        return false;
    }
    std::optional<QString> content = deltaContent(payload);
    QString text = content ? std::move(*content) : payload;
    m_replyBytes += Utf8Size::of(text);
    if (m_replyBytes > m_limits.replyBytes) {
        fail(QNetworkReply::UnknownContentError, QStringLiteral("the reply is longer than %1 bytes").arg(m_limits.replyBytes));
        return false;
    }
    push(KavrinStreamEvent::token(std::move(text)));
    return true;
}

void KavrinChatStream::push(KavrinStreamEvent event)
{
    m_channel->events.push_back(std::move(event));
    wake(m_channel);
}

void KavrinChatStream::end(std::exception_ptr failure)
{
    if (m_channel->ended)
        return;
    m_channel->ended = true;
    m_channel->failure = std::move(failure);
    stopReply();
    wake(m_channel);
}

void KavrinChatStream::stopReply()
{
    QNetworkReply *reply = m_reply.data();
    m_reply = nullptr;
    m_pending = QByteArray();
    m_lineStart = 0;
    m_scanned = 0;
    if (reply) {
        disconnect(reply, nullptr, this, nullptr);
        // Deleting a reply that is still coming closes its connection (Qt aborts the request
        // from the reply's destructor) without an error of its own. abort() would report one,
        // and an error status Qt has yet to report (it does so once the body is in) would then
        // come as a second error, which Qt warns about ("…must only be called once").
        reply->deleteLater();
    }
    m_network.reset();
}

} // namespace orvanta
