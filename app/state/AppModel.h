#pragma once

#include "AppModelOptions.h"
#include "AppUpdateInfoValue.h"
#include "CatalogModelValue.h"
#include "ChatMessageList.h"
#include "EngineInstall.h"
#include "EngineProbeValue.h"
#include "HealthStatusValue.h"
#include "KavrinState.h"
#include "MCPPluginValue.h"
#include "MediaController.h"
#include "ModelRuntime.h"
#include "PersonalityProfile.h"
#include "UserDiscoveryProfileValue.h"

#include "async/SharedCompletion.h"
#include "audio/KavrinAudioLevel.h"

#include "conversation/AgenticRouter.h"
#include "conversation/PersistedMessage.h"
#include "conversation/StreamedReplyText.h"
#include "engine/HealthStatus.h"
#include "engine/KavrinCancellation.h"
#include "engine/KavrinClient.h"
#include "engine/KavrinStreamEvent.h"
#include "engine/MCPPluginDTO.h"
#include "runtime/EngineProbe.h"
#include "runtime/MachineProfile.h"
#include "runtime/ModelCatalog.h"
#include "runtime/RuntimeSupervisor.h"
#include "update/AppUpdateInfo.h"

#include <QCoro/QCoroQmlTask>
#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QTimer>
#include <QJSValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QUrl>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QJSEngine;

namespace orvanta {

class LocalVaultWatcher;

// The one state object of the application: everything the views show and every operation they
// call. It lives on the GUI thread for the whole process (the window, the tray and the
// onboarding share one instance); views receive it as `required property AppModel model`.
//
// How it is put together, for whoever adds to it:
// - One section per concern below, each holding that concern's properties, operations, signals
//   and private state together. The implementation is split the same way: AppModel.cpp
//   (construction, start, stop, language, tasks), AppModelPersonality.cpp, and one
//   AppModel<Concern>.cpp for each section that gains behaviour (Turns, Readiness, Models, …).
// - Every observed member is a Q_PROPERTY whose NOTIFY signal is emitted only when the value
//   really changes: write it with `assign(m_x, value, &AppModel::xChanged)`. Where a change
//   must notify even with an equal value, say so and emit directly.
// - Optional members read as undefined in QML when absent (the property is a QVariant over the
//   C++ accessor). Kit records reach QML as value types with their fields as properties
//   (HealthStatusValue, EngineProbeValue, CatalogModelValue, MCPPluginValue,
//   AppUpdateInfoValue); lists of them as arrays.
// - Background work starts through startTask() and never blocks the GUI thread. A coroutine
//   member copies m_alive before its first suspension and calls ensureAlive() after every
//   co_await: once the model is destroyed it unwinds without touching `this`.
// - A view calls an asynchronous operation X() (Q_INVOKABLE, returns at once: it starts a task);
//   code that must wait for it awaits XTask() instead.
// - The supervisor's calls block (health waits, sleeps, systemctl): AppModel reaches it only
//   through probeEngine(), ensureEngineRunning() and restartEngine(), which run it on the
//   long-wait pool and resume on the GUI thread with the result.
// - Test seams come in through AppModelOptions, whose defaults are the real values.
class AppModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("AppModel is made once by the application and handed to the views.")

public:
    using Options = AppModelOptions;
    // A started task's handle: cancel() makes the task stop at its next suspension and aborts
    // the engine requests it was given to.
    using TaskHandle = std::shared_ptr<KavrinCancellation>;

    // Builds the state in this order: initial values, telemetry hooks, the machine line, the
    // personality and the user profile, the recommended models and the chat model's file check,
    // the stored conversation. Starts no task and sends nothing.
    explicit AppModel(QObject *parent = nullptr);
    explicit AppModel(Options options, QObject *parent = nullptr);
    // Cancels every task still running; they end at their next suspension.
    ~AppModel() override;

    const Options &options() const { return m_options; }

    // ==== Start-up, language and stop (AppModel.cpp) =========================================
    Q_PROPERTY(QString machineLine READ machineLine NOTIFY machineLineChanged)
    Q_PROPERTY(QString stepLine READ stepLine WRITE setStepLine NOTIFY stepLineChanged)
    Q_PROPERTY(QString sessionId READ sessionId NOTIFY sessionIdChanged)
    Q_PROPERTY(bool machineHasGpu READ machineHasGpu CONSTANT)

public:
    // "Model · Processor · 16 GB".
    QString machineLine() const { return m_machineLine; }
    // The status line: "Listo" / "Ready" at rest, a progress text otherwise.
    QString stepLine() const { return m_stepLine; }
    void setStepLine(const QString &line);
    // The conversation id sent with engine turns: "orvanta-<Unix seconds at construction>".
    QString sessionId() const { return m_sessionId; }

    const MachineProfile &machine() const { return m_machine; }
    // The machine has a GPU that can run models (MachineProfile::gpu): texts that speak of GPU
    // acceleration are shown only then.
    bool machineHasGpu() const { return m_machine.gpu.has_value(); }
    const std::optional<ModelCatalog> &catalog() const { return m_catalog; }

    // Each time the window is shown: settles the language, logs the start, launches the
    // background work and returns at once (settleStart(), then startBackgroundWork()).
    Q_INVOKABLE void start();
    // The first half of start(): the language, which the window's texts are drawn in, and the
    // start's log line; on the first start, what reading the stored conversation had to say.
    void settleStart();
    // The second half: the poll loop, the engine's bootstrap, the update check and a new vault
    // watcher. A window that has not drawn its first frame yet starts them once it has: their
    // first answers would otherwise be handled before it.
    void startBackgroundWork();
    // Each time the window goes away: cancels the poll loop and the voice watch and silences
    // the microphone and reply audio. Nothing is saved; harmless when nothing runs.
    Q_INVOKABLE void stopPolling();
    // Called by start() with the settled language and whether it was just taken from the
    // desktop; on that first start an English default prompt follows the language.
    void applyLanguage(const QString &code, bool isBootstrap);
    // Snapshot mode's sample screen: the machine line, the model name and the engine's reach
    // set as if they had been measured (the sample model is never started).
    void setSampleValues(const QString &machineLine, const QString &modelName, bool kavrinOnline);

Q_SIGNALS:
    void machineLineChanged();
    void stepLineChanged();
    void sessionIdChanged();

private:
    QString m_machineLine;
    QString m_stepLine;
    QString m_sessionId;
    MachineProfile m_machine;
    std::optional<ModelCatalog> m_catalog;
    TaskHandle m_pollTask;
    TaskHandle m_voiceWatch;

