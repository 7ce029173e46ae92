#include "engine/KavrinClient.h"

#include "async/OffThread.h"
#include "engine/EngineReply.h"
#include "engine/KavrinError.h"
#include "engine/SessionIdBody.h"
#include "json/Json.h"
#include "log/OrvantaLog.h"
#include "platform/Graphemes.h"
#include "platform/MemoryRelease.h"

#include <QCoreApplication>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QThread>
#include <QNetworkRequest>
#include <QUrlQuery>

#include <QCoro/QCoroNetworkReply>

#include <limits>
#include <mutex>
#include <type_traits>

namespace orvanta {

using namespace std::chrono_literals;

namespace {

enum class Verb { get, post, del };

// The word in the log lines.
QString word(Verb verb)
{
    switch (verb) {
    case Verb::get: return QStringLiteral("get");
    case Verb::post: return QStringLiteral("post");
    case Verb::del: return QStringLiteral("delete");
    }
    return {};
}

QByteArray method(Verb verb)
{
    switch (verb) {
    case Verb::get: return QByteArrayLiteral("GET");
    case Verb::post: return QByteArrayLiteral("POST");
    case Verb::del: return QByteArrayLiteral("DELETE");
    }
    return {};
}

// The most of a reply Qt holds that has not been taken yet (see EngineReply::boundReadBuffer).
constexpr qint64 unreadReplyBytes = 1024 * 1024;

// What one request needs from its client, held by value so that the request outlives
// nothing it uses.
struct Session
{
    std::shared_ptr<QNetworkAccessManager> network;
    std::optional<std::chrono::milliseconds> idleTimeout;
    qsizetype replyByteLimit;
};

// Only an absolute http(s) URL with a host can be sent; anything else is no URL at all.
bool sendable(const QUrl &url)
{
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// A path beginning with "/" replaces the whole path of the base URL.
QUrl formURL(const QUrl &baseURL, const QString &path)
{
    return baseURL.resolved(QUrl(path));
}

QString loggedPath(const QUrl &url)
{
    return url.path(QUrl::FullyDecoded);
}

QNetworkRequest buildRequest(const QUrl &url, Verb verb, const Session &session)
{
    QNetworkRequest request(url);
    if (verb == Verb::post)
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const std::chrono::milliseconds timeout =
        session.idleTimeout.value_or(KavrinClient::timeoutFor(method(verb), url.path(QUrl::FullyEncoded)));
    request.setTransferTimeout(int(timeout.count()));
    return request;
}

EngineReply::Handle send(const Session &session, Verb verb, const QNetworkRequest &request, const QByteArray &body,
                         const KavrinClient::Cancellation &cancellation)
{
    QNetworkReply *reply = nullptr;
    switch (verb) {
    case Verb::get: reply = session.network->get(request); break;
    case Verb::post: reply = session.network->post(request, body); break;
    case Verb::del: reply = session.network->deleteResource(request); break;
    }
    EngineReply::Handle handle(reply);
    if (cancellation)
        cancellation->attach(reply);
    return handle;
}

// The start of a reply that did not decode, for the log: at most 800 bytes.
QString snippet(const QByteArray &body)
{
    if (std::optional<QString> text = EngineReply::strictUtf8(QByteArrayView(body).first(std::min<qsizetype>(body.size(), 800))))
        return *text;
    return QStringLiteral("<non-utf8 ") + QString::number(body.size()) + QStringLiteral(" bytes>");
}

// Some engine builds answer a voice turn in plain text: the text, trimmed, is the answer, and
// `chars` its length in characters. Unless the body is known to be whole (`whole`: every byte
// of its announced length came), one that begins as a JSON object or array may be a reply cut
// on the way: it is never an answer.
std::optional<QString> salvage(const QByteArray &body, bool whole, qsizetype &chars)
{
    const std::optional<QString> text = EngineReply::strictUtf8(body);
    if (!text)
        return std::nullopt;
    // QChar::isSpace is the Unicode space separators plus tab, LF, VT, FF, CR, NEL, LS and PS.
    QString answer = text->trimmed();
    if (answer.isEmpty() || (!whole && (answer.startsWith(QLatin1Char('{')) || answer.startsWith(QLatin1Char('[')))))
        return std::nullopt;
    chars = Graphemes::count(answer);
    return answer;
}

// A body larger than this is decoded off the GUI thread: a long spoken answer is hundreds of
// megabytes of JSON, whose reading would hold the window still for seconds.
constexpr qsizetype decodedAsideBytes = 1024 * 1024;

// What decoding made of a body, without logging or throwing, so that it can be done on any
// thread: the record, else the salvaged answer, else the failure with the log's snippet.
template<typename Reply>
struct Decoded
{
    std::optional<Reply> reply;
    qsizetype salvagedChars = -1;
    std::optional<DecodingError> failure;
    QString snippet;
};

template<typename Reply>
Decoded<Reply> decodeBody(QByteArray body, bool whole)
{
    Decoded<Reply> decoded;
    try {
        decoded.reply = Json::decode<Reply>(body);
        return decoded;
    } catch (const DecodingError &error) {
        decoded.failure = error;
    }
    if constexpr (std::is_same_v<Reply, VoiceTurnResponse>) {
        if (std::optional<QString> answer = salvage(body, whole, decoded.salvagedChars)) {
            VoiceTurnResponse reply;
            reply.status = QStringLiteral("ok");
            reply.answer = std::move(*answer);
            decoded.reply = std::move(reply);
            decoded.failure.reset();
            return decoded;
        }
    }
    decoded.snippet = snippet(body);
    return decoded;
}

// Before decoding: the failure chain's transport and status branches, and the ".ok" breadcrumb.
void checkReply(Verb verb, const QString &path, bool healthCheck, QNetworkReply &reply, const QByteArray &body)
{
    const QString prefix = QStringLiteral("http.") + word(verb);
    std::optional<QString> lost;
    QNetworkReply::NetworkError error = reply.error();
    if (EngineReply::failedInTransit(reply)) {
        lost = reply.errorString();
    } else if ((lost = EngineReply::cutShort(reply, body.size()))) {
        // Finished without an error, but short of its announced length: the connection was lost.
        error = QNetworkReply::RemoteHostClosedError;
    }
    if (lost) {
        if (healthCheck) {
            // The poll loop checks health every few seconds while the engine is down: a
            // breadcrumb, not an error report each time.
            OrvantaLog::crumb(QStringLiteral("http.get.health_down"),
                              {{QStringLiteral("url"), path}, {QStringLiteral("error"), *lost}});
        } else {
            OrvantaLog::error(prefix + QStringLiteral(".transport url=") + path + QLatin1Char(' ') + *lost);
        }
        throw KavrinError::transport(error, *lost);
    }

    const int status = EngineReply::status(reply);
    try {
        EngineReply::validate(status, body);
    } catch (const KavrinError &failure) {
        OrvantaLog::error(prefix + QStringLiteral(".fail url=") + path + QLatin1Char(' ') + failure.errorDescription());
        throw;
    }
    if (!healthCheck) {
        LogFields fields{{QStringLiteral("url"), path}, {QStringLiteral("status"), QString::number(status)}};
        if (verb != Verb::del)
            fields.insert(QStringLiteral("bytes"), QString::number(body.size()));
        OrvantaLog::crumb(prefix + QStringLiteral(".ok"), fields);
    }
}

// After decoding, on the caller's thread: the salvage's breadcrumb or the decoding branch of
// the failure chain.
template<typename Reply>
Reply settle(Verb verb, const QString &path, Decoded<Reply> decoded)
{
    if (decoded.reply) {
        if (decoded.salvagedChars >= 0)
            OrvantaLog::crumb(QStringLiteral("http.post.salvaged_raw_text"),
                              {{QStringLiteral("url"), path}, {QStringLiteral("chars"), QString::number(decoded.salvagedChars)}});
        return std::move(*decoded.reply);
    }
    OrvantaLog::error(QStringLiteral("http.") + word(verb) + QStringLiteral(".decode url=") + path + QLatin1Char(' ')
                      + decoded.failure->formatted() + QStringLiteral(" snippet=") + decoded.snippet);
    throw KavrinError::decoding(*decoded.failure);
}

// GET, DELETE and POST with a reply: the whole reply is collected, then concluded. Without a
// URL nothing is logged or sent.
template<typename Reply>
QCoro::Task<Reply> exchange(Session session, Verb verb, QUrl url, QByteArray body,
                            KavrinClient::Cancellation cancellation)
{
    if (!sendable(url))
        throw KavrinError::badURL();
    const QString path = loggedPath(url);
    const bool healthCheck = verb == Verb::get && path.endsWith(QLatin1String("/health"));
    LogFields fields{{QStringLiteral("url"), path}};
    if (verb == Verb::post)
        fields.insert(QStringLiteral("bytes"), QString::number(body.size()));
    if (!healthCheck)
        OrvantaLog::crumb(QStringLiteral("http.") + word(verb), fields);

    const EngineReply::Handle reply = send(session, verb, buildRequest(url, verb, session), body, cancellation);
    body = QByteArray();
    QNetworkReply *pending = reply.get();
    // The reply is taken as it arrives, straight into one buffer (sized once when its length is
    // announced), and dropped the moment it passes the limit. Taking it as it comes (rather than
    // leaving it to Qt's bounded buffer until the end) also keeps the transfer going: Qt 6.4 can
    // stop reading a reply whose bounded buffer nobody reads, short of that bound, and the
    // request then hangs. Qt holds at most a little of it unread meanwhile, not a second copy.
    const auto tooLarge = std::make_shared<bool>(false);
    const auto received = std::make_shared<QByteArray>();
    const qsizetype limit = session.replyByteLimit;
    const auto refuse = [pending, tooLarge, received] {
        *tooLarge = true;
        *received = QByteArray();
        // Not from inside Qt's own signal: the reply may still be busy with it.
        if (!pending->isFinished())
            QMetaObject::invokeMethod(pending, &QNetworkReply::abort, Qt::QueuedConnection);
    };
    if (limit < std::numeric_limits<qint64>::max())
        EngineReply::boundReadBuffer(*pending, std::min<qint64>(limit + 1, unreadReplyBytes));
    QObject::connect(pending, &QNetworkReply::downloadProgress, pending, [tooLarge, limit, refuse](qint64, qint64 total) {
        // A length announced past the limit ends it before any of the body is taken.
        if (!*tooLarge && total > limit)
            refuse();
    });
    const auto take = [pending, tooLarge, received, limit, refuse] {
        if (*tooLarge)
            return;
        if (received->isEmpty()) {
            bool known = false;
            const qint64 length = pending->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
            if (known && length > 0 && length <= limit)
                received->reserve(length);
        }
        const qint64 available = pending->bytesAvailable();
        if (available <= 0)
            return;
        if (received->size() + available > limit) {
            refuse();
            return;
        }
        const qsizetype before = received->size();
        received->resize(before + available);
        const qint64 read = pending->read(received->data() + before, available);
        received->resize(before + std::max<qint64>(read, 0));
    };
    QObject::connect(pending, &QNetworkReply::readyRead, pending, take);
    co_await pending;
    // Whatever came with the end.
    take();
    if (*tooLarge) {
        const KavrinError error = KavrinError::tooLarge(limit);
        OrvantaLog::error(QStringLiteral("http.") + word(verb) + QStringLiteral(".too_large url=") + path + QLatin1Char(' ')
                          + error.errorDescription());
        // The part taken before the refusal is gone: what the C library kept of it goes back.
        MemoryRelease::releaseFreedSoon();
        throw error;
    }
    QByteArray whole = std::move(*received);
    *received = QByteArray();
    whole += reply->readAll();
    checkReply(verb, path, healthCheck, *reply, whole);
    const bool lengthVerified = EngineReply::wholeByLength(*reply, whole.size());
    if (whole.size() <= decodedAsideBytes)
        co_return settle(verb, path, decodeBody<Reply>(std::move(whole), lengthVerified));
    auto decoding = OffThread::compute<Decoded<Reply>>([body = std::move(whole), lengthVerified]() mutable {
        return decodeBody<Reply>(std::move(body), lengthVerified);
    });
    Decoded<Reply> decoded = co_await decoding;
    co_return settle(verb, path, std::move(decoded));
}

template<typename Reply>
QCoro::Task<Reply> getAbsolute(Session session, QUrl url, KavrinClient::Cancellation cancellation)
{
    return exchange<Reply>(std::move(session), Verb::get, std::move(url), QByteArray(), std::move(cancellation));
}

template<typename Reply>
QCoro::Task<Reply> deleteResource(Session session, QUrl url, KavrinClient::Cancellation cancellation)
{
    return exchange<Reply>(std::move(session), Verb::del, std::move(url), QByteArray(), std::move(cancellation));
}

template<typename Reply, typename Body>
QCoro::Task<Reply> post(Session session, QUrl url, Body body, KavrinClient::Cancellation cancellation)
{
    if (!sendable(url))
        throw KavrinError::badURL();
    // An EncodingError goes to the caller as it is: nothing has been logged or sent.
    QByteArray encoded = Json::encode(body);
    QCoro::Task<Reply> exchanging = exchange<Reply>(std::move(session), Verb::post, std::move(url), std::move(encoded),
                                                    std::move(cancellation));
    co_return co_await exchanging;
}

// A POST whose reply body only matters when the status is an error. Logs nothing.
template<typename Body>
QCoro::Task<> postEmpty(Session session, QUrl url, Body body, KavrinClient::Cancellation cancellation)
{
    if (!sendable(url))
        throw KavrinError::badURL();
    const QByteArray encoded = Json::encode(body);
    const EngineReply::Handle reply = send(session, Verb::post, buildRequest(url, Verb::post, session), encoded, cancellation);
    QNetworkReply *pending = reply.get();
    co_await pending;
    if (EngineReply::failedInTransit(*reply))
        throw KavrinError::transport(reply->error(), reply->errorString());
    EngineReply::validate(EngineReply::status(*reply), reply->readAll());
}

bool allowedInPath(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',':
    case '-': case '.': case '/': case ':': case '=': case '@': case '_': case '~':
        return true;
    default:
        return false;
    }
}

// Network managers whose last holder has let go and whose deleteLater() has not run yet. When
// the event loop never turns again (the app or a test ending), the deferred delete never comes,
// and the manager's HTTP thread would outlive the application object and crash in it; such
// managers are deleted from ~QCoreApplication instead.
struct RetiredNetworks
{
    QMutex mutex;
    QSet<QNetworkAccessManager *> managers;
};

RetiredNetworks &retiredNetworks()
{
    static auto *retired = new RetiredNetworks;
    return *retired;
}

void deleteRetiredNetworks()
{
    QSet<QNetworkAccessManager *> managers;
    {
        QMutexLocker lock(&retiredNetworks().mutex);
        managers.swap(retiredNetworks().managers);
    }
    for (QNetworkAccessManager *network : std::as_const(managers)) {
        if (network->thread() == QThread::currentThread())
            delete network;
    }
}

void retireNetwork(QNetworkAccessManager *network)
{
    static std::once_flag registered;
    std::call_once(registered, [] { qAddPostRoutine(deleteRetiredNetworks); });
    {
        QMutexLocker lock(&retiredNetworks().mutex);
        retiredNetworks().managers.insert(network);
    }
    QObject::connect(network, &QObject::destroyed, [network] {
        QMutexLocker lock(&retiredNetworks().mutex);
        retiredNetworks().managers.remove(network);
    });
    // Deleted later: the last holder may be a request finishing inside one of its signals.
    network->deleteLater();
}

} // namespace

QUrl KavrinClient::defaultBaseURL()
{
    return QUrl(QStringLiteral("http://127.0.0.1:8787"));
}

KavrinClient::KavrinClient(QUrl baseURL, std::optional<std::chrono::milliseconds> idleTimeout)
    : m_baseURL(std::move(baseURL))
    , m_idleTimeout(idleTimeout)
{
}

KavrinClient::~KavrinClient() = default;

std::shared_ptr<QNetworkAccessManager> KavrinClient::network()
{
    if (!m_network) {
        m_network = std::shared_ptr<QNetworkAccessManager>(new QNetworkAccessManager, retireNetwork);
    }
    return m_network;
}

std::chrono::milliseconds KavrinClient::timeoutFor(QByteArrayView method, QStringView path)
{
    if (method != QByteArrayView("POST"))
        return 30s;
    if (path == u"/api/stream")
        return 300s;
    if (path == u"/v1/vision/watch/stop")
        return 30s;
    if (path.contains(u"/ingest"))
        return 300s;
    return 120s;
}

QString KavrinClient::encodePathParameter(const QString &text)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QString encoded;
    encoded.reserve(utf8.size());
    for (const char c : utf8) {
        if (allowedInPath(c)) {
            encoded.append(QLatin1Char(c));
        } else {
            const auto byte = static_cast<unsigned char>(c);
            encoded.append(QLatin1Char('%'));
            encoded.append(QLatin1Char(hex[byte >> 4]));
            encoded.append(QLatin1Char(hex[byte & 0xF]));
        }
    }
    return encoded.isEmpty() ? text : encoded;
}

