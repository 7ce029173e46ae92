// Chat turns: the composer's send with its readiness gate and its two roads to the engine (a
// streamed reply, or one text voice turn that may carry a camera frame and reply audio), the
// fallbacks and failure notices, the prompt every turn sends, and the onboarding's one-shot
// question.
#include "AppModel.h"

#include "OrvantaL10n.h"

#include "audio/AudioPlaybackError.h"
#include "conversation/ConversationalContext.h"
#include "engine/KavrinChatStream.h"
#include "engine/KavrinError.h"
#include "log/OrvantaLog.h"
#include "platform/Graphemes.h"
#include "platform/MemoryRelease.h"

#include "async/OffThread.h"
#include "async/Spawn.h"

#include <QElapsedTimer>
#include <QJSEngine>

#include <QCoro/QCoroTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <coroutine>
#include <utility>

namespace orvanta {

namespace {

using namespace std::chrono_literals;

// How much of the engine's reply audio a turn plays before it moves on.
constexpr std::chrono::milliseconds replyAudioWindow = 2s;
// How long a streamed turn handles events that arrived together before the event loop turns.
constexpr std::chrono::milliseconds turnSlice = 4ms;
// A streamed reply this long (in characters) leaves many megabytes freed once it is over (its
// events, the earlier copies of its growing text, a dropped reply's message and rows), which
// the C library would keep: they are given back to the system when the turn ends.
constexpr qsizetype largeReplyChars = 1 << 20;
// Reply audio longer than this (in Base64) is decoded off the GUI thread.
constexpr qsizetype replyAudioAsideBytes = 1024 * 1024;

const char *emptyAnswerSpanish = "El archivo está en disco, pero el motor no cargó el modelo. Reintenta o reinicia.";
const char *emptyAnswerEnglish = "The file is on disk, but the engine did not load the model. Retry or restart.";

QString kindName(KavrinError::Kind kind)
{
    switch (kind) {
    case KavrinError::Kind::http:
        return QStringLiteral("http");
    case KavrinError::Kind::decoding:
        return QStringLiteral("decoding");
    case KavrinError::Kind::transport:
        return QStringLiteral("transport");
    case KavrinError::Kind::badURL:
        return QStringLiteral("badURL");
    case KavrinError::Kind::tooLarge:
        return QStringLiteral("tooLarge");
    }
    return {};
}

// Resumes the awaiting coroutine after `interval` from a timer of its own, named so that a
// profile tells its work apart. The timer goes with deleteLater(): the coroutine resumes inside
// its timeout and may be done before that returns.
class NamedSleep
{
public:
    NamedSleep(std::chrono::milliseconds interval, const QString &name)
        : m_timer(new QTimer)
    {
        m_timer->setObjectName(name);
        m_timer->setSingleShot(true);
        m_timer->setInterval(interval);
    }
    // Moved, not copied: the coroutine's promise takes awaitables by value.
    NamedSleep(NamedSleep &&other) noexcept
        : m_timer(std::exchange(other.m_timer, nullptr))
    {
    }
    NamedSleep(const NamedSleep &) = delete;
    NamedSleep &operator=(const NamedSleep &) = delete;
    NamedSleep &operator=(NamedSleep &&) = delete;
    ~NamedSleep()
    {
        if (!m_timer)
            return;
        m_timer->stop();
        m_timer->deleteLater();
    }

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting)
    {
        QObject::connect(m_timer, &QTimer::timeout, m_timer, [awaiting] { awaiting.resume(); });
        m_timer->start();
    }
    void await_resume() const noexcept {}

private:
    QTimer *m_timer;
};

} // namespace

// ---- Prompt and clean-up --------------------------------------------------------------------

QString AppModel::wrapForKavrin(const QString &text, bool textListed) const
{
    const bool spanish = OrvantaL10n::shared().isSpanish();
    const QString systemPrompt =
        m_agenticRouter.buildSystemPrompt(m_personality.systemPrompt.trimmed(), text, spanish);
    // When the user's own line is listed already it is the current prompt, not history.
    const QList<ChatMessage> &messages = m_messages->messages();
    const qsizetype count = textListed ? messages.size() - 1 : messages.size();
    QList<PersistedMessage> history;
    history.reserve(messages.size());
    for (qsizetype i = 0; i < count; ++i) {
        const ChatMessage &message = messages.at(i);
        history.append(PersistedMessage(message.id, ChatMessage::rawValue(message.role), message.text, message.timestamp));
    }
    return ConversationalContext::formatContext(systemPrompt, history, text, 6, spanish, 1000);
}

