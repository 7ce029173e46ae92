// The built executable as a user starts it, offscreen and in the test's home: its first frame,
// one app per user with a later launch handing over, recovery after a crash, a stale or silent
// holder of the lock, an app taken over while stopped or stalled that later resumes, a launch
// that stalled right after its claim, a lock file or runtime folder removed under a running
// app, a missing runtime folder, snapshot launches staying out of it, and quitting while an
// engine start is still pending.
#include "SingleInstance.h"
#include "SupervisorFixture.h"
#include "TestEngineProcess.h"
#include "TestHttpServer.h"

#include "conversation/ChatHistoryStore.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUuid>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

    // The environment of an app that stops the first time it opens or looks at `path`, until
    // the test opens the pipe at `hold` for writing and closes it (release()).
    static QProcessEnvironment heldAt(const QString &path, const QString &hold)
    {
        EXPECT_EQ(::mkfifo(QFile::encodeName(hold).constData(), 0600), 0);
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(ORVANTA_OPEN_HOLD));
        env.insert(QStringLiteral("ORVANTA_OPEN_HOLD_PATH"), path);
        env.insert(QStringLiteral("ORVANTA_OPEN_HOLD_FIFO"), hold);
        return env;
    }

    // An app held when it opens its personality file: surely still starting.
    static QProcessEnvironment heldAtPersonality(const QString &hold)
    {
        const QString personality = Paths::appSupportDir() + QStringLiteral("/personality.json");
        writeFile(personality, R"({"name":"Orvanta","systemPrompt":"You are Orvanta.","obsidianPath":""})");
        return heldAt(personality, hold);
    }

    // Waits until the process started with heldAt() is held there.
    static bool held(QProcess &process, QByteArray &said)
    {
        const bool stopped = waitUntil(
            [&] {
                said += process.readAllStandardError();
                return said.contains("open-hold: held") || process.state() == QProcess::NotRunning;
            },
            30s);
        return stopped && said.contains("open-hold: held");
    }

    // Lets a held process go on.
    static void release(const QString &hold)
    {
        const int fd = ::open(QFile::encodeName(hold).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        ::close(fd);
    }

    static std::unique_ptr<QProcess> launch(const QStringList &arguments = {},
                                            const QProcessEnvironment &env = environment(),
                                            const QString &program = QStringLiteral(ORVANTA_EXECUTABLE))
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(env);
        // Ended with the test, should it die before the process's destructor runs.
        process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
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

    // What a process started with watched() notes about its writes.
    static QString watchLog() { return TestHome::root() + QStringLiteral("/io-watch.log"); }
    static QProcessEnvironment watched(QProcessEnvironment env = environment())
    {
        const QString preload = env.value(QStringLiteral("LD_PRELOAD"));
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(ORVANTA_IO_WATCH) + (preload.isEmpty() ? QString() : QLatin1Char(' ') + preload));
        env.insert(QStringLiteral("ORVANTA_IO_WATCH_LOG"), watchLog());
        return env;
    }
    // The files of the user's stores (data, settings, documents) the watched process wrote,
    // created, moved or removed after the first `from` bytes of its notes.
    static QStringList storeWrites(qsizetype from)
    {
        QStringList writes;
        const QStringList stores{TestHome::dataHome() + QLatin1Char('/'), TestHome::configHome() + QLatin1Char('/'),
                                 home() + QStringLiteral("/Documents/")};
        for (const QByteArray &line : readFile(watchLog()).mid(from).split('\n')) {
            const QString path = QString::fromLocal8Bit(line.mid(6));
            if (line.startsWith("write ")
                && std::any_of(stores.begin(), stores.end(), [&path](const QString &store) { return path.startsWith(store); }))
                writes.append(path);
        }
        return writes;
    }

    // Whether the process is stopped (by a signal, or a debugger).
    static bool stopped(qint64 pid)
    {
        const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
        const qsizetype close = stat.lastIndexOf(')');
        return close >= 0 && (stat.mid(close + 2, 1) == "T" || stat.mid(close + 2, 1) == "t");
    }
};