    // ==== Conversation and turns ==============================================================
    Q_PROPERTY(orvanta::KavrinStates::KavrinState state READ state NOTIFY stateChanged)
    Q_PROPERTY(double audioLevel READ audioLevel NOTIFY audioLevelChanged)
    Q_PROPERTY(bool kavrinOnline READ kavrinOnline NOTIFY kavrinOnlineChanged)
    Q_PROPERTY(QString lastReply READ lastReply NOTIFY lastReplyChanged)
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY draftChanged)
    Q_PROPERTY(orvanta::ChatMessageList *messages READ messages CONSTANT)
    Q_PROPERTY(QString selectedMode READ selectedMode NOTIFY selectedModeChanged)
    Q_PROPERTY(bool speakEnabled READ speakEnabled WRITE setSpeakEnabled NOTIFY speakEnabledChanged)
    Q_PROPERTY(bool voiceMode READ voiceMode NOTIFY voiceModeChanged)

public:
    // The composer holds at most this many characters (grapheme clusters).
    static constexpr int maxDraftCharacters = 12000;

    KavrinState state() const { return m_state; }
    // The microphone or reply level, 0 to 1.
    double audioLevel() const { return m_audioLevel; }
    // The engine answered its last health check and no turn has failed since for an engine reason.
    bool kavrinOnline() const { return m_kavrinOnline; }
    QString lastReply() const { return m_lastReply; }
    QString draft() const { return m_draft; }
    // A longer text is stored, then cut to its first maxDraftCharacters (two notifications).
    void setDraft(const QString &draft);
    // The conversation, oldest first.
    ChatMessageList *messages() const { return m_messages; }
    // "Voice" or "Chat".
    QString selectedMode() const { return m_selectedMode; }
    // Speak replies aloud; not kept across launches.
    bool speakEnabled() const { return m_speakEnabled; }
    void setSpeakEnabled(bool enabled);
    bool voiceMode() const { return m_voiceMode; }

    // -- Turns (AppModelTurns.cpp) --
    // The composer's send: the draft goes as one turn, in a task of its own. A blank draft, or
    // a turn while the state is thinking, changes nothing.
    Q_INVOKABLE void sendDraft();
    // The same, awaited: ends with the turn (answer or notice shown, turn refused, or ended by a
    // new conversation). The answer streams into one message, or comes whole from a voice turn
    // when the camera, voice mode or spoken replies are on; an empty or failed stream falls back
    // to the voice turn.
    QCoro::Task<> sendDraftTask();
    // The prompt the engine gets for a turn text: the system prompt (with the web-search note
    // when the text asks for the web), the recent conversation and the text. A typed turn's
    // line is listed before the prompt is made, so the newest message is left out of the
    // conversation; a spoken turn's line is listed only with its reply (`textListed` false),
    // so every message counts.
    QString wrapForKavrin(const QString &text, bool textListed = true) const;
    // The display clean-up of a streamed reply (StreamedReplyText::clean).
    static QString cleanDisplayResponse(const QString &text);
    // One question outside the conversation (the onboarding's): the trimmed answer of a text
    // voice turn, without system prompt or history. Changes nothing here. Throws the client's
    // KavrinError, and KavrinError::badURL without any request while the engine is offline.
    QCoro::Task<QString> sendMessageDirectTask(QString prompt);
    // The same for QML: a promise of the answer, rejected with an Error whose message is the
    // engine error's description ("kind": "http", "decoding", "transport", "badURL" or "tooLarge";
    // "code": the HTTP status).
    Q_INVOKABLE QJSValue sendMessageDirect(const QString &prompt);
    // A reply's latency in whole milliseconds (fraction dropped); absent when the engine gave
    // none, or a number no 64-bit integer holds (infinite, not a number, out of range).
    static std::optional<qint64> replyLatency(std::optional<double> milliseconds);

    // One streamed reply on its way into the conversation: the message it fills (inserted with
    // its first token), the text received, and what of it the message does not show yet.
    struct StreamedReply
    {
        QUuid placeholder = QUuid::createUuid();
        QDateTime start;
        StreamedReplyText text;
        bool inserted = false;
        // The first character of text.display() that may differ from the message's text, while
        // there is something to show.
        std::optional<qsizetype> unshownFrom;
        // Shows it when the frame interval is up.
        std::unique_ptr<QTimer> frame;
    };
    // What one stream event does: a token grows the reply's own message (never another turn's),
    // a thought or a tool call becomes the status line. The engine's chat stream sends tokens
    // only; thoughts and tool calls come from other producers of stream events. The message
    // follows the tokens at most once per frame interval: the tokens of one frame change it
    // once.
    void applyStreamEvent(StreamedReply &reply, const KavrinStreamEvent &event);
    // Shows at once what the reply's message does not show yet.
    void showStreamedReply(StreamedReply &reply);

    // -- History (AppModelHistory.cpp) --
    // Writes the whole conversation to the history file (newest 500; failures are silent). A
    // reply still streaming in is left out until it has ended.
    void persistCurrentHistory();
    // Ends the conversation: its messages go into a memory note, then an empty conversation with
    // a new session id, no draft, no last reply, voice mode off, the state idle, the status line
    // at rest and an empty saved history. A turn still running ends with it: its requests are
    // given up, its stream cut, its reply audio stopped, and nothing of it reaches the new
    // conversation. When the note cannot be written, nothing of this happens: the conversation
    // stays, also in the history file, and a notice in it (and the status line) says so and that
    // doing it again starts a new chat anyway; the next attempt on the same conversation then
    // does, without the note, once the history file is kept beside itself
    // ("chat_history.json.kept-<UTC time>"), and the new conversation opens with a notice that
    // says where.
    Q_INVOKABLE void newSession();
    // The same (the New Chat command).
    Q_INVOKABLE void clearChat();
    // The conversation as Markdown, for the clipboard; its header and labels are Spanish.
    Q_INVOKABLE QString exportConversationAsMarkdown() const;

    // -- Voice and camera (AppModelVoice.cpp) --
    // The microphone button, in a task of its own. Out of voice mode (microphone off, not
    // listening) it enters it when the chat model can be used: spoken replies on, the
    // microphone started and the end of each utterance watched for. Otherwise it first sends
    // what was heard (unless a voice turn runs), then leaves voice mode. A press while voice
    // mode is being entered does nothing. Without a microphone at all, voice mode stays on and
    // its status line says so.
    Q_INVOKABLE void toggleListen();
    QCoro::Task<> toggleListenTask();
    // Stops listening and any reply audio; a listening or speaking state goes back to idle.
    // Voice mode stays as it is, so the next toggleListen() leaves it.
    Q_INVOKABLE void stop();
    // stop(), then out of voice mode with spoken replies off.
    Q_INVOKABLE void exitVoiceMode();
    // Switches the camera on or off; the status line tells the outcome, and a camera that did
    // not start (missing or refused) is also said in the chat as a system message.
    Q_INVOKABLE void toggleCamera();
    QCoro::Task<> toggleCameraTask();
    // How long a reply spoken by the system voice is given: its characters / 14 seconds,
    // between 1.2 s and 8 s.
    static std::chrono::milliseconds localSpeechHold(const QString &answer);