QString AppModel::cleanDisplayResponse(const QString &text)
{
    return StreamedReplyText::clean(text);
}

std::optional<qint64> AppModel::replyLatency(std::optional<double> milliseconds)
{
    // Converting a double outside the integer's range is undefined: such a latency is no
    // latency. 2^63 itself is out of range; -2^63 is in.
    constexpr double limit = 9223372036854775808.0;
    if (!milliseconds || !std::isfinite(*milliseconds))
        return std::nullopt;
    const double whole = std::trunc(*milliseconds);
    if (whole >= limit || whole < -limit)
        return std::nullopt;
    return qint64(whole);
}

void AppModel::setAudioLevel(double level)
{
    assign(m_audioLevel, level, &AppModel::audioLevelChanged);
}

AppModel::ReplyAudio AppModel::decodeReplyAudio(QByteArray base64)
{
    ReplyAudio audio;
    if (base64.size() % 4 != 0)
        return audio;
    // In place: a long spoken answer is hundreds of megabytes, and a copy of it would be more.
    QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(std::move(base64), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return audio;
    audio.base64 = true;
    audio.sound = WavAudio::parse(*decoded);
    return audio;
}

QCoro::Task<AppModel::ReplyAudio> AppModel::replyAudio(QByteArray base64)
{
    if (base64.size() <= replyAudioAsideBytes)
        co_return decodeReplyAudio(std::move(base64));
    auto decoding = OffThread::compute<ReplyAudio>([base64 = std::move(base64)]() mutable {
        return decodeReplyAudio(std::move(base64));
    });
    ReplyAudio audio = co_await decoding;
    co_return std::move(audio);
}

QString AppModel::offlineStepLine() const
{
    const auto failing = std::find_if(m_engineProbe.steps().cbegin(), m_engineProbe.steps().cend(),
                                      [](const EngineStep &step) { return !step.ok(); });
    return failing != m_engineProbe.steps().cend() ? failing->detail() : engineText("Motor desconectado", "Engine offline");
}

QCoro::Task<bool> AppModel::reachEngine()
{
    const TaskHandle alive = m_alive;
    // The turn asking belongs to the conversation of this moment.
    const TaskHandle conversation = m_conversation;
    if (!m_kavrinOnline) {
        auto boot = bootstrapEngine();
        co_await boot;
        ensureAlive(alive);
    }
    // A turn whose conversation ended during the boot says nothing more: the boot's own status
    // line stands.
    if (conversation->isCancelled())
        co_return false;
    if (!m_kavrinOnline)
        setStepLine(offlineStepLine());
    co_return m_kavrinOnline;
}

AppModel::TurnFailure AppModel::TurnFailure::of(std::exception_ptr failure)
{
    TurnFailure out;
    try {
        std::rethrow_exception(failure);
    } catch (const KavrinError &error) {
        out.description = error.errorDescription();
        out.engineClass = (error.kind() == KavrinError::Kind::http && error.code() > 499)
            || error.kind() == KavrinError::Kind::transport || error.kind() == KavrinError::Kind::badURL;
        out.tooLarge = error.kind() == KavrinError::Kind::tooLarge;
    } catch (const std::exception &error) {
        out.description = describe(error);
    } catch (...) {
        out.description = QStringLiteral("unknown error");
    }
    return out;
}

QCoro::Task<AppModel::TurnOutcome> AppModel::askVoiceTurn(VoiceTurnRequest request, TaskHandle conversation)
{
    TurnOutcome outcome;
    try {
        auto turn = m_client.voiceTurn(request, conversation);
        outcome.response = co_await turn;
    } catch (...) {
        outcome.failure = TurnFailure::of(std::current_exception());
    }
    co_return outcome;
}

QCoro::Task<> AppModel::engineTurnFailed(TaskHandle conversation)
{
    const TaskHandle alive = m_alive;
    setKavrinOnline(false);
    auto probing = probeEngine();
    const EngineProbe probe = co_await probing;
    ensureAlive(alive);
    setEngineProbe(probe);
    if (conversation->isCancelled())
        co_return;
    setStepLine(engineText("Motor desconectado", "Engine offline"));
    startTask([this](TaskHandle) { return bootstrapEngine(); });
}

// ---- Send -----------------------------------------------------------------------------------

void AppModel::sendDraft()
{
    startTask([this](TaskHandle) { return sendDraftTask(); });
}

QCoro::Task<> AppModel::sendDraftTask()
{
    const TaskHandle alive = m_alive;
    // The turn belongs to the conversation it was sent in.
    const TaskHandle conversation = m_conversation;
    const QString text = m_draft.trimmed();
    if (text.isEmpty() || m_state == KavrinState::thinking)
        co_return;
    OrvantaLog::crumb(QStringLiteral("chat.send"),
                      {{QStringLiteral("chars"), QString::number(Graphemes::count(text))},
                       {QStringLiteral("camera"), m_media->cameraOn() ? QStringLiteral("1") : QStringLiteral("0")}});

    auto gate = requireChatEngine();
    const bool ready = co_await gate;
    ensureAlive(alive);
    if (!ready || conversation->isCancelled())
        co_return;
    auto reaching = reachEngine();
    const bool online = co_await reaching;
    ensureAlive(alive);
    if (!online || conversation->isCancelled())
        co_return;

    m_messages->append(ChatMessage(ChatMessage::Role::user, text, m_options.now()));
    setDraft(QString());
    assign(m_state, KavrinState::thinking, &AppModel::stateChanged);
    setStepLine(engineText("Pensando…", "Thinking…"));
    // The question is on disk before the answer comes: a reply can take minutes, and an app
    // that dies meanwhile must not take the user's words with it.
    persistCurrentHistory();

    try {
        if (m_media->cameraOn() || m_voiceMode || m_speakEnabled) {
            auto turn = textVoiceTurn(text, conversation);
            co_await turn;
        } else {
            auto turn = streamTurn(text, conversation);
            co_await turn;
        }
    } catch (const ConversationEnded &) {
        // A new conversation began meanwhile: this turn ended with the old one.
        OrvantaLog::crumb(QStringLiteral("chat.turn.ended_with_conversation"));
    }
}

// ---- Streamed reply -------------------------------------------------------------------------

QCoro::Task<> AppModel::streamTurn(QString text, TaskHandle conversation)
{
    const TaskHandle alive = m_alive;
    StreamedReply reply;
    reply.start = m_options.now();
    // The stream fails past its byte limit, and no text is longer than its UTF-8.
    reply.text.setLongest(m_options.replyByteLimit);
    std::unique_ptr<KavrinChatStream> stream = m_client.streamChat(wrapForKavrin(text));
    // A model that goes away ends its stream at once instead of at the reply's end.
    QObject::connect(alive.get(), &KavrinCancellation::cancelled, stream.get(), &KavrinChatStream::cancel);
    // So does a new conversation: what is left of the reply is not read, nor asked again.
    QObject::connect(conversation.get(), &KavrinCancellation::cancelled, stream.get(), &KavrinChatStream::cancel);

    std::optional<QString> failure;
    QElapsedTimer busy;
    busy.start();
    for (;;) {
        std::optional<KavrinStreamEvent> event;
        // Waiting for the next event lets the event loop turn: the slice starts again after it.
        const bool waits = !stream->ready();
        try {
            auto next = stream->next();
            event = co_await next;
        } catch (const std::exception &error) {
            failure = describe(error);
        }
        ensureCurrent(alive, conversation);
        if (failure || !event)
            break;
        if (waits)
            busy.restart();
        applyStreamEvent(reply, *event);
        // While a change waits for its frame the reader waits with it, instead of being woken
        // by every event that arrives meanwhile: those are all taken at once after the frame.
        if (reply.frame && reply.frame->isActive() && !stream->ready()) {
            const std::chrono::milliseconds untilFrame(std::max(0, reply.frame->remainingTime()));
            reply.frame->stop();
            co_await NamedSleep(untilFrame, reply.frame->objectName());
            ensureCurrent(alive, conversation);
            showStreamedReply(reply);
            busy.restart();
            continue;
        }
        // Events that arrived together are taken a few milliseconds at a time: frames and
        // input come in between.
        if (busy.elapsed() >= turnSlice.count()) {
            auto pause = QCoro::sleepFor(0ms);
            co_await pause;
            ensureCurrent(alive, conversation);
            busy.restart();
        }
    }
    stream.reset();
    const bool large = reply.text.raw().size() >= largeReplyChars;

    if (failure) {
        reply.frame.reset();
        reply.unshownFrom.reset();
        OrvantaLog::warn(QStringLiteral("stream.fail: ") + *failure + QStringLiteral(" — falling back to voiceTurn"));
        m_messages->remove(reply.placeholder);
        m_unfinishedReplies.remove(reply.placeholder);
        reply.text = StreamedReplyText();
        auto fallback = textVoiceTurn(text, conversation);
        co_await fallback;
        if (large)
            MemoryRelease::releaseFreedSoon();
        co_return;
    }

    // What the message does not show yet is shown first, in a turn of the event loop of its own:
    // the views' work for it and the turn's end are not one long wait.
    if (reply.unshownFrom) {
        auto pause = QCoro::sleepFor(0ms);
        co_await pause;
        ensureCurrent(alive, conversation);
        showStreamedReply(reply);
        auto shown = QCoro::sleepFor(0ms);
        co_await shown;
        ensureCurrent(alive, conversation);
    }
    reply.frame.reset();
    // Only now does the message hold all of the reply: until here a save (another message's,
    // sent meanwhile) would have written it cut short, as if that were its end.
    m_unfinishedReplies.remove(reply.placeholder);

    // The message holds the clean-up of the whole reply: StreamedReplyText's display is kept so,
    // and every change of it reached the message. Its text is the final text, taken as it is: a
    // reply of megabytes is neither cleaned up again nor copied at its end.
    if (reply.inserted && !reply.text.display().trimmed().isEmpty()) {
        const qint64 latency = reply.start.msecsTo(m_options.now());
        if (std::optional<ChatMessage> message = m_messages->find(reply.placeholder)) {
            message->latencyMs = latency;
            m_messages->update(*message);
            assign(m_lastReply, message->text, &AppModel::lastReplyChanged);
        }
        persistCurrentHistory();
        assign(m_state, KavrinState::idle, &AppModel::stateChanged);
        setStepLine(engineText("Listo", "Ready"));
        if (large) {
            reply.text = StreamedReplyText();
            MemoryRelease::releaseFreedSoon();
        }
        co_return;
    }
    m_messages->remove(reply.placeholder);
    reply.text = StreamedReplyText();
    auto fallback = textVoiceTurn(text, conversation);
    co_await fallback;
    if (large)
        MemoryRelease::releaseFreedSoon();
}

void AppModel::applyStreamEvent(StreamedReply &reply, const KavrinStreamEvent &event)
{
    switch (event.kind()) {
    case KavrinStreamEvent::Kind::token: {
        if (!reply.inserted) {
            assign(m_state, KavrinState::idle, &AppModel::stateChanged);
            ChatMessage message(ChatMessage::Role::robot, QString(), m_options.now());
            message.id = reply.placeholder;
            // Saved only once the stream has ended: a save meanwhile (a document's notice) keeps
            // the question without half an answer.
            m_unfinishedReplies.insert(reply.placeholder);
            m_messages->append(message);
        }
        // Edits since the message last changed keep at least the shortest of their kept
        // starts, so the message's own text still begins with it.
        const StreamedReplyText::Edit edit = reply.text.append(event.text());
        reply.inserted = true;
        reply.unshownFrom = std::min(reply.unshownFrom.value_or(edit.keep), edit.keep);
        if (!reply.frame) {
            reply.frame = std::make_unique<QTimer>();
            reply.frame->setObjectName(QStringLiteral("streamedReplyFrame"));
            reply.frame->setSingleShot(true);
            reply.frame->setInterval(m_options.streamFrameInterval);
            // `this` as the context: a timer left behind by a model that is gone does nothing.
            QObject::connect(reply.frame.get(), &QTimer::timeout, this, [this, &reply] { showStreamedReply(reply); });
        }
        if (!reply.frame->isActive())
            reply.frame->start();
        break;
    }
    case KavrinStreamEvent::Kind::thought:
        setStepLine(event.text());
        break;
    case KavrinStreamEvent::Kind::toolCall:
        setStepLine(QStringLiteral("⚡️ ") + event.server() + QStringLiteral(": ") + event.tool());
        break;
    case KavrinStreamEvent::Kind::done:
        break;
    }
}

void AppModel::showStreamedReply(StreamedReply &reply)
{
    if (reply.frame)
        reply.frame->stop();
    if (!reply.unshownFrom)
        return;
    // Only the newest characters change: the row is edited in place, never rebuilt.
    const qsizetype keep = *std::exchange(reply.unshownFrom, std::nullopt);
    m_messages->editText(reply.placeholder, keep, QStringView(reply.text.display()).mid(keep));
}

// ---- Text voice turn ------------------------------------------------------------------------

QCoro::Task<> AppModel::textVoiceTurn(QString text, TaskHandle conversation)
{
    const TaskHandle alive = m_alive;
    std::optional<QByteArray> frame;
    if (m_media->cameraOn()) {
        auto capture = m_media->captureJPEG();
        frame = co_await capture;
        ensureCurrent(alive, conversation);
    }

    VoiceTurnRequest request;
    request.sessionId = m_sessionId;
    request.textFallback = wrapForKavrin(text);
    if (frame)
        request.frameBase64 = QString::fromLatin1(frame->toBase64());
    request.speak = m_speakEnabled || m_voiceMode;

    auto asking = askVoiceTurn(request, conversation);
    TurnOutcome outcome = co_await asking;
    ensureCurrent(alive, conversation);

    if (const std::optional<TurnFailure> &failed = outcome.failure) {
        // The engine's own failures mark it offline and start a boot; an answer it refused or
        // garbled only ends the turn.
        if (failed->engineClass) {
            auto offline = engineTurnFailed(conversation);
            co_await offline;
            ensureCurrent(alive, conversation);
        } else {
            setStepLine(engineText("Listo", "Ready"));
        }
        assign(m_state, KavrinState::idle, &AppModel::stateChanged);
        m_messages->append(
            ChatMessage(ChatMessage::Role::system, QStringLiteral("Error: ") + failed->description, m_options.now()));
        co_return;
    }

    std::optional<VoiceTurnResponse> &response = outcome.response;
    const QString answer = response->answer.value_or(QString()).trimmed();
    if (answer.isEmpty()) {
        m_models->setModelInRAM(false);
        const QString notice = engineText(emptyAnswerSpanish, emptyAnswerEnglish);
        m_messages->append(ChatMessage(ChatMessage::Role::system, notice, m_options.now()));
        assign(m_state, KavrinState::idle, &AppModel::stateChanged);
        setStepLine(notice);
        OrvantaLog::error(QStringLiteral("chat.empty_answer"));
        co_return;
    }

    if (frame && m_messages->count() > 0) {
        ChatMessage last = m_messages->messages().constLast();
        if (last.role == ChatMessage::Role::user) {
            last.imageData = *frame;
            m_messages->update(last);
        }
    }
    ChatMessage reply(ChatMessage::Role::robot, answer, m_options.now());
    reply.latencyMs = replyLatency(response->latencyMs);
    reply.sources = response->sources;
    m_messages->append(reply);
    assign(m_lastReply, answer, &AppModel::lastReplyChanged);
    const bool speaking = m_speakEnabled || m_voiceMode;
    assign(m_state, speaking ? KavrinState::speaking : KavrinState::idle, &AppModel::stateChanged);
    setStepLine(speaking ? engineText("Hablando", "Speaking") : engineText("Listo", "Ready"));
    persistCurrentHistory();
    // From the moment the reply shows, stop() is for its audio.
    const TaskHandle stopped = m_replyAudioStop;

    if ((m_speakEnabled || m_voiceMode) && response->audioBase64) {
        auto decoding = replyAudio(std::move(*response->audioBase64));
        ReplyAudio audio = co_await decoding;
        ensureCurrent(alive, conversation);
        // Stopped while it was decoded: it never starts.
        if (audio.base64 && !stopped->isCancelled()) {
            auto playing = playReplyAudio(std::move(audio.sound), eitherOf({conversation, stopped}));
            co_await playing;
            ensureCurrent(alive, conversation);
        }
    }

    assign(m_state, m_voiceMode ? KavrinState::listening : KavrinState::idle, &AppModel::stateChanged);
    setStepLine(m_voiceMode ? engineText("Escuchando", "Listening") : engineText("Listo", "Ready"));
    if (m_voiceMode && !m_media->micOn()) {
        auto listening = m_media->startMic();
        co_await listening;
        ensureCurrent(alive, conversation);
    }
}

QCoro::Task<> AppModel::playReplyAudio(std::optional<WavAudio> sound, TaskHandle hold)
{
    const TaskHandle alive = m_alive;
    // The level callback stays installed; it never keeps the model alive.
    const QPointer<AppModel> self(this);
    m_audio->setOnChange([self](float, float reply) {
        if (self)
            self->setAudioLevel(double(reply));
    });
    try {
        if (sound && !hold->isCancelled())
            m_audio->playTTS(std::move(*sound));
    } catch (const AudioPlaybackError &) {
        // Unplayable audio: the reply is on screen, the turn goes on without sound.
    }
    auto window = m_options.sleep(replyAudioWindow, hold);
    co_await window;
    ensureAlive(alive);
    m_audio->stopTTS();
    setAudioLevel(0);
}

// ---- One-shot question ----------------------------------------------------------------------

QCoro::Task<QString> AppModel::sendMessageDirectTask(QString prompt)
{
    const TaskHandle alive = m_alive;
    if (!m_kavrinOnline)
        throw KavrinError::badURL();
    VoiceTurnRequest request;
    request.sessionId = m_sessionId;
    request.textFallback = prompt;
    request.speak = false;
    auto turn = m_client.voiceTurn(request, alive);
    const VoiceTurnResponse response = co_await turn;
    co_return response.answer.value_or(QString()).trimmed();
}

QJSValue AppModel::sendMessageDirect(const QString &prompt)
{
    // Only QML calls this form, so the model has a JavaScript engine by now.
    QJSEngine *engine = qjsEngine(this);
    if (!engine)
        return QJSValue();
    QJSValue deferred = engine->evaluate(QStringLiteral(
        "(function () { var d = {}; d.promise = new Promise(function (resolve, reject) {"
        " d.resolve = resolve; d.reject = reject; }); return d; })()"));
    const QJSValue promise = deferred.property(QStringLiteral("promise"));
    spawn(this, settleDirectAnswer(QPointer<QJSEngine>(engine), deferred, prompt));
    return promise;
}

QCoro::Task<> AppModel::settleDirectAnswer(QPointer<QJSEngine> engine, QJSValue deferred, QString prompt)
{
    std::optional<QString> answer;
    std::exception_ptr failure;
    try {
        auto asking = sendMessageDirectTask(prompt);
        answer = co_await asking;
    } catch (const Gone &) {
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // The engine's values mean nothing once it is gone.
    if (!engine)
        co_return;
    if (answer) {
        deferred.property(QStringLiteral("resolve")).call({QJSValue(*answer)});
        co_return;
    }
    QJSValue error;
    try {
        std::rethrow_exception(failure);
    } catch (const KavrinError &kavrin) {
        error = engine->newErrorObject(QJSValue::GenericError, kavrin.errorDescription());
        error.setProperty(QStringLiteral("kind"), kindName(kavrin.kind()));
        if (kavrin.kind() == KavrinError::Kind::http)
            error.setProperty(QStringLiteral("code"), double(kavrin.code()));
    } catch (const std::exception &other) {
        error = engine->newErrorObject(QJSValue::GenericError, describe(other));
    }
    deferred.property(QStringLiteral("reject")).call({error});
}

} // namespace orvanta
