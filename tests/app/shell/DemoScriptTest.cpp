// scripts/demo as a user runs it, on the app already built (ORVANTA_DEMO_NO_BUILD), offscreen in
// a demo home inside the test's home: a second demo on the same home shows the first one's window
// and starts nothing, --fresh is refused while a demo runs, and a signal to the script quits its
// app through the app's quit and then stops the engine that demo started.
#include "TestHome.h"
#include "RunTask.h"
#include "OrvantaTest.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

using namespace orvanta;
using namespace orvanta::test;
using namespace std::chrono_literals;

namespace {

const QByteArray frameLine = "Frame rendered";

class DemoScriptTest : public OrvantaTest
{
protected:
    static QString demoRoot() { return home() + QStringLiteral("/demo"); }
    static QString demoLog() { return demoRoot() + QStringLiteral("/home/.local/state/Pelmora/orvanta.log"); }
    static QString demoEngine() { return demoRoot() + QStringLiteral("/home/.pelmora/bin/kavrin"); }

    static std::unique_ptr<QProcess> demo(const QStringList &arguments = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ORVANTA_DEMO_HOME"), demoRoot());
        env.insert(QStringLiteral("ORVANTA_DEMO_NO_BUILD"), QStringLiteral("1"));
        env.insert(QStringLiteral("ORVANTA_BUILD_DIR"), QStringLiteral(ORVANTA_BUILD_DIR));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.scenegraph.time.renderloop=true"));
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(env);
        process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        process->start(QStringLiteral("bash"), QStringList{QStringLiteral(ORVANTA_SOURCE_DIR "/scripts/demo")} + arguments);
        EXPECT_TRUE(process->waitForStarted(10000));
        return process;
    }

    static bool finished(QProcess &process, std::chrono::milliseconds deadline = 30s)
    {
        return waitUntil([&] { return process.state() == QProcess::NotRunning; }, deadline);
    }

    static int linesWith(const QString &text)
    {
        int count = 0;
        for (const QByteArray &line : readFile(demoLog()).split('\n'))
            count += QString::fromUtf8(line).contains(text) ? 1 : 0;
        return count;
    }

    // The demo engines running now: processes of the demo home's engine executable.
    static QList<qint64> demoEngines()
    {
        QList<qint64> pids;
        const QString engine = demoEngine();
        for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            bool number = false;
            const qint64 pid = entry.toLongLong(&number);
            if (!number)
                continue;
            const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/") + entry + QStringLiteral("/exe"));
            if (exe == engine || exe == engine + QStringLiteral(" (deleted)"))
                pids.append(pid);
        }
        return pids;
    }

    void TearDown() override
    {
        // Whatever a failed test left of the demos it started.
        for (const qint64 pid : demoEngines())
            ::kill(pid_t(pid), SIGKILL);
        OrvantaTest::TearDown();
    }
};

TEST_F(DemoScriptTest, ASecondDemoOnTheSameHomeShowsTheFirstOnesWindowAndASignalEndsADemoWithItsApp)
{
    const auto first = demo();
    QByteArray firstSaid;
    ASSERT_TRUE(waitUntil(
        [&] {
            firstSaid += first->readAllStandardError();
            return firstSaid.contains(frameLine) || first->state() == QProcess::NotRunning;
        },
        60s))
        << firstSaid.toStdString();
    ASSERT_TRUE(firstSaid.contains(frameLine)) << firstSaid.toStdString();
    // The app starts its engine once the window is up.
    ASSERT_TRUE(waitUntil([] { return demoEngines().size() == 1; }, 60s));
    const qint64 engine = demoEngines().constFirst();

    const auto second = demo();
    ASSERT_TRUE(finished(*second));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(second->readAllStandardOutput().contains("another demo runs"));
    EXPECT_FALSE(second->readAllStandardError().contains(frameLine));
    EXPECT_TRUE(waitUntil([] { return linesWith(QStringLiteral("Another launch asked for the window")) == 1; }));
    EXPECT_EQ(linesWith(QStringLiteral("event.app_start")), 1);

    // Starting over would pull the first demo's home from under it.
    const auto fresh = demo({QStringLiteral("--fresh")});
    ASSERT_TRUE(finished(*fresh));
    EXPECT_EQ(fresh->exitCode(), 1);
    EXPECT_TRUE(fresh->readAllStandardError().contains("quit it before starting over with --fresh"));

    // The first demo's engine serves on: the others ended nothing of it.
    EXPECT_EQ(demoEngines(), QList<qint64>{engine});
    EXPECT_EQ(first->state(), QProcess::Running);

    // A signal to the script (kill, a closed terminal) ends the demo: its app quits first, then
    // its engine is stopped.
    ASSERT_EQ(::kill(pid_t(first->processId()), SIGTERM), 0);
    ASSERT_TRUE(finished(*first));
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 143);
    EXPECT_EQ(linesWith(QStringLiteral("app.quit_signal signal=SIGTERM")), 1);
    EXPECT_TRUE(waitUntil([] { return demoEngines().isEmpty(); }));
    const QString runtime = demoRoot() + QStringLiteral("/run");
    EXPECT_FALSE(QFile::exists(runtime + QStringLiteral("/orvanta-%1.lock").arg(::getuid())));
    EXPECT_FALSE(QFile::exists(runtime + QStringLiteral("/orvanta-%1.socket").arg(::getuid())));
}

} // namespace