Q_SIGNALS:
    void stateChanged();
    void audioLevelChanged();
    void kavrinOnlineChanged();
    void lastReplyChanged();
    void draftChanged();
    void selectedModeChanged();
    void speakEnabledChanged();
    void voiceModeChanged();

private:
    KavrinState m_state = KavrinState::idle;
    double m_audioLevel = 0;
    bool m_kavrinOnline = false;
    QString m_lastReply;
    QString m_draft;
    ChatMessageList *m_messages = nullptr;
    QString m_selectedMode = QStringLiteral("Voice");
    bool m_speakEnabled = false;
    bool m_voiceMode = false;

    void loadChatHistory();
    // Once, at the first start, in the settled language: a stored conversation that could not be
    // read is said in the conversation, with where the file was kept; one read shortened, in the
    // status line (its shortened messages say so themselves).
    void showHistoryNotice();
    // The conversation as the history stores it, without the replies still streaming in unless
    // `unfinishedToo`.
    QList<PersistedMessage> persistedMessages(bool unfinishedToo = false) const;
    // Closes the conversation into its memory note, then clears it and ends its turns in flight.
    // Nothing (and the conversation kept, saying why in itself) when the note could not be
    // written, unless that was already said of this very conversation: a second attempt goes
    // ahead without the note, after keeping the whole conversation beside the history file
    // (which holds only its newest messages). Otherwise what the
    // new conversation is to be told once its empty history is written ("" when nothing).
    std::optional<QString> endConversation();
    // A system notice that opens the new conversation, saved with it; nothing when empty.
    void openWithNotice(const QString &notice);

    // What reading the stored conversation found, for the first start (see showHistoryNotice()).
    struct HistoryNotice
    {
        QString setAside;
        QString kept;
    };
    std::optional<HistoryNotice> m_historyNotice;
    // The conversation (its length and last message) whose memory note could not be written,
    // after the user was told that doing it again starts a new chat anyway.
    std::optional<std::pair<qsizetype, QUuid>> m_noteFailedFor;
    // Streamed replies whose messages are still being written.
    QSet<QUuid> m_unfinishedReplies;
    // The conversation's own token, which every turn takes when it starts: a new conversation
    // cancels it (and the requests, the stream and the reply audio it was given to), so a turn
    // of an earlier conversation never adds anything to a later one.
    TaskHandle m_conversation = std::make_shared<KavrinCancellation>();
    // Thrown out of a turn whose conversation has ended; the turn's outermost caller drops it.
    struct ConversationEnded : std::exception
    {
        const char *what() const noexcept override { return "the conversation has ended"; }
    };
    static void ensureCurrent(const TaskHandle &alive, const TaskHandle &conversation)
    {
        ensureAlive(alive);
        if (conversation->isCancelled())
            throw ConversationEnded();
    }
    // A token cancelled as soon as any of `tokens` is.
    static TaskHandle eitherOf(std::initializer_list<TaskHandle> tokens);
    QCoro::Task<> streamTurn(QString text, TaskHandle conversation);
    QCoro::Task<> textVoiceTurn(QString text, TaskHandle conversation);
    // Plays reply audio for two seconds at most (less when `hold` is cancelled), then stops it;
    // audio that cannot be played (`sound` absent) only holds.
    QCoro::Task<> playReplyAudio(std::optional<WavAudio> sound, TaskHandle hold);
    QCoro::Task<> settleDirectAnswer(QPointer<QJSEngine> engine, QJSValue deferred, QString prompt);
    void setAudioLevel(double level);
    // The status line of an engine still offline after a boot attempt: the first failing
    // probe step's detail, else "Motor desconectado" / "Engine offline".
    QString offlineStepLine() const;
    // Before a turn: boots the engine when it is offline; whether it is online after that. An
    // engine still offline has said why in the status line, unless the turn's conversation
    // ended meanwhile (false, without a word).
    QCoro::Task<bool> reachEngine();
    // A turn failed for an engine reason: the engine is marked offline, probed again (off the
    // GUI thread) and a boot is started without waiting for it. A turn whose conversation ended
    // during the probe only records what the probe found: its status line and its boot are not
    // the new conversation's.
    QCoro::Task<> engineTurnFailed(TaskHandle conversation);
    // A failed turn's description, and whether it was the engine's fault (a server error, no
    // connection, no address, anything that is not an answer) rather than a refused, garbled or
    // oversized answer.
    struct TurnFailure
    {
        QString description;
        bool engineClass = true;
        // The answer was more than the client takes: the one failure a voice-mode turn names in
        // its status line, since nothing else tells the user why the answer never came.
        bool tooLarge = false;
        static TurnFailure of(std::exception_ptr failure);
    };
    // The engine's answer to a voice turn, or why there is none.
    struct TurnOutcome
    {
        std::optional<VoiceTurnResponse> response;
        std::optional<TurnFailure> failure;
    };
    // One voice turn for the conversation, whose failure is shown rather than thrown; the
    // request is given up when `conversation` is cancelled.
    QCoro::Task<TurnOutcome> askVoiceTurn(VoiceTurnRequest request, TaskHandle conversation);
    // Reply audio as the engine sends it: standard Base64, padded, nothing else (no line
    // breaks), of a WAV file. `base64` false when the text is not that; `sound` absent when its
    // bytes are no WAV that can be played.
    struct ReplyAudio
    {
        bool base64 = false;
        std::optional<WavAudio> sound;
    };
    // Decoded in place (the Base64 text is used up) and read without copying its samples; a
    // long spoken answer, hundreds of megabytes, off the GUI thread.
    static QCoro::Task<ReplyAudio> replyAudio(QByteArray base64);
    static ReplyAudio decodeReplyAudio(QByteArray base64);

    QCoro::Task<> enterVoiceMode();
    void startVoiceWatch();
    QCoro::Task<> voiceWatch(TaskHandle watch);
    // One spoken turn; a reply's hold ends early when `hold` is cancelled.
    QCoro::Task<> flushVoiceTurn(TaskHandle hold);
    // Gives the recorder and the busy flag back at the end of voice turn `turn`, unless a newer
    // turn has taken them since (stop() lets one start while an older one still waits).
    void releaseVoiceTurn(quint64 turn, bool resetRecorder);
    // A new conversation ends the spoken turn still running: its recorder and busy flag are the
    // new conversation's at once, whatever the old turn still waits for.
    void giveUpVoiceTurn();
    // The end of voice turn `turn` when its conversation has ended: the recorder given back
    // (unless a newer turn has it), nothing else touched.
    void endedWithConversation(quint64 turn);

    bool m_heardSpeech = false;
    // The distant past until speech is heard.
    QDateTime m_lastLoud = QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    bool m_voiceBusy = false;
    // The latest voice turn; only it may release the recorder and the busy flag.
    quint64 m_voiceTurn = 0;
    bool m_enteringVoiceMode = false;
    // Cancelled (and replaced) by every stop(): reply audio a turn has not started by then never
    // starts.
    TaskHandle m_replyAudioStop = std::make_shared<KavrinCancellation>();

    // ==== Window shell ========================================================================
    Q_PROPERTY(bool sidebarCollapsed READ sidebarCollapsed WRITE setSidebarCollapsed NOTIFY sidebarCollapsedChanged)
    Q_PROPERTY(bool isSettingsOpen READ isSettingsOpen WRITE setIsSettingsOpen NOTIFY isSettingsOpenChanged)

