// The onboarding's stages and coordinator: raw values, what the stored keys restore to (and the
// completed flag written when the stage restores as completed), forward-only saving, the
// notifications, the completion flag followed from the store, and the texts of the actions.
#include "OnboardingCompletion.h"
#include "OnboardingCoordinator.h"
#include "OnboardingStage.h"

#include "OrvantaTest.h"

#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

using namespace orvanta;

namespace {

using Stage = OnboardingStage;

// Key under which the coordinator stores the current stage as its raw value; the tests write it
// directly to choose what a new coordinator restores.
const QString stageKey = QStringLiteral("orvanta.onboarding.stage");
// Boolean key that OnboardingCompletion follows; it is written when the last stage is saved, or
// when a stored "completed" stage is restored without it.
const QString completedKey = QStringLiteral("orvanta.onboarding.completed");

class OnboardingCoordinatorTest : public test::OrvantaTest
{
protected:
    UserDefaults &defaults() { return UserDefaults::standard(); }
    std::optional<QString> storedStage() { return defaults().stringValue(stageKey); }
    // An optional, so a missing flag and a stored false stay distinguishable; the tests compare it
    // with true.
    std::optional<bool> storedFlag() { return defaults().boolValue(completedKey); }
};

// The order checked here is also the order the coordinator uses to refuse going back, so inserting
// a stage changes both the raw values and which saves are ignored.
TEST_F(OnboardingCoordinatorTest, NineStagesInOrderWithTheirRawValues)
{
    const QList<Stage> expected{Stage::greeting,      Stage::askUserName,    Stage::askAssistantName,
                                Stage::userDiscovery, Stage::hardwareAudit,  Stage::downloadModels,
                                Stage::backgroundTesting, Stage::skillsTour, Stage::completed};
    const QStringList raw{"greeting",       "ask_user_name",   "ask_assistant_name", "user_discovery", "hardware_audit",
                          "download_models", "background_testing", "skills_tour",   "completed"};
    EXPECT_EQ(OnboardingStages::all(), expected);
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(OnboardingStages::rawValue(expected[i]), raw[i]);
        EXPECT_EQ(OnboardingStages::fromRawValue(raw[i]), expected[i]);
        // Each stage must compare greater than the one before it: operator< follows this list, and
        // saveStage relies on it.
        if (i > 0) {
            EXPECT_LT(expected[i - 1], expected[i]);
        }
    }
    // Matching is exact: a wrong case, a hyphen for the underscore, surrounding whitespace, a
    // trailing newline or an empty string all give no stage.
    for (const char *other : {"Completed", "download-models", " greeting", "greeting ", "", "skills_tour\n", "GREETING"})
        EXPECT_EQ(OnboardingStages::fromRawValue(QString::fromUtf8(other)), std::nullopt) << other;
}

// restore is static and writes nothing itself. A true flag always gives completed, whatever the
// stored text. Without the flag, unknown or missing text gives greeting. Only the pair
// ("completed", no flag) asks for the flag to be written.
TEST_F(OnboardingCoordinatorTest, RestoreTable)
{
    struct Case
    {
        std::optional<QString> stored;
        bool flag;
        Stage stage;
        // Whether the caller must write the completed flag after restoring.
        bool writesFlag;
    };
    const Case cases[] = {
        {std::nullopt, false, Stage::greeting, false},
        {QStringLiteral("download_models"), false, Stage::downloadModels, false},
        {QStringLiteral("ask_assistant_name"), false, Stage::askAssistantName, false},
        {QStringLiteral("Completed"), false, Stage::greeting, false},
        {QStringLiteral("download-models"), false, Stage::greeting, false},
        {QStringLiteral("Completed"), true, Stage::completed, false},
        {QStringLiteral("ask_user_name"), true, Stage::completed, false},
        {std::nullopt, true, Stage::completed, false},
        {QStringLiteral("completed"), true, Stage::completed, false},
        // The stage says it is over, the flag does not: the flag is written.
        {QStringLiteral("completed"), false, Stage::completed, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.value_or(QStringLiteral("<none>")).toStdString() + (c.flag ? " +flag" : ""));
        // Restored is compared with == against a brace-built value, so both fields must match, not
        // just the stage.
        EXPECT_EQ(OnboardingCoordinator::restore(c.stored, c.flag), (OnboardingCoordinator::Restored{c.stage, c.writesFlag}));
    }
}

