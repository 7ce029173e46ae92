#include "TestEngineProcess.h"

#include "EngineCall.h"
#include "OrvantaTest.h"
#include "RawHttpClient.h"
#include "TestEngine.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QProcess>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include <unistd.h>

using namespace std::chrono_literals;
using orvanta::test::EngineCall;
using orvanta::test::OrvantaTest;
using orvanta::test::RawHttpClient;
using orvanta::test::RawReply;
using orvanta::test::TestEngine;
using orvanta::test::TestEngineProcess;
using orvanta::test::waitUntil;

namespace {

class TestEngineProcessTest : public OrvantaTest
{
};

TEST_F(TestEngineProcessTest, AnswersHealthStreamsLogsEveryRequestAndExitsCleanlyOnSigterm)
{
    TestEngineProcess engine;

    const EngineCall health = EngineCall::send("GET", QUrl(engine.baseUrl().toString() + QStringLiteral("/health")));
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body, TestEngine::healthJson());

    RawHttpClient client(engine.port());
    client.send("POST /api/stream?trace=1 HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: 17\r\n\r\n"
                "{\"prompt\":\"Hola\"}");
    const std::optional<RawReply> stream = client.readReply();
    ASSERT_TRUE(stream);
    ASSERT_EQ(stream->chunks.size(), 5);
    EXPECT_EQ(stream->chunks.last(), "data: [DONE]\n\n");

    const QList<QJsonObject> log = engine.loggedRequests();
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log.at(0).value(QStringLiteral("method")).toString(), QStringLiteral("GET"));
    EXPECT_EQ(log.at(0).value(QStringLiteral("path")).toString(), QStringLiteral("/health"));
    EXPECT_EQ(log.at(1).value(QStringLiteral("method")).toString(), QStringLiteral("POST"));
    EXPECT_EQ(log.at(1).value(QStringLiteral("path")).toString(), QStringLiteral("/api/stream"));
    EXPECT_EQ(log.at(1).value(QStringLiteral("query")).toString(), QStringLiteral("trace=1"));
    EXPECT_EQ(log.at(1).value(QStringLiteral("body")).toString(), QStringLiteral(R"({"prompt":"Hola"})"));
    EXPECT_EQ(log.at(1).value(QStringLiteral("headers")).toObject().value(QStringLiteral("content-type")).toString(),
              QStringLiteral("application/json"));

    EXPECT_EQ(engine.terminate(), 0);
}

TEST_F(TestEngineProcessTest, HealthCanAnswer503AndLate)
{
    TestEngineProcess engine(QStringList{QStringLiteral("--health-status"), QStringLiteral("503"),
                                         QStringLiteral("--health-delay"), QStringLiteral("1500")});

    RawHttpClient health(engine.port());
    health.send("GET /health HTTP/1.1\r\n\r\n");
    // Lateness shows as order: a request sent after the health check is answered before it.
    const EngineCall status = EngineCall::send("GET", QUrl(engine.baseUrl().toString() + QStringLiteral("/api/status")));
    EXPECT_EQ(status.status, 200);
    EXPECT_TRUE(health.received().isEmpty());

    const std::optional<RawReply> reply = health.readReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 503);
    EXPECT_EQ(engine.terminate(), 0);
}

