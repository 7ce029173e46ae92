#include "runtime/RuntimeSupervisor.h"

#include "SupervisorFixture.h"
#include "TestHttpServer.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QDeadlineTimer>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <future>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <QFileInfo>

#include <sys/stat.h>

using namespace orvanta;
using namespace orvanta::test;
using namespace std::chrono_literals;

namespace {

using Log = QList<std::pair<QString, QString>>;

const QString unitRestart = QStringLiteral("--user restart com.pelmora.kavrin.service");

class EngineLaunchTest : public SupervisorFixture
{
protected:
    // The four folders the test's supervisor searches, in order, as the missing-engine error
    // names them.
    static QString searched()
    {
        return QStringList{bundledFolder(), preferredAppURL() + "/bin", userFolder(), systemFolder()}.join(QLatin1Char(':'));
    }

    // Where every engine the test starts records its environment, arguments and pid.
    QString recordEnvironment()
    {
        const QString path = home() + "/engine-start.json";
        qputenv("KAVRIN_TEST_ENGINE_ENV_OUT", path.toLocal8Bit());
        return path;
    }

    QJsonObject startRecord(const QString &path)
    {
        EXPECT_TRUE(waitUntil([&] { return QFile::exists(path); })) << "the engine never started";
        return QJsonDocument::fromJson(readFile(path)).object();
    }

};

TEST_F(EngineLaunchTest, AnAnsweringEngineIsLeftAlone)
{
    TestHttpServer server;
    server.route("GET", "/health", ScriptedReply::json("{}"));
    writeProgram(userFolder() + "/" + engineName(), "#!/bin/sh\n");

    EXPECT_TRUE(supervisor(server.port()).ensureRunning());
    EXPECT_EQ(engineLog(), Log({{"CRUMB", "engine.already_healthy"}}));
    EXPECT_TRUE(systemctlCalls().isEmpty());
    EXPECT_EQ(server.requests("/health").size(), 1);
}

TEST_F(EngineLaunchTest, TheUnitRestartIsEnoughWhenHealthFollows)
{
    fakeSystemctl(0);
    TestHttpServer server;
    // Silent at the first check, answering once the unit has been restarted.
    auto served = std::make_shared<std::atomic<int>>(0);
    server.route("GET", "/health", [served](const RecordedRequest &) {
        return ScriptedReply::json("{}", served->fetch_add(1) == 0 ? 503 : 200);
    });
    installEngine(userFolder(), engineName());

    EXPECT_TRUE(supervisor(server.port()).ensureRunning());
    EXPECT_EQ(engineLog(), Log({{"CRUMB", "engine.ensure"}, {"CRUMB", "engine.launchd.ok"}}));
    EXPECT_EQ(systemctlCalls(), QStringList{unitRestart});
    EXPECT_FALSE(RuntimeSupervisor::activeProcessId());
}

TEST_F(EngineLaunchTest, WithoutAnExecutableTheFailedRouteEndsInError)
{
    const struct
    {
        const char *what;
        int systemctlStatus;   // -1: no systemctl on PATH at all
        QStringList calls;
    } cases[] = {
        {"systemctl fails", 1, {unitRestart}},
        {"systemctl succeeds but the engine stays silent", 0, {unitRestart}},
        {"no systemctl", -1, {}},
    };
    for (const auto &c : cases) {
        QFile::remove(home() + "/systemctl-calls");
        RuntimeSupervisor::Settings s = settings(TestHttpServer::deadPort());
        if (c.systemctlStatus < 0)
            s.systemctlName = "no-such-systemctl";
        else
            fakeSystemctl(c.systemctlStatus);
        const Log before = engineLog();

        EXPECT_FALSE(RuntimeSupervisor(preferredAppURL(), s).ensureRunning()) << c.what;
        EXPECT_EQ(engineLog().mid(before.size()),
                  Log({{"CRUMB", "engine.ensure"}, {"ERROR", "engine.binary.missing folders=" + searched()}})) << c.what;
        EXPECT_EQ(systemctlCalls(), c.calls) << c.what;
    }
}

TEST_F(EngineLaunchTest, SpawnedEngineAnswersWithItsEnvironmentAndAppendsItsOutput)
{
    fakeSystemctl(0);   // the unit "restarts" but nothing answers: the spawn follows
    const quint16 port = TestHttpServer::freePort();
    const QString binary = installEngine(userFolder(), engineName());
    writeFile(Paths::engineLogFile(), "earlier run\n");
    const QString record = recordEnvironment();
    const QString inheritedPath = qEnvironmentVariable("PATH");

    EXPECT_TRUE(supervisor(port).ensureRunning());

    const std::optional<qint64> pid = RuntimeSupervisor::activeProcessId();
    ASSERT_TRUE(pid);
    EXPECT_EQ(engineLog(), Log({{"CRUMB", "engine.ensure"},
                                {"CRUMB", "engine.spawn bin=" + binary},
                                {"CRUMB", "engine.spawn.started pid=" + QString::number(*pid)},
                                {"CRUMB", "engine.spawn.ok bin=" + binary}}));
    EXPECT_EQ(systemctlCalls(), QStringList{unitRestart});

    const QJsonObject start = startRecord(record);
    EXPECT_EQ(start["pid"].toInteger(), *pid);
    EXPECT_EQ(start["arguments"].toArray().toVariantList(),
              QVariantList({binary, "-http", QStringLiteral("127.0.0.1:%1").arg(port)}));
    EXPECT_EQ(start["cwd"].toString(), home() + "/.pelmora");
    EXPECT_EQ(start["HOME"].toString(), home());
    EXPECT_EQ(start["PELMORA_HOME"].toString(), home() + "/.pelmora");
    EXPECT_EQ(start["PATH"].toString(),
              "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin:" + home() + "/.pelmora/bin:" + inheritedPath);

    const QByteArray listening = "kavrin-test-engine listening on 127.0.0.1:" + QByteArray::number(port);
    EXPECT_TRUE(waitUntil([&] { return readFile(Paths::engineLogFile()).contains(listening); }));
    EXPECT_TRUE(readFile(Paths::engineLogFile()).startsWith("earlier run\n" + listening));
}

TEST_F(EngineLaunchTest, TheEngineLogIsTheUsersAloneAndAFifoInItsPlaceIsNeverWaitedOn)
{
    fakeSystemctl(0);
    installEngine(userFolder(), engineName());
    const quint16 port = TestHttpServer::freePort();
    EXPECT_TRUE(supervisor(port).ensureRunning());
    EXPECT_EQ(modeOf(Paths::engineLogFile()), 0600);
    EXPECT_EQ(modeOf(Paths::logDir()), 0700);

    // The next launch meets a FIFO no one reads: the engine starts with its output dropped.
    ASSERT_TRUE(QFile::remove(Paths::engineLogFile()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(Paths::engineLogFile()).constData(), 0600), 0);
    const quint16 second = TestHttpServer::freePort();
    bool running = false;
    ASSERT_TRUE(finishesWithin([&] { running = supervisor(second).spawnDetached(userFolder() + "/" + engineName()); }));
    EXPECT_TRUE(running);
    EXPECT_FALSE(QFileInfo(Paths::engineLogFile()).isFile());
}

TEST_F(EngineLaunchTest, AnEngineThatNeverAnswersTimesOut)
{
    const quint16 port = TestHttpServer::freePort();
    const QString binary = installEngine(userFolder(), engineName());
    qputenv("KAVRIN_TEST_ENGINE_HEALTH_STATUS", "503");
    const QString record = recordEnvironment();
    RuntimeSupervisor::Settings s = settings(port);
    s.spawnWaitSeconds = 1;

    EXPECT_FALSE(RuntimeSupervisor(preferredAppURL(), s).ensureRunning());

    const QString pid = QString::number(*RuntimeSupervisor::activeProcessId());
    EXPECT_EQ(engineLog(), Log({{"CRUMB", "engine.ensure"},
                                {"CRUMB", "engine.spawn bin=" + binary},
                                {"CRUMB", "engine.spawn.started pid=" + pid},
                                {"CRUMB", "engine.spawn.timeout bin=" + binary}}));
    EXPECT_EQ(startRecord(record)["pid"].toInteger(), pid.toLongLong()) << "it was started all the same";
}

// An engine that takes longer than the health wait to listen (a large model on a slow disk)
// comes up over several starts: each later start waits for the engine already started instead
// of stopping it or starting a second one beside it.
TEST_F(EngineLaunchTest, ASlowEngineIsWaitedForByTheNextStartsAndComesUp)
{
    const quint16 port = TestHttpServer::freePort();
    const QString binary = installEngine(userFolder(), engineName());
    // The engine loads until the test says it is done, so no start depends on how fast the
    // machine runs it.
    const QString loaded = home() + "/engine-loaded";
    qputenv("KAVRIN_TEST_ENGINE_LISTEN_WHEN", loaded.toLocal8Bit());
    const QString record = recordEnvironment();
    RuntimeSupervisor::Settings s = settings(port);
    s.spawnWaitSeconds = 0.5;   // far shorter than the engine takes
    const RuntimeSupervisor hasty(preferredAppURL(), s);

    EXPECT_FALSE(hasty.ensureRunning());
    const qint64 engine = *RuntimeSupervisor::activeProcessId();
    EXPECT_FALSE(hasty.ensureRunning());

    s.spawnWaitSeconds = 150;   // polls enough for a loaded machine; ends once it answers
    const RuntimeSupervisor patient(preferredAppURL(), s);
    std::future<bool> start = std::async(std::launch::async, [patient] { return patient.ensureRunning(); });
    const QString pid = QString::number(engine);
    const std::pair<QString, QString> waiting{"CRUMB", "engine.spawn.wait bin=" + binary + " pid=" + pid};
    const bool waited = waitUntil([&] { return engineLog().count(waiting) == 2; }, 30s);
    writeFile(loaded, "");
    ASSERT_TRUE(waited);
    ASSERT_EQ(start.wait_for(60s), std::future_status::ready);
    EXPECT_TRUE(start.get());

    EXPECT_EQ(*RuntimeSupervisor::activeProcessId(), engine);
    EXPECT_EQ(startRecord(record)["pid"].toInteger(), engine);
    EXPECT_EQ(engineLog(), Log({{"CRUMB", "engine.ensure"},
                                {"CRUMB", "engine.spawn bin=" + binary},
                                {"CRUMB", "engine.spawn.started pid=" + pid},
                                {"CRUMB", "engine.spawn.timeout bin=" + binary},
                                {"CRUMB", "engine.ensure"},
                                waiting,
                                {"CRUMB", "engine.spawn.timeout bin=" + binary},
                                {"CRUMB", "engine.ensure"},
                                waiting,
                                {"CRUMB", "engine.spawn.ok bin=" + binary}}));
}

// The engine waited for ends without ever answering: the same start spawns one in its place.
TEST_F(EngineLaunchTest, AnEngineThatEndsWhileWaitedForIsReplacedByTheSameStart)
{
    const quint16 port = TestHttpServer::freePort();
    const QString binary = installEngine(userFolder(), engineName());
    qputenv("KAVRIN_TEST_ENGINE_NEVER_LISTEN", "1");
    RuntimeSupervisor::Settings s = settings(port);
    s.spawnWaitSeconds = 0.5;
    EXPECT_FALSE(RuntimeSupervisor(preferredAppURL(), s).ensureRunning());
    const qint64 first = *RuntimeSupervisor::activeProcessId();
    const Log before = engineLog();

    s.spawnWaitSeconds = 150;   // polls enough for a loaded machine; ends once it answers
    const RuntimeSupervisor patient(preferredAppURL(), s);
    std::future<bool> start = std::async(std::launch::async, [patient] { return patient.ensureRunning(); });
    const QString waiting = "engine.spawn.wait bin=" + binary + " pid=" + QString::number(first);
    ASSERT_TRUE(waitUntil([&] { return engineLog().contains({"CRUMB", waiting}); }, 30s));
    // The next engine listens.
    qunsetenv("KAVRIN_TEST_ENGINE_NEVER_LISTEN");
    ASSERT_EQ(::kill(pid_t(first), SIGKILL), 0);
    ASSERT_EQ(start.wait_for(60s), std::future_status::ready);
    EXPECT_TRUE(start.get());

    const qint64 second = *RuntimeSupervisor::activeProcessId();
    EXPECT_NE(second, first);
    EXPECT_TRUE(gone(first));
    EXPECT_EQ(engineLog().mid(before.size()),
              Log({{"CRUMB", "engine.ensure"},
                   {"CRUMB", waiting},
                   {"CRUMB", "engine.spawn.ended pid=" + QString::number(first)},
                   {"CRUMB", "engine.spawn bin=" + binary},
                   {"CRUMB", "engine.spawn.started pid=" + QString::number(second)},
                   {"CRUMB", "engine.spawn.ok bin=" + binary}}));
}

// Starts that overlap never both spawn: the second finds the first's engine and waits for it.
TEST_F(EngineLaunchTest, OverlappingStartsSpawnOneEngine)
{
    const quint16 port = TestHttpServer::freePort();
    installEngine(userFolder(), engineName());
    // It listens only once every start has either spawned it or waits for it.
    const QString loaded = home() + "/engine-loaded";
    qputenv("KAVRIN_TEST_ENGINE_LISTEN_WHEN", loaded.toLocal8Bit());
    RuntimeSupervisor::Settings s = settings(port);
    s.spawnWaitSeconds = 150;
    const RuntimeSupervisor supervisor(preferredAppURL(), s);

    std::vector<std::future<bool>> starts;
    for (int i = 0; i < 4; ++i)
        starts.push_back(std::async(std::launch::async, [supervisor] { return supervisor.ensureRunning(); }));
    int spawned = 0;
    int waited = 0;
    const auto count = [&] {
        spawned = 0;
        waited = 0;
        for (const auto &record : engineLog()) {
            spawned += record.second.startsWith("engine.spawn.started") ? 1 : 0;
            waited += record.second.startsWith("engine.spawn.wait") ? 1 : 0;
        }
        return spawned + waited >= 4;
    };
    EXPECT_TRUE(waitUntil(count, 30s));
    writeFile(loaded, "");
    for (std::future<bool> &start : starts) {
        ASSERT_EQ(start.wait_for(60s), std::future_status::ready);
        EXPECT_TRUE(start.get());
    }
    count();
    EXPECT_EQ(spawned, 1);
    EXPECT_EQ(spawned + waited, 4);
}

// At quit the engine this process started is stopped only when it never answered; one that
// ignores the request to stop is killed. An engine someone else started is left alone.
struct UnansweredCase
{
    const char *name;
    bool ignoresSigterm;
};

class UnansweredEngineTest : public EngineLaunchTest, public ::testing::WithParamInterface<UnansweredCase>
{
};

TEST_P(UnansweredEngineTest, IsStoppedAtQuitAndOnlyIt)
{
    const quint16 port = TestHttpServer::freePort();
    const QString binary = installEngine(userFolder(), engineName());
    qputenv("KAVRIN_TEST_ENGINE_NEVER_LISTEN", "1");
    if (GetParam().ignoresSigterm)
        qputenv("KAVRIN_TEST_ENGINE_IGNORE_SIGTERM", "1");
    RuntimeSupervisor::Settings s = settings(port);
    s.spawnWaitSeconds = 1;
    s.stopGrace = 500ms;
    const RuntimeSupervisor supervisor(preferredAppURL(), s);
    QProcess someoneElses;
    someoneElses.start(binary, {"-http", QStringLiteral("127.0.0.1:%1").arg(port)});
    ASSERT_TRUE(someoneElses.waitForStarted());

    EXPECT_FALSE(supervisor.ensureRunning());
    const qint64 ours = *RuntimeSupervisor::activeProcessId();
    EXPECT_FALSE(gone(ours));
    const Log before = engineLog();

    supervisor.stopUnansweredEngine();
    EXPECT_TRUE(gone(ours));
    EXPECT_EQ(someoneElses.state(), QProcess::Running);
    someoneElses.kill();
    someoneElses.waitForFinished();
    EXPECT_EQ(engineLog().mid(before.size()), Log({{"CRUMB", "engine.stop_unanswered pid=" + QString::number(ours)}}));
}

INSTANTIATE_TEST_SUITE_P(Engines, UnansweredEngineTest,
                         ::testing::Values(UnansweredCase{"LeavingOnRequest", false}, UnansweredCase{"IgnoringTheRequest", true}),
                         [](const ::testing::TestParamInfo<UnansweredCase> &info) { return std::string(info.param.name); });

// An engine that answered once keeps running at quit, even when it has gone silent since (busy,
// or stopped for a moment); and a later start waits for it rather than starting a second.
TEST_F(EngineLaunchTest, AnEngineThatAnsweredIsWaitedForByALaterStartAndKeptAtQuit)
{
    const quint16 port = TestHttpServer::freePort();
    const QString binary = installEngine(userFolder(), engineName());
    RuntimeSupervisor::Settings patient = settings(port);
    patient.spawnWaitSeconds = 150;   // polls enough for a loaded machine; ends once it answers
    ASSERT_TRUE(RuntimeSupervisor(preferredAppURL(), patient).ensureRunning());
    const qint64 first = *RuntimeSupervisor::activeProcessId();
    RuntimeSupervisor::Settings s = settings(port);
    s.spawnWaitSeconds = 1;
    s.healthTimeout = 300ms;
    const RuntimeSupervisor supervisor(preferredAppURL(), s);

    ASSERT_EQ(::kill(pid_t(first), SIGSTOP), 0);
    // A stop reaches each of its threads in turn; until then one may still answer.
    ASSERT_TRUE(waitUntil([&] {
        const QStringList threads = QDir(QStringLiteral("/proc/%1/task").arg(first)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        return !threads.isEmpty() && std::all_of(threads.cbegin(), threads.cend(), [&](const QString &thread) {
            const QByteArray stat = readFile(QStringLiteral("/proc/%1/task/%2/stat").arg(first).arg(thread));
            return stat.mid(stat.lastIndexOf(')') + 2, 1) == "T";
        });
    }));
    const Log before = engineLog();
    EXPECT_FALSE(supervisor.ensureRunning());
    EXPECT_EQ(*RuntimeSupervisor::activeProcessId(), first);
    EXPECT_EQ(engineLog().mid(before.size()),
              Log({{"CRUMB", "engine.ensure"},
                   {"CRUMB", "engine.spawn.wait bin=" + binary + " pid=" + QString::number(first)},
                   {"CRUMB", "engine.spawn.timeout bin=" + binary}}));

    supervisor.stopUnansweredEngine();
    ASSERT_EQ(::kill(pid_t(first), SIGCONT), 0);
    EXPECT_FALSE(gone(first));
    EXPECT_TRUE(waitUntil([&] { return supervisor.isHealthy(); }));
    for (const auto &record : engineLog())
        EXPECT_FALSE(record.second.startsWith("engine.stop_unanswered")) << record.second.toStdString();
}

// An engine of ours that came up after the start had stopped waiting, and answered a health
// check made another way (the app's own client), has answered: it keeps running at quit. An
// answer at another address says nothing about it.
TEST_F(EngineLaunchTest, AHealthAnswerSeenElsewhereCountsForTheEngineAtThatAddressOnly)
{
    const quint16 port = TestHttpServer::freePort();
    installEngine(userFolder(), engineName());
    qputenv("KAVRIN_TEST_ENGINE_NEVER_LISTEN", "1");
    RuntimeSupervisor::Settings s = settings(port);
    s.spawnWaitSeconds = 0.5;
    const RuntimeSupervisor supervisor(preferredAppURL(), s);
    RuntimeSupervisor::Settings elsewhere = s;
    elsewhere.engineAddress = QStringLiteral("127.0.0.1:%1").arg(TestHttpServer::deadPort());

    EXPECT_FALSE(supervisor.ensureRunning());
    const qint64 first = *RuntimeSupervisor::activeProcessId();
    RuntimeSupervisor(preferredAppURL(), elsewhere).healthAnswered();
    supervisor.stopUnansweredEngine();
    EXPECT_TRUE(gone(first));

    EXPECT_FALSE(supervisor.ensureRunning());
    const qint64 second = *RuntimeSupervisor::activeProcessId();
    EXPECT_NE(second, first);
    supervisor.healthAnswered();
    supervisor.stopUnansweredEngine();
    EXPECT_FALSE(gone(second));
    int stops = 0;
    for (const auto &record : engineLog())
        stops += record.second.startsWith("engine.stop_unanswered") ? 1 : 0;
    EXPECT_EQ(stops, 1);
}

TEST_F(EngineLaunchTest, AnEngineThatCannotStartIsAnErrorAndNotRecorded)
{
    const RuntimeSupervisor s = supervisor(TestHttpServer::freePort());
    EXPECT_FALSE(s.spawnDetached(home() + "/missing/" + engineName()));
    EXPECT_FALSE(RuntimeSupervisor::activeProcessId());
    const Log log = engineLog();
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0].first, "ERROR");
    EXPECT_TRUE(log[0].second.startsWith("engine.spawn.error: ")) << log[0].second.toStdString();
    EXPECT_GT(log[0].second.size(), QStringLiteral("engine.spawn.error: ").size());
}