// The constructor restores only the stage. Answers live in memory, so a second coordinator on the
// same store gets the defaults back.
TEST_F(OnboardingCoordinatorTest, ANewCoordinatorRestoresTheStoredStageButNoAnswer)
{
    {
        OnboardingCoordinator fresh;
        EXPECT_EQ(fresh.stage(), Stage::greeting);
        EXPECT_EQ(fresh.userName(), QString());
        // The assistant's name starts as "Orvanta", not empty, unlike every other answer.
        EXPECT_EQ(fresh.assistantName(), QStringLiteral("Orvanta"));
        EXPECT_EQ(fresh.tempInput(), QString());
        EXPECT_EQ(fresh.userRole(), QString());
        EXPECT_EQ(fresh.userWorkflow(), QString());
        EXPECT_EQ(fresh.userStyle(), QString());
        EXPECT_EQ(fresh.tourStepIndex(), 0);
        EXPECT_FALSE(fresh.preparing());
        // Restoring writes nothing.
        EXPECT_FALSE(defaults().contains(stageKey));
        EXPECT_FALSE(defaults().contains(completedKey));

        fresh.setUserName(QStringLiteral("Ana"));
        fresh.setAssistantName(QStringLiteral("Nova"));
        fresh.setUserRole(QStringLiteral("Abogado / Legal"));
        // Two saves in a row: only the later, higher stage survives in the store.
        fresh.saveStage(Stage::askUserName);
        fresh.saveStage(Stage::downloadModels);
    }
    OnboardingCoordinator again;
    // downloadModels comes back, but the name and role set above do not; taking names back is
    // restoreNames' job.
    EXPECT_EQ(again.stage(), Stage::downloadModels);
    EXPECT_EQ(again.userName(), QString());
    EXPECT_EQ(again.assistantName(), QStringLiteral("Orvanta"));
    EXPECT_EQ(again.userRole(), QString());

    // A stored value of another type is no stage.
    defaults().setInteger(stageKey, 5);
    EXPECT_EQ(OnboardingCoordinator().stage(), Stage::greeting);
    // A flag stored as text is no flag.
    defaults().setString(completedKey, QStringLiteral("true"));
    // The stage key still holds the integer 5, and the text "true" is not a Boolean, so neither
    // gives completed and the coordinator starts at greeting.
    EXPECT_EQ(OnboardingCoordinator().stage(), Stage::greeting);
}

TEST_F(OnboardingCoordinatorTest, AStoredCompletedStageWithoutTheFlagWritesTheFlagSoTheCardGoes)
{
    defaults().setString(stageKey, QStringLiteral("completed"));
    OnboardingCompletion &completion = OnboardingCompletion::shared();
    // The shared completion object must start false here, or the single change counted below could
    // not be told apart from an earlier one.
    ASSERT_FALSE(completion.completed());
    QSignalSpy completedChanges(&completion, &OnboardingCompletion::completedChanged);

    OnboardingCoordinator restored;
    EXPECT_EQ(restored.stage(), Stage::completed);
    // The constructor writes the flag at once; it is already stored before any event is processed.
    EXPECT_EQ(storedFlag(), true);
    // The completion object learns of the write only later, from the event loop, so the test waits
    // for the signal instead of checking at once.
    EXPECT_TRUE(completedChanges.wait(5000));
    EXPECT_TRUE(completion.completed());
    EXPECT_EQ(completedChanges.size(), 1);
    // It reached the file too.
    EXPECT_EQ(UserDefaults(defaults().filePath()).boolValue(completedKey), true);
}