QCoro::Task<HealthStatus> KavrinClient::health(Cancellation cancellation)
{
    return getAbsolute<HealthStatus>({network(), m_idleTimeout, m_replyByteLimit}, formURL(m_baseURL, QStringLiteral("/health")),
                                     std::move(cancellation));
}

QCoro::Task<EngineStatus> KavrinClient::status(Cancellation cancellation)
{
    return getAbsolute<EngineStatus>({network(), m_idleTimeout, m_replyByteLimit}, formURL(m_baseURL, QStringLiteral("/api/status")),
                                     std::move(cancellation));
}

QCoro::Task<VoiceTurnResponse> KavrinClient::voiceTurn(VoiceTurnRequest request, Cancellation cancellation)
{
    return post<VoiceTurnResponse>(Session{network(), m_idleTimeout, m_voiceTurnReplyByteLimit},
                                   formURL(m_baseURL, QStringLiteral("/v1/voice/turn")),
                                   std::move(request), std::move(cancellation));
}

QCoro::Task<VisionInspectResponse> KavrinClient::inspect(VisionInspectRequest request, Cancellation cancellation)
{
    return post<VisionInspectResponse>(Session{network(), m_idleTimeout, m_replyByteLimit},
                                       formURL(m_baseURL, QStringLiteral("/v1/vision/inspect")), std::move(request),
                                       std::move(cancellation));
}