// One thread of a process stopped as a debugger stops it, the others running on; it runs again
// when this ends. Here the app's GUI thread, the process's first.
class ThreadStall
{
public:
    explicit ThreadStall(pid_t thread)
        : m_thread(thread)
    {
        if (::ptrace(PTRACE_SEIZE, thread, nullptr, nullptr) != 0) {
            m_error = std::strerror(errno);
            return;
        }
        m_seized = true;
        int status = 0;
        if (::ptrace(PTRACE_INTERRUPT, thread, nullptr, nullptr) != 0 || ::waitpid(thread, &status, __WALL) != thread
            || !WIFSTOPPED(status))
            m_error = std::strerror(errno);
    }
    ~ThreadStall() { release(); }

    bool holds() const { return m_seized && m_error.empty(); }
    const std::string &error() const { return m_error; }
    void release()
    {
        if (std::exchange(m_seized, false))
            ::ptrace(PTRACE_DETACH, m_thread, nullptr, nullptr);
    }

private:
    pid_t m_thread;
    bool m_seized = false;
    std::string m_error;
};

TEST_F(ShellProcessTest, TheExecutableShowsItsWindowAndDrawsTheFirstFrame)
{
    const auto app = launch();
    ASSERT_TRUE(firstFrame(*app));
    EXPECT_TRUE(waitUntil([] { return linesWith(QStringLiteral("event.app_start")) == 1; }));
    EXPECT_EQ(linesWith(QStringLiteral("telemetry.initialized")), 1);
    EXPECT_EQ(app->state(), QProcess::Running);
}

// The first frame waits for none of the controls module, whose plugins and types would cost the
// start 10 to 15 ms: the window, the chat screen, the composer, the onboarding's first card and
// a conversation's rows are plain items, and what needs the controls (the menus, the other
// tabs) is made after the frame. The QML engine's import trace tells what was read before it.
class FirstFrameImportsTest : public ShellProcessTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(FirstFrameImportsTest, LeaveOutTheControlsModule)
{
    if (GetParam()) {
        UserDefaults::standard().setBool(QStringLiteral("orvanta.onboarding.completed"), true);
        QList<PersistedMessage> history;
        for (int turn = 0; turn < 6; ++turn) {
            const QDateTime when = QDateTime::currentDateTimeUtc().addSecs(turn - 10);
            history.append({QUuid::createUuid(), QStringLiteral("user"), QStringLiteral("¿Paso %1?").arg(turn), when});
            history.append({QUuid::createUuid(), QStringLiteral("robot"),
                            QStringLiteral("Así:\n```sh\nls -la\n```\nY **listo**."), when, 1200,
                            QList<QString>{QStringLiteral("notes.md")}});
        }
        ChatHistoryStore::save(history);
    }
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("QML_IMPORT_TRACE"), QStringLiteral("1"));
    const auto app = launch({}, env);
    QByteArray seen;
    ASSERT_TRUE(waitUntil(
        [&] {
            seen += app->readAllStandardError();
            return seen.contains(frameLine) || app->state() == QProcess::NotRunning;
        },
        30s));
    ASSERT_TRUE(seen.contains(frameLine)) << seen.right(2000).toStdString();
    const QByteArray before = seen.left(seen.indexOf(frameLine));
    EXPECT_TRUE(before.contains("Orvanta/qml/Chat/ChatScreen.qml")) << "the trace is on";
    EXPECT_TRUE(before.contains(GetParam() ? "Orvanta/qml/Chat/MessageRow.qml" : "Orvanta/qml/Onboarding/GreetingView.qml"));
    for (const char *module : {"QtQuick.Controls", "QtQuick/Controls", "QtQuick.Templates", "QtQuick/Templates"})
        EXPECT_FALSE(before.contains(module)) << module;
    EXPECT_EQ(app->state(), QProcess::Running);
}

INSTANTIATE_TEST_SUITE_P(Homes, FirstFrameImportsTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? "AConversation" : "AFreshHome";
                         });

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