TEST_F(EngineLaunchTest, WithoutAPathTheEnginesPathEndsAfterItsOwnFolder)
{
    const QString binary = installEngine(userFolder(), engineName());
    const QString record = recordEnvironment();
    qunsetenv("PATH");
    EXPECT_TRUE(supervisor(TestHttpServer::freePort()).spawnDetached(binary));
    EXPECT_EQ(startRecord(record)["PATH"].toString(),
              "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin:" + home() + "/.pelmora/bin:");
}

TEST_F(EngineLaunchTest, ASecondSpawnTakesTheRecordAndLeavesTheFirstRunning)
{
    const quint16 port = TestHttpServer::freePort();
    const QString binary = installEngine(userFolder(), engineName());
    const QString record = recordEnvironment();
    const RuntimeSupervisor s = supervisor(port);

    ASSERT_TRUE(s.spawnDetached(binary));
    const qint64 first = *RuntimeSupervisor::activeProcessId();
    // Up within a real deadline: the short polls' count ends too soon on a loaded machine.
    ASSERT_TRUE(waitUntil([&] { return s.isHealthy(); }, 30s));
    QFile::remove(record);
    // The second cannot have the port and soon gives up; the first goes on serving.
    ASSERT_TRUE(s.spawnDetached(binary));
    const qint64 second = *RuntimeSupervisor::activeProcessId();
    EXPECT_EQ(startRecord(record)["pid"].toInteger(), second);
    EXPECT_NE(first, second);
    EXPECT_TRUE(waitUntil([&] { return gone(second); }));
    EXPECT_FALSE(gone(first));
    EXPECT_TRUE(s.isHealthy());
}