TEST_F(OnboardingCoordinatorTest, SavingAStageNotifiesOnlyAChangeAndStoresItEveryTime)
{
    OnboardingCoordinator coordinator;
    QSignalSpy stageChanges(&coordinator, &OnboardingCoordinator::stageChanged);
    QStringList writes;
    // Records every key the store reports as written, in order. The coordinator is the context
    // object, so the connection ends with it.
    QObject::connect(&defaults(), &UserDefaults::changed, &coordinator, [&](const QString &key) { writes.append(key); });

    coordinator.saveStage(Stage::askUserName);
    EXPECT_EQ(coordinator.stage(), Stage::askUserName);
    EXPECT_EQ(stageChanges.size(), 1);
    EXPECT_EQ(storedStage(), QStringLiteral("ask_user_name"));
    EXPECT_EQ(writes, QStringList{stageKey});

    // The same stage again: nothing redraws, the raw value is stored again.
    defaults().remove(stageKey);
    writes.clear();
    // Saving the same stage again emits no stageChanged, but still writes the key; it was removed
    // first to prove the write happens.
    coordinator.saveStage(Stage::askUserName);
    EXPECT_EQ(stageChanges.size(), 1);
    EXPECT_EQ(storedStage(), QStringLiteral("ask_user_name"));
    EXPECT_EQ(writes, QStringList{stageKey});
    // A stage other than completed never touches the flag.
    EXPECT_FALSE(defaults().contains(completedKey));

    // Completed: the stage key first, then the flag.
    writes.clear();
    coordinator.saveStage(Stage::completed);
    EXPECT_EQ(stageChanges.size(), 2);
    // For completed, the stage key is written before the flag, so anyone reacting to the flag
    // already finds the final stage stored.
    EXPECT_EQ(writes, (QStringList{stageKey, completedKey}));
    EXPECT_EQ(storedStage(), QStringLiteral("completed"));
    EXPECT_EQ(storedFlag(), true);
}

TEST_F(OnboardingCoordinatorTest, TheStageNeverGoesBack)
{
    defaults().setString(stageKey, QStringLiteral("skills_tour"));
    OnboardingCoordinator coordinator;
    QSignalSpy stageChanges(&coordinator, &OnboardingCoordinator::stageChanged);
    QSignalSpy writes(&defaults(), &UserDefaults::changed);

    // Each earlier stage is ignored before anything is stored. This differs from repeating the
    // current stage, which does write.
    for (const Stage earlier : {Stage::greeting, Stage::downloadModels, Stage::backgroundTesting}) {
        coordinator.saveStage(earlier);
        EXPECT_EQ(coordinator.stage(), Stage::skillsTour);
    }
    EXPECT_EQ(stageChanges.size(), 0);
    EXPECT_EQ(writes.size(), 0);
    EXPECT_EQ(storedStage(), QStringLiteral("skills_tour"));

    // finish saves completed, and from then on every other stage counts as earlier.
    coordinator.finish();
    EXPECT_EQ(coordinator.stage(), Stage::completed);
    coordinator.saveStage(Stage::skillsTour);
    EXPECT_EQ(coordinator.stage(), Stage::completed);
    EXPECT_EQ(storedStage(), QStringLiteral("completed"));
}

TEST_F(OnboardingCoordinatorTest, AnswersNotifyOnlyRealChanges)
{
    OnboardingCoordinator coordinator;
    // One row per answer: its property name, setter and change signal as member pointers, and its
    // starting value.
    struct Field
    {
        const char *name;
        void (OnboardingCoordinator::*set)(const QString &);
        void (OnboardingCoordinator::*changed)();
        QString initial;
    };
    const Field fields[] = {
        {"userName", &OnboardingCoordinator::setUserName, &OnboardingCoordinator::userNameChanged, QString()},
        {"assistantName", &OnboardingCoordinator::setAssistantName, &OnboardingCoordinator::assistantNameChanged,
         QStringLiteral("Orvanta")},
        {"tempInput", &OnboardingCoordinator::setTempInput, &OnboardingCoordinator::tempInputChanged, QString()},
        {"userRole", &OnboardingCoordinator::setUserRole, &OnboardingCoordinator::userRoleChanged, QString()},
        {"userWorkflow", &OnboardingCoordinator::setUserWorkflow, &OnboardingCoordinator::userWorkflowChanged, QString()},
        {"userStyle", &OnboardingCoordinator::setUserStyle, &OnboardingCoordinator::userStyleChanged, QString()},
    };
    for (const Field &field : fields) {
        SCOPED_TRACE(field.name);
        QSignalSpy changes(&coordinator, field.changed);
        (coordinator.*field.set)(field.initial);
        // Setting the value a field already holds emits nothing; setters compare before notifying.
        EXPECT_EQ(changes.size(), 0);
        (coordinator.*field.set)(QStringLiteral("x"));
        (coordinator.*field.set)(QStringLiteral("x"));
        EXPECT_EQ(changes.size(), 1);
        // The field's name is also its Qt property name, so the value is read through the
        // meta-object.
        EXPECT_EQ(coordinator.property(field.name).toString(), QStringLiteral("x"));
    }
    QSignalSpy tourChanges(&coordinator, &OnboardingCoordinator::tourStepIndexChanged);
    // 0 equals the starting index, so only the first change to 2 notifies.
    coordinator.setTourStepIndex(0);
    coordinator.setTourStepIndex(2);
    coordinator.setTourStepIndex(2);
    EXPECT_EQ(tourChanges.size(), 1);
    // Nothing of it is stored.
    EXPECT_FALSE(defaults().contains(stageKey));
}

