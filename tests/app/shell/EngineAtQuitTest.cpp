// Quitting and the engine the app started: one that never answered its health is stopped (asked,
// then killed when it stays), one that answered keeps serving after the app, however late it
// came up; and the app keeps its place until that engine is gone.
#include "AppCommands.h"
#include "AppModel.h"
#include "OrvantaApp.h"
#include "SingleInstance.h"

#include "ReadinessTesting.h"

#include "runtime/RuntimeSupervisor.h"

#include <QFile>

#include <future>

#include <gtest/gtest.h>

using namespace orvanta;
using namespace std::chrono_literals;

namespace {

struct QuitCase
{
    const char *name;
    QList<const char *> engineSettings;   // environment variables set to "1" or a number
    QByteArray listenAfterMs;              // "" for none
    bool answersLate;                      // comes up after the boot gave up waiting
    bool keptRunning;
};

// Whether the process has ended (no entry, or a zombie not reaped yet).
bool ended(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    return text.mid(text.lastIndexOf(')') + 2, 1) == "Z";
}

class EngineAtQuitTest : public test::ReadinessTest, public ::testing::WithParamInterface<QuitCase>
{
};

TEST_P(EngineAtQuitTest, OnlyAnEngineThatNeverAnsweredIsStopped)
{
    const QuitCase &c = GetParam();
    installTestEngine();
    putModelFile(QStringLiteral("chat-a.gguf"));
    for (const char *variable : c.engineSettings)
        qputenv(variable, "1");
    if (!c.listenAfterMs.isEmpty())
        qputenv("KAVRIN_TEST_ENGINE_LISTEN_AFTER_MS", c.listenAfterMs);
    QList<int> exits;
    OrvantaApp::Options options;
    options.model = readinessOptions();
    // Short enough for the late engine to outlast the boot's wait; long enough on a loaded
    // machine for the others' cases.
    options.model.supervisor.spawnWaitSeconds = c.answersLate ? 0.5 : 30;
    options.model.supervisor.stopGrace = 500ms;
    options.arguments = {QStringLiteral("/usr/bin/orvanta")};
    options.trayAvailable = [] { return false; };
    options.exitProcess = [&exits](int status) { exits.append(status); };
    OrvantaApp app(options);

    test::runTask(app.model().bootstrapEngine(), 60s);
    const std::optional<qint64> engine = RuntimeSupervisor::activeProcessId();
    ASSERT_TRUE(engine);
    if (c.answersLate) {
        EXPECT_FALSE(app.model().kavrinOnline());
        // The app's own health checks see it come up.
        ASSERT_TRUE(test::waitUntil(
            [&] {
                test::runTask(app.model().refreshHealth());
                return app.model().kavrinOnline();
            },
            30s));
    }

    app.commands().quit();
    EXPECT_EQ(exits, QList<int>{0});
    EXPECT_EQ(ended(*engine), !c.keptRunning);
    EXPECT_EQ(records(QStringLiteral("engine.stop_unanswered")).size(), c.keptRunning ? 0 : 1);
    if (c.keptRunning) {
        test::runTask(app.model().refreshHealth());
        EXPECT_TRUE(app.model().kavrinOnline()) << "it still serves";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Engines, EngineAtQuitTest,
    ::testing::Values(QuitCase{"NeverListening", {"KAVRIN_TEST_ENGINE_NEVER_LISTEN"}, {}, false, false},
                      QuitCase{"NeverListeningAndStayingOnRequest",
                               {"KAVRIN_TEST_ENGINE_NEVER_LISTEN", "KAVRIN_TEST_ENGINE_IGNORE_SIGTERM"}, {}, false, false},
                      QuitCase{"Answering", {}, {}, false, true},
                      QuitCase{"AnsweringAfterTheBootGaveUp", {}, "1500", true, true}),
    [](const ::testing::TestParamInfo<QuitCase> &info) { return std::string(info.param.name); });

// A launch made while the app quits, its unanswered engine slow to go (it ignores SIGTERM and is
// killed after the grace): the launch takes the place only once that engine has ended, so it
// never starts a second engine beside one the quitting app still has to stop.
class EnginePlaceAtQuitTest : public test::ReadinessTest
{
};

TEST_F(EnginePlaceAtQuitTest, ALaunchDuringTheQuitStartsOnlyOnceTheUnansweredEngineIsGone)
{
    installTestEngine();
    putModelFile(QStringLiteral("chat-a.gguf"));
    qputenv("KAVRIN_TEST_ENGINE_NEVER_LISTEN", "1");
    qputenv("KAVRIN_TEST_ENGINE_IGNORE_SIGTERM", "1");
    auto instance = std::make_unique<SingleInstance>(test::TestHome::runtimeDir());
    ASSERT_TRUE(instance->claim());
    ASSERT_TRUE(instance->listenWhileStarting());
    OrvantaApp::Options options;
    options.model = readinessOptions();
    options.model.supervisor.spawnWaitSeconds = 30;
    options.model.supervisor.stopGrace = 1s;
    options.arguments = {QStringLiteral("/usr/bin/orvanta")};
    options.trayAvailable = [] { return false; };
    QList<int> exits;
    options.exitProcess = [&exits](int status) { exits.append(status); };
    OrvantaApp app(options, std::move(instance));
    ASSERT_TRUE(app.start());
    test::runTask(app.model().bootstrapEngine(), 60s);
    const std::optional<qint64> engine = RuntimeSupervisor::activeProcessId();
    ASSERT_TRUE(engine);

    // The later launch, as main() makes it before any GUI object: on a thread of its own here.
    SingleInstance later(test::TestHome::runtimeDir());
    ASSERT_FALSE(later.claim());
    std::future<bool> engineGoneWhenItStarts = std::async(std::launch::async, [&later, &engine] {
        const bool handedOver = later.handOver();
        return !handedOver && later.isPrimary() && ended(*engine);
    });
    app.commands().quit();
    EXPECT_EQ(exits, QList<int>{0});
    ASSERT_EQ(engineGoneWhenItStarts.wait_for(30s), std::future_status::ready);
    EXPECT_TRUE(engineGoneWhenItStarts.get());
    EXPECT_TRUE(ended(*engine));
}

} // namespace
