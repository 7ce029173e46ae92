// Voice and camera turns: entering and leaving voice mode, the watch that hears the end of an
// utterance, the spoken turn (the recording and its transcript to the engine, both messages,
// the reply played or spoken, listening again), stopping, and the camera switch.
#include "AppModel.h"

#include "OrvantaL10n.h"

#include "log/OrvantaLog.h"
#include "platform/Graphemes.h"

#include <algorithm>
#include <utility>

namespace orvanta {

namespace {

using namespace std::chrono_literals;

// The watch looks at the microphone level this often.
constexpr std::chrono::milliseconds voiceTick = 80ms;
// Speech begins above this level; after speech, a level below the silence threshold more
// than the pause after the last loud moment ends the utterance. The level is single precision.
constexpr float speechLevel = 0.12f;
constexpr float silenceLevel = 0.08f;
constexpr qint64 endOfSpeechMs = 1800;

} // namespace

std::chrono::milliseconds AppModel::localSpeechHold(const QString &answer)
{
    // Characters / 14 seconds, in whole milliseconds.
    const qint64 estimate = Graphemes::count(answer) * 1000 / 14;
    return std::chrono::milliseconds(std::clamp<qint64>(estimate, 1200, 8000));
}

// ---- Voice mode -----------------------------------------------------------------------------

void AppModel::toggleListen()
{
    startTask([this](TaskHandle) { return toggleListenTask(); });
}

QCoro::Task<> AppModel::toggleListenTask()
{
    const TaskHandle alive = m_alive;
    // The gate and the microphone take a while; a second press meanwhile would enter again
    // and fail on the microphone the first entry is starting.
    if (m_enteringVoiceMode)
        co_return;
    if (!m_media->micOn() && m_state != KavrinState::listening && !m_voiceMode) {
        m_enteringVoiceMode = true;
        try {
            auto entering = enterVoiceMode();
            co_await entering;
        } catch (const Gone &) {
            throw;
        } catch (...) {
            m_enteringVoiceMode = false;
            throw;
        }
        m_enteringVoiceMode = false;
        co_return;
    }

    if (m_heardSpeech && !m_voiceBusy) {
        auto flushing = flushVoiceTurn(alive);
        co_await flushing;
        ensureAlive(alive);
    }
    exitVoiceMode();
}

QCoro::Task<> AppModel::enterVoiceMode()
{
    const TaskHandle alive = m_alive;
    auto gate = requireChatEngine();
    const bool ready = co_await gate;
    ensureAlive(alive);
    if (!ready)
        co_return;

    assign(m_voiceMode, true, &AppModel::voiceModeChanged);
    assign(m_selectedMode, QStringLiteral("Voice"), &AppModel::selectedModeChanged);
    setSpeakEnabled(true);
    OrvantaLog::crumb(QStringLiteral("voice.enter"));
    auto starting = m_media->startMic();
    co_await starting;
    ensureAlive(alive);

    if (m_media->micOn()) {
        assign(m_state, KavrinState::listening, &AppModel::stateChanged);
        setStepLine(engineText("Escuchando", "Listening"));
        startVoiceWatch();
        OrvantaLog::crumb(QStringLiteral("voice.listening"));
    } else if (m_media->micMissing()) {
        // Nothing to allow in any settings: there is no microphone. Voice mode stays on, so
        // its screen says so; its Back button (or the microphone button) leaves it.
        setStepLine(engineText("No se encontró ningún micrófono", "No microphone found"));
        OrvantaLog::warn(QStringLiteral("voice.mic_missing"));
    } else {
        assign(m_voiceMode, false, &AppModel::voiceModeChanged);
        setStepLine(engineText("Micrófono bloqueado en Ajustes del sistema", "Microphone blocked in System Settings"));
        OrvantaLog::error(QStringLiteral("voice.mic_denied"));
    }
}

void AppModel::stop()
{
    if (m_voiceWatch) {
        m_voiceWatch->cancel();
        m_voiceWatch.reset();
    }
    m_media->stopMic();
    m_audio->stopTTS();
    std::exchange(m_replyAudioStop, std::make_shared<KavrinCancellation>())->cancel();
    setAudioLevel(0);
    m_heardSpeech = false;
    m_voiceBusy = false;
    if (m_state == KavrinState::listening || m_state == KavrinState::speaking) {
        assign(m_state, KavrinState::idle, &AppModel::stateChanged);
        setStepLine(engineText("Listo", "Ready"));
    }
}

void AppModel::exitVoiceMode()
{
    stop();
    assign(m_voiceMode, false, &AppModel::voiceModeChanged);
    setSpeakEnabled(false);
    assign(m_selectedMode, QStringLiteral("Chat"), &AppModel::selectedModeChanged);
    setStepLine(engineText("Listo", "Ready"));
}

// ---- End-of-speech watch ----------------------------------------------------------------------

void AppModel::startVoiceWatch()
{
    if (m_voiceWatch)
        m_voiceWatch->cancel();
    m_heardSpeech = false;
    m_lastLoud = QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    m_voiceWatch = startTask([this](TaskHandle watch) { return voiceWatch(watch); });
}

QCoro::Task<> AppModel::voiceWatch(TaskHandle watch)
{
    const TaskHandle alive = m_alive;
    while (!watch->isCancelled() && m_voiceMode && m_media->micOn()) {
        const float level = m_media->level();
        setAudioLevel(double(level));
        // While a turn runs the level is only shown: what is said meanwhile is not recorded.
        if (!m_voiceBusy) {
            const QDateTime now = m_options.now();
            if (level > speechLevel) {
                m_heardSpeech = true;
                m_lastLoud = now;
            }
            if (m_heardSpeech && level < silenceLevel && m_lastLoud.msecsTo(now) > endOfSpeechMs) {
                auto flushing = flushVoiceTurn(watch);
                co_await flushing;
                ensureAlive(alive);
            }
        }
        // A sleep ended by stop() ends the loop at its condition.
        auto sleeping = m_options.sleep(voiceTick, watch);
        co_await sleeping;
        ensureAlive(alive);
    }
}

// ---- One spoken turn ----------------------------------------------------------------------------

void AppModel::releaseVoiceTurn(quint64 turn, bool resetRecorder)
{
    if (turn != m_voiceTurn)
        return;
    if (resetRecorder)
        m_media->recorder().reset();
    m_media->recorder().setPaused(false);
    m_voiceBusy = false;
}

void AppModel::endedWithConversation(quint64 turn)
{
    OrvantaLog::crumb(QStringLiteral("chat.turn.ended_with_conversation"));
    releaseVoiceTurn(turn, true);
}

void AppModel::giveUpVoiceTurn()
{
    if (!m_voiceBusy)
        return;
    releaseVoiceTurn(m_voiceTurn, true);
    // Whatever the ended turn does later is no longer the latest turn's to do.
    ++m_voiceTurn;
}

QCoro::Task<> AppModel::flushVoiceTurn(TaskHandle hold)
{
    const TaskHandle alive = m_alive;
    if (m_voiceBusy)
        co_return;
    m_voiceBusy = true;
    const quint64 turn = ++m_voiceTurn;
    // The turn belongs to the conversation it was spoken in; a new conversation ends it, and it
    // only gives the recorder back.
    const TaskHandle conversation = m_conversation;

    // What is said from here on belongs to the next turn, and is dropped until then.
    m_media->recorder().setPaused(true);
    const std::optional<QByteArray> wav = m_media->recorder().consumeWav();
    const QString heard = m_media->liveTranscription().trimmed();
    m_media->setLiveTranscription(QString());
    m_heardSpeech = false;
    OrvantaLog::crumb(QStringLiteral("voice.flush"),
                      {{QStringLiteral("wav"), QString::number(wav ? wav->size() : 0)}, {QStringLiteral("stt"), heard}});

    auto gate = requireChatEngine();
    const bool ready = co_await gate;
    ensureAlive(alive);
    if (!ready || conversation->isCancelled()) {
        releaseVoiceTurn(turn, false);
        co_return;
    }
    if (heard.isEmpty() && (!wav || wav->isEmpty())) {
        OrvantaLog::warn(QStringLiteral("voice.flush.empty"));
        releaseVoiceTurn(turn, false);
        assign(m_state, m_voiceMode ? KavrinState::listening : KavrinState::idle, &AppModel::stateChanged);
        co_return;
    }
    auto reaching = reachEngine();
    const bool online = co_await reaching;
    ensureAlive(alive);
    if (!online || conversation->isCancelled()) {
        releaseVoiceTurn(turn, false);
        co_return;
    }

    assign(m_state, KavrinState::thinking, &AppModel::stateChanged);
    setStepLine(engineText("Pensando…", "Thinking…"));
    VoiceTurnRequest request;
    request.sessionId = m_sessionId;
    if (!heard.isEmpty())
        request.textFallback = wrapForKavrin(heard, false);   // the words join the list with the reply
    if (wav && !wav->isEmpty())
        request.audioBase64 = QString::fromLatin1(wav->toBase64());
    request.speak = true;

    auto asking = askVoiceTurn(request, conversation);
    TurnOutcome outcome = co_await asking;
    ensureAlive(alive);
    if (conversation->isCancelled()) {
        endedWithConversation(turn);
        co_return;
    }

    if (const std::optional<TurnFailure> &failed = outcome.failure) {
        OrvantaLog::error(QStringLiteral("voice.turn.fail ") + failed->description);
        if (failed->engineClass) {
            auto offline = engineTurnFailed(conversation);
            co_await offline;
            ensureAlive(alive);
            if (conversation->isCancelled()) {
                endedWithConversation(turn);
                co_return;
            }
        } else if (failed->tooLarge) {
            // Voice mode shows only the status line: "Ready" would leave a long answer that
            // never came unexplained.
            setStepLine(failed->description);
        } else {
            setStepLine(engineText("Listo", "Ready"));
        }
        // The words are dropped: nothing of this turn joins the conversation.
        assign(m_state, m_voiceMode ? KavrinState::listening : KavrinState::idle, &AppModel::stateChanged);
        releaseVoiceTurn(turn, true);
        co_return;
    }

    std::optional<VoiceTurnResponse> &response = outcome.response;
    const QString userText = (heard.isEmpty() ? response->transcription.value_or(QString()) : heard).trimmed();
    const QString answer = response->answer && !response->answer->isEmpty() ? *response->answer : QStringLiteral("…");
    OrvantaLog::crumb(QStringLiteral("voice.turn.ok"),
                      {{QStringLiteral("transcript_len"), QString::number(Graphemes::count(userText))},
                       {QStringLiteral("answer_len"), QString::number(Graphemes::count(answer))},
                       {QStringLiteral("spoken"), response->spoken.value_or(false) ? QStringLiteral("1") : QStringLiteral("0")}});
    if (!userText.isEmpty())
        m_messages->append(ChatMessage(ChatMessage::Role::user, userText, m_options.now()));
    ChatMessage reply(ChatMessage::Role::robot, answer, m_options.now());
    reply.latencyMs = replyLatency(response->latencyMs);
    reply.sources = response->sources;
    m_messages->append(reply);
    assign(m_lastReply, answer, &AppModel::lastReplyChanged);
    assign(m_state, KavrinState::speaking, &AppModel::stateChanged);
    setStepLine(engineText("Hablando", "Speaking"));
    persistCurrentHistory();
    // From the moment the reply shows, stop() is for its audio.
    const TaskHandle stopped = m_replyAudioStop;

    // The engine's audio gets two seconds; without it the system voice gets the answer's
    // estimated length. stop() and a new conversation cut either short.
    ReplyAudio audio;
    if (response->audioBase64) {
        auto decoding = replyAudio(std::move(*response->audioBase64));
        audio = co_await decoding;
        ensureAlive(alive);
        // A long answer takes a while to decode. A new conversation meanwhile ended this turn:
        // what plays now is the new conversation's, not this turn's to stop.
        if (conversation->isCancelled()) {
            endedWithConversation(turn);
            co_return;
        }
    }
    // Stopped before its audio began, it never begins; and whatever plays by then (a later
    // turn's reply) is not this turn's to stop.
    if (!stopped->isCancelled()) {
        const TaskHandle replyHold = eitherOf({hold, conversation, stopped});
        if (audio.base64) {
            auto playing = playReplyAudio(std::move(audio.sound), replyHold);
            co_await playing;
        } else {
            m_audio->speakLocal(answer);
            auto speaking = m_options.sleep(localSpeechHold(answer), replyHold);
            co_await speaking;
        }
        ensureAlive(alive);

        m_audio->stopTTS();
        setAudioLevel(0);
        if (conversation->isCancelled()) {
            endedWithConversation(turn);
            co_return;
        }
    }
    assign(m_state, m_voiceMode ? KavrinState::listening : KavrinState::idle, &AppModel::stateChanged);
    setStepLine(m_voiceMode ? engineText("Escuchando", "Listening") : engineText("Listo", "Ready"));
    releaseVoiceTurn(turn, true);
}

// ---- Camera -----------------------------------------------------------------------------------

void AppModel::toggleCamera()
{
    startTask([this](TaskHandle) { return toggleCameraTask(); });
}

QCoro::Task<> AppModel::toggleCameraTask()
{
    const TaskHandle alive = m_alive;
    if (m_media->cameraOn()) {
        m_media->stopCamera();
        setStepLine(m_voiceMode ? engineText("Escuchando", "Listening") : engineText("Listo", "Ready"));
        co_return;
    }
    auto starting = m_media->startCamera();
    co_await starting;
    ensureAlive(alive);
    if (m_media->cameraOn()) {
        setStepLine(engineText("Cámara local para ver la escena", "Local camera to see the scene"));
        co_return;
    }
    const QString failure = m_media->cameraMissing()
        ? engineText("No se encontró ninguna cámara", "No camera found")
        : engineText("Cámara bloqueada en Ajustes del sistema", "Camera blocked in System Settings");
    setStepLine(failure);
    // The chat shows no status line: a camera asked for and not had is also said there.
    m_messages->append(ChatMessage(ChatMessage::Role::system, failure, m_options.now()));
}

} // namespace orvanta