TEST_F(OnboardingCoordinatorTest, TheCompletionFlagFollowsTheStoreWhoeverWritesIt)
{
    OnboardingCompletion &completion = OnboardingCompletion::shared();
    EXPECT_FALSE(completion.completed());
    QSignalSpy changes(&completion, &OnboardingCompletion::completedChanged);
    // Lets every queued notice arrive.
    const auto passes = [] { QCoreApplication::processEvents(); };

    // Other keys, and a value that is no Boolean true, change nothing.
    defaults().setString(stageKey, QStringLiteral("completed"));
    // Only a Boolean true under the flag key counts. The stage key saying completed, the text
    // "true" and a stored false leave the completion false.
    defaults().setString(completedKey, QStringLiteral("true"));
    defaults().setBool(completedKey, false);
    passes();
    EXPECT_EQ(changes.size(), 0);

    // The writer finishes first; the flag follows on the next pass of the event loop.
    defaults().setBool(completedKey, true);
    // The write has returned, but the completion has not changed yet; its update is queued.
    EXPECT_FALSE(completion.completed());
    passes();
    EXPECT_TRUE(completion.completed());
    EXPECT_EQ(changes.size(), 1);
    // Writing true again produces no second notification.
    defaults().setBool(completedKey, true);
    passes();
    EXPECT_EQ(changes.size(), 1);

    // Removing the key reads as not completed and notifies a second time.
    defaults().remove(completedKey);
    passes();
    EXPECT_FALSE(completion.completed());
    EXPECT_EQ(changes.size(), 2);

    // A write from another thread reaches it on its own thread.
    QThread *writer = QThread::create([this] { defaults().setBool(completedKey, true); });
    // The write comes from another thread; wait() spins this thread's event loop until the queued
    // update arrives here.
    writer->start();
    EXPECT_TRUE(changes.wait(5000));
    EXPECT_TRUE(completion.completed());
    // The thread is joined before it is deleted.
    writer->wait();
    delete writer;

    // A coordinator saving the last stage is one more writer.
    defaults().remove(completedKey);
    defaults().remove(stageKey);
    passes();
    ASSERT_FALSE(completion.completed());
    OnboardingCoordinator coordinator;
    // A stage short of completed leaves the flag unwritten, so the completion stays false.
    coordinator.saveStage(Stage::skillsTour);
    passes();
    EXPECT_FALSE(completion.completed());
    // finish writes the flag like any other writer, and the completion follows after one pass.
    coordinator.finish();
    passes();
    EXPECT_TRUE(completion.completed());
}

