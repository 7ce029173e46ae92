// A signal that ends the app right after a long reply has ended in its window (a desktop logging
// out, `systemctl --user stop`, `kill`, Ctrl+C in a terminal): the app ends as its Quit does,
// and the reply is on disk, whole, once the process is gone. And the user starting the app again
// while that quit is still saving: the new launch waits for the end, then starts with the reply.
// The app runs in a process of its own (orvanta-turn-probe), the test engine in this one.
#include "ReadinessTesting.h"
#include "QtPrinters.h"
#include "RunTask.h"

#include "conversation/ChatHistoryStore.h"
#include "platform/Paths.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace orvanta;
using namespace orvanta::test;
using namespace std::chrono_literals;

namespace {

struct SignalCase
{
    const char *name;
    int number;
};

// A mebibyte in paragraphs of a kilobyte, in tokens of 64 characters: far past what is saved at
// once, so the turn's save is written on the history writer's thread.
struct LongReply
{
    QString text;
    QList<QByteArray> lines;

    LongReply()
    {
        for (int i = 0; i < 16384; ++i) {
            QString token = QStringLiteral("Trozo %1 de una respuesta larga, que llega poco a poco").arg(i, 5, 10, QLatin1Char('0'));
            token = token.leftJustified(62, QLatin1Char('.')) + (i % 16 == 15 ? QStringLiteral("\n\n") : QStringLiteral("  "));
            text += token;
            const QJsonObject delta{{QStringLiteral("content"), token}};
            const QJsonObject choice{{QStringLiteral("delta"), delta}};
            lines.append("data: " + QJsonDocument(QJsonObject{{QStringLiteral("choices"), QJsonArray{choice}}}).toJson(QJsonDocument::Compact));
        }
        lines.append("data: [DONE]");
        text = text.trimmed();
    }
};

const QString question = QStringLiteral("Cuéntame una historia larga");

class QuitSignalTest : public ReadinessTest, public ::testing::WithParamInterface<SignalCase>
{
protected:
    QProcessEnvironment probeEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ORVANTA_ENGINE_ADDRESS"), QStringLiteral("127.0.0.1:%1").arg(enginePort()));
        env.insert(QStringLiteral("ORVANTA_ENGINE_DIRS"), engineFolder());
        env.insert(QStringLiteral("ORVANTA_PROBE_CATALOG"), catalogPath());
        env.insert(QStringLiteral("ORVANTA_PROBE_QUESTION"), question);
        return env;
    }

    static void start(QProcess &process, const QString &program, const QProcessEnvironment &env)
    {
        process.setProcessEnvironment(env);
        process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        process.start(program, {});
        ASSERT_TRUE(process.waitForStarted(10000)) << program.toStdString();
    }

    // Waits until what `process` wrote to `channel` holds every one of `lines`.
    static bool said(QProcess &process, QProcess::ProcessChannel channel, QByteArray &seen, const QList<QByteArray> &lines,
                     std::chrono::milliseconds deadline = 90s)
    {
        const auto all = [&] {
            return std::all_of(lines.begin(), lines.end(), [&](const QByteArray &line) { return seen.contains(line); });
        };
        const bool done = waitUntil(
            [&] {
                process.setReadChannel(channel);
                seen += process.readAll();
                return all() || process.state() == QProcess::NotRunning;
            },
            deadline);
        return done && all();
    }

    // What the app listening on the single-instance socket answers a later launch's request: a
    // line, or nothing.
    static QByteArray answerToALaterLaunch()
    {
        const QByteArray path = QFile::encodeName(TestHome::runtimeDir() + QStringLiteral("/orvanta-%1.socket").arg(::getuid()));
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        QByteArray reply;
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0 && ::send(fd, "show\n", 5, MSG_NOSIGNAL) == 5) {
            pollfd waiting = {fd, POLLIN, 0};
            char buffer[64];
            ssize_t got = 0;
            while (!reply.contains('\n') && ::poll(&waiting, 1, 2000) > 0 && (got = ::read(fd, buffer, sizeof buffer)) > 0)
                reply.append(buffer, got);
        }
        ::close(fd);
        return reply;
    }

    // Lets the save held at the FIFO go on.
    static void releaseSave(const QString &fifo)
    {
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        ::close(fd);
    }
};

