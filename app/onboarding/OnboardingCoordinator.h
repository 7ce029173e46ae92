#pragma once

#include "OnboardingStage.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

// Its Q_INVOKABLE members take an AppModel: the meta-object code needs the whole class, whatever
// order the moc files are compiled in.
Q_MOC_INCLUDE("AppModel.h")

namespace orvanta {

class AppModel;
class UserDefaults;

// The first-run onboarding's state: the current stage and the answers collected so far, and
// the actions of the card that change them (QML type `OnboardingCoordinator`; the card makes
// one for itself and keeps it while it lives). GUI thread only.
//
// The stage persists ("orvanta.onboarding.stage"), so that a restart resumes where the user
// was; so does the user's name ("orvanta.onboarding.userName"). A card made again (a tab
// switched, a restart) past the name steps takes the names from what was saved
// (restoreNames()): the tour must greet the user and the assistant the user named, not "" and
// "Orvanta". The other answers live here alone and reach the disk only through the personality
// and the user profile of the application state. The stage moves only forward, and only through
// saveStage(); saving the stage "completed" also stores true under
// "orvanta.onboarding.completed", which ends the onboarding for good (OnboardingCompletion).
//
// Every observed property notifies only a real change.
class OnboardingCoordinator : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(orvanta::OnboardingStages::OnboardingStage stage READ stage NOTIFY stageChanged)
    Q_PROPERTY(QString userName READ userName WRITE setUserName NOTIFY userNameChanged)
    Q_PROPERTY(QString assistantName READ assistantName WRITE setAssistantName NOTIFY assistantNameChanged)
    Q_PROPERTY(QString tempInput READ tempInput WRITE setTempInput NOTIFY tempInputChanged)
    Q_PROPERTY(QString userRole READ userRole WRITE setUserRole NOTIFY userRoleChanged)
    Q_PROPERTY(QString userWorkflow READ userWorkflow WRITE setUserWorkflow NOTIFY userWorkflowChanged)
    Q_PROPERTY(QString userStyle READ userStyle WRITE setUserStyle NOTIFY userStyleChanged)
    Q_PROPERTY(qint64 tourStepIndex READ tourStepIndex WRITE setTourStepIndex NOTIFY tourStepIndexChanged)
    Q_PROPERTY(bool preparing READ preparing NOTIFY preparingChanged)

public:
    // From the ready line of the downloads stage to the language test.
    static constexpr std::chrono::milliseconds advanceDelay{1200};

    // What the stored values restore to, and whether the completed flag must be written: a
    // stored stage "completed" without the flag would otherwise show an empty card that the
    // chat screen never takes away.
    struct Restored
    {
        OnboardingStage stage = OnboardingStage::greeting;
        bool writesCompletedFlag = false;
        bool operator==(const Restored &) const = default;
    };
    // A stored text that is exactly a stage's raw value becomes the stage, anything else
    // leaves the greeting; a true completed flag means `completed` whatever the text.
    static Restored restore(const std::optional<QString> &storedStage, bool completedFlag);

    // Over the standard store (the views' form) or another one, restoring the stage from it.
    explicit OnboardingCoordinator(QObject *parent = nullptr);
    explicit OnboardingCoordinator(UserDefaults &defaults, QObject *parent = nullptr);

    OnboardingStage stage() const { return m_stage; }
    QString userName() const { return m_userName; }
    void setUserName(const QString &name);
    QString assistantName() const { return m_assistantName; }
    void setAssistantName(const QString &name);
    // Held for the card; no stage reads it.
    QString tempInput() const { return m_tempInput; }
    void setTempInput(const QString &text);
    // The three discovery answers (occupation, recurring task, response style), as typed or
    // chosen from a chip.
    QString userRole() const { return m_userRole; }
    void setUserRole(const QString &role);
    QString userWorkflow() const { return m_userWorkflow; }
    void setUserWorkflow(const QString &workflow);
    QString userStyle() const { return m_userStyle; }
    void setUserStyle(const QString &style);
    // Held for the card; the tour shows its rows at once and never reads it.
    qint64 tourStepIndex() const { return m_tourStepIndex; }
    void setTourStepIndex(qint64 index);
    // The prepare step is downloading, or between its two downloads.
    bool preparing() const { return m_preparing > 0; }

