/*
 * Drives the onboarding through its stages. Each card action stores its answers, either in the
 * user defaults or in the AppModel's personality and profile, then moves forward through
 * saveStage. saveStage writes the stored stage and, at the end, the completed flag; the
 * constructor writes that flag only to repair a stored completed stage. The two long actions,
 * model preparation and the language test, are coroutines started by spawnLater after the current
 * call returns. They reach the coordinator through QPointer, so a card destroyed mid-download only
 * misses the final update.
 */
#include "OnboardingCoordinator.h"

#include "AppModel.h"
#include "OrvantaL10n.h"

#include "async/Spawn.h"
#include "engine/KavrinError.h"
#include "log/OrvantaLog.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"

#include <QPointer>
#include <QTimer>

namespace orvanta {

// The coroutines behind the actions. Each outlives whoever started it (the card may go, the
// application state may go at exit): it holds both by QPointer and looks at them again after
// every suspension.
struct OnboardingTasks
{
    static QCoro::Task<> prepare(QPointer<AppModel> model, QPointer<OnboardingCoordinator> coordinator)
    {
        try {
            const std::optional<ModelCatalog::CatalogModel> chat = model->activeChatModel();
            // The chat download runs only when no chat file is on disk and the catalog names an
            // active chat model. If it throws, the catch skips the embedding step too.
            if (!model->models()->modelOnDisk() && chat) {
                auto loading = model->downloadAndLoad(*chat);
                co_await loading;
            }
            // Whatever the chat model's outcome: the memory model is fetched, never selected.
            if (model) {
                // The await above may have outlived the AppModel, hence the check just before.
                const QList<ModelCatalog::CatalogModel> embedding = model->catalogModels(QStringLiteral("embedding"));
                // An empty embedding catalog, or a file already on disk, skips the download.
                if (!embedding.isEmpty() && !model->models()->isOnDisk(embedding.first())) {
                    auto fetching = model->models()->download(embedding.first());
                    co_await fetching;
                }
            }
        } catch (const std::exception &failure) {
            // The state's own tasks end this way when it is destroyed; anything else is news.
            if (model)
                OrvantaLog::error(QStringLiteral("onboarding.prepare_fail: ") + QString::fromUtf8(failure.what()));
        }
        // This runs after success, failure or a skip alike, so it matches the increment in
        // prepareSystemModels. For example, two presses count 2, and preparing stays true until
        // both tasks have ended.
        if (coordinator)
            coordinator->setPreparing(coordinator->m_preparing - 1);
    }