public:
    bool sidebarCollapsed() const { return m_sidebarCollapsed; }
    void setSidebarCollapsed(bool collapsed);
    // A request to show the settings (the Settings command sets it).
    bool isSettingsOpen() const { return m_isSettingsOpen; }
    void setIsSettingsOpen(bool open);
    // The top bar's copy button reports the copy in mcpStatusMessage, beside the tool servers'
    // outcomes.
    Q_INVOKABLE void setMcpStatusMessage(const QString &message);

Q_SIGNALS:
    void sidebarCollapsedChanged();
    void isSettingsOpenChanged();

private:
    bool m_sidebarCollapsed = false;
    bool m_isSettingsOpen = false;

    // ==== Capture and reply audio =============================================================
    Q_PROPERTY(orvanta::MediaController *media READ media CONSTANT)

public:
    // The microphone, live transcription and camera.
    MediaController *media() const { return m_media; }
    // The reply's sound: engine audio and the system voice.
    KavrinAudioLevel *audio() const { return m_audio; }

private:
    MediaController *m_media = nullptr;
    KavrinAudioLevel *m_audio = nullptr;

    // ==== Models (AppModelModels.cpp) ==========================================================
    Q_PROPERTY(QString modelName READ modelName NOTIFY modelNameChanged)
    Q_PROPERTY(QString selectedModelId READ selectedModelId NOTIFY selectedModelIdChanged)
    Q_PROPERTY(QVariantList recommendedModels READ recommendedModelsForQml NOTIFY recommendedModelsChanged)
    Q_PROPERTY(QVariant activeChatModel READ activeChatModelForQml NOTIFY activeChatModelChanged)
    Q_PROPERTY(orvanta::ModelRuntime *models READ models CONSTANT)

