// A signal that ends the app right after a long reply has ended in its window (a desktop logging
// out, `systemctl --user stop`, `kill`, Ctrl+C in a terminal): the app ends as its Quit does,
// and the reply is on disk, whole, once the process is gone. The app runs in a process of its
// own (orvanta-turn-probe), the test engine in this one.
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

#include <csignal>

#include <sys/prctl.h>

using namespace orvanta;
using namespace orvanta::test;
using namespace std::chrono_literals;

namespace {

struct SignalCase
{
    const char *name;
    int number;
};

class QuitSignalTest : public ReadinessTest, public ::testing::WithParamInterface<SignalCase>
{
};

TEST_P(QuitSignalTest, ALongReplyJustShownIsOnDiskOnceTheSignalHasEndedTheApp)
{
    const SignalCase &c = GetParam();
    // A mebibyte in paragraphs of a kilobyte, in tokens of 64 characters: far past what is saved
    // at once, so the turn's save is written on the history writer's thread.
    QString reply;
    QList<QByteArray> lines;
    for (int i = 0; i < 16384; ++i) {
        QString token = QStringLiteral("Trozo %1 de una respuesta larga, que llega poco a poco").arg(i, 5, 10, QLatin1Char('0'));
        token = token.leftJustified(62, QLatin1Char('.')) + (i % 16 == 15 ? QStringLiteral("\n\n") : QStringLiteral("  "));
        reply += token;
        const QJsonObject delta{{QStringLiteral("content"), token}};
        const QJsonObject choice{{QStringLiteral("delta"), delta}};
        lines.append("data: " + QJsonDocument(QJsonObject{{QStringLiteral("choices"), QJsonArray{choice}}}).toJson(QJsonDocument::Compact));
    }
    lines.append("data: [DONE]");
    reply = reply.trimmed();
    engineUp().route("POST", QStringLiteral("/api/stream"), ScriptedReply::eventStream(lines));
    putModelFile(QStringLiteral("chat-a.gguf"));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORVANTA_ENGINE_ADDRESS"), QStringLiteral("127.0.0.1:%1").arg(enginePort()));
    env.insert(QStringLiteral("ORVANTA_ENGINE_DIRS"), engineFolder());
    env.insert(QStringLiteral("ORVANTA_PROBE_CATALOG"), catalogPath());
    env.insert(QStringLiteral("ORVANTA_PROBE_QUESTION"), QStringLiteral("Cuéntame una historia larga"));
    QProcess app;
    app.setProcessEnvironment(env);
    app.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    app.start(QStringLiteral(ORVANTA_TURN_PROBE), {});
    ASSERT_TRUE(app.waitForStarted(10000));

    QByteArray out;
    ASSERT_TRUE(waitUntil(
        [&] {
            out += app.readAllStandardOutput();
            return out.contains('\n') || app.state() == QProcess::NotRunning;
        },
        90s));
    ASSERT_EQ(out, QByteArray("shown ") + QByteArray::number(reply.size()) + '\n') << app.readAllStandardError().toStdString();

    // At once: the save is still being written.
    ASSERT_EQ(::kill(pid_t(app.processId()), c.number), 0);
    ASSERT_TRUE(waitUntil([&] { return app.state() == QProcess::NotRunning; }, 30s));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_EQ(records(QStringLiteral("app.quit_signal")), QStringList{QStringLiteral("CRUMB app.quit_signal signal=") + QLatin1String(c.name)});

    const QList<PersistedMessage> saved = ChatHistoryStore::load(Paths::appSupportDir());
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved.first().text, QStringLiteral("Cuéntame una historia larga"));
    EXPECT_EQ(saved.last().role, QStringLiteral("robot"));
    EXPECT_EQ(saved.last().text.size(), reply.size());
    EXPECT_TRUE(saved.last().text == reply) << "the saved reply differs from the one shown";
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignalTest,
                         ::testing::Values(SignalCase{"SIGTERM", SIGTERM}, SignalCase{"SIGINT", SIGINT},
                                           SignalCase{"SIGHUP", SIGHUP}),
                         [](const ::testing::TestParamInfo<SignalCase> &info) { return std::string(info.param.name); });

} // namespace
