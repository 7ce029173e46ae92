// The built executable as a user starts it, offscreen and in the test's home: its first frame,
// one app per user with a later launch handing over, recovery after a crash, snapshot launches
// staying out of it, and quitting while an engine start is still pending.
#include "SupervisorFixture.h"
#include "TestEngineProcess.h"
#include "TestHttpServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <memory>

#include <gtest/gtest.h>
#include <unistd.h>

using namespace orvanta;
using namespace orvanta::test;
using namespace std::chrono_literals;

namespace {

// The software render loop reports each frame under this logging category.
const QByteArray frameLine = "Frame rendered";

class ShellProcessTest : public SupervisorFixture
{
protected:
    void SetUp() override
    {
        SupervisorFixture::SetUp();
        QDir().mkpath(engineFolder());
    }

    // Never the real engine: a loopback port this test holds, where every connection is
    // refused, and an empty engine folder.
    static QString engineFolder() { return home() + QStringLiteral("/engines"); }
    static QProcessEnvironment environment(const QString &address = QStringLiteral("127.0.0.1:%1").arg(TestHttpServer::deadPort()))
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ORVANTA_ENGINE_ADDRESS"), address);
        env.insert(QStringLiteral("ORVANTA_ENGINE_DIRS"), engineFolder());
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.scenegraph.time.renderloop=true"));
        return env;
    }

    static std::unique_ptr<QProcess> launch(const QStringList &arguments = {},
                                            const QProcessEnvironment &env = environment(),
                                            const QString &program = QStringLiteral(ORVANTA_EXECUTABLE))
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(env);
        process->start(program, arguments);
        EXPECT_TRUE(process->waitForStarted(10000)) << program.toStdString();
        return process;
    }

    // Waits until the process has drawn its first frame.
    static bool firstFrame(QProcess &process, std::chrono::milliseconds deadline = 30s)
    {
        QByteArray seen;
        const bool drawn = waitUntil(
            [&] {
                seen += process.readAllStandardError();
                return seen.contains(frameLine) || process.state() == QProcess::NotRunning;
            },
            deadline);
        return drawn && seen.contains(frameLine);
    }

    static bool finished(QProcess &process, std::chrono::milliseconds deadline = 10s)
    {
        return waitUntil([&] { return process.state() == QProcess::NotRunning; }, deadline);
    }

    static int linesWith(const QString &text)
    {
        int count = 0;
        for (const QString &line : logLines())
            count += line.contains(text) ? 1 : 0;
        return count;
    }

    static QString instanceFile(const char *suffix)
    {
        return TestHome::runtimeDir() + QStringLiteral("/orvanta-%1.%2").arg(::getuid()).arg(QLatin1String(suffix));
    }
};

TEST_F(ShellProcessTest, TheExecutableShowsItsWindowAndDrawsTheFirstFrame)
{
    const auto app = launch();
    ASSERT_TRUE(firstFrame(*app));
    EXPECT_TRUE(waitUntil([] { return linesWith(QStringLiteral("event.app_start")) == 1; }));
    EXPECT_EQ(linesWith(QStringLiteral("telemetry.initialized")), 1);
    EXPECT_EQ(app->state(), QProcess::Running);
}

TEST_F(ShellProcessTest, ASecondLaunchHandsTheWindowToTheRunningAppAndEnds)
{
    const auto first = launch();
    ASSERT_TRUE(firstFrame(*first));

    const auto second = launch();
    ASSERT_TRUE(finished(*second));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_FALSE(second->readAllStandardError().contains(frameLine));

    EXPECT_TRUE(waitUntil([] { return linesWith(QStringLiteral("Another launch asked for the window")) == 1; }));
    // Only the first launch ever built a model.
    EXPECT_EQ(linesWith(QStringLiteral("telemetry.initialized")), 1);
    EXPECT_EQ(first->state(), QProcess::Running);
}

TEST_F(ShellProcessTest, AfterACrashTheNextLaunchTakesOverTheLeftoverFiles)
{
    const auto crashed = launch();
    ASSERT_TRUE(firstFrame(*crashed));
    crashed->kill();
    ASSERT_TRUE(finished(*crashed));
    EXPECT_TRUE(QFile::exists(instanceFile("lock")));
    EXPECT_TRUE(QFile::exists(instanceFile("socket")));

    const auto next = launch();
    ASSERT_TRUE(firstFrame(*next));
    const auto later = launch();
    ASSERT_TRUE(finished(*later));
    EXPECT_EQ(later->exitCode(), 0);
    EXPECT_TRUE(waitUntil([] { return linesWith(QStringLiteral("Another launch asked for the window")) == 1; }));
    EXPECT_EQ(next->state(), QProcess::Running);
}

TEST_F(ShellProcessTest, ASnapshotLaunchTakesNoPartInTheHandOver)
{
    const auto app = launch();
    ASSERT_TRUE(firstFrame(*app));
    const auto snapshot = launch({QStringLiteral("--snapshot")});
    ASSERT_TRUE(firstFrame(*snapshot));
    EXPECT_EQ(linesWith(QStringLiteral("Another launch asked for the window")), 0);
}

TEST_F(ShellProcessTest, QuitEndsTheProcessAtOnceWhileAnEngineStartIsPending)
{
    // An engine that answers its health only after a minute: the start waits up to 25 s.
    installEngine(engineFolder(), QStringLiteral("kavrin"));
    const QString record = home() + QStringLiteral("/engine-start.json");
    QProcessEnvironment env = environment(QStringLiteral("127.0.0.1:%1").arg(TestHttpServer::freePort()));
    env.insert(QStringLiteral("KAVRIN_TEST_ENGINE_HEALTH_DELAY_MS"), QStringLiteral("60000"));
    env.insert(QStringLiteral("KAVRIN_TEST_ENGINE_ENV_OUT"), record);

    const auto app = launch({}, env, QStringLiteral(ORVANTA_QUIT_PROBE));
    QByteArray out;
    ASSERT_TRUE(waitUntil(
        [&] {
            out += app->readAllStandardOutput();
            return out.contains("pending\n") || app->state() == QProcess::NotRunning;
        },
        30s));
    ASSERT_TRUE(out.contains("pending\n")) << app->readAllStandardError().toStdString();

    app->write("quit\n");
    // Far below the engine start's 25 s wait.
    ASSERT_TRUE(finished(*app, 5s));
    EXPECT_EQ(app->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app->exitCode(), 0);
    // The log was flushed before the end.
    EXPECT_EQ(linesWith(QStringLiteral("Quitting with the engine start pending")), 1);
}

} // namespace