TEST_F(EngineLaunchTest, RestartReplacesTheEngineAndSparesADecoy)
{
    const quint16 port = TestHttpServer::freePort();
    const QString binary = installEngine(userFolder(), engineName());
    // The real polls and pauses: the engine comes up and is replaced within them.
    RuntimeSupervisor::Settings realTiming = settings(port);
    realTiming.pollSleep = RuntimeSupervisor::Settings().pollSleep;
    const RuntimeSupervisor s(preferredAppURL(), realTiming);
    ASSERT_TRUE(s.ensureRunning());
    const qint64 first = *RuntimeSupervisor::activeProcessId();

    // An engine of the same name that the supervisor did not start (as the systemd unit would).
    QProcess unitEngine;
    ASSERT_TRUE(startListening(unitEngine, binary, {"-http", "127.0.0.1:0"}));
    // A decoy whose command line reads "<engine name> -http 127.0.0.1:0", as an engine's would,
    // while its executable is another program: a pattern over command lines would kill it.
    const QString viewer = installEngine(home() + "/tools", "log-viewer");
    QProcess decoy;
    ASSERT_TRUE(startListening(decoy, "/bin/bash",
                               {"-c", R"(exec -a "$0" "$1" -http 127.0.0.1:0)", engineName(), viewer}));
    const Log before = engineLog();

    EXPECT_TRUE(s.restart());

    const qint64 second = *RuntimeSupervisor::activeProcessId();
    EXPECT_NE(second, first);
    EXPECT_TRUE(gone(first));
    EXPECT_TRUE(unitEngine.waitForFinished(10000));
    EXPECT_EQ(unitEngine.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(decoy.state(), QProcess::Running);
    EXPECT_FALSE(gone(decoy.processId()));
    EXPECT_TRUE(s.isHealthy());
    EXPECT_EQ(engineLog().mid(before.size()),
              Log({{"CRUMB", "engine.restart"},
                   {"CRUMB", "engine.ensure"},
                   {"CRUMB", "engine.spawn bin=" + binary},
                   {"CRUMB", "engine.spawn.started pid=" + QString::number(second)},
                   {"CRUMB", "engine.spawn.ok bin=" + binary}}));
}

TEST_F(EngineLaunchTest, RestartEndsTheSpawnedEngineWhateverItsName)
{
    const quint16 port = TestHttpServer::freePort();
    const QString renamed = installEngine(home() + "/elsewhere", "engine-under-another-name");
    const RuntimeSupervisor s = supervisor(port);
    ASSERT_TRUE(s.spawnDetached(renamed));
    const qint64 spawned = *RuntimeSupervisor::activeProcessId();
    // Up within a real deadline: the short polls' count ends too soon on a loaded machine.
    ASSERT_TRUE(waitUntil([&] { return s.isHealthy(); }, 30s));
    const Log before = engineLog();

    // Nothing to start afterwards: the unit fails and no engine is installed.
    EXPECT_FALSE(s.restart());
    EXPECT_TRUE(gone(spawned));
    EXPECT_EQ(engineLog().mid(before.size()), Log({{"CRUMB", "engine.restart"},
                                                   {"CRUMB", "engine.ensure"},
                                                   {"ERROR", "engine.binary.missing folders=" + searched()}}));
}

} // namespace