// The name step saves the user's name; a coordinator made again past both name steps takes it
// back, one at the name steps (or before them) does not.
TEST_F(OnboardingCoordinatorTest, ACoordinatorPastTheNameStepsTakesTheSavedUserName)
{
    {
        OnboardingCoordinator first;
        first.saveStage(Stage::askUserName);
        // The name is stored trimmed, under its own key, from the user-name step.
        first.saveUserName(QStringLiteral("  Ana "));
    }
    EXPECT_EQ(defaults().stringValue(QStringLiteral("orvanta.onboarding.userName")), QStringLiteral("Ana"));
    // Only stages past the assistant-name step take the name back; at ask_assistant_name the name
    // stays empty.
    const struct
    {
        const char *stored;
        const char *userName;
    } cases[] = {
        {"ask_assistant_name", ""}, {"user_discovery", "Ana"}, {"hardware_audit", "Ana"},
        {"download_models", "Ana"}, {"skills_tour", "Ana"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        defaults().setString(stageKey, QLatin1String(c.stored));
        OnboardingCoordinator again;
        QSignalSpy names(&again, &OnboardingCoordinator::userNameChanged);
        // With no application state passed, only the user's name can come back; the assistant's
        // name keeps its default.
        again.restoreNames(nullptr);
        EXPECT_EQ(again.userName(), QLatin1String(c.userName));
        // A name taken back notifies once; nothing taken back, no notification.
        EXPECT_EQ(names.size(), *c.userName ? 1 : 0);
        // Without the application state the assistant keeps its default name.
        EXPECT_EQ(again.assistantName(), QStringLiteral("Orvanta"));
    }
}

TEST_F(OnboardingCoordinatorTest, NamesAreTrimmedAndDefaulted)
{
    struct Case
    {
        const char *draft;
        const char *user;
        const char *assistant;
    };
    // Only the ends are trimmed, including non-breaking, em and line-separator spaces. Inner
    // spaces, newlines and markup stay as typed. An empty result becomes "Amigo" for the user and
    // "Orvanta" for the assistant.
    const Case cases[] = {
        {"", "Amigo", "Orvanta"},
        {"   ", "Amigo", "Orvanta"},
        {" \n\t \r\n", "Amigo", "Orvanta"},
        {"\u00A0\u2003\u2028", "Amigo", "Orvanta"},
        {"  Ana  ", "Ana", "Ana"},
        {"\nAna María\t", "Ana María", "Ana María"},
        {"Ana  de\nla Cruz", "Ana  de\nla Cruz", "Ana  de\nla Cruz"},
        {"<b>x", "<b>x", "<b>x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.draft);
        EXPECT_EQ(OnboardingCoordinator::userNameFrom(QString::fromUtf8(c.draft)), QString::fromUtf8(c.user));
        EXPECT_EQ(OnboardingCoordinator::assistantNameFrom(QString::fromUtf8(c.draft)), QString::fromUtf8(c.assistant));
    }
}

TEST_F(OnboardingCoordinatorTest, TheFirstPromptAndTheTestPromptPerLanguage)
{
    // The third argument picks the language: true gives the Spanish text, false the English one.
    // The names are inserted as given.
    EXPECT_EQ(OnboardingCoordinator::firstSystemPrompt(QStringLiteral("Nova"), QStringLiteral("Ana"), true),
              QStringLiteral("Eres Nova, un asistente local inteligente para Ana. Responde en español de forma clara, directa "
                             "y estructurada. Todo el procesamiento corre localmente en este equipo."));
    EXPECT_EQ(OnboardingCoordinator::firstSystemPrompt(QStringLiteral("Nova"), QStringLiteral("Ana"), false),
              QStringLiteral("You are Nova, a helpful local AI assistant for Ana. Respond clearly and concisely. All "
                             "execution runs locally on this computer."));
    // After a restart at the assistant step the user's name is empty, and so it stays.
    EXPECT_EQ(OnboardingCoordinator::firstSystemPrompt(QStringLiteral("Orvanta"), QString(), false),
              QStringLiteral("You are Orvanta, a helpful local AI assistant for . Respond clearly and concisely. All "
                             "execution runs locally on this computer."));
    // The test prompt depends only on the language, not on any name.
    EXPECT_EQ(OnboardingCoordinator::languageTestPrompt(true),
              QStringLiteral("Di únicamente la palabra 'LISTO' para confirmar que estás activo."));
    EXPECT_EQ(OnboardingCoordinator::languageTestPrompt(false),
              QStringLiteral("Reply with the single word 'READY' to verify you are active."));
}

} // namespace