public:
    using CatalogModel = ModelCatalog::CatalogModel;

    // The active chat model's display name; "—" until one is known.
    QString modelName() const { return m_modelName; }
    // The chosen chat model ("orvanta.selectedModelId"), "" when none was chosen.
    QString selectedModelId() const { return m_selectedModelId; }
    // The "reasoning" models that fit this machine in the interface language, best first.
    const QList<CatalogModel> &recommendedModels() const { return m_recommendedModels; }
    // The model files and downloads.
    ModelRuntime *models() const { return m_models; }

    // The recommended model whose id is selectedModelId, else the first recommended one.
    std::optional<CatalogModel> activeChatModel() const;
    // Recomputes the recommendations for the interface language, fills an empty selection
    // (not stored), sets modelName and re-checks the active model's file.
    Q_INVOKABLE void refreshRecommendations();
    // The catalog's models of `role` that fit this machine, best first; empty without a catalog.
    QList<CatalogModel> catalogModels(const QString &role) const;
    // The same for the views, as an array of catalogModel values (a distinct overload: QML
    // passes the role as a variant).
    Q_INVOKABLE QVariantList catalogModels(const QVariant &role) const;
    // Starts the download of a model and returns: a chat model is also selected and loaded,
    // another one only fetched (the active chat model's file state is then re-checked).
    // A download that fails says so in the status line (downloadFromCatalog()).
    Q_INVOKABLE void downloadModel(const orvanta::CatalogModelValue &model);
    QCoro::Task<> downloadFromCatalog(CatalogModel model);
    // Selects a chat model, downloads it and, once on disk, restarts the engine with it.
    QCoro::Task<> downloadAndLoad(CatalogModel model);
    Q_INVOKABLE QCoro::QmlTask downloadAndLoad(const orvanta::CatalogModelValue &model);
    // Makes sure the chat, memory (embedding) and vision models are on disk, in that order.
    Q_INVOKABLE void downloadEssentialModelsSuite();
    QCoro::Task<> downloadEssentialModelsSuiteTask();
    // Makes a chat model the selected one: stored, written into the engine's configuration,
    // and the engine reloaded when its file is on disk. Other roles are refused (a warning).
    Q_INVOKABLE void selectModel(const orvanta::CatalogModelValue &model);

Q_SIGNALS:
    void modelNameChanged();
    void selectedModelIdChanged();
    void recommendedModelsChanged();
    void activeChatModelChanged();

private:
    QVariantList recommendedModelsForQml() const { return qmlvalues::list<CatalogModelValue>(m_recommendedModels); }
    // activeChatModel() for the views: a catalogModel value, undefined without one.
    QVariant activeChatModelForQml() const;
    // Notifies when the active chat model differs from `before`, after the selection or the
    // recommendations changed.
    void notifyActiveChatModel(const std::optional<CatalogModel> &before);
    void writeKavrinActiveModel(const CatalogModel &model);

    QString m_modelName = QStringLiteral("—");
    QString m_selectedModelId;
    QList<CatalogModel> m_recommendedModels;
    ModelRuntime *m_models = nullptr;

    // ==== Engine readiness (AppModelReadiness.cpp) =============================================
    Q_PROPERTY(QVariant health READ healthForQml NOTIFY healthChanged)
    Q_PROPERTY(bool booting READ booting NOTIFY bootingChanged)
    Q_PROPERTY(orvanta::EngineProbeValue engineProbe READ engineProbeForQml NOTIFY engineProbeChanged)
    Q_PROPERTY(bool engineReady READ engineReady NOTIFY engineReadyChanged)
    Q_PROPERTY(QString engineProblem READ engineProblem NOTIFY engineProblemChanged)
    Q_PROPERTY(bool answersUnreadable READ answersUnreadable NOTIFY answersUnreadableChanged)
    Q_PROPERTY(orvanta::EngineInstalls::EngineInstall engineInstall READ engineInstall NOTIFY engineInstallChanged)
    Q_PROPERTY(QString engineInstallHint READ engineInstallHint NOTIFY engineInstallHintChanged)
    Q_PROPERTY(QString engineLocation READ engineLocation NOTIFY engineLocationChanged)

public:
    // The engine's last health record, absent until one arrived.
    const std::optional<HealthStatus> &health() const { return m_health; }
    // An engine boot is running.
    bool booting() const { return m_booting; }
    const EngineProbe &engineProbe() const { return m_engineProbe; }
    // The composer may send: the engine is online, the active chat model's file is on disk
    // and loaded, and no download runs.
    bool engineReady() const;
    // Why the engine cannot be reached, once a boot has ended with it offline: the probe's
    // first failing engine step in the interface language, naming the folders searched or the
    // address asked (EngineProblem); "" while it answers and until the first boot has ended
    // (AppModelEngineProblem.cpp).
    QString engineProblem() const { return m_engineProblem; }
    // The engine answers, but what it answered could not be read (it did not decode, or passed
    // the size limit): its health, or the warm-up turn while it answers health. An engine that
    // then stops answering, or answers readably, clears it.
    bool answersUnreadable() const { return m_answersUnreadable; }
    // Whether the engine program is here: Found while it answers or the last probe found it,
    // Missing once a boot has ended with neither, Checking before that (AppModelEngineProblem.cpp).
    EngineInstall engineInstall() const { return m_engineInstall; }
    // Where to put the engine, in the interface language: "~/.pelmora/bin/kavrin" or a folder
    // of ORVANTA_ENGINE_DIRS (only those while it is set), and that the README explains it.
    // Paths break only after "/" (EngineProblem::breakablePath).
    QString engineInstallHint() const { return m_engineInstallHint; }
    // The engine program found, with the home folder as "~"; "" when none was found.
    QString engineLocation() const { return m_engineLocation; }
    // Looks for the engine again now (a boot: probe, start, health), unless a boot runs.
    Q_INVOKABLE void checkEngine();

    // Until `loop` is cancelled: refreshes health, probes and boots an offline engine on the
    // breaker's schedule, warms a model that is not loaded, mirrors the microphone, sleeps.
    QCoro::Task<> pollLoop(TaskHandle loop);
    // Probes, starts the engine off the GUI thread, refreshes health and the model file, warms
    // the model up, rebuilds the probe, loads the tool servers and sets the final status line.
    QCoro::Task<> bootstrapEngine();
    // One health request: online with its record, or offline.
    QCoro::Task<> refreshHealth();
    // A one-word voice turn that loads the model and measures its first-token time. Asked for a
    // turn, it takes that turn's conversation: once that has ended, what the warm-up finds is
    // still recorded but no longer said in the status line.
    QCoro::Task<> warmupModel(TaskHandle conversation = nullptr);
    // The supervisor's probe with the app's own "models" step and a "ram" step.
    QCoro::Task<> rebuildProbe();
    // The send gate of chat and voice turns: true when the chat model is on disk and loaded;
    // otherwise a status line and, for a missing or unloadable model, a system message. A turn
    // whose conversation ends while the gate waits for the warm-up is refused without a word.
    QCoro::Task<bool> requireChatEngine();
    // The boot screen's retry: restarts the engine and loads the model again. A press while a
    // restart runs or waits does nothing.
    Q_INVOKABLE void retryEngineLoad();
    QCoro::Task<> retryEngineLoadTask();

    // The supervisor, off the GUI thread: each runs on the long-wait pool and resumes here.
    // Starts never overlap: ensureEngineRunning() shares the start or restart in flight, and
    // restartEngine() waits for it before it restarts.
    QCoro::Task<EngineProbe> probeEngine();
    QCoro::Task<bool> ensureEngineRunning();
    QCoro::Task<bool> restartEngine();

