#include "engine/KavrinChatStream.h"

#include "engine/EngineReply.h"
#include "engine/KavrinError.h"
#include "engine/NetworkFailure.h"
#include "platform/Utf8Size.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <coroutine>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

namespace orvanta {

// Shared by the stream, a pending next() and the producer on the streams' thread: a reader
// woken after the stream object is gone still finds its answer here. Everything is guarded
// by the mutex.
struct KavrinChatStream::Channel : std::enable_shared_from_this<Channel>
{
    // Resumes the reader on its own thread, once for all that arrived meanwhile. Called with
    // the mutex held.
    void scheduleWake(bool fromReaderThread);

    QMutex mutex;
    std::deque<KavrinStreamEvent> events;
    bool ended = false;      // nothing more will be pushed
    bool cancelled = false;  // the reader let go: the producer stops
    std::exception_ptr failure;
    // The reader's side.
    std::coroutine_handle<> waiter;
    bool wakeScheduled = false;
    bool wakeOnStream = false;          // the scheduled wake is queued on the stream object
    QObject *readerContext = nullptr;   // the stream object, on the reader's thread
    // The producer while it lives, on the streams' thread.
    Producer *producer = nullptr;
};

namespace {

using namespace std::chrono_literals;

// How long one pass over arrived bytes may run before it lets the streams' thread turn.
constexpr std::chrono::milliseconds workSlice = 4ms;
// How much is taken from the reply at a time.
constexpr qint64 readChunk = 256 * 1024;
// How much of the reply Qt may hold that has not been read yet (see EngineReply).
constexpr qint64 readBufferBytes = 1024 * 1024;
// Unread bytes past this are held in memory of their own (see PendingBytes).
constexpr qsizetype heapBytes = 1024 * 1024;
// How long a reply that sent its closing line may take to finish, so that its connection can
// serve the next stream, before it is dropped.
constexpr std::chrono::milliseconds closingGrace = 2s;

// The thread every stream is read on, with its own network access living there; stopped
// before the application object goes.
class StreamThread
{
public:
    static QObject *hub()
    {
        QMutexLocker lock(&s_mutex);
        if (!s_instance) {
            s_instance = new StreamThread;
            qAddPostRoutine(&StreamThread::stop);
        }
        return s_instance->m_hub;
    }

    // On the streams' thread only.
    static QNetworkAccessManager *network()
    {
        StreamThread *self = s_instance;
        if (!self->m_network)
            self->m_network = new QNetworkAccessManager(self->m_hub);
        return self->m_network;
    }

private:
    StreamThread()
    {
        m_thread.setObjectName(QStringLiteral("KavrinChatStream"));
        m_hub = new QObject;
        m_hub->moveToThread(&m_thread);
        m_thread.start();
    }

    static void stop()
    {
        StreamThread *self = nullptr;
        {
            QMutexLocker lock(&s_mutex);
            self = std::exchange(s_instance, nullptr);
        }
        if (!self)
            return;
        // Producers, replies and the network access are children of the hub.
        QObject *hub = self->m_hub;
        QMetaObject::invokeMethod(hub, [hub] { delete hub; }, Qt::BlockingQueuedConnection);
        self->m_thread.quit();
        self->m_thread.wait();
        delete self;
    }

    QThread m_thread;
    QObject *m_hub = nullptr;
    QNetworkAccessManager *m_network = nullptr;