    // Makes `stage` current and stores its raw value; `completed` also stores the completed
    // flag (after the stage). Saving the current stage again notifies nothing and stores it
    // again. A stage before the current one is refused (logged): the onboarding never goes back.
    Q_INVOKABLE void saveStage(orvanta::OnboardingStages::OnboardingStage stage);

    // A stage past both name steps takes the user's name saved by the name step and the
    // assistant's from `model`'s personality (which the assistant step named, and where a
    // rename since then went too); an earlier stage changes nothing.
    Q_INVOKABLE void restoreNames(orvanta::AppModel *model);

    // ---- The card's actions -----------------------------------------------------------------
    // The name step: the draft trimmed ("Amigo" when nothing is left), saved, then the
    // assistant step.
    Q_INVOKABLE void saveUserName(const QString &draft);
    // The assistant step: the draft trimmed ("Orvanta" when nothing is left) names the assistant
    // and gets a first system prompt in the interface language, saved with the personality;
    // then the discovery step.
    Q_INVOKABLE void saveAssistantName(orvanta::AppModel *model, const QString &draft);
    // The discovery's tailor button: the three answers as they stand go into the user profile,
    // the system prompt is synthesised from it; then the hardware step. (Its skip button saves
    // the hardware stage and nothing else.)
    Q_INVOKABLE void saveUserDiscovery(orvanta::AppModel *model);
    // The prepare button, and the downloads stage's Retry: the downloads stage at once, then in
    // the background the active chat model (downloaded and loaded) when its file is missing,
    // then the catalog's first embedding model (only downloaded) when its file is missing.
    // Without the engine program the downloads go ahead all the same.
    Q_INVOKABLE void prepareSystemModels(orvanta::AppModel *model);
    // The downloads stage's ready line came into view: advanceDelay later, if the stage is
    // still the downloads stage, the language test's stage and the test itself.
    Q_INVOKABLE void readyLineShown(orvanta::AppModel *model);
    // One short prompt in the interface language; whatever the engine answers, or when it
    // fails (a warning in the log), the tour follows. A call while a test runs does nothing.
    Q_INVOKABLE void runBackgroundLanguageTest(orvanta::AppModel *model);
    // The tour's finishing actions: the stage "completed" (the card's owner then runs its
    // completion action).
    Q_INVOKABLE void finish();

    // The texts the actions use, by the interface language.
    static QString userNameFrom(const QString &draft);
    static QString assistantNameFrom(const QString &draft);
    static QString firstSystemPrompt(const QString &assistantName, const QString &userName, bool spanish);
    static QString languageTestPrompt(bool spanish);

Q_SIGNALS:
    void stageChanged();
    void userNameChanged();
    void assistantNameChanged();
    void tempInputChanged();
    void userRoleChanged();
    void userWorkflowChanged();
    void userStyleChanged();
    void tourStepIndexChanged();
    void preparingChanged();

private:
    template<typename T>
    void assign(T &member, const T &value, void (OnboardingCoordinator::*changed)())
    {
        if (member == value)
            return;
        member = value;
        Q_EMIT(this->*changed)();
    }
    void setPreparing(int count);

    UserDefaults &m_defaults;
    OnboardingStage m_stage = OnboardingStage::greeting;
    QString m_userName;
    QString m_assistantName = QStringLiteral("Orvanta");
    QString m_tempInput;
    QString m_userRole;
    QString m_userWorkflow;
    QString m_userStyle;
    qint64 m_tourStepIndex = 0;
    int m_preparing = 0;
    // The silent language test is waiting for the engine.
    bool m_testing = false;

    friend struct OnboardingTasks;
};

} // namespace orvanta