    static QCoro::Task<> languageTest(QPointer<AppModel> model, QPointer<OnboardingCoordinator> coordinator, QString prompt)
    {
        try {
            auto asking = model->sendMessageDirectTask(prompt);
            co_await asking;
            // The answer is not looked at: any reply means the model is there.
        } catch (const KavrinError &failure) {
            // An engine error is only logged: the test still counts as done and the tour follows.
            OrvantaLog::warn(QStringLiteral("onboarding.test_prompt: ") + failure.errorDescription());
        } catch (const std::exception &failure) {
            // A generic failure after the AppModel is gone ends here quietly, without clearing
            // m_testing or moving the stage.
            if (!model)
                co_return;
            OrvantaLog::warn(QStringLiteral("onboarding.test_prompt: ") + QString::fromUtf8(failure.what()));
        }
        if (!coordinator)
            co_return;
        // The flag clears first; saveStage then refuses the tour stage, with a log line, if the
        // stage has already passed it.
        coordinator->m_testing = false;
        coordinator->saveStage(OnboardingStage::skillsTour);
    }
};

OnboardingCoordinator::Restored OnboardingCoordinator::restore(const std::optional<QString> &storedStage, bool completedFlag)
{
    Restored restored;
    if (storedStage) {
        if (const std::optional<OnboardingStage> stage = OnboardingStages::fromRawValue(*storedStage))
            restored.stage = *stage;
    }
    if (completedFlag)
        restored.stage = OnboardingStage::completed;
    // For example, a stored text that is no stage's raw value with no flag gives the greeting and
    // no write. A stored completed stage without the flag gives completed and a write. A true flag
    // gives completed with nothing to write.
    restored.writesCompletedFlag = restored.stage == OnboardingStage::completed && !completedFlag;
    return restored;
}

OnboardingCoordinator::OnboardingCoordinator(QObject *parent)
    : OnboardingCoordinator(UserDefaults::standard(), parent)
{
}

OnboardingCoordinator::OnboardingCoordinator(UserDefaults &defaults, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
{
    // A missing or non-Boolean completed flag reads as false here.
    const Restored restored = restore(m_defaults.stringValue(SettingsKeys::onboardingStage()),
                                      m_defaults.boolValue(SettingsKeys::onboardingCompleted()).value_or(false));
    m_stage = restored.stage;
    if (restored.writesCompletedFlag)
        m_defaults.setBool(SettingsKeys::onboardingCompleted(), true);
}

void OnboardingCoordinator::setUserName(const QString &name)
{
    assign(m_userName, name, &OnboardingCoordinator::userNameChanged);
}

void OnboardingCoordinator::setAssistantName(const QString &name)
{
    assign(m_assistantName, name, &OnboardingCoordinator::assistantNameChanged);
}

void OnboardingCoordinator::setTempInput(const QString &text)
{
    assign(m_tempInput, text, &OnboardingCoordinator::tempInputChanged);
}

void OnboardingCoordinator::setUserRole(const QString &role)
{
    assign(m_userRole, role, &OnboardingCoordinator::userRoleChanged);
}

void OnboardingCoordinator::setUserWorkflow(const QString &workflow)
{
    assign(m_userWorkflow, workflow, &OnboardingCoordinator::userWorkflowChanged);
}

void OnboardingCoordinator::setUserStyle(const QString &style)
{
    assign(m_userStyle, style, &OnboardingCoordinator::userStyleChanged);
}

void OnboardingCoordinator::setTourStepIndex(qint64 index)
{
    assign(m_tourStepIndex, index, &OnboardingCoordinator::tourStepIndexChanged);
}

void OnboardingCoordinator::setPreparing(int count)
{
    // Listeners hear only when the count crosses zero: 1→2 is silent, and 1→0 notifies.
    const bool before = preparing();
    m_preparing = count;
    if (preparing() != before)
        Q_EMIT preparingChanged();
}

void OnboardingCoordinator::saveStage(OnboardingStage stage)
{
    // Stages are compared by enumerator order; a refused call neither notifies nor touches the
    // store.
    if (stage < m_stage) {
        OrvantaLog::warn(QStringLiteral("onboarding.stage_back_refused from=") + OnboardingStages::rawValue(m_stage)
                         + QStringLiteral(" to=") + OnboardingStages::rawValue(stage));
        return;
    }
    assign(m_stage, stage, &OnboardingCoordinator::stageChanged);
    // The store is written even when assign found the stage unchanged.
    m_defaults.setString(SettingsKeys::onboardingStage(), OnboardingStages::rawValue(stage));
    if (stage == OnboardingStage::completed)
        m_defaults.setBool(SettingsKeys::onboardingCompleted(), true);
}

void OnboardingCoordinator::restoreNames(AppModel *model)
{
    // Up to the assistant-name step the names are still being asked, so nothing is restored.
    if (m_stage <= OnboardingStage::askAssistantName)
        return;
    if (const std::optional<QString> saved = m_defaults.stringValue(SettingsKeys::onboardingUserName()))
        setUserName(*saved);
    // An empty personality name keeps whatever assistant name the card holds.
    if (model && !model->personality().name.isEmpty())
        setAssistantName(model->personality().name);
}

void OnboardingCoordinator::saveUserName(const QString &draft)
{
    // The trimmed name, or its default, is what gets stored. For example, "  Ana " saves "Ana" and
    // "   " saves "Amigo".
    setUserName(userNameFrom(draft));
    m_defaults.setString(SettingsKeys::onboardingUserName(), m_userName);
    saveStage(OnboardingStage::askAssistantName);
}

void OnboardingCoordinator::saveAssistantName(AppModel *model, const QString &draft)
{
    setAssistantName(assistantNameFrom(draft));
    if (model) {
        PersonalityProfile personality = model->personality();
        personality.name = m_assistantName;
        // The language comes from the shared localisation object at press time, not from a
        // parameter.
        personality.systemPrompt = firstSystemPrompt(m_assistantName, m_userName, OrvantaL10n::shared().isSpanish());
        model->setPersonality(personality);
        model->savePersonality();
    }
    saveStage(OnboardingStage::userDiscovery);
}

void OnboardingCoordinator::saveUserDiscovery(AppModel *model)
{
    if (model) {
        // The profile is copied, changed and set back, so its other fields are kept; the
        // personality is then derived from it and the user's name.
        UserDiscoveryProfile profile = model->userProfile();
        profile.occupation = m_userRole;
        profile.coreWorkflow = m_userWorkflow;
        profile.responseStyle = m_userStyle;
        model->setUserProfile(profile);
        model->adaptPersonalityFromProfile(m_userName);
    }
    saveStage(OnboardingStage::hardwareAudit);
}

void OnboardingCoordinator::prepareSystemModels(AppModel *model)
{
    // The downloads stage takes the hardware stage's place before anything downloads.
    saveStage(OnboardingStage::downloadModels);
    // A null model still moves the stage but starts nothing, so preparing stays false.
    if (!model)
        return;
    // The count rises before the task exists, so preparing turns true at once.
    setPreparing(m_preparing + 1);
    // It starts once the press has been handled, and outlives the card if need be.
    const QPointer<AppModel> target(model);
    const QPointer<OnboardingCoordinator> self(this);
    spawnLater(model, [target, self] { return OnboardingTasks::prepare(target, self); });
}

void OnboardingCoordinator::readyLineShown(AppModel *model)
{
    const QPointer<AppModel> target(model);
    // The timer's context is this coordinator, so destroying the card cancels the advance; the
    // AppModel is held by QPointer because it may go first.
    QTimer::singleShot(advanceDelay, Qt::PreciseTimer, this, [this, target] {
        // The line may have shown more than once: only the first advance finds this stage.
        if (m_stage != OnboardingStage::downloadModels)
            return;
        saveStage(OnboardingStage::backgroundTesting);
        if (target)
            runBackgroundLanguageTest(target);
    });
}

void OnboardingCoordinator::runBackgroundLanguageTest(AppModel *model)
{
    // m_testing is set here and cleared by the task, so calls in between do nothing.
    if (!model || m_testing)
        return;
    m_testing = true;
    const QString prompt = languageTestPrompt(OrvantaL10n::shared().isSpanish());
    // It starts after the caller has returned: an offline engine fails at once, and the stage
    // must not change under the view that is still showing the test's stage.
    const QPointer<AppModel> target(model);
    const QPointer<OnboardingCoordinator> self(this);
    // The prompt is captured by value; it is fixed at the call, whatever the language becomes
    // before the task runs.
    spawnLater(model, [target, self, prompt] { return OnboardingTasks::languageTest(target, self, prompt); });
}

void OnboardingCoordinator::finish()
{
    saveStage(OnboardingStage::completed);
}

QString OnboardingCoordinator::userNameFrom(const QString &draft)
{
    const QString name = draft.trimmed();
    // A whitespace-only draft counts as empty.
    return name.isEmpty() ? QStringLiteral("Amigo") : name;
}

QString OnboardingCoordinator::assistantNameFrom(const QString &draft)
{
    const QString name = draft.trimmed();
    return name.isEmpty() ? QStringLiteral("Orvanta") : name;
}

QString OnboardingCoordinator::firstSystemPrompt(const QString &assistantName, const QString &userName, bool spanish)
{
    // The user's and the assistant's names are inserted as given; the caller has already trimmed
    // them or put in a default.
    if (spanish)
        return QStringLiteral("Eres ") + assistantName + QStringLiteral(", un asistente local inteligente para ") + userName
            + QStringLiteral(". Responde en español de forma clara, directa y estructurada. Todo el procesamiento corre "
                             "localmente en este equipo.");
    return QStringLiteral("You are ") + assistantName + QStringLiteral(", a helpful local AI assistant for ") + userName
        + QStringLiteral(". Respond clearly and concisely. All execution runs locally on this computer.");
}

QString OnboardingCoordinator::languageTestPrompt(bool spanish)
{
    return spanish ? QStringLiteral("Di únicamente la palabra 'LISTO' para confirmar que estás activo.")
                   : QStringLiteral("Reply with the single word 'READY' to verify you are active.");
}

} // namespace orvanta
