#pragma once

#include "engine/EngineStatus.h"
#include "engine/FramePacket.h"
#include "engine/HealthStatus.h"
#include "engine/IngestFileRequest.h"
#include "engine/IngestResponse.h"
#include "engine/IngestResult.h"
#include "engine/IngestTextRequest.h"
#include "engine/KavrinCancellation.h"
#include "engine/KavrinChatStream.h"
#include "engine/MCPAddResponse.h"
#include "engine/MCPPluginDTO.h"
#include "engine/MCPRemoveResponse.h"
#include "engine/MCPVaultSyncResponse.h"
#include "engine/VisionInspectRequest.h"
#include "engine/VisionInspectResponse.h"
#include "engine/VoiceTurnRequest.h"
#include "engine/VoiceTurnResponse.h"
#include "engine/WatchConfig.h"
#include "engine/WatchEventsResponse.h"
#include "engine/WatchSessionSnapshot.h"

#include <QByteArrayView>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace orvanta {

// The app's only client of the local Kavrin engine: one operation per endpoint, each a task
// that throws KavrinError (or, for a request record JSON cannot hold, the encoder's own
// EncodingError before anything is sent). Every request is logged as "http.<verb>" breadcrumbs
// and "http.<verb>.fail|decode|transport url=…" error lines; nothing is retried.
//
// The client belongs to the thread that uses it; its requests run concurrently (a health
// check, a voice turn, an ingestion and a chat stream at once) on one connection pool of its
// own, chat streams on the streams' own thread and pool (see KavrinChatStream). Requests in
// flight keep their pool alive, so destroying the client does not cut them.
//
// A caller that may give up passes a KavrinCancellation and cancels it: destroying the task
// alone leaves the request running.
class KavrinClient
{
public:
    using Cancellation = std::shared_ptr<KavrinCancellation>;

    // "http://127.0.0.1:8787".
    static QUrl defaultBaseURL();

    // `idleTimeout`, when given, replaces every request's idle timeout (see timeoutFor).
    explicit KavrinClient(QUrl baseURL = defaultBaseURL(),
                          std::optional<std::chrono::milliseconds> idleTimeout = std::nullopt);
    ~KavrinClient();
    KavrinClient(const KavrinClient &) = delete;
    KavrinClient &operator=(const KavrinClient &) = delete;

    const QUrl &baseURL() const { return m_baseURL; }
    void setBaseURL(QUrl baseURL) { m_baseURL = std::move(baseURL); }

    // A voice turn's reply carries its spoken answer as a Base64 WAV: 256 MiB hold about 76 min
    // of 16-bit 22.05 kHz mono speech, 17 min of 48 kHz stereo.
    static constexpr qsizetype defaultVoiceTurnByteLimit = qsizetype(256) * 1024 * 1024;

    // The largest reply taken, in bytes, for every request but the voice turn (8 MiB): a larger
    // answer fails with KavrinError::tooLarge ("http.<verb>.too_large" in the log) as soon as it
    // passes the limit, and a chat stream ends with that failure past this size for one of its
    // lines or for its tokens together (KavrinChatStream::Limits).
    qsizetype replyByteLimit() const { return m_replyByteLimit; }
    void setReplyByteLimit(qsizetype bytes) { m_replyByteLimit = bytes; }
    // The same for a voice turn's reply (defaultVoiceTurnByteLimit). Taking it costs memory
    // within twice its size while it is decoded, all given back once the turn lets go of it.
    qsizetype voiceTurnReplyByteLimit() const { return m_voiceTurnReplyByteLimit; }
    void setVoiceTurnReplyByteLimit(qsizetype bytes) { m_voiceTurnReplyByteLimit = bytes; }

    QCoro::Task<HealthStatus> health(Cancellation cancellation = {});
    QCoro::Task<EngineStatus> status(Cancellation cancellation = {});
    // A reply that is plain text instead of JSON still answers: status "ok", the text trimmed.
    QCoro::Task<VoiceTurnResponse> voiceTurn(VoiceTurnRequest request, Cancellation cancellation = {});
    QCoro::Task<VisionInspectResponse> inspect(VisionInspectRequest request, Cancellation cancellation = {});
    QCoro::Task<IngestResponse> ingestFile(IngestFileRequest request, Cancellation cancellation = {});
    QCoro::Task<IngestResponse> ingestText(IngestTextRequest request, Cancellation cancellation = {});
    QCoro::Task<QList<MCPPluginDTO>> listMCPServers(Cancellation cancellation = {});
    QCoro::Task<MCPAddResponse> addMCPServer(MCPPluginDTO server, Cancellation cancellation = {});
    QCoro::Task<MCPRemoveResponse> removeMCPServer(QString name, Cancellation cancellation = {});
    // The map goes out as one JSON object, a member per entry.
    QCoro::Task<MCPVaultSyncResponse> syncVault(QMap<QString, QString> tokens, Cancellation cancellation = {});
    // Returns at once; the request is already on its way. Never throws: every failure ends the
    // stream (see KavrinChatStream). Nothing about the stream is logged.
    std::unique_ptr<KavrinChatStream> streamChat(QString prompt);
    QCoro::Task<WatchSessionSnapshot> watchStart(WatchConfig config, Cancellation cancellation = {});
    // Succeeds on any 2xx status; the reply body is never decoded. Logs nothing.
    QCoro::Task<> watchStop(QString sessionId, Cancellation cancellation = {});
    QCoro::Task<WatchSessionSnapshot> watchGet(QString sessionId, Cancellation cancellation = {});
    QCoro::Task<IngestResult> watchIngest(FramePacket frame, Cancellation cancellation = {});
    // GET …/v1/vision/watch/<id>/events?after_seq=<afterSeq>&wait_ms=<waitMs>, the id appended
    // to the base URL's own path.
    QCoro::Task<WatchEventsResponse> watchEvents(QString sessionId, qint64 afterSeq, qint64 waitMs,
                                                 Cancellation cancellation = {});

    // The idle timeout of a request (the longest wait for the connection or for more reply
    // data, not a total): 30 s for GET, DELETE and the watch-stop POST, 300 s for the chat
    // stream and for any POST whose path contains "/ingest", 120 s for every other POST.
    static std::chrono::milliseconds timeoutFor(QByteArrayView method, QStringView path);

    // A path parameter (a tool-server name, a watch-session id) percent-encoded as UTF-8,
    // leaving ASCII letters, digits and !$&'()*+,-./:=@_~ as they are; a "/" thus adds a
    // path segment.
    static QString encodePathParameter(const QString &text);

private:
    std::shared_ptr<QNetworkAccessManager> network();

    QUrl m_baseURL;
    std::optional<std::chrono::milliseconds> m_idleTimeout;
    qsizetype m_replyByteLimit = KavrinChatStream::defaultByteLimit;
    qsizetype m_voiceTurnReplyByteLimit = defaultVoiceTurnByteLimit;
    std::shared_ptr<QNetworkAccessManager> m_network;   // made on first use, on the using thread
};

} // namespace orvanta