// Logging out (SIGHUP, then SIGTERM), `systemctl --user stop` or `kill` (SIGTERM), Ctrl+C in a
// terminal (SIGINT): the app ends as its Quit does, giving up its place, and a later launch
// starts afresh.
struct QuitSignalCase
{
    const char *name;
    int number;
};

class QuitSignalProcessTest : public ShellProcessTest, public ::testing::WithParamInterface<QuitSignalCase>
{
};

TEST_P(QuitSignalProcessTest, EndsTheAppAsItsQuitDoes)
{
    const QuitSignalCase &c = GetParam();
    const auto app = launch();
    ASSERT_TRUE(firstFrame(*app));
    ASSERT_TRUE(QFile::exists(instanceFile("socket")));

    ASSERT_EQ(::kill(pid_t(app->processId()), c.number), 0);
    ASSERT_TRUE(finished(*app));
    EXPECT_EQ(app->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app->exitCode(), 0);
    EXPECT_EQ(linesWith(QStringLiteral("app.quit_signal signal=") + QLatin1String(c.name)), 1);
    EXPECT_FALSE(QFile::exists(instanceFile("socket")));
    EXPECT_FALSE(QFile::exists(instanceFile("lock")));

    const auto later = launch();
    ASSERT_TRUE(firstFrame(*later));
    EXPECT_EQ(linesWith(QStringLiteral("telemetry.initialized")), 2);
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignalProcessTest,
                         ::testing::Values(QuitSignalCase{"SIGTERM", SIGTERM}, QuitSignalCase{"SIGINT", SIGINT},
                                           QuitSignalCase{"SIGHUP", SIGHUP}),
                         [](const ::testing::TestParamInfo<QuitSignalCase> &info) { return std::string(info.param.name); });

// A signal that whoever started the app ignored stays ignored: `nohup orvanta` (SIGHUP), and a
// job a shell starts in the background (SIGINT) or a starter that ignores SIGTERM. The app says
// so in its log, keeps running when that signal comes, and still ends through its quit on the
// others.
struct IgnoredSignalCase
{
    const char *name;
    int ignored;
    const char *ignoredName;
    int ending;
    const char *endingName;
    bool throughNohup;   // started by nohup(1) itself
};

class IgnoredSignalProcessTest : public ShellProcessTest, public ::testing::WithParamInterface<IgnoredSignalCase>
{
protected:
    // The signals set in one of the masks of /proc/<pid>/status ("SigIgn", "SigCgt").
    static quint64 signalMask(qint64 pid, const QByteArray &field)
    {
        for (const QByteArray &line : readFile(QStringLiteral("/proc/%1/status").arg(pid)).split('\n')) {
            if (line.startsWith(field + ':'))
                return line.mid(field.size() + 1).trimmed().toULongLong(nullptr, 16);
        }
        return 0;
    }
    static quint64 bit(int number) { return quint64(1) << (number - 1); }
};

TEST_P(IgnoredSignalProcessTest, StaysIgnoredWhileTheOthersEndTheApp)
{
    const IgnoredSignalCase &c = GetParam();
    std::unique_ptr<QProcess> app;
    if (c.throughNohup) {
        app = launch({QStringLiteral(ORVANTA_EXECUTABLE)}, environment(), QStringLiteral("nohup"));
    } else {
        app = std::make_unique<QProcess>();
        app->setProcessEnvironment(environment());
        const int ignored = c.ignored;
        app->setChildProcessModifier([ignored] {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::signal(ignored, SIG_IGN);
        });
        app->start(QStringLiteral(ORVANTA_EXECUTABLE), {});
        ASSERT_TRUE(app->waitForStarted(10000));
    }
    ASSERT_TRUE(firstFrame(*app));
    const qint64 pid = app->processId();
    // Its handlers are in place by the first frame.
    EXPECT_TRUE(signalMask(pid, "SigIgn") & bit(c.ignored));
    EXPECT_FALSE(signalMask(pid, "SigCgt") & bit(c.ignored));
    EXPECT_TRUE(signalMask(pid, "SigCgt") & bit(c.ending));
    EXPECT_TRUE(waitUntil([&] {
        return linesWith(QStringLiteral("app.quit_signal_ignored signal=") + QLatin1String(c.ignoredName)) == 1;
    }));

    // Discarded as it is sent: the app never sees it.
    ASSERT_EQ(::kill(pid_t(pid), c.ignored), 0);
    ASSERT_EQ(::kill(pid_t(pid), c.ending), 0);
    ASSERT_TRUE(finished(*app));
    EXPECT_EQ(app->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app->exitCode(), 0);
    EXPECT_EQ(linesWith(QStringLiteral("app.quit_signal signal=")), 1);
    EXPECT_EQ(linesWith(QStringLiteral("app.quit_signal signal=") + QLatin1String(c.endingName)), 1);
    EXPECT_FALSE(QFile::exists(instanceFile("lock")));
}