QCoro::Task<IngestResponse> KavrinClient::ingestFile(IngestFileRequest request, Cancellation cancellation)
{
    return post<IngestResponse>(Session{network(), m_idleTimeout, m_replyByteLimit}, formURL(m_baseURL, QStringLiteral("/api/ingest/file")),
                                std::move(request), std::move(cancellation));
}

QCoro::Task<IngestResponse> KavrinClient::ingestText(IngestTextRequest request, Cancellation cancellation)
{
    return post<IngestResponse>(Session{network(), m_idleTimeout, m_replyByteLimit}, formURL(m_baseURL, QStringLiteral("/api/ingest/text")),
                                std::move(request), std::move(cancellation));
}

QCoro::Task<QList<MCPPluginDTO>> KavrinClient::listMCPServers(Cancellation cancellation)
{
    return getAbsolute<QList<MCPPluginDTO>>({network(), m_idleTimeout, m_replyByteLimit}, formURL(m_baseURL, QStringLiteral("/api/mcp/servers")),
                                            std::move(cancellation));
}

QCoro::Task<MCPAddResponse> KavrinClient::addMCPServer(MCPPluginDTO server, Cancellation cancellation)
{
    return post<MCPAddResponse>(Session{network(), m_idleTimeout, m_replyByteLimit}, formURL(m_baseURL, QStringLiteral("/api/mcp/servers")),
                                std::move(server), std::move(cancellation));
}