TEST_F(TestEngineProcessTest, ASilentEngineListensButNeverAnswers)
{
    for (const bool fromEnvironment : {false, true}) {
        TestEngineProcess::Options options;
        if (fromEnvironment)
            options.environment.insert(QStringLiteral("KAVRIN_TEST_ENGINE_NEVER_ANSWER"), QStringLiteral("1"));
        else
            options.arguments = {QStringLiteral("--never-answer")};
        TestEngineProcess engine(options);

        // The connection is taken and the request read, but no byte ever comes back.
        RawHttpClient health(engine.port());
        health.send("GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        EXPECT_FALSE(health.readReply(1500ms)) << fromEnvironment;
        EXPECT_TRUE(health.received().isEmpty()) << fromEnvironment;
        EXPECT_EQ(engine.terminate(), 0) << fromEnvironment;
    }
}

// A slow engine (a large model on a slow disk): it runs at once, listens only after the given
// time, and a SIGTERM while it waits ends it cleanly.
TEST_F(TestEngineProcessTest, ASlowEngineListensOnlyAfterTheGivenTime)
{
    const quint16 port = orvanta::test::TestHttpServer::freePort();
    const QString record = home() + QStringLiteral("/engine-env.json");
    QProcess loading;
    loading.start(TestEngineProcess::executable(),
                  {QStringLiteral("-http"), QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("--listen-after"),
                   QStringLiteral("600000"), QStringLiteral("--env-out"), record});
    ASSERT_TRUE(loading.waitForStarted());
    ASSERT_TRUE(orvanta::test::waitUntil([&] { return QFile::exists(record); }));
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_FALSE(probe.waitForConnected(2000));
    EXPECT_EQ(probe.error(), QAbstractSocket::ConnectionRefusedError);
    loading.terminate();
    ASSERT_TRUE(loading.waitForFinished(10000));
    EXPECT_EQ(loading.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(loading.exitCode(), 0);
    EXPECT_FALSE(loading.readAllStandardOutput().contains("listening"));

    for (const bool fromEnvironment : {false, true}) {
        TestEngineProcess::Options options;
        if (fromEnvironment)
            options.environment.insert(QStringLiteral("KAVRIN_TEST_ENGINE_LISTEN_AFTER_MS"), QStringLiteral("300"));
        else
            options.arguments = {QStringLiteral("--listen-after"), QStringLiteral("300")};
        TestEngineProcess engine(options);
        EXPECT_EQ(EngineCall::send("GET", QUrl(engine.baseUrl().toString() + QStringLiteral("/health"))).status, 200)
            << fromEnvironment;
        EXPECT_EQ(engine.terminate(), 0) << fromEnvironment;
    }
}

TEST_F(TestEngineProcessTest, ExitsOnItsOwnAfterTheGivenNumberOfReplies)
{
    TestEngineProcess engine(QStringList{QStringLiteral("--exit-after"), QStringLiteral("2")});

    RawHttpClient client(engine.port());
    client.send("GET /health HTTP/1.1\r\n\r\nGET /api/status HTTP/1.1\r\n\r\n");
    EXPECT_EQ(client.readReply().value_or(RawReply{}).status, 200);
    EXPECT_EQ(client.readReply().value_or(RawReply{}).status, 200);

    EXPECT_EQ(engine.waitForExit(), 0);
    EXPECT_EQ(engine.loggedRequests().size(), 2);
}

TEST_F(TestEngineProcessTest, StreamsTheLinesOfAStreamScript)
{
    const QString script = home() + QStringLiteral("/stream.txt");
    writeFile(script, "data: Hola mundo\r\n\ndata:sin blanco\n: comentario\ndata:  [DONE]\ndata: [DONE]\n");
    TestEngineProcess engine(QStringList{QStringLiteral("--stream-script"), script});

    RawHttpClient client(engine.port());
    client.send("POST /api/stream HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}");
    const std::optional<RawReply> reply = client.readReply();

    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->chunks, (QList<QByteArray>{"data: Hola mundo\n", "\n", "data:sin blanco\n", ": comentario\n",
                                                "data:  [DONE]\n", "data: [DONE]\n"}));
    EXPECT_EQ(engine.terminate(), 0);
}

// A supervisor starts the engine with "-http" and the address only, so the options come from
// the environment it passes on; the start-up record shows what the engine was given.
TEST_F(TestEngineProcessTest, TakesItsOptionsFromTheEnvironmentAndRecordsHowItWasStarted)
{
    const QString pelmoraHome = home() + QStringLiteral("/.pelmora");
    ASSERT_TRUE(QDir().mkpath(pelmoraHome));
    const QString record = home() + QStringLiteral("/engine-env.json");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home());
    environment.insert(QStringLiteral("PELMORA_HOME"), pelmoraHome);
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/local/bin:/usr/bin:/bin:") + pelmoraHome + QStringLiteral("/bin:"));
    environment.insert(QStringLiteral("KAVRIN_TEST_ENGINE_ENV_OUT"), record);
    environment.insert(QStringLiteral("KAVRIN_TEST_ENGINE_HEALTH_STATUS"), QStringLiteral("503"));

    TestEngineProcess::Options options;
    options.environment = environment;
    options.workingDirectory = pelmoraHome;
    TestEngineProcess engine(options);

    EXPECT_EQ(EngineCall::send("GET", QUrl(engine.baseUrl().toString() + QStringLiteral("/health"))).status, 503);
    const QJsonObject started = QJsonDocument::fromJson(readFile(record)).object();
    EXPECT_EQ(started.value(QStringLiteral("HOME")).toString(), home());
    EXPECT_EQ(started.value(QStringLiteral("PELMORA_HOME")).toString(), pelmoraHome);
    EXPECT_EQ(started.value(QStringLiteral("PATH")).toString(), environment.value(QStringLiteral("PATH")));
    EXPECT_EQ(started.value(QStringLiteral("cwd")).toString(), pelmoraHome);
    EXPECT_EQ(started.value(QStringLiteral("pid")).toInteger(), engine.pid());
    EXPECT_EQ(started.value(QStringLiteral("arguments")).toArray().at(1).toString(), QStringLiteral("-http"));
    EXPECT_EQ(engine.terminate(), 0);
}