INSTANTIATE_TEST_SUITE_P(
    Signals, IgnoredSignalProcessTest,
    ::testing::Values(IgnoredSignalCase{"Nohup", SIGHUP, "SIGHUP", SIGTERM, "SIGTERM", true},
                      IgnoredSignalCase{"BackgroundJob", SIGINT, "SIGINT", SIGHUP, "SIGHUP", false},
                      IgnoredSignalCase{"TermIgnored", SIGTERM, "SIGTERM", SIGINT, "SIGINT", false}),
    [](const ::testing::TestParamInfo<IgnoredSignalCase> &info) { return std::string(info.param.name); });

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

// A first app held before its window exists (here at its personality file, as a slow disk or a
// long start would hold it) and a later launch meanwhile: the later one is told the app is
// starting, ends without taking over, and the first shows its window for it once it has one.
// One app.
TEST_F(ShellProcessTest, ALaunchWhileTheAppIsStartingNeverTakesOver)
{
    const QString hold = home() + QStringLiteral("/hold");
    QProcessEnvironment env;
    ASSERT_NO_FATAL_FAILURE(env = heldAtPersonality(hold));

    const auto first = launch({}, env);
    QByteArray firstSaid;
    ASSERT_TRUE(held(*first, firstSaid)) << firstSaid.toStdString();

    const auto later = launch();
    ASSERT_TRUE(finished(*later, 15s));
    EXPECT_EQ(later->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(later->exitCode(), 0);
    const QByteArray laterSaid = later->readAllStandardError();
    EXPECT_TRUE(laterSaid.contains("Orvanta is starting")) << laterSaid.toStdString();
    EXPECT_FALSE(laterSaid.contains(frameLine));
    firstSaid += first->readAllStandardError();
    EXPECT_FALSE(firstSaid.contains(frameLine));
    EXPECT_EQ(linesWith(QStringLiteral("Another launch asked for the window")), 0);

    // The start goes on: its window shows, and the later launch's request with it.
    ASSERT_NO_FATAL_FAILURE(release(hold));
    ASSERT_TRUE(firstFrame(*first));
    EXPECT_TRUE(waitUntil([] { return linesWith(QStringLiteral("Another launch asked for the window")) == 1; }));
    EXPECT_EQ(linesWith(QStringLiteral("this launch takes its place")), 0);
    EXPECT_EQ(linesWith(QStringLiteral("telemetry.initialized")), 1);
    EXPECT_EQ(first->state(), QProcess::Running);
}

// The whole app stopped while it starts (here held at its personality file first, so that it is
// surely starting) for longer than a later launch waits for an answer: that launch takes its
// place. Resumed, the stopped app goes on with its start but writes none of the user's files,
// and ends; the app in its place stays the one a launch hands over to.
TEST_F(ShellProcessTest, AnAppStoppedWhileStartingEndsWithoutWritingOnceResumedAfterATakeOver)
{
    const QString hold = home() + QStringLiteral("/hold");
    QProcessEnvironment env;
    ASSERT_NO_FATAL_FAILURE(env = heldAtPersonality(hold));

    const auto first = launch({}, watched(env));
    QByteArray firstSaid;
    ASSERT_TRUE(held(*first, firstSaid)) << firstSaid.toStdString();
    const qint64 pid = first->processId();
    ASSERT_EQ(::kill(pid_t(pid), SIGSTOP), 0);
    ASSERT_TRUE(waitUntil([&] { return stopped(pid); }));

    const auto second = launch();
    ASSERT_TRUE(firstFrame(*second));
    EXPECT_EQ(linesWith(QStringLiteral("this launch takes its place")), 1);
    const qsizetype resumedAt = readFile(watchLog()).size();

    // Resumed, and its start let go on (its held open is waiting for the FIFO again).
    ASSERT_EQ(::kill(pid_t(pid), SIGCONT), 0);
    int writer = -1;
    ASSERT_TRUE(waitUntil([&] {
        writer = ::open(QFile::encodeName(hold).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return writer >= 0 || first->state() == QProcess::NotRunning;
    }));
    if (writer >= 0)
        ::close(writer);
    ASSERT_TRUE(finished(*first, 30s));
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0);
    EXPECT_FALSE(first->readAllStandardError().contains(frameLine));
    EXPECT_EQ(linesWith(QStringLiteral("has taken this app's place; it ends without writing")), 1);
    // Its start would have saved the settings of a first launch.
    EXPECT_GE(linesWith(QStringLiteral("Store write refused (another launch has taken this app's place): defaults.json")), 1);
    EXPECT_EQ(storeWrites(resumedAt).join(QLatin1Char('\n')).toStdString(), "");

    EXPECT_EQ(second->state(), QProcess::Running);
    EXPECT_TRUE(QFile::exists(instanceFile("lock")));
    const auto later = launch();
    ASSERT_TRUE(finished(*later, 15s));
    EXPECT_EQ(later->exitCode(), 0);
    EXPECT_TRUE(waitUntil([] { return linesWith(QStringLiteral("Another launch asked for the window")) == 1; }));
    EXPECT_EQ(second->state(), QProcess::Running);
}

// A ready app whose window's thread stalls (the rest of the app running on, its socket thread
// included) for longer than a later launch waits for an answer: that launch takes its place.
// When the thread runs again, the app writes none of the user's files and ends.
TEST_F(ShellProcessTest, AReadyAppWhoseWindowStallsEndsWithoutWritingOnceItResumesAfterATakeOver)
{
    QList<PersistedMessage> history{{QUuid::createUuid(), QStringLiteral("user"), QStringLiteral("MENSAJE-DE-A"),
                                     QDateTime::currentDateTimeUtc().addSecs(-5)}};
    ChatHistoryStore::save(history);
    const auto first = launch({}, watched());
    ASSERT_TRUE(firstFrame(*first));
    ThreadStall stall(pid_t(first->processId()));
    if (!stall.holds())
        GTEST_SKIP() << "cannot stop one thread of the app here: " << stall.error();

    const auto second = launch();
    ASSERT_TRUE(firstFrame(*second));
    EXPECT_EQ(linesWith(QStringLiteral("this launch takes its place")), 1);
    const qsizetype resumedAt = readFile(watchLog()).size();

    stall.release();
    ASSERT_TRUE(finished(*first, 30s));
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0);
    EXPECT_EQ(linesWith(QStringLiteral("has taken this app's place; it ends without writing")), 1);
    EXPECT_EQ(storeWrites(resumedAt).join(QLatin1Char('\n')).toStdString(), "");
    EXPECT_TRUE(readFile(ChatHistoryStore::fileURL()).contains("MENSAJE-DE-A"));

    EXPECT_EQ(second->state(), QProcess::Running);
    const auto later = launch();
    ASSERT_TRUE(finished(*later, 15s));
    EXPECT_EQ(later->exitCode(), 0);
    EXPECT_TRUE(waitUntil([] { return linesWith(QStringLiteral("Another launch asked for the window")) == 1; }));
}