QCoro::Task<MCPRemoveResponse> KavrinClient::removeMCPServer(QString name, Cancellation cancellation)
{
    const QUrl url = formURL(m_baseURL, QStringLiteral("/api/mcp/servers/") + encodePathParameter(name));
    return deleteResource<MCPRemoveResponse>({network(), m_idleTimeout, m_replyByteLimit}, url, std::move(cancellation));
}

QCoro::Task<MCPVaultSyncResponse> KavrinClient::syncVault(QMap<QString, QString> tokens, Cancellation cancellation)
{
    return post<MCPVaultSyncResponse>(Session{network(), m_idleTimeout, m_replyByteLimit}, formURL(m_baseURL, QStringLiteral("/api/vault/sync")),
                                      std::move(tokens), std::move(cancellation));
}

std::unique_ptr<KavrinChatStream> KavrinClient::streamChat(QString prompt)
{
    const QUrl url = formURL(m_baseURL, QStringLiteral("/api/stream"));
    if (!sendable(url))
        return std::unique_ptr<KavrinChatStream>(new KavrinChatStream(std::make_exception_ptr(KavrinError::badURL())));
    QByteArray body;
    try {
        body = Json::encode(QMap<QString, QString>{{QStringLiteral("prompt"), prompt}});
    } catch (const EncodingError &) {
        // Goes out without a body; a text always encodes, so this stays theoretical.
    }
    // The stream reads on a thread and connections of its own (see KavrinChatStream).
    const Session session{nullptr, m_idleTimeout, m_replyByteLimit};
    return std::unique_ptr<KavrinChatStream>(
        new KavrinChatStream(buildRequest(url, Verb::post, session), body, {m_replyByteLimit, m_replyByteLimit}));
}