Q_SIGNALS:
    void healthChanged();
    void bootingChanged();
    void engineProbeChanged();
    void engineReadyChanged();
    void engineProblemChanged();
    void answersUnreadableChanged();
    void engineInstallChanged();
    void engineInstallHintChanged();
    void engineLocationChanged();

private:
    QVariant healthForQml() const { return m_health ? QVariant::fromValue(HealthStatusValue(*m_health)) : QVariant(); }
    EngineProbeValue engineProbeForQml() const { return EngineProbeValue(m_engineProbe); }
    template<typename Result>
    QCoro::Task<Result> supervise(Result (RuntimeSupervisor::*call)() const);
    void setEngineProbe(const EngineProbe &probe);
    void setBooting(bool booting);
    void setKavrinOnline(bool online);
    void updateEngineReady();
    // What the latest health check and warm-up turn made of the engine's answers.
    void setHealthUnreadable(bool unreadable);
    void setTurnsUnreadable(bool unreadable);
    // Restart, health, warm-up and probe, one reload at a time: a reload asked for while one
    // runs waits for it, then runs.
    QCoro::Task<> reloadEngine();
    // The button's retry, which lets the next press through once it has ended.
    QCoro::Task<> pressedRetry();
    QString engineText(const char *spanish, const char *english) const;
    // Once a boot has found no engine program, and nothing answers in its place (answers that
    // cannot be read are still an engine's): that it is not installed and where it goes, as the
    // boot screen says it, for the status line and the send gate's notice.
    bool engineKnownMissing() const { return m_engineInstall == EngineInstall::Missing && !m_answersUnreadable; }
    QString engineMissingLine() const;
    // Keeps engineProblem, engineInstall, engineInstallHint and engineLocation in step with the
    // boot flag, the probe, the health and the language.
    void watchEngineProblem();
    void updateEngineProblem();

    std::optional<HealthStatus> m_health;
    bool m_booting = false;
    EngineProbe m_engineProbe{std::nullopt, {}};
    bool m_engineReady = false;
    int m_breakerFails = 0;
    // The distant past: the first offline pass may boot at once.
    QDateTime m_nextRetry = QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    // The reload running now; the reloads asked for meanwhile wait for it.
    std::optional<SharedCompletion<bool>> m_reload;
    int m_reloadsWaiting = 0;
    bool m_retryAsked = false;
    QString m_engineProblem;
    bool m_bootEnded = false;
    // The latest health check, or the latest warm-up turn, got an answer from the engine that
    // could not be read; either of them is what answersUnreadable says.
    bool m_healthUnreadable = false;
    bool m_turnsUnreadable = false;
    bool m_answersUnreadable = false;
    EngineInstall m_engineInstall = EngineInstall::Checking;
    QString m_engineInstallHint;
    QString m_engineLocation;

    // ==== Tool servers (AppModelToolServers.cpp) ==============================================
    Q_PROPERTY(QVariantList mcpServers READ mcpServersForQml NOTIFY mcpServersChanged)
    Q_PROPERTY(bool loadingMCPServers READ loadingMCPServers NOTIFY loadingMCPServersChanged)
    Q_PROPERTY(QVariant mcpStatusMessage READ mcpStatusMessageForQml NOTIFY mcpStatusMessageChanged)

public:
    const QList<MCPPluginDTO> &mcpServers() const { return m_mcpServers; }
    bool loadingMCPServers() const { return m_loadingMCPServers; }
    const std::optional<QString> &mcpStatusMessage() const { return m_mcpStatusMessage; }

    // Removes the obsolete "system_auditor" tool server when the engine is online.
    Q_INVOKABLE void cleanupLegacyPlugins();
    QCoro::Task<> cleanupLegacyPluginsTask();
    // Reloads mcpServers when the engine is online.
    Q_INVOKABLE void refreshMCPServers();
    QCoro::Task<> refreshMCPServersTask();
    // Removes a tool server and reports the outcome in mcpStatusMessage (Spanish only).
    Q_INVOKABLE void deleteMCPServer(const QString &name);
    QCoro::Task<> deleteMCPServerTask(QString name);

Q_SIGNALS:
    void mcpServersChanged();
    void loadingMCPServersChanged();
    void mcpStatusMessageChanged();

private:
    QVariantList mcpServersForQml() const { return qmlvalues::list<MCPPluginValue>(m_mcpServers); }
    QVariant mcpStatusMessageForQml() const { return optionalForQml(m_mcpStatusMessage); }

    QList<MCPPluginDTO> m_mcpServers;
    bool m_loadingMCPServers = false;
    std::optional<QString> m_mcpStatusMessage;

    // ==== Updates (AppModelUpdates.cpp) =======================================================
    Q_PROPERTY(QVariant updateInfo READ updateInfoForQml NOTIFY updateInfoChanged)
    Q_PROPERTY(bool isDownloadingUpdate READ isDownloadingUpdate NOTIFY isDownloadingUpdateChanged)
    Q_PROPERTY(double updateDownloadProgress READ updateDownloadProgress NOTIFY updateDownloadProgressChanged)
    Q_PROPERTY(QVariant downloadedDMGURL READ downloadedDMGURLForQml NOTIFY downloadedDMGURLChanged)
    Q_PROPERTY(bool isCheckingUpdate READ isCheckingUpdate NOTIFY isCheckingUpdateChanged)
    Q_PROPERTY(QVariant updateStatusMessage READ updateStatusMessageForQml NOTIFY updateStatusMessageChanged)