// A launch that stalled right after taking the lock (here held as it looks at the socket's path,
// the worst moment: after it made sure the lock was still its own) while a later launch found
// nobody answering and took its place. Resumed, it ends; the app in its place stays the one a
// launch hands over to, with its window, and is never taken over itself.
TEST_F(ShellProcessTest, ALaunchThatStalledAfterItsClaimLeavesTheAppInItsPlaceReachable)
{
    const QString hold = home() + QStringLiteral("/hold");
    QProcessEnvironment env;
    ASSERT_NO_FATAL_FAILURE(env = heldAt(instanceFile("socket"), hold));

    const auto stalled = launch({}, env);
    QByteArray stalledSaid;
    ASSERT_TRUE(held(*stalled, stalledSaid)) << stalledSaid.toStdString();

    const auto inItsPlace = launch();
    ASSERT_TRUE(firstFrame(*inItsPlace));
    EXPECT_EQ(linesWith(QStringLiteral("this launch takes its place")), 1);

    ASSERT_NO_FATAL_FAILURE(release(hold));
    ASSERT_TRUE(finished(*stalled, 30s));
    EXPECT_EQ(stalled->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(stalled->exitCode(), 0);
    EXPECT_FALSE(stalled->readAllStandardError().contains(frameLine));
    EXPECT_EQ(linesWith(QStringLiteral("has taken this app's place; it ends without writing")), 1);
    // Held after its look at the lock, the stalled launch replaced the socket, and removed its
    // own as it ended: the app in its place makes its socket again at its next check.
    EXPECT_TRUE(waitUntil([] { return linesWith(QStringLiteral("listening on it again")) >= 1; }, 15s));

    const auto later = launch();
    ASSERT_TRUE(finished(*later, 15s));
    EXPECT_EQ(later->exitCode(), 0);
    EXPECT_FALSE(later->readAllStandardError().contains(frameLine));
    EXPECT_TRUE(waitUntil([] { return linesWith(QStringLiteral("Another launch asked for the window")) == 1; }));
    EXPECT_EQ(linesWith(QStringLiteral("this launch takes its place")), 1);
    EXPECT_EQ(linesWith(QStringLiteral("telemetry.initialized")), 1);
    EXPECT_EQ(inItsPlace->state(), QProcess::Running);
}

// A lock file that is merely gone, alone or with its folder, while no other app runs: that is no
// take-over. The app keeps running, makes its lock and socket again, says nothing of a take-over,
// and a later launch hands over to it.
class LockGoneTest : public ShellProcessTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(LockGoneTest, TheAppKeepsRunningAndMakesItAgain)
{
    const auto app = launch();
    ASSERT_TRUE(firstFrame(*app));
    if (GetParam())
        ASSERT_TRUE(QDir(TestHome::runtimeDir()).removeRecursively());
    else
        ASSERT_TRUE(QFile::remove(instanceFile("lock")));

    // Made again by the app itself: its process is named in the lock file.
    const QByteArray holder = QByteArray::number(app->processId()) + '\n';
    EXPECT_TRUE(waitUntil([&] { return readFile(instanceFile("lock")).startsWith(holder) && QFileInfo::exists(instanceFile("socket")); }));
    EXPECT_EQ(modeOf(TestHome::runtimeDir()), 0700);
    const auto later = launch();
    ASSERT_TRUE(finished(*later, 15s));
    EXPECT_EQ(later->exitCode(), 0);
    EXPECT_TRUE(waitUntil([] { return linesWith(QStringLiteral("Another launch asked for the window")) == 1; }));
    EXPECT_EQ(app->state(), QProcess::Running);
    EXPECT_EQ(linesWith(QStringLiteral("is gone; no other launch holds the place")), 1);
    EXPECT_EQ(linesWith(QStringLiteral("made the lock file")), 1);
    EXPECT_EQ(linesWith(QStringLiteral("taken this app's place")), 0);
    EXPECT_EQ(linesWith(QStringLiteral("this launch takes its place")), 0);
    EXPECT_EQ(linesWith(QStringLiteral("Store write refused")), 0);
}

INSTANTIATE_TEST_SUITE_P(Removed, LockGoneTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? "WithItsFolder" : "Alone";
                         });

