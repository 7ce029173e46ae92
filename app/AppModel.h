#pragma once

#include "AppModelOptions.h"
#include "ChatMessageList.h"
#include "KavrinState.h"
#include "PersonalityProfile.h"
#include "UserDiscoveryProfileValue.h"

#include "conversation/AgenticRouter.h"
#include "engine/HealthStatus.h"
#include "engine/KavrinCancellation.h"
#include "engine/KavrinClient.h"
#include "engine/MCPPluginDTO.h"
#include "runtime/EngineProbe.h"
#include "runtime/MachineProfile.h"
#include "runtime/ModelCatalog.h"
#include "runtime/RuntimeSupervisor.h"
#include "update/AppUpdateInfo.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace orvanta {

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
//   C++ accessor). Kit records (health, probe, catalog models, tool servers, update info) are
//   carried whole in a QVariant until the view that reads their fields gives them a gadget.
// - Background work starts through startTask() and never blocks the GUI thread.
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

    // Builds the state in the documented order: initial values, telemetry hooks, the machine
    // line, the personality and the user profile. Starts no task and sends nothing.
    explicit AppModel(QObject *parent = nullptr);
    explicit AppModel(Options options, QObject *parent = nullptr);
    // Cancels every task still running; they end at their next suspension.
    ~AppModel() override;

    const Options &options() const { return m_options; }

    // ==== Start-up, language and stop (AppModel.cpp) =========================================
    Q_PROPERTY(QString machineLine READ machineLine NOTIFY machineLineChanged)
    Q_PROPERTY(QString stepLine READ stepLine WRITE setStepLine NOTIFY stepLineChanged)
    Q_PROPERTY(QString sessionId READ sessionId NOTIFY sessionIdChanged)

public:
    // "Model · Processor · 16 GB".
    QString machineLine() const { return m_machineLine; }
    // The status line: "Listo" / "Ready" at rest, a progress text otherwise.
    QString stepLine() const { return m_stepLine; }
    void setStepLine(const QString &line);
    // The conversation id sent with engine turns: "orvanta-<Unix seconds at construction>".
    QString sessionId() const { return m_sessionId; }

    const MachineProfile &machine() const { return m_machine; }
    const std::optional<ModelCatalog> &catalog() const { return m_catalog; }

    // Each time the window is shown: settles the language, logs the start, launches the
    // background work and returns at once.
    Q_INVOKABLE void start();
    // Each time the window goes away: cancels the poll loop and the voice watch and silences
    // the microphone and reply audio. Nothing is saved; harmless when nothing runs.
    Q_INVOKABLE void stopPolling();
    // Called by start() with the settled language and whether it was just taken from the
    // desktop; on that first start an English default prompt follows the language.
    void applyLanguage(const QString &code, bool isBootstrap);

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

    // ==== Window shell ========================================================================
    Q_PROPERTY(bool sidebarCollapsed READ sidebarCollapsed WRITE setSidebarCollapsed NOTIFY sidebarCollapsedChanged)
    Q_PROPERTY(bool isSettingsOpen READ isSettingsOpen WRITE setIsSettingsOpen NOTIFY isSettingsOpenChanged)

public:
    bool sidebarCollapsed() const { return m_sidebarCollapsed; }
    void setSidebarCollapsed(bool collapsed);
    // A request to show the settings (the Settings command sets it).
    bool isSettingsOpen() const { return m_isSettingsOpen; }
    void setIsSettingsOpen(bool open);
    // The New Chat command (AppModelShell.cpp): an empty conversation with a new session id,
    // the draft, the last reply and voice mode cleared, the state idle and the status line at
    // rest. Writing the finished conversation into a memory note and clearing the saved
    // history belong to the conversation history and are added with it.
    Q_INVOKABLE void clearChat();

Q_SIGNALS:
    void sidebarCollapsedChanged();
    void isSettingsOpenChanged();

private:
    bool m_sidebarCollapsed = false;
    bool m_isSettingsOpen = false;

    // ==== Models ==============================================================================
    Q_PROPERTY(QString modelName READ modelName NOTIFY modelNameChanged)
    Q_PROPERTY(QString selectedModelId READ selectedModelId NOTIFY selectedModelIdChanged)
    Q_PROPERTY(QVariant recommendedModels READ recommendedModelsForQml NOTIFY recommendedModelsChanged)

public:
    // The active chat model's display name; "—" until one is known.
    QString modelName() const { return m_modelName; }
    // The chosen chat model ("orvanta.selectedModelId"), "" when none was chosen.
    QString selectedModelId() const { return m_selectedModelId; }
    const QList<ModelCatalog::CatalogModel> &recommendedModels() const { return m_recommendedModels; }

Q_SIGNALS:
    void modelNameChanged();
    void selectedModelIdChanged();
    void recommendedModelsChanged();

private:
    QVariant recommendedModelsForQml() const { return QVariant::fromValue(m_recommendedModels); }

    QString m_modelName = QStringLiteral("—");
    QString m_selectedModelId;
    QList<ModelCatalog::CatalogModel> m_recommendedModels;

    // ==== Engine readiness ====================================================================
    Q_PROPERTY(QVariant health READ healthForQml NOTIFY healthChanged)
    Q_PROPERTY(bool booting READ booting NOTIFY bootingChanged)
    Q_PROPERTY(QVariant engineProbe READ engineProbeForQml NOTIFY engineProbeChanged)

