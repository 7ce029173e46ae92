/*
 * Checks how AppModel is built and started: every property's value right after construction, how
 * the first start settles the interface language and rewrites the personality file, and how a
 * stored language or prompt changes that. Further cases pin down the session id's seconds, the
 * draft's grapheme limit, the stored web search flag and the stored model selection. The rest
 * cover repeated start and stop calls, notification only on change, and the model's coroutine
 * tasks: deferred start, cancellation on destruction, and logging of failures. Log output is read
 * back through linesContaining to count one-time events.
 */
#include "AppModel.h"
#include "OrvantaL10n.h"

#include "json/Json.h"
#include "log/OrvantaLog.h"
#include "platform/Graphemes.h"
#include "platform/UserDefaults.h"

#include "StateTesting.h"
#include "QtPrinters.h"
#include "TestHttpServer.h"

#include <QSignalSpy>
#include <QTimeZone>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

using namespace orvanta;
using namespace std::chrono_literals;

namespace {

// Adds a helper that filters the captured log for a substring, so tests can count single events
// such as the start line.
class AppModelTest : public test::StateTest
{
protected:
    // Every line that contains the text is returned, in log order. An empty result means the event
    // was never logged.
    static QStringList linesContaining(const QString &text)
    {
        QStringList found;
        for (const QString &line : logLines()) {
            if (line.contains(text))
                found.append(line);
        }
        return found;
    }
};

// Every property at its initial value, as construction leaves it without files.
void expectFreshState(const AppModel &model)
{
    EXPECT_EQ(model.state(), KavrinState::idle);
    EXPECT_EQ(model.audioLevel(), 0);
    EXPECT_FALSE(model.kavrinOnline());
    EXPECT_EQ(model.lastReply(), QString());
    EXPECT_EQ(model.draft(), QString());
    EXPECT_EQ(model.messages()->count(), 0);
    EXPECT_EQ(model.selectedMode(), QStringLiteral("Voice"));
    EXPECT_FALSE(model.speakEnabled());
    EXPECT_FALSE(model.voiceMode());
    EXPECT_FALSE(model.sidebarCollapsed());
    // Construction recommends the catalog's chat models for this machine in English and takes
    // the best one as the selection, without storing it.
    ASSERT_TRUE(model.catalog());
    EXPECT_EQ(model.recommendedModels(),
              model.catalog()->recommended(model.machine(), QStringLiteral("reasoning"), QStringLiteral("en")));
    ASSERT_FALSE(model.recommendedModels().isEmpty());
    EXPECT_EQ(model.selectedModelId(), model.recommendedModels().first().id);
    EXPECT_EQ(model.modelName(), model.recommendedModels().first().name);
    EXPECT_FALSE(UserDefaults::standard().stringValue(QStringLiteral("orvanta.selectedModelId")));
    EXPECT_FALSE(model.health());
    EXPECT_FALSE(model.booting());
    // No probe has run yet: the probe holds no result and no details.
    EXPECT_EQ(model.engineProbe(), EngineProbe(std::nullopt, {}));
    EXPECT_TRUE(model.mcpServers().isEmpty());
    EXPECT_FALSE(model.loadingMCPServers());
    EXPECT_FALSE(model.mcpStatusMessage());
    EXPECT_FALSE(model.isIngestingDocument());
    EXPECT_FALSE(model.ingestingDocName());
    EXPECT_FALSE(model.isSettingsOpen());
    EXPECT_FALSE(model.updateInfo());
    EXPECT_FALSE(model.isDownloadingUpdate());
    EXPECT_EQ(model.updateDownloadProgress(), 0);
    EXPECT_FALSE(model.downloadedDMGURL());
    EXPECT_FALSE(model.isCheckingUpdate());
    EXPECT_FALSE(model.updateStatusMessage());
    // Web search is the one switch that is on by default.
    EXPECT_TRUE(model.isWebSearchEnabled());
}

// One first-run case: the desktop's languages in preference order, the interface code start should
// settle on, and the status line expected in that language.
struct FirstRun
{
    const char *name;
    QStringList desktop;
    QString code;
    QString stepLine;
};

class FirstRunTest : public AppModelTest, public ::testing::WithParamInterface<FirstRun>
{
};

// Construction keeps English and the built-in personality and writes nothing. Start settles the
// language from the desktop. In the Portuguese case the code stays en even though es-ES is listed
// second, so a later listed language is not taken when the first is unsupported.
TEST_P(FirstRunTest, ConstructionThenStartSettleTheDesktopsLanguage)
{
    const auto model = makeModel(GetParam().desktop);

    // Construction: still English, the seed personality, nothing written.
    expectFreshState(*model);
    EXPECT_EQ(OrvantaL10n::shared().code(), QStringLiteral("en"));
    EXPECT_EQ(model->stepLine(), QStringLiteral("Ready"));
    EXPECT_EQ(model->machineLine(), machineLine());
    EXPECT_EQ(model->machine().chip, QStringLiteral("Test Processor 9000"));
    EXPECT_TRUE(model->catalog());
    // The id is "orvanta-" followed by the Unix seconds of the fixture's fixed clock.
    EXPECT_EQ(model->sessionId(), QStringLiteral("orvanta-1772719629"));
    EXPECT_EQ(model->personality(), PersonalityProfile::builtIn());
    EXPECT_EQ(model->userProfile(), UserDiscoveryProfile({}, {}, {}, fixedNow()));
    EXPECT_EQ(model->personalityURL(), personalityPath());
    EXPECT_EQ(model->userDiscoveryURL(), profilePath());
    EXPECT_FALSE(QFile::exists(personalityPath()));
    // Both support folders are created owner-only: read, write and search for the owner alone.
    EXPECT_EQ(mode(supportDir()), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(mode(home() + QStringLiteral("/support")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Telemetry's hooks are in place, with nothing configured to report to.
    EXPECT_TRUE(OrvantaLog::onEvent());
    // The telemetry line appears once, with both reporters off.
    EXPECT_EQ(linesContaining(QStringLiteral("telemetry.initialized sentry=false posthog=false")).size(), 1);

    QSignalSpy personalityChanged(model.get(), &AppModel::personalityChanged);
    // Start writes the default prompt for the name Orvanta in the settled language, owner read and
    // write only, and marks the language as settled.
    model->start();

    EXPECT_EQ(OrvantaL10n::shared().code(), GetParam().code);
    EXPECT_EQ(model->stepLine(), GetParam().stepLine);
    const PersonalityProfile expected{QStringLiteral("Orvanta"),
                                      OrvantaL10n::shared().defaultSystemPrompt(QStringLiteral("Orvanta")), QString()};
    EXPECT_EQ(model->personality(), expected);
    // Only that at least one change was signalled is checked. The exact count is not fixed.
    EXPECT_GE(personalityChanged.size(), 1);
    EXPECT_EQ(Json::decode<PersonalityProfile>(readFile(personalityPath())), expected);
    EXPECT_EQ(mode(personalityPath()), QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(UserDefaults::standard().boolValue(QStringLiteral("orvanta.ui.language.bootstrapped")), true);

    // Start logs one info line ending with the machine line and the language code, and one
    // app_start event with the chip.
    const QStringList start = linesContaining(QStringLiteral("Orvanta start "));
    ASSERT_EQ(start.size(), 1);
    EXPECT_TRUE(start.first().contains(QStringLiteral("[INFO]")));
    EXPECT_TRUE(start.first().endsWith(QStringLiteral("Orvanta start ") + machineLine() + QStringLiteral(" lang=")
                                       + GetParam().code));
    const QStringList event = linesContaining(QStringLiteral("event.app_start"));
    ASSERT_EQ(event.size(), 1);
    EXPECT_TRUE(event.first().endsWith(QStringLiteral("event.app_start chip=Test Processor 9000 lang=") + GetParam().code));
}

// Each instance is named after its case, so failures read as Spanish, English or Portuguese.
INSTANTIATE_TEST_SUITE_P(
    Desktops, FirstRunTest,
    ::testing::Values(FirstRun{"Spanish", {QStringLiteral("es-MX"), QStringLiteral("en-US")}, QStringLiteral("es"),
                               QStringLiteral("Listo")},
                      FirstRun{"English", {QStringLiteral("en-GB")}, QStringLiteral("en"), QStringLiteral("Ready")},
                      FirstRun{"Portuguese", {QStringLiteral("pt-BR"), QStringLiteral("es-ES")}, QStringLiteral("en"),
                               QStringLiteral("Ready")}),
    [](const ::testing::TestParamInfo<FirstRun> &info) { return std::string(info.param.name); });

// A stored language with the settled flag already set rules from construction on: the status line
// is Spanish before start, although the desktop is en-US.
TEST_F(AppModelTest, AStoredLanguageRulesConstructionAndLaterStarts)
{
    UserDefaults::standard().setString(QStringLiteral("orvanta.ui.language"), QStringLiteral("es-ES"));
    UserDefaults::standard().setBool(QStringLiteral("orvanta.ui.language.bootstrapped"), true);
    writeFile(personalityPath(), personalityJson(QStringLiteral("Nova"), QStringLiteral("You are my coach.")));

    const auto model = makeModel({QStringLiteral("en-US")});
    EXPECT_EQ(model->stepLine(), QStringLiteral("Listo"));
    model->start();
    EXPECT_EQ(OrvantaL10n::shared().code(), QStringLiteral("es"));
    EXPECT_EQ(model->stepLine(), QStringLiteral("Listo"));
    // Not the first start: a prompt beginning with "You are " stays.
    EXPECT_EQ(model->personality().systemPrompt, QStringLiteral("You are my coach."));
}

// The settled flag is removed each round, so every start counts as the first. A prompt is replaced
// only if it begins with exactly "You are " (case-sensitive). The replacement keeps the stored
// name Nova and is written back to the file.
TEST_F(AppModelTest, AnUnsettledAccountReplacesOnlyAnEnglishDefaultLikePrompt)
{
    const struct
    {
        QString prompt;
        bool replaced;
    } cases[] = {
        {QStringLiteral("You are a pirate."), true},
        {QStringLiteral("You are Orvanta, a helpful local assistant for Pelmora Orvanta."), true},
        {QStringLiteral("Eres un pirata."), false},
        {QStringLiteral("you are lower case."), false},
    };
    for (const auto &c : cases) {
        UserDefaults::standard().remove(QStringLiteral("orvanta.ui.language.bootstrapped"));
        writeFile(personalityPath(), personalityJson(QStringLiteral("Nova"), c.prompt));
        const auto model = makeModel({QStringLiteral("es-ES")});
        model->start();
        const QString expected = c.replaced ? OrvantaL10n::shared().defaultSystemPrompt(QStringLiteral("Nova")) : c.prompt;
        EXPECT_EQ(model->personality().systemPrompt, expected) << c.prompt.toStdString();
        EXPECT_EQ(Json::decode<PersonalityProfile>(readFile(personalityPath())).systemPrompt, expected);
    }
}

// 1'700'000'000'900 ms gives 1700000000: the 900 ms are dropped, not rounded up.
TEST_F(AppModelTest, SessionIdIsTheWholeSecondOfConstruction)
{
    AppModel::Options options = this->options();
    options.now = [] { return QDateTime::fromMSecsSinceEpoch(1'700'000'000'900, QTimeZone::utc()); };
    const AppModel model(options);
    EXPECT_EQ(model.sessionId(), QStringLiteral("orvanta-1700000000"));
}

// The limit counts characters (graphemes), not UTF-16 units. 12000 copies of e plus a combining
// accent is 24000 units but exactly 12000 characters, so it is kept and notified once.
TEST_F(AppModelTest, DraftHoldsAtMost12000Characters)
{
    const auto model = makeModel();
    QSignalSpy changed(model.get(), &AppModel::draftChanged);

    // "é" as e + combining accent: two UTF-16 units, one character.
    const QString accented = QStringLiteral("e\u0301");
    model->setDraft(accented.repeated(12'000));
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(Graphemes::count(model->draft()), 12'000);

    // One character over the limit is notified twice: once as set, once as cut back.
    model->setDraft(accented.repeated(12'000) + QStringLiteral("x"));
    EXPECT_EQ(model->draft(), accented.repeated(12'000));
    EXPECT_EQ(changed.size(), 3);   // the long text, then its cut

    // Setting 12001 plain letters and then the same draft again add two changes in all, bringing
    // the count to 5.
    model->setDraft(QStringLiteral("a").repeated(12'001));
    EXPECT_EQ(model->draft(), QStringLiteral("a").repeated(12'000));
    model->setDraft(model->draft());
    EXPECT_EQ(changed.size(), 5);
}

// Each round clears the key first. Only a stored boolean false turns search off; the text "false"
// and the number 0 leave it on. The agentic router's config follows the same value.
TEST_F(AppModelTest, WebSearchIsOnUnlessStoredOff)
{
    const struct
    {
        const char *name;
        std::optional<QCborValue> stored;
        bool expected;
    } cases[] = {
        {"nothing", std::nullopt, true},
        {"false", QCborValue(false), false},
        {"true", QCborValue(true), true},
        {"the text false", QCborValue(QStringLiteral("false")), true},
        {"zero", QCborValue(0), true},
    };
    for (const auto &c : cases) {
        UserDefaults::standard().remove(QStringLiteral("orvanta.web_search_enabled"));
        if (c.stored)
            UserDefaults::standard().setValue(QStringLiteral("orvanta.web_search_enabled"), *c.stored);
        const auto model = makeModel();
        EXPECT_EQ(model->isWebSearchEnabled(), c.expected) << c.name;
        EXPECT_EQ(model->agenticRouter().config.isWebSearchEnabled, c.expected) << c.name;
    }
}

TEST_F(AppModelTest, SelectedModelComesFromTheUserDefaults)
{
    // Nothing stored: the best recommendation, chosen again at every construction.
    const auto fresh = makeModel();
    ASSERT_FALSE(fresh->recommendedModels().isEmpty());
    EXPECT_EQ(fresh->selectedModelId(), fresh->recommendedModels().first().id);
    UserDefaults::standard().setString(QStringLiteral("orvanta.selectedModelId"), QStringLiteral("qwen3-4b"));
    // A stored id wins over the recommendation at the next construction.
    EXPECT_EQ(makeModel()->selectedModelId(), QStringLiteral("qwen3-4b"));
}

// Stopping before start emits and logs nothing. Starting twice leaves the personality as the first
// start made it and changes the status line once, to Listo. Each start still logs its start line
// and app_start event, so both are counted twice.
TEST_F(AppModelTest, StopBeforeStartAndStartingTwiceAreHarmless)
{
    const auto model = makeModel({QStringLiteral("es-ES")});
    QSignalSpy stepLine(model.get(), &AppModel::stepLineChanged);
    QSignalSpy personality(model.get(), &AppModel::personalityChanged);
    model->stopPolling();
    EXPECT_EQ(stepLine.size(), 0);
    EXPECT_EQ(personality.size(), 0);
    EXPECT_TRUE(linesContaining(QStringLiteral("Orvanta start")).isEmpty());

    model->start();
    const PersonalityProfile afterFirst = model->personality();
    model->start();
    model->stopPolling();
    model->stopPolling();
    EXPECT_EQ(model->personality(), afterFirst);
    EXPECT_EQ(model->stepLine(), QStringLiteral("Listo"));
    EXPECT_EQ(stepLine.size(), 1);
    EXPECT_EQ(linesContaining(QStringLiteral("Orvanta start")).size(), 2);
    EXPECT_EQ(linesContaining(QStringLiteral("event.app_start")).size(), 2);
}

// Each setter is called twice with the same value and notifies once. Ready is already the status
// line, so setting it notifies nothing.
TEST_F(AppModelTest, ViewWrittenPropertiesNotifyOnlyOnChange)
{
    const auto model = makeModel();
    QSignalSpy sidebar(model.get(), &AppModel::sidebarCollapsedChanged);
    QSignalSpy settings(model.get(), &AppModel::isSettingsOpenChanged);
    QSignalSpy speak(model.get(), &AppModel::speakEnabledChanged);
    QSignalSpy step(model.get(), &AppModel::stepLineChanged);
    for (int i = 0; i < 2; ++i) {
        model->setSidebarCollapsed(true);
        model->setIsSettingsOpen(true);
        model->setSpeakEnabled(true);
        model->setStepLine(QStringLiteral("Ready"));
    }
    EXPECT_EQ(sidebar.size(), 1);
    EXPECT_EQ(settings.size(), 1);
    EXPECT_EQ(speak.size(), 1);
    EXPECT_EQ(step.size(), 0);
}

// Tasks: started after the creating call returns, cancelled by the model's destruction.
class TaskModel : public AppModel
{
public:
    using AppModel::AppModel;
    using AppModel::startTask;
};

// Flags the test coroutines set, so a test can see how far a task got and whether it saw a
// cancellation.
struct TaskRecord
{
    bool started = false;
    bool finished = false;
    bool sawCancellation = false;
};

QCoro::Task<> markStarted(std::shared_ptr<TaskRecord> record)
{
    record->started = true;
    co_return;
}

// startTask returns before the coroutine runs. The flag turns true only once the event loop runs.
TEST_F(AppModelTest, TasksStartAfterTheCallerReturns)
{
    TaskModel model(options());
    auto record = std::make_shared<TaskRecord>();
    model.startTask([record](AppModel::TaskHandle) { return markStarted(record); });
    EXPECT_FALSE(record->started);
    ASSERT_TRUE(test::waitUntil([&] { return record->started; }));
}

// If the health request throws, the coroutine records whether its token was already cancelled,
// then rethrows so the task ends with that failure. The finished flag is set only when the reply
// arrives.
QCoro::Task<> askHealth(std::shared_ptr<TaskRecord> record, QUrl engine, AppModel::TaskHandle token)
{
    record->started = true;
    KavrinClient client(engine);
    try {
        co_await client.health(token);
    } catch (...) {
        record->sawCancellation = token->isCancelled();
        throw;   // the failure of an aborted request ends the task quietly
    }
    record->finished = true;
}

// The engine holds its headers for 30 s, so the request is still open when the model goes.
// Destroying the model cancels the handle and aborts the request, which the server counts as an
// abandoned reply. That aborted request is never logged as task.fail.
TEST_F(AppModelTest, DestroyingTheModelCancelsItsTasksAndTheirRequests)
{
    test::TestHttpServer engine;
    test::ScriptedReply late = test::ScriptedReply::json(R"({"status":"ok"})");
    late.headerDelay = 30s;
    engine.route("GET", QStringLiteral("/health"), late);
    auto model = std::make_unique<TaskModel>(options());
    auto record = std::make_shared<TaskRecord>();
    const QUrl url = engine.baseUrl();
    const AppModel::TaskHandle handle =
        model->startTask([record, url](AppModel::TaskHandle token) { return askHealth(record, url, token); });
    ASSERT_TRUE(engine.waitForRequests(1));
    EXPECT_FALSE(handle->isCancelled());

    model.reset();
    EXPECT_TRUE(handle->isCancelled());
    ASSERT_TRUE(test::waitUntil([&] { return engine.abandonedReplies() == 1; }));
    EXPECT_TRUE(record->sawCancellation);
    EXPECT_FALSE(record->finished);
    // Runs queued events, so any failure log caused by the abort has had its chance to appear
    // before the check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(linesContaining(QStringLiteral("task.fail")).isEmpty());
}

// Throws after a 1 ms timer, so the failure comes after the task has suspended, not during
// startTask's call.
QCoro::Task<> failAfterASuspension()
{
    QTimer timer;
    timer.start(1ms);
    co_await timer;
    throw std::runtime_error("engine gone");
}

// A failure while the task is running is logged once, at error level, with the owner class and the
// exception's message.
TEST_F(AppModelTest, AFailureOfARunningTaskIsLogged)
{
    TaskModel model(options());
    model.startTask([](AppModel::TaskHandle) { return failAfterASuspension(); });
    ASSERT_TRUE(test::waitUntil([&] { return !linesContaining(QStringLiteral("task.fail")).isEmpty(); }));
    const QStringList failures = linesContaining(QStringLiteral("task.fail"));
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.first().contains(QStringLiteral("[ERROR]")));
    EXPECT_TRUE(failures.first().endsWith(QStringLiteral("task.fail owner=orvanta::AppModel error=engine gone")));
}

} // namespace