// A lock file left by an app on another host's name (a home shared between machines, a host
// renamed) and a folder standing where the socket belongs: the launch starts at once, and a
// later launch hands over to it.
TEST_F(ShellProcessTest, AStaleLockFromAnotherHostAndAFolderAtTheSocketNeverStopALaunch)
{
    writeFile(instanceFile("lock"), "4194000\norvanta\nanother-host\n");
    ASSERT_TRUE(QDir().mkpath(instanceFile("socket")));

    const auto app = launch();
    ASSERT_TRUE(firstFrame(*app, 20s));
    const auto later = launch();
    ASSERT_TRUE(finished(*later));
    EXPECT_EQ(later->exitCode(), 0);
    EXPECT_TRUE(waitUntil([] { return linesWith(QStringLiteral("Another launch asked for the window")) == 1; }));
    EXPECT_EQ(linesWith(QStringLiteral("telemetry.initialized")), 1);
    EXPECT_EQ(QDir(TestHome::runtimeDir()).entryList({QStringLiteral("*.moved-aside-*")}, QDir::Dirs).size(), 1);
    EXPECT_EQ(app->state(), QProcess::Running);
}

// An app holding the lock that never answers (here this test process, which never listens):
// once the hand-over has failed, the launch takes its place instead of ending with an error.
TEST_F(ShellProcessTest, ARunningAppThatNeverAnswersIsTakenOver)
{
    SingleInstance hung(TestHome::runtimeDir());
    ASSERT_TRUE(hung.claim());

    const auto app = launch();
    ASSERT_TRUE(firstFrame(*app));
    EXPECT_EQ(linesWith(QStringLiteral("this launch takes its place")), 1);
    // From now on the new app is the one a later launch hands over to.
    const auto later = launch();
    ASSERT_TRUE(finished(*later));
    EXPECT_EQ(later->exitCode(), 0);
    EXPECT_TRUE(waitUntil([] { return linesWith(QStringLiteral("Another launch asked for the window")) == 1; }));
    EXPECT_EQ(linesWith(QStringLiteral("telemetry.initialized")), 1);
}