public:
    // The engine's last health record, absent until one arrived.
    const std::optional<HealthStatus> &health() const { return m_health; }
    // An engine boot is running.
    bool booting() const { return m_booting; }
    const EngineProbe &engineProbe() const { return m_engineProbe; }

Q_SIGNALS:
    void healthChanged();
    void bootingChanged();
    void engineProbeChanged();

private:
    QVariant healthForQml() const { return optionalForQml(m_health); }
    QVariant engineProbeForQml() const { return QVariant::fromValue(m_engineProbe); }

    std::optional<HealthStatus> m_health;
    bool m_booting = false;
    EngineProbe m_engineProbe{std::nullopt, {}};

    // ==== Tool servers, updates and settings ==================================================
    Q_PROPERTY(QVariant mcpServers READ mcpServersForQml NOTIFY mcpServersChanged)
    Q_PROPERTY(bool loadingMCPServers READ loadingMCPServers NOTIFY loadingMCPServersChanged)
    Q_PROPERTY(QVariant mcpStatusMessage READ mcpStatusMessageForQml NOTIFY mcpStatusMessageChanged)
    Q_PROPERTY(QVariant updateInfo READ updateInfoForQml NOTIFY updateInfoChanged)
    Q_PROPERTY(bool isDownloadingUpdate READ isDownloadingUpdate NOTIFY isDownloadingUpdateChanged)
    Q_PROPERTY(double updateDownloadProgress READ updateDownloadProgress NOTIFY updateDownloadProgressChanged)
    Q_PROPERTY(QVariant downloadedDMGURL READ downloadedDMGURLForQml NOTIFY downloadedDMGURLChanged)
    Q_PROPERTY(bool isCheckingUpdate READ isCheckingUpdate NOTIFY isCheckingUpdateChanged)
    Q_PROPERTY(QVariant updateStatusMessage READ updateStatusMessageForQml NOTIFY updateStatusMessageChanged)
    Q_PROPERTY(bool isWebSearchEnabled READ isWebSearchEnabled NOTIFY agenticRouterChanged)

public:
    const QList<MCPPluginDTO> &mcpServers() const { return m_mcpServers; }
    bool loadingMCPServers() const { return m_loadingMCPServers; }
    const std::optional<QString> &mcpStatusMessage() const { return m_mcpStatusMessage; }
    const std::optional<AppUpdateInfo> &updateInfo() const { return m_updateInfo; }
    bool isDownloadingUpdate() const { return m_isDownloadingUpdate; }
    // 0 to 1.
    double updateDownloadProgress() const { return m_updateDownloadProgress; }
    // The downloaded update archive, once there is one.
    const std::optional<QUrl> &downloadedDMGURL() const { return m_downloadedDMGURL; }
    bool isCheckingUpdate() const { return m_isCheckingUpdate; }
    const std::optional<QString> &updateStatusMessage() const { return m_updateStatusMessage; }
    // The web-search router; its switch comes from "orvanta.web_search_enabled" (true when unset).
    const AgenticRouter &agenticRouter() const { return m_agenticRouter; }
    bool isWebSearchEnabled() const { return m_agenticRouter.config.isWebSearchEnabled; }

Q_SIGNALS:
    void mcpServersChanged();
    void loadingMCPServersChanged();
    void mcpStatusMessageChanged();
    void updateInfoChanged();
    void isDownloadingUpdateChanged();
    void updateDownloadProgressChanged();
    void downloadedDMGURLChanged();
    void isCheckingUpdateChanged();
    void updateStatusMessageChanged();
    void agenticRouterChanged();

private:
    QVariant mcpServersForQml() const { return QVariant::fromValue(m_mcpServers); }
    QVariant mcpStatusMessageForQml() const { return optionalForQml(m_mcpStatusMessage); }
    QVariant updateInfoForQml() const { return optionalForQml(m_updateInfo); }
    QVariant downloadedDMGURLForQml() const { return optionalForQml(m_downloadedDMGURL); }
    QVariant updateStatusMessageForQml() const { return optionalForQml(m_updateStatusMessage); }

    QList<MCPPluginDTO> m_mcpServers;
    bool m_loadingMCPServers = false;
    std::optional<QString> m_mcpStatusMessage;
    std::optional<AppUpdateInfo> m_updateInfo;
    bool m_isDownloadingUpdate = false;
    double m_updateDownloadProgress = 0;
    std::optional<QUrl> m_downloadedDMGURL;
    bool m_isCheckingUpdate = false;
    std::optional<QString> m_updateStatusMessage;
    AgenticRouter m_agenticRouter;

    // ==== Document ingestion ==================================================================
    Q_PROPERTY(bool isIngestingDocument READ isIngestingDocument NOTIFY isIngestingDocumentChanged)
    Q_PROPERTY(QVariant ingestingDocName READ ingestingDocNameForQml NOTIFY ingestingDocNameChanged)

public:
    bool isIngestingDocument() const { return m_isIngestingDocument; }
    const std::optional<QString> &ingestingDocName() const { return m_ingestingDocName; }

Q_SIGNALS:
    void isIngestingDocumentChanged();
    void ingestingDocNameChanged();

private:
    QVariant ingestingDocNameForQml() const { return optionalForQml(m_ingestingDocName); }

    bool m_isIngestingDocument = false;
    std::optional<QString> m_ingestingDocName;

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
    // only). Returns whether the file was written; memory keeps the personality either way.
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
    KavrinClient m_client;
    RuntimeSupervisor m_runtime;
    // Every task started, so that destruction can cancel those still running.
    std::vector<std::weak_ptr<KavrinCancellation>> m_tasks;
};

} // namespace orvanta