public:
    const std::optional<AppUpdateInfo> &updateInfo() const { return m_updateInfo; }
    bool isDownloadingUpdate() const { return m_isDownloadingUpdate; }
    // 0 to 1.
    double updateDownloadProgress() const { return m_updateDownloadProgress; }
    // The downloaded update archive, once there is one.
    const std::optional<QUrl> &downloadedDMGURL() const { return m_downloadedDMGURL; }
    bool isCheckingUpdate() const { return m_isCheckingUpdate; }
    const std::optional<QString> &updateStatusMessage() const { return m_updateStatusMessage; }

    // Asks the update feed for a newer version; only a check asked for (`silently` false)
    // reports "up to date" or its failure in updateStatusMessage. A build without a feed asks
    // nobody and says, every time, that updates are not configured.
    Q_INVOKABLE void checkForUpdates(bool silently);
    QCoro::Task<> checkForUpdatesTask(bool silently);
    // Downloads the update on offer, with progress.
    Q_INVOKABLE void startUpdateDownload();
    QCoro::Task<> startUpdateDownloadTask();
    // Hands the downloaded update to the installer, which ends the app.
    Q_INVOKABLE void restartToApplyUpdate();
    QCoro::Task<> restartToApplyUpdateTask();

Q_SIGNALS:
    void updateInfoChanged();
    void isDownloadingUpdateChanged();
    void updateDownloadProgressChanged();
    void downloadedDMGURLChanged();
    void isCheckingUpdateChanged();
    void updateStatusMessageChanged();

private:
    QVariant updateInfoForQml() const
    {
        return m_updateInfo ? QVariant::fromValue(AppUpdateInfoValue(*m_updateInfo)) : QVariant();
    }
    QVariant downloadedDMGURLForQml() const { return optionalForQml(m_downloadedDMGURL); }
    QVariant updateStatusMessageForQml() const { return optionalForQml(m_updateStatusMessage); }

    std::optional<AppUpdateInfo> m_updateInfo;
    bool m_isDownloadingUpdate = false;
    double m_updateDownloadProgress = 0;
    std::optional<QUrl> m_downloadedDMGURL;
    bool m_isCheckingUpdate = false;
    std::optional<QString> m_updateStatusMessage;

    // ==== Settings: web search and telemetry (AppModelSettings.cpp) ===========================
    Q_PROPERTY(bool isWebSearchEnabled READ isWebSearchEnabled WRITE setIsWebSearchEnabled NOTIFY agenticRouterChanged)
    Q_PROPERTY(bool isTelemetryEnabled READ isTelemetryEnabled WRITE setIsTelemetryEnabled NOTIFY isTelemetryEnabledChanged)

public:
    // The web-search router; its switch comes from "orvanta.web_search_enabled" (true when unset).
    const AgenticRouter &agenticRouter() const { return m_agenticRouter; }
    // The stored setting, read each time (true when unset or not a Boolean). Writing stores it
    // and sets the router's switch, which always notifies.
    bool isWebSearchEnabled() const;
    void setIsWebSearchEnabled(bool enabled);
    // Crash and usage reporting allowed ("orvanta.telemetry.enabled"); follows every change of
    // the setting at once, whoever makes it.
    bool isTelemetryEnabled() const { return m_isTelemetryEnabled; }
    void setIsTelemetryEnabled(bool enabled);

Q_SIGNALS:
    void agenticRouterChanged();
    void isTelemetryEnabledChanged();

private:
    AgenticRouter m_agenticRouter;
    bool m_isTelemetryEnabled = true;

    // ==== Document ingestion (AppModelIngestion.cpp) ===========================================
    Q_PROPERTY(bool isIngestingDocument READ isIngestingDocument NOTIFY isIngestingDocumentChanged)
    Q_PROPERTY(QVariant ingestingDocName READ ingestingDocNameForQml NOTIFY ingestingDocNameChanged)

public:
    // A document is being sent to the engine (the most recently started one, when several run).
    bool isIngestingDocument() const { return m_isIngestingDocument; }
    // Its file name.
    const std::optional<QString> &ingestingDocName() const { return m_ingestingDocName; }

    // The vault folder (AppModelOptions::vaultFolder, created when missing) with its links
    // resolved: the folder every vault path is keyed under.
    QString vaultFolder() const;
    // The watcher of the vault folder; null before the first start().
    LocalVaultWatcher *vaultWatcher() const { return m_vaultWatcher; }

    // Dropped or picked files: each of the twelve document and image formats is copied into the
    // vault's top folder under its own name and ingested with notices in the chat; any other
    // format gets the unsupported-format notice. Returns at once, one task per file.
    Q_INVOKABLE void attachDocuments(const QList<QUrl> &urls);
    // Indexes one document in the engine's memory and records it in the catalog under the file
    // guard's resolved path. The result (true: indexed) is false when the guard refused the
    // file, the engine stayed offline for about 12 s, or the engine failed. A call for a path
    // whose ingestion is already running sends nothing and shows nothing: it waits for that
    // ingestion and returns its result. QML gets true or false; C++ awaits ingestDocumentTask().
    Q_INVOKABLE QCoro::QmlTask ingestDocument(const QString &path, bool notifyChat);
    QCoro::Task<bool> ingestDocumentTask(QString path, bool notifyChat);
    // Replaces the vault watcher (the old one stops first) and starts the new one, which scans
    // the vault once and then watches it; start() runs this every time.
    void startVaultWatcher();
    // Removes a document's catalog record and, when it is a regular file inside the vault
    // folder, the file itself; a file outside the vault, or reached through a link leading out
    // of it, is never deleted. A deletion that fails keeps the record and says why in the
    // status line.
    Q_INVOKABLE void deleteVaultDocument(const QString &path);