TEST_P(QuitSignalTest, ALongReplyJustShownIsOnDiskOnceTheSignalHasEndedTheApp)
{
    const SignalCase &c = GetParam();
    const LongReply reply;
    engineUp().route("POST", QStringLiteral("/api/stream"), ScriptedReply::eventStream(reply.lines));
    putModelFile(QStringLiteral("chat-a.gguf"));

    QProcess app;
    ASSERT_NO_FATAL_FAILURE(start(app, QStringLiteral(ORVANTA_TURN_PROBE), probeEnvironment()));
    QByteArray out;
    ASSERT_TRUE(said(app, QProcess::StandardOutput, out, {"shown "})) << app.readAllStandardError().toStdString();
    ASSERT_EQ(out, QByteArray("shown ") + QByteArray::number(reply.text.size()) + '\n') << app.readAllStandardError().toStdString();

    // At once: the save is still being written.
    ASSERT_EQ(::kill(pid_t(app.processId()), c.number), 0);
    ASSERT_TRUE(waitUntil([&] { return app.state() == QProcess::NotRunning; }, 30s));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_EQ(records(QStringLiteral("app.quit_signal")), QStringList{QStringLiteral("CRUMB app.quit_signal signal=") + QLatin1String(c.name)});

    const QList<PersistedMessage> saved = ChatHistoryStore::load(Paths::appSupportDir());
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved.first().text, question);
    EXPECT_EQ(saved.last().role, QStringLiteral("robot"));
    EXPECT_EQ(saved.last().text.size(), reply.text.size());
    EXPECT_TRUE(saved.last().text == reply.text) << "the saved reply differs from the one shown";
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignalTest,
                         ::testing::Values(SignalCase{"SIGTERM", SIGTERM}, SignalCase{"SIGINT", SIGINT},
                                           SignalCase{"SIGHUP", SIGHUP}),
                         [](const ::testing::TestParamInfo<SignalCase> &info) { return std::string(info.param.name); });

// The user quits (Ctrl+Q, or the desktop's SIGTERM) right after a long reply, and starts the app
// again while the quit's last save is still being written (here held until the test lets it go,
// as a slow or network home folder holds it). The new launch is never the one that loses: it
// waits until the quitting app has ended, then starts as the first launch does, and its window
// has the whole conversation. One app at the end.
class QuitWhileSavingTest : public QuitSignalTest
{
};

TEST_P(QuitWhileSavingTest, ALaunchMeanwhileWaitsForTheEndAndStartsWithTheReply)
{
    const SignalCase &c = GetParam();
    const LongReply reply;
    engineUp().route("POST", QStringLiteral("/api/stream"), ScriptedReply::eventStream(reply.lines));
    putModelFile(QStringLiteral("chat-a.gguf"));
    const QString hold = home() + QStringLiteral("/save-hold");
    ASSERT_EQ(::mkfifo(QFile::encodeName(hold).constData(), 0600), 0);

    QProcessEnvironment env = probeEnvironment();
    env.insert(QStringLiteral("ORVANTA_PROBE_SAVE_HOLD"), hold);
    QProcess first;
    ASSERT_NO_FATAL_FAILURE(start(first, QStringLiteral(ORVANTA_TURN_PROBE), env));
    QByteArray firstOut;
    ASSERT_TRUE(said(first, QProcess::StandardOutput, firstOut, {"held\n", "shown "})) << first.readAllStandardError().toStdString();

    if (c.number)
        ASSERT_EQ(::kill(pid_t(first.processId()), c.number), 0);
    else
        first.write("quit\n");
    // The quitting app tells a later launch so at once, however long its save takes.
    ASSERT_TRUE(waitUntil([] { return answerToALaterLaunch() == "ending\n"; }, 30s));

    QProcess later;
    QProcessEnvironment laterEnv = probeEnvironment();
    laterEnv.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.scenegraph.time.renderloop=true"));
    ASSERT_NO_FATAL_FAILURE(start(later, QStringLiteral(ORVANTA_EXECUTABLE), laterEnv));
    QByteArray laterSaid;
    ASSERT_TRUE(said(later, QProcess::StandardError, laterSaid, {"Orvanta is closing"}, 30s)) << laterSaid.toStdString();
    // Both wait: the first for its save, the later launch for the first.
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_EQ(later.state(), QProcess::Running);
    EXPECT_FALSE(laterSaid.contains("Frame rendered"));

    ASSERT_NO_FATAL_FAILURE(releaseSave(hold));
    ASSERT_TRUE(waitUntil([&] { return first.state() == QProcess::NotRunning; }, 30s));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    ASSERT_TRUE(said(later, QProcess::StandardError, laterSaid, {"Frame rendered"}, 60s)) << laterSaid.toStdString();
    EXPECT_TRUE(records(QStringLiteral("chat.history.loaded")).contains(QStringLiteral("CRUMB chat.history.loaded count=2")))
        << records(QStringLiteral("chat.history.loaded")).join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(records(QStringLiteral("Single instance: the running app did not answer")).isEmpty());
    EXPECT_TRUE(records(QStringLiteral("Store write refused")).isEmpty());
    EXPECT_EQ(later.state(), QProcess::Running);

    ASSERT_EQ(::kill(pid_t(later.processId()), SIGTERM), 0);
    ASSERT_TRUE(waitUntil([&] { return later.state() == QProcess::NotRunning; }, 30s));
    EXPECT_EQ(later.exitCode(), 0);
    const QList<PersistedMessage> saved = ChatHistoryStore::load(Paths::appSupportDir());
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved.first().text, question);
    EXPECT_EQ(saved.last().text.size(), reply.text.size());
    EXPECT_TRUE(saved.last().text == reply.text) << "the saved reply differs from the one shown";
}

INSTANTIATE_TEST_SUITE_P(Quits, QuitWhileSavingTest,
                         ::testing::Values(SignalCase{"SIGTERM", SIGTERM}, SignalCase{"QuitCommand", 0}),
                         [](const ::testing::TestParamInfo<SignalCase> &info) { return std::string(info.param.name); });

} // namespace