    static QMutex s_mutex;
    static StreamThread *s_instance;
};

QMutex StreamThread::s_mutex;
StreamThread *StreamThread::s_instance = nullptr;

bool isJsonSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// The text of {"choices":[{"delta":{"content":"…"}}, …]} given as UTF-8: every choice an
// object, the first one's delta an object, its content a string (possibly empty). Anything
// else is no content.
std::optional<QString> deltaContent(const QByteArray &payload)
{
    // Qt's own reader: only the shape matters here, not 1 versus 1.0, and it is the faster
    // one for a parse per token.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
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

std::optional<QString> deltaContent(const QString &payload)
{
    // Only an object can hold it; this spares plain-text tokens a failed parse.
    qsizetype first = 0;
    while (first < payload.size() && isJsonSpace(payload.at(first)))
        ++first;
    if (first == payload.size() || payload.at(first) != u'{')
        return std::nullopt;
    return deltaContent(payload.toUtf8());
}

bool isAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A "data: {…}" line whose JSON is read straight from its bytes, without making a text of the
// whole line first (a long line is long in every copy). Only when that reads as the text would:
// valid UTF-8, nothing but ASCII white space around it, a JSON object that parses. Otherwise
// nothing, and the line goes the general way.
std::optional<QString> deltaContentOfLine(QByteArrayView line)
{
    while (!line.isEmpty() && isAsciiSpace(line.front()))
        line = line.sliced(1);
    while (!line.isEmpty() && isAsciiSpace(line.back()))
        line.chop(1);
    if (!line.startsWith("data: ") || !line.endsWith('}'))
        return std::nullopt;
    QByteArrayView payload = line.sliced(6);
    while (!payload.isEmpty() && isAsciiSpace(payload.front()))
        payload = payload.sliced(1);
    if (!payload.startsWith('{') || !payload.isValidUtf8())
        return std::nullopt;
    return deltaContent(QByteArray::fromRawData(payload.data(), payload.size()));
}

// The reply's bytes not yet handed on: at most a line at the limit and one read. Up to
// `heapBytes` they live on the heap like any buffer; a longer line moves them to memory mapped
// from the system for this reply alone, unmapped when it is released. On the heap, a line of
// megabytes stayed resident after it was freed (the C library keeps it in the thread's arena
// for later blocks; with glibc 2.36 not even malloc_trim() gave it back), so every reply cut at
// the limit left its size behind. Of the mapping, only the pages written to become resident.
class PendingBytes
{
public:
    // `capacity`: the most it will ever hold.
    explicit PendingBytes(qsizetype capacity)
        : m_capacity(capacity)
    {
    }
    ~PendingBytes() { release(); }
    PendingBytes(const PendingBytes &) = delete;
    PendingBytes &operator=(const PendingBytes &) = delete;

    const char *data() const { return m_mapped ? m_mapped : m_heap.constData(); }
    qsizetype size() const { return m_size; }
    QByteArrayView view() const { return QByteArrayView(data(), m_size); }

    // Reads up to `bytes` more (within the capacity) from `device`: the count read, -1 on a
    // failure of the device.
    qint64 readFrom(QIODevice &device, qint64 bytes)
    {
        bytes = std::min<qint64>(bytes, m_capacity - m_size);
        char *end = room(m_size + bytes);
        const qint64 read = device.read(end, bytes);
        if (read > 0)
            m_size += read;
        return read;
    }

    void removeFront(qsizetype bytes)
    {
        if (bytes == 0)
            return;
        char *base = m_mapped ? m_mapped : m_heap.data();
        std::memmove(base, base + bytes, size_t(m_size - bytes));
        m_size -= bytes;
    }

    void release()
    {
        if (m_mapped)
            ::munmap(m_mapped, size_t(m_mappedBytes));
        m_mapped = nullptr;
        m_mappedBytes = 0;
        m_heap = QByteArray();
        m_size = 0;
    }

private:
    // Where the bytes go that make the size `needed`.
    char *room(qsizetype needed)
    {
        if (m_mapped)
            return m_mapped + m_size;
        if (needed > heapBytes) {
            const auto page = qsizetype(::sysconf(_SC_PAGESIZE));
            const qsizetype bytes = (m_capacity + page - 1) / page * page;
            void *mapped = ::mmap(nullptr, size_t(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (mapped != MAP_FAILED) {
                m_mapped = static_cast<char *>(mapped);
                m_mappedBytes = bytes;
                std::memcpy(m_mapped, m_heap.constData(), size_t(m_size));
                m_heap = QByteArray();
                return m_mapped + m_size;
            }
            // No mapping to be had: the heap still holds it.
        }
        if (m_heap.size() < needed)
            m_heap.resize(std::max(needed, std::min(m_heap.size() * 2, std::max(heapBytes, needed))));
        return m_heap.data() + m_size;
    }

    qsizetype m_capacity;
    QByteArray m_heap;             // its size is the room it offers
    char *m_mapped = nullptr;
    qsizetype m_mappedBytes = 0;
    qsizetype m_size = 0;
};

} // namespace

// Reads the reply on the streams' thread and pushes its events into the channel.
class KavrinChatStream::Producer : public QObject
{
public:
    Producer(std::shared_ptr<Channel> channel, Limits limits, QObject *hub)
        : QObject(hub)
        , m_channel(std::move(channel))
        , m_limits(limits)
        , m_pending(limits.lineBytes + readChunk)
    {
    }

    ~Producer() override
    {
        QMutexLocker lock(&m_channel->mutex);
        m_channel->producer = nullptr;
    }

    void start(const QNetworkRequest &request, const QByteArray &body)
    {
        {
            QMutexLocker lock(&m_channel->mutex);
            if (m_channel->cancelled) {
                lock.unlock();
                delete this;
                return;
            }
            m_channel->producer = this;
        }
        QNetworkReply *reply = StreamThread::network()->post(request, body);
        EngineReply::boundReadBuffer(*reply, readBufferBytes);
        m_reply = reply;
        connect(reply, &QNetworkReply::metaDataChanged, this, &Producer::onMetaDataChanged);
        connect(reply, &QNetworkReply::readyRead, this, &Producer::scheduleWork);
        connect(reply, &QNetworkReply::finished, this, &Producer::onFinished);
        if (reply->isFinished())
            QMetaObject::invokeMethod(this, &Producer::onFinished, Qt::QueuedConnection);
    }

    // The reader let go: the reply goes, its connection closed.
    void stop()
    {
        stopReply(false);
        deleteLater();
    }

private:
    void onMetaDataChanged()
    {
        // A redirect Qt is about to follow is not the answer yet; readyRead and finished check
        // whatever comes last.
        const int status = EngineReply::status(*m_reply);
        if (status >= 300 && status <= 399)
            return;
        validated();
    }

    void onFinished()
    {
        if (!m_reply || m_ended)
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

    bool validated()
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

    void scheduleWork()
    {
        if (m_workScheduled || m_ended)
            return;
        m_workScheduled = true;
        QMetaObject::invokeMethod(this, &Producer::work, Qt::QueuedConnection);
    }

    // Reads what has arrived and hands its lines on, a few milliseconds at a time.
    void work()
    {
        m_workScheduled = false;
        if (m_ended || !m_reply || !validated())
            return;
        QElapsedTimer clock;
        clock.start();
        const auto compact = [this] {
            m_pending.removeFront(m_lineStart);
            m_scanned -= m_lineStart;
            m_lineStart = 0;
        };
        const auto tooLong = [this] { end(std::make_exception_ptr(KavrinError::tooLarge(m_limits.lineBytes))); };
        for (;;) {
            if (clock.nsecsElapsed() >= std::chrono::nanoseconds(workSlice).count()) {
                compact();
                scheduleWork();
                return;
            }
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
            // Straight into the line's buffer: a line as long as the limit is held once.
            const qint64 read = m_pending.readFrom(*m_reply, std::min(available, readChunk));
            if (read <= 0)
                break;
            m_bodyBytes += read;
        }
        compact();
        if (m_failedInTransit)
            end(m_failedInTransit);
        else if (m_arrived)
            finish();
    }

    // Splits at CR and LF; a line ends only at its terminator, so a token or a UTF-8 character
    // cut between two reads waits for the rest.
    bool nextLine(QByteArrayView &line)
    {
        const char *data = m_pending.data();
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

    // Everything has been read. A reply shorter than the length it announced lost its end on
    // the way, however whole its last line looks (a dropped connection can look like a finished
    // reply); one that came to its announced length is whole, and what follows its last line
    // end is its last line. Otherwise (no length to count) that rest ends the reply normally
    // unless it can be a data line cut short; its line, if any, is handled as any other. A cut
    // data line is never read as a token.
    void finish()
    {
        if (const std::optional<QString> lost = EngineReply::cutShort(*m_reply, m_bodyBytes)) {
            fail(QNetworkReply::RemoteHostClosedError, *lost);
            return;
        }
        const QByteArrayView rest = m_pending.view().sliced(m_lineStart);
        if (EngineReply::wholeByLength(*m_reply, m_bodyBytes) || endsWhole(rest)) {
            if (handleLine(rest))
                end(nullptr);
            return;
        }
        fail(QNetworkReply::RemoteHostClosedError, QStringLiteral("the reply ended in the middle of a line"));
    }

    static bool endsWhole(QByteArrayView rest)
    {
        const QString line = QString::fromUtf8(rest).trimmed();
        if (line.isEmpty() || line == QLatin1String("data: [DONE]"))
            return true;
        if (!line.startsWith(QLatin1String("data: "))) {
            // Any other line is skipped whole or cut ("event: end", "id: 7", ": keep-alive",
            // "data:Hola"); only the beginning of "data: " itself may be a data line that lost
            // the rest.
            return !QLatin1String("data: ").startsWith(line);
        }
        // A number, a literal or plain text may have lost its end without a trace; a JSON
        // object or array that parses whole has not.
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line.mid(6).toUtf8(), &error);
        return error.error == QJsonParseError::NoError && (document.isObject() || document.isArray());
    }

    // False once the stream has ended ("[DONE]", a failure, or a reader gone).
    bool handleLine(QByteArrayView bytes)
    {
        if (std::optional<QString> content = deltaContentOfLine(bytes))
            return handleToken(std::move(*content));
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
        return handleToken(content ? std::move(*content) : payload);
    }

    bool handleToken(QString text)
    {
        m_replyBytes += Utf8Size::of(text);
        if (m_replyBytes > m_limits.replyBytes) {
            end(std::make_exception_ptr(KavrinError::tooLarge(m_limits.replyBytes)));
            return false;
        }
        return push(KavrinStreamEvent::token(std::move(text)));
    }

    void fail(QNetworkReply::NetworkError error, QString why)
    {
        end(std::make_exception_ptr(NetworkFailure(error, std::move(why))));
    }

    // False when the reader has let go.
    bool push(KavrinStreamEvent event)
    {
        QMutexLocker lock(&m_channel->mutex);
        if (m_channel->cancelled)
            return false;
        m_channel->events.push_back(std::move(event));
        m_channel->scheduleWake(false);
        return true;
    }

    void end(std::exception_ptr failure)
    {
        if (m_ended)
            return;
        m_ended = true;
        {
            QMutexLocker lock(&m_channel->mutex);
            if (!m_channel->ended) {
                m_channel->ended = true;
                m_channel->failure = failure;
                m_channel->scheduleWake(false);
            }
        }
        stopReply(!m_failedInTransit && !failure);
        deleteLater();
    }

    // `complete`: the closing line came, so the reply may finish on its own and leave its
    // connection to the next stream; otherwise, or after a short wait, it is dropped.
    void stopReply(bool complete)
    {
        QNetworkReply *reply = m_reply.data();
        m_reply = nullptr;
        m_pending.release();
        m_lineStart = 0;
        m_scanned = 0;
        if (!reply)
            return;
        disconnect(reply, nullptr, this, nullptr);
        // Deleting a reply that is still coming closes its connection (Qt aborts the request
        // from the reply's destructor) without an error of its own. abort() would report one,
        // and an error status Qt has yet to report (it does so once the body is in) would then
        // come as a second error, which Qt warns about ("…must only be called once").
        if (complete && !reply->isFinished()) {
            connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
            QTimer::singleShot(closingGrace, reply, &QObject::deleteLater);
            return;
        }
        reply->deleteLater();
    }

    std::shared_ptr<Channel> m_channel;
    Limits m_limits;
    QPointer<QNetworkReply> m_reply;
    PendingBytes m_pending;
    qsizetype m_lineStart = 0;   // the first byte of m_pending not yet handed on
    qsizetype m_scanned = 0;     // bytes of m_pending already searched for a line end
    qsizetype m_replyBytes = 0;
    qint64 m_bodyBytes = 0;      // read from the reply so far
    bool m_validated = false;
    bool m_arrived = false;      // the reply has finished arriving
    bool m_ended = false;
    bool m_workScheduled = false;
    std::exception_ptr m_failedInTransit;   // how, when it broke off on the way
};

void KavrinChatStream::Channel::scheduleWake(bool fromReaderThread)
{
    if (!waiter)
        return;
    // A wake queued on the stream object goes with the object, and a stream destroyed before
    // its wake runs would leave its reader suspended for ever: the reader's thread (cancelling,
    // which destroying does) queues one of its own that nothing drops. Whichever runs second
    // finds no reader left to wake.
    if (wakeScheduled && !(fromReaderThread && wakeOnStream))
        return;
    const std::shared_ptr<Channel> channel = shared_from_this();
    const auto resume = [channel] {
        std::coroutine_handle<> waiter;
        {
            QMutexLocker lock(&channel->mutex);
            channel->wakeScheduled = false;
            channel->wakeOnStream = false;
            waiter = std::exchange(channel->waiter, {});
        }
        // Never from inside a reply's signal: the reader may cancel or destroy the stream the
        // moment it has its event.
        if (waiter)
            waiter.resume();
    };
    if (fromReaderThread) {
        wakeScheduled = true;
        wakeOnStream = false;
        QTimer::singleShot(0, resume);
    } else if (readerContext) {
        wakeScheduled = true;
        wakeOnStream = true;
        QMetaObject::invokeMethod(readerContext, resume, Qt::QueuedConnection);
    }
}

namespace {

// Suspends the reader until there is an event or the end. The check and the registration
// happen under the mutex, so an event pushed in between is never missed.
template<typename C>
struct Arrival
{
    std::shared_ptr<C> channel;

    bool await_ready() const
    {
        QMutexLocker lock(&channel->mutex);
        return !channel->events.empty() || channel->ended;
    }
    bool await_suspend(std::coroutine_handle<> awaiting)
    {
        QMutexLocker lock(&channel->mutex);
        if (!channel->events.empty() || channel->ended)
            return false;
        channel->waiter = awaiting;
        return true;
    }
    void await_resume() const noexcept {}
};

} // namespace

KavrinChatStream::KavrinChatStream(const QNetworkRequest &request, const QByteArray &body, Limits limits)
    : m_channel(std::make_shared<Channel>())
{
    m_channel->readerContext = this;
    QObject *hub = StreamThread::hub();
    const std::shared_ptr<Channel> channel = m_channel;
    QMetaObject::invokeMethod(
        hub,
        [channel, request, body, limits, hub] {
            auto *producer = new Producer(channel, limits, hub);
            producer->start(request, body);
        },
        Qt::QueuedConnection);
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
    {
        QMutexLocker lock(&channel->mutex);
        if (channel->waiter)
            throw std::logic_error("KavrinChatStream::next() is already pending");
    }
    Arrival<Channel> arrival{channel};
    co_await arrival;

    QMutexLocker lock(&channel->mutex);
    if (!channel->events.empty()) {
        KavrinStreamEvent event = std::move(channel->events.front());
        channel->events.pop_front();
        co_return event;
    }
    if (std::exception_ptr failure = std::exchange(channel->failure, nullptr)) {
        lock.unlock();
        std::rethrow_exception(failure);
    }
    co_return std::nullopt;
}

bool KavrinChatStream::ready() const
{
    QMutexLocker lock(&m_channel->mutex);
    return !m_channel->events.empty() || m_channel->ended;
}

void KavrinChatStream::cancel()
{
    QMutexLocker lock(&m_channel->mutex);
    m_channel->cancelled = true;
    m_channel->events.clear();
    m_channel->failure = nullptr;
    m_channel->ended = true;
    m_channel->readerContext = nullptr;
    // The producer cannot go while the mutex is held: telling it to stop is safe.
    if (Producer *producer = m_channel->producer)
        QMetaObject::invokeMethod(producer, &Producer::stop, Qt::QueuedConnection);
    m_channel->scheduleWake(true);
}

} // namespace orvanta
