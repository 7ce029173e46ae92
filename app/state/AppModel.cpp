#include "AppModel.h"

#include "OrvantaL10n.h"
#include "platform/PrivateFile.h"

#include "async/Spawn.h"
#include "conversation/ChatHistoryWriter.h"
#include "log/OrvantaLog.h"
#include "platform/Graphemes.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "telemetry/OrvantaTelemetry.h"
#include "telemetry/TelemetryConfig.h"

#include <QDir>

#include <QCoro/QCoroQml>

#include <algorithm>

namespace orvanta {

namespace {

QString restingLine(bool spanish)
{
    return spanish ? QStringLiteral("Listo") : QStringLiteral("Ready");
}

// Runs a task body; once its token is cancelled, whatever it throws is the cancellation
// itself (an aborted request) and ends it quietly.
QCoro::Task<> runCancellable(AppModel::TaskHandle token, std::function<QCoro::Task<>(AppModel::TaskHandle)> body)
{
    try {
        auto task = body(token);
        co_await task;
    } catch (...) {
        if (!token->isCancelled())
            throw;
    }
}

} // namespace

AppModel::AppModel(QObject *parent)
    : AppModel(Options(), parent)
{
}

AppModel::AppModel(Options options, QObject *parent)
    : QObject(parent)
    , m_messages(new ChatMessageList(this))
    , m_options(std::move(options))
    , m_client(m_options.engineBaseURL, m_options.engineIdleTimeout)
    , m_runtime(m_options.preferredAppURL, m_options.supervisor)
{
    // QML awaits downloadAndLoad() through QCoro's task type.
    static const bool qmlTasks = [] {
        QCoro::Qml::registerTypes();
        return true;
    }();
    Q_UNUSED(qmlTasks);

    m_client.setReplyByteLimit(m_options.replyByteLimit);
    m_client.setVoiceTurnReplyByteLimit(m_options.voiceTurnReplyByteLimit);
    m_messages->setShownTextLimit(m_options.replyByteLimit);

    // Initial values. The first use of the language object settles it from the user defaults;
    // on the very first run it is still English here.
    m_stepLine = restingLine(OrvantaL10n::shared().isSpanish());
    m_agenticRouter.config.isWebSearchEnabled = UserDefaults::standard().boolValue(SettingsKeys::webSearchEnabled()).value_or(true);
    m_selectedModelId = UserDefaults::standard().stringValue(SettingsKeys::selectedModelId()).value_or(QString());
    m_models = new ModelRuntime(m_options.modelFiles, this);
    // Any download, whichever model it fetched, leaves modelOnDisk about the chat model.
    m_models->setActiveModel([this] { return activeChatModel(); });
    m_sessionId = QStringLiteral("orvanta-") + QString::number(m_options.now().toSecsSinceEpoch());
    m_userProfile.updatedAt = m_options.now();
    m_machine = MachineProfile::detect(m_options.machine);
    m_catalog = ModelCatalog::load(m_options.catalogPath);
    // A folder that cannot be made only makes the later writes fail.
    PrivateFile::makeStoreFolder(m_options.supportDir);
    m_personalityURL = QDir(m_options.supportDir).filePath(QStringLiteral("personality.json"));
    m_userDiscoveryURL = QDir(m_options.supportDir).filePath(QStringLiteral("user_discovery.json"));
    m_media = new MediaController(
        m_options.mediaDevices(), [] { return OrvantaL10n::shared().code(); }, this);
    m_audio = new KavrinAudioLevel(m_options.replyOutput(), m_options.replyVoices, this);
    TelemetryConfig &telemetry = m_options.telemetry();
    m_isTelemetryEnabled = telemetry.isEnabled();
    connect(&telemetry, &TelemetryConfig::isEnabledChanged, this,
            [this, &telemetry] { assign(m_isTelemetryEnabled, telemetry.isEnabled(), &AppModel::isTelemetryEnabledChanged); });
    // engineReady follows its four terms.
    for (auto changed : {&ModelRuntime::modelOnDiskChanged, &ModelRuntime::modelInRAMChanged,
                         &ModelRuntime::downloadingChanged})
        connect(m_models, changed, this, &AppModel::updateEngineReady);
    connect(this, &AppModel::kavrinOnlineChanged, this, &AppModel::updateEngineReady);
    watchEngineProblem();

    // Telemetry: from here on the log's error and event hooks report to it.
    OrvantaTelemetry::shared().start();
    // The machine line.
    m_machineLine = m_machine.displayLine();
    // The personality and the user profile.
    loadPersonality();
    loadUserProfile();
    // The recommended models and the chat model's file check.
    refreshRecommendations();
    m_models->refresh(activeChatModel());
    // The stored conversation.
    loadChatHistory();
}

AppModel::~AppModel()
{
    // What the conversation saved last is on disk before the state goes.
    ChatHistoryWriter::flush();
    m_alive->cancel();
    m_conversation->cancel();
    for (const std::weak_ptr<KavrinCancellation> &weak : m_tasks) {
        if (const TaskHandle task = weak.lock())
            task->cancel();
    }
}

void AppModel::start()
{
    settleStart();
    startBackgroundWork();
}

void AppModel::settleStart()
{
    const OrvantaL10n::Bootstrap language =
        OrvantaL10n::shared().bootstrapFromSystemLocale(m_options.preferredLanguages());
    applyLanguage(language.code, language.didBootstrap);
    // After the resting line, in the settled language.
    showHistoryNotice();
    OrvantaLog::info(QStringLiteral("Orvanta start ") + m_machineLine + QStringLiteral(" lang=") + language.code);
    OrvantaLog::event(QStringLiteral("app_start"),
                      {{QStringLiteral("chip"), m_machine.chip}, {QStringLiteral("lang"), language.code}});
}

void AppModel::startBackgroundWork()
{
    // At most one poll loop: the old one ends at its next check, nobody waits for it.
    if (m_pollTask)
        m_pollTask->cancel();
    m_pollTask = startTask([this](TaskHandle loop) { return pollLoop(loop); });
    startTask([this](TaskHandle) { return bootstrapEngine(); });
    startTask([this](TaskHandle) { return checkForUpdatesTask(true); });
    // Every start replaces the vault watcher.
    startVaultWatcher();
}

void AppModel::stopPolling()
{
    if (m_pollTask) {
        m_pollTask->cancel();
        m_pollTask.reset();
    }
    if (m_voiceWatch) {
        m_voiceWatch->cancel();
        m_voiceWatch.reset();
    }
    m_media->stopMic();
    m_audio->stopTTS();
}

void AppModel::setSampleValues(const QString &machineLine, const QString &modelName, bool kavrinOnline)
{
    assign(m_machineLine, machineLine, &AppModel::machineLineChanged);
    assign(m_modelName, modelName, &AppModel::modelNameChanged);
    setKavrinOnline(kavrinOnline);
}

void AppModel::applyLanguage(const QString &code, bool isBootstrap)
{
    OrvantaL10n &l10n = OrvantaL10n::shared();
    l10n.setManual(code);
    // Model names and recommendations follow the language.
    refreshRecommendations();
    if (isBootstrap) {
        const QString prompt = m_personality.systemPrompt;
        if (prompt == PersonalityProfile::seedPrompt() || prompt.startsWith(QLatin1String("You are "))) {
            m_personality.systemPrompt = l10n.defaultSystemPrompt(m_personality.name);
            // Notifies even when the prompt came out the same.
            Q_EMIT personalityChanged();
            savePersonality();
        }
    }
    setStepLine(restingLine(code.startsWith(QLatin1String("es"))));
}

void AppModel::setStepLine(const QString &line)
{
    assign(m_stepLine, line, &AppModel::stepLineChanged);
}

void AppModel::setDraft(const QString &draft)
{
    assign(m_draft, draft, &AppModel::draftChanged);
    // UTF-16 length bounds the character count: only a long text needs counting.
    if (m_draft.size() > maxDraftCharacters && Graphemes::count(m_draft) > maxDraftCharacters)
        assign(m_draft, Graphemes::prefix(m_draft, maxDraftCharacters), &AppModel::draftChanged);
}

void AppModel::setSpeakEnabled(bool enabled)
{
    assign(m_speakEnabled, enabled, &AppModel::speakEnabledChanged);
}

void AppModel::setSidebarCollapsed(bool collapsed)
{
    assign(m_sidebarCollapsed, collapsed, &AppModel::sidebarCollapsedChanged);
}

void AppModel::setIsSettingsOpen(bool open)
{
    assign(m_isSettingsOpen, open, &AppModel::isSettingsOpenChanged);
}

void AppModel::setMcpStatusMessage(const QString &message)
{
    assign(m_mcpStatusMessage, std::optional<QString>(message), &AppModel::mcpStatusMessageChanged);
}

QString AppModel::handledFailure(const TaskHandle &alive)
{
    try {
        throw;
    } catch (const Gone &) {
        throw;
    } catch (const std::exception &error) {
        ensureAlive(alive);
        return describe(error);
    }
}

QCoro::Task<> AppModel::forQml(QCoro::Task<> task)
{
    try {
        co_await task;
    } catch (const Gone &) {
    }
}

AppModel::TaskHandle AppModel::eitherOf(std::initializer_list<TaskHandle> tokens)
{
    auto either = std::make_shared<KavrinCancellation>();
    for (const TaskHandle &token : tokens) {
        QObject::connect(token.get(), &KavrinCancellation::cancelled, either.get(), &KavrinCancellation::cancel);
        if (token->isCancelled())
            either->cancel();
    }
    return either;
}

AppModel::TaskHandle AppModel::startTask(std::function<QCoro::Task<>(TaskHandle)> body)
{
    auto token = std::make_shared<KavrinCancellation>();
    std::erase_if(m_tasks, [](const std::weak_ptr<KavrinCancellation> &weak) { return weak.expired(); });
    m_tasks.push_back(token);
    spawnLater(this, [token, body = std::move(body)] { return runCancellable(token, body); });
    return token;
}

} // namespace orvanta