namespace {

TEST_F(EngineLaunchTest, AFullEngineLogIsRotatedBeforeTheNextStart)
{
    EXPECT_EQ(RuntimeSupervisor::Settings().engineLogLimit, 5 * 1024 * 1024);
    const QString binary = installEngine(userFolder(), engineName());
    const QByteArray earlier = QByteArray("earlier engine output\n").repeated(10);   // 220 bytes
    writeFile(Paths::engineLogFile(), earlier);
    ASSERT_TRUE(QFile::setPermissions(Paths::engineLogFile(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    RuntimeSupervisor::Settings s = settings(TestHttpServer::freePort());
    s.engineLogLimit = 200;

    ASSERT_TRUE(RuntimeSupervisor(preferredAppURL(), s).spawnDetached(binary));
    const QByteArray listening = "kavrin-test-engine listening on " + s.engineAddress.toLatin1();
    ASSERT_TRUE(waitUntil([&] { return readFile(Paths::engineLogFile()).contains(listening); }));
    // The new engine writes into a fresh file; the earlier output is kept once, for the user alone.
    EXPECT_TRUE(readFile(Paths::engineLogFile()).startsWith(listening));
    const QString previous = Paths::engineLogFile() + ".1";
    EXPECT_EQ(readFile(previous), earlier);
    EXPECT_EQ(modeOf(previous), 0600);

    // A file below the limit is appended to, and the kept one stays as it was.
    s.engineAddress = QStringLiteral("127.0.0.1:%1").arg(TestHttpServer::freePort());
    ASSERT_TRUE(RuntimeSupervisor(preferredAppURL(), s).spawnDetached(binary));
    const QByteArray second = "kavrin-test-engine listening on " + s.engineAddress.toLatin1();
    ASSERT_TRUE(waitUntil([&] { return readFile(Paths::engineLogFile()).contains(second); }));
    EXPECT_TRUE(readFile(Paths::engineLogFile()).startsWith(listening));
    EXPECT_EQ(readFile(previous), earlier);
}

} // namespace