Q_SIGNALS:
    void isIngestingDocumentChanged();
    void ingestingDocNameChanged();

private:
    QVariant ingestingDocNameForQml() const { return optionalForQml(m_ingestingDocName); }
    QCoro::Task<> attachDocument(QString source);
    // The refused-file notice (when `notifyChat`) and the "ingest.blocked" record.
    void refuseDocument(const QString &path, bool notifyChat);
    QCoro::Task<bool> sendDocument(QString key, QString name, bool notifyChat);
    void endIngestion(const QString &key);
    static QCoro::Task<bool> offerFromWatcher(QPointer<AppModel> self, QString path);
    static QCoro::Task<bool> ingestionForQml(QCoro::Task<bool> task);

    bool m_isIngestingDocument = false;
    std::optional<QString> m_ingestingDocName;
    // Resolved paths whose ingestion runs, each with the outcome its later callers wait for.
    QHash<QString, SharedCompletion<bool>> m_activeIngestions;
    LocalVaultWatcher *m_vaultWatcher = nullptr;

    // ==== Personality and user profile (AppModelPersonality.cpp) ==============================
    Q_PROPERTY(orvanta::PersonalityProfile personality READ personality WRITE setPersonality NOTIFY personalityChanged)
    Q_PROPERTY(orvanta::UserDiscoveryProfileValue userProfile READ userProfile WRITE setUserProfile NOTIFY userProfileChanged)

public:
    // The assistant's name and system prompt. Views change it and then call savePersonality().
    PersonalityProfile personality() const { return m_personality; }
    void setPersonality(const PersonalityProfile &personality);
    // What the onboarding learnt about the user; it fills this in, then calls
    // adaptPersonalityFromProfile().
    UserDiscoveryProfileValue userProfile() const { return m_userProfile; }
    void setUserProfile(const UserDiscoveryProfile &profile);

    // Cleans the system prompt and writes "personality.json" (atomically, readable by the user
    // only). Returns whether the file was written (a failure is logged); memory keeps the
    // personality either way.
    Q_INVOKABLE bool savePersonality();
    // Stamps and stores the user profile, then replaces the system prompt by one synthesised
    // from it in the interface language and saves the personality. An empty `userName` counts
    // as "the user" / "el usuario".
    Q_INVOKABLE void adaptPersonalityFromProfile(const QString &userName);
    // Stores the chosen response style in the user profile and puts it into the prompt's style
    // sentence of the interface language (replaced, or appended when there is none), then saves
    // the personality.
    Q_INVOKABLE void applyResponseStyle(const QString &style);

    QString personalityURL() const { return m_personalityURL; }
    QString userDiscoveryURL() const { return m_userDiscoveryURL; }

Q_SIGNALS:
    void personalityChanged();
    void userProfileChanged();

private:
    void loadPersonality();
    void loadUserProfile();
    bool saveUserProfile();

    PersonalityProfile m_personality = PersonalityProfile::builtIn();
    UserDiscoveryProfileValue m_userProfile;
    QString m_personalityURL;
    QString m_userDiscoveryURL;

    // ==== Tasks and plumbing (AppModel.cpp) ===================================================
protected:
    // Starts `body` once the calling function has returned (the event loop runs it next), and
    // returns its handle. `body` receives the same handle as its cancellation token: it passes
    // it to every engine request and returns as soon as the token reads cancelled after a
    // co_await, because by then the task was replaced or stopped, or the model is being
    // destroyed and `this` must not be touched. A failure after cancellation is dropped; any
    // other escapes to spawn(), which logs it.
    TaskHandle startTask(std::function<QCoro::Task<>(TaskHandle)> body);

    // Thrown out of a coroutine member that resumes once its model is gone; tasks drop it.
    struct Gone : std::exception
    {
        const char *what() const noexcept override { return "the application state is gone"; }
    };
    // `alive` is m_alive, which a coroutine member copies before its first suspension and
    // passes to its engine requests: cancelled when the model is destroyed.
    static void ensureAlive(const TaskHandle &alive)
    {
        if (alive->isCancelled())
            throw Gone();
    }
    // A failure's localized description, as status lines and log records show it.
    static QString describe(const std::exception &error) { return QString::fromUtf8(error.what()); }
    // Called from a `catch (...)` handler of a coroutine member: the description of the failure
    // being handled. Gone, and anything that is not a std::exception, goes on up unchanged; a
    // model that went away while the request failed throws Gone.
    static QString handledFailure(const TaskHandle &alive);
    // A task handed to QML, which must not see the model's own end as a failure.
    static QCoro::Task<> forQml(QCoro::Task<> task);

private:
    // Stores `value` and emits `changed` only when it differs from the old value.
    template<typename T, typename U>
    bool assign(T &member, U &&value, void (AppModel::*changed)())
    {
        if (member == value)
            return false;
        member = std::forward<U>(value);
        Q_EMIT(this->*changed)();
        return true;
    }

    template<typename T>
    static QVariant optionalForQml(const std::optional<T> &value)
    {
        return value ? QVariant::fromValue(*value) : QVariant();
    }

    Options m_options;
    TaskHandle m_alive = std::make_shared<KavrinCancellation>();
    KavrinClient m_client;
    RuntimeSupervisor m_runtime;
    // The engine start or restart in flight: a boot that asks while it runs shares it, a restart
    // waits for its end.
    std::optional<QFuture<bool>> m_engineStart;
    // Every task started, so that destruction can cancel those still running.
    std::vector<std::weak_ptr<KavrinCancellation>> m_tasks;
};

} // namespace orvanta