// Without XDG_RUNTIME_DIR, Qt's fallback /tmp/runtime-<user> may have been made by another
// user first (here a file stands there when no other user can be had). The guard keeps a
// private folder of its own instead, and a second launch still hands over.
TEST_F(ShellProcessTest, WithoutARuntimeFolderTheGuardKeepsAPrivateFolderOfItsOwn)
{
    const QString temp = home() + QStringLiteral("/tmp");
    const passwd *user = ::getpwuid(::geteuid());
    ASSERT_NE(user, nullptr);
    const QString squatted = temp + QStringLiteral("/runtime-") + QString::fromLocal8Bit(user->pw_name);
    if (::geteuid() == 0) {
        ASSERT_TRUE(QDir().mkpath(squatted));
        ASSERT_EQ(::chown(QFile::encodeName(squatted).constData(), 65534, 65534), 0);
    } else {
        writeFile(squatted, "not a folder");
    }
    QProcessEnvironment env = environment();
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.insert(QStringLiteral("TMPDIR"), temp);

    const auto first = launch({}, env);
    ASSERT_TRUE(firstFrame(*first));
    const auto second = launch({}, env);
    ASSERT_TRUE(finished(*second));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_FALSE(second->readAllStandardError().contains(frameLine));
    EXPECT_TRUE(waitUntil([] { return linesWith(QStringLiteral("Another launch asked for the window")) == 1; }));
    EXPECT_EQ(linesWith(QStringLiteral("telemetry.initialized")), 1);

    const QString own = TestHome::stateHome() + QStringLiteral("/Pelmora/runtime");
    EXPECT_EQ(modeOf(own), 0700);
    EXPECT_TRUE(QFileInfo::exists(own + QStringLiteral("/orvanta-%1.lock").arg(::getuid())));
    EXPECT_GE(linesWith(QStringLiteral("XDG_RUNTIME_DIR is not set; using ") + own), 1);
    EXPECT_EQ(linesWith(QStringLiteral("running without the single-instance check")), 0);
    EXPECT_EQ(QDir(TestHome::runtimeDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), QStringList());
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