QCoro::Task<WatchSessionSnapshot> KavrinClient::watchStart(WatchConfig config, Cancellation cancellation)
{
    return post<WatchSessionSnapshot>(Session{network(), m_idleTimeout, m_replyByteLimit},
                                      formURL(m_baseURL, QStringLiteral("/v1/vision/watch/start")), std::move(config),
                                      std::move(cancellation));
}

QCoro::Task<> KavrinClient::watchStop(QString sessionId, Cancellation cancellation)
{
    return postEmpty(Session{network(), m_idleTimeout, m_replyByteLimit}, formURL(m_baseURL, QStringLiteral("/v1/vision/watch/stop")),
                     SessionIdBody{std::move(sessionId)}, std::move(cancellation));
}

QCoro::Task<WatchSessionSnapshot> KavrinClient::watchGet(QString sessionId, Cancellation cancellation)
{
    const QUrl url = formURL(m_baseURL, QStringLiteral("/v1/vision/watch/") + encodePathParameter(sessionId));
    return getAbsolute<WatchSessionSnapshot>({network(), m_idleTimeout, m_replyByteLimit}, url, std::move(cancellation));
}

QCoro::Task<IngestResult> KavrinClient::watchIngest(FramePacket frame, Cancellation cancellation)
{
    return post<IngestResult>(Session{network(), m_idleTimeout, m_replyByteLimit}, formURL(m_baseURL, QStringLiteral("/v1/vision/watch/frame")),
                              std::move(frame), std::move(cancellation));
}

QCoro::Task<WatchEventsResponse> KavrinClient::watchEvents(QString sessionId, qint64 afterSeq, qint64 waitMs,
                                                           Cancellation cancellation)
{
    // Appended to the base URL's path, unlike the other paths, which replace it. The id is
    // escaped once, here.
    QUrl url = m_baseURL;
    QString path = url.path(QUrl::FullyEncoded);
    if (!path.endsWith(QLatin1Char('/')))
        path.append(QLatin1Char('/'));
    path += QStringLiteral("v1/vision/watch/") + encodePathParameter(sessionId) + QStringLiteral("/events");
    url.setPath(path, QUrl::TolerantMode);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("after_seq"), QString::number(afterSeq));
    query.addQueryItem(QStringLiteral("wait_ms"), QString::number(waitMs));
    url.setQuery(query);
    return getAbsolute<WatchEventsResponse>({network(), m_idleTimeout, m_replyByteLimit}, url, std::move(cancellation));
}

} // namespace orvanta