TEST_F(TestEngineProcessTest, AnUnsetVariableIsRecordedAsNull)
{
    const QString record = home() + QStringLiteral("/engine-env.json");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("PELMORA_HOME"));
    TestEngineProcess::Options options;
    options.arguments = {QStringLiteral("--env-out"), record};
    options.environment = environment;
    TestEngineProcess engine(options);

    const QJsonObject started = QJsonDocument::fromJson(readFile(record)).object();
    EXPECT_TRUE(started.contains(QStringLiteral("PELMORA_HOME")));
    EXPECT_TRUE(started.value(QStringLiteral("PELMORA_HOME")).isNull());
    EXPECT_EQ(engine.terminate(), 0);
}

// An engine outlives whoever started it when that is an app's supervisor; in a test it must still
// end with the test process, however that ends (killed at a timeout, crashed), or it runs on
// orphaned. Here a stand-in process is watched, by argument or through the environment, while
// the engine serves or while it waits to listen; the engine is started detached, as the
// supervisor starts it, so nothing but its watch ends it.
struct Watch
{
    const char *name;
    bool throughEnvironment;
    QStringList arguments;
};

class EngineWatchTest : public TestEngineProcessTest, public ::testing::WithParamInterface<Watch>
{
};

TEST_P(EngineWatchTest, TheEngineEndsOnceTheProcessItWatchesHasEnded)
{
    QProcess watched;
    watched.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    ASSERT_TRUE(watched.waitForStarted(10000));
    const QString pid = QString::number(watched.processId());
    const QString record = home() + QStringLiteral("/engine-env.json");

    QProcess engine;
    engine.setProgram(TestEngineProcess::executable());
    engine.setArguments(QStringList{QStringLiteral("-http"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--env-out"), record}
                        + GetParam().arguments
                        + (GetParam().throughEnvironment ? QStringList() : QStringList{QStringLiteral("--watch-pid"), pid}));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("KAVRIN_TEST_ENGINE_WATCH_PID"));
    if (GetParam().throughEnvironment)
        environment.insert(QStringLiteral("KAVRIN_TEST_ENGINE_WATCH_PID"), pid);
    engine.setProcessEnvironment(environment);
    engine.setStandardOutputFile(QProcess::nullDevice());
    qint64 enginePid = 0;
    ASSERT_TRUE(engine.startDetached(&enginePid));
    const auto running = [enginePid] {
        const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(enginePid));
        const qsizetype close = stat.lastIndexOf(')');
        return close >= 0 && stat.mid(close + 2, 1) != "Z";
    };
    // Ended by pid should the test fail, while it is still the engine.
    struct Ends
    {
        std::function<bool()> running;
        qint64 pid;
        ~Ends()
        {
            if (running())
                ::kill(pid_t(pid), SIGKILL);
        }
    } ends{running, enginePid};
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(record); }));
    ASSERT_TRUE(running());

    watched.kill();
    ASSERT_TRUE(watched.waitForFinished(10000));
    EXPECT_TRUE(waitUntil([&] { return !running(); }, 20s));
}

INSTANTIATE_TEST_SUITE_P(Watches, EngineWatchTest,
                         ::testing::Values(Watch{"ByArgument", false, {}}, Watch{"ThroughTheEnvironment", true, {}},
                                           Watch{"WhileWaitingToListen", true, {QStringLiteral("--listen-after"), QStringLiteral("600000")}},
                                           Watch{"NeverListening", true, {QStringLiteral("--never-listen")}}),
                         [](const ::testing::TestParamInfo<Watch> &info) { return std::string(info.param.name); });

// Every test process has its engines watch it; an engine told to watch a process that has
// already ended does not start at all.
TEST_F(TestEngineProcessTest, EachTestProcessIsWatchedAndAnEngineWatchingAnEndedOneNeverStarts)
{
    EXPECT_EQ(qEnvironmentVariable("KAVRIN_TEST_ENGINE_WATCH_PID"), QString::number(::getpid()));

    QProcess ended;
    ended.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    ASSERT_TRUE(ended.waitForStarted(10000));
    const QString pid = QString::number(ended.processId());
    ended.kill();
    ASSERT_TRUE(ended.waitForFinished(10000));

    QProcess engine;
    engine.start(TestEngineProcess::executable(),
                 {QStringLiteral("-http"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--watch-pid"), pid});
    ASSERT_TRUE(engine.waitForFinished(20000));
    EXPECT_EQ(engine.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(engine.exitCode(), 0);
    EXPECT_FALSE(engine.readAllStandardOutput().contains("listening"));
}

TEST_F(TestEngineProcessTest, RefusesEveryAddressButLoopback)
{
    for (const char *address : {"0.0.0.0:0", "192.168.1.10:0", "localhost:0", "[::1]:0", ":0", "127.0.0.1"}) {
        SCOPED_TRACE(address);
        QProcess process;
        process.start(TestEngineProcess::executable(), {QStringLiteral("-http"), QString::fromLatin1(address)});
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 2);
        EXPECT_FALSE(process.readAllStandardOutput().contains("listening"));
    }
}

} // namespace
