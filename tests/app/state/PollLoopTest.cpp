// The poll loop: its intervals, the boot breaker, one loop per start, the microphone mirror,
// stopping, a window that never waits for the engine, and an engine that comes and goes.
#include "AppModel.h"
#include "OrvantaL10n.h"

#include "ReadinessTesting.h"

#include <QFile>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSignalSpy>

#include <atomic>
#include <optional>
#include <csignal>
#include <vector>

#include <gtest/gtest.h>

using namespace orvanta;
using namespace std::chrono_literals;
using test::FakeMicrophone;
using test::ScriptedReply;

namespace {

class PollLoopTest : public test::ReadinessTest
{
protected:
    // Records in bootTimes the fake time at which each of the model's boots begins.
    void recordBoots(AppModel &model)
    {
        QObject::connect(&model, &AppModel::bootingChanged, &model, [this, &model] {
            if (model.booting())
                bootTimes.append(clock->seconds());
        });
    }

    QList<double> bootTimes;

    // The supervisor's records ("engine.…") by name alone, in order.
    static QStringList engineRecordNames()
    {
        QStringList names;
        for (const QString &record : records(QStringLiteral("engine."))) {
            const QString message = record.mid(record.indexOf(QLatin1Char(' ')) + 1);
            names.append(message.section(QLatin1Char(' '), 0, 0));
        }
        return names;
    }

    // Whether the records are one engine start after another, none begun before the one
    // before it has ended: an optional restart, then an answering engine, a missing executable,
    // or one spawn (or a wait for the engine spawned before, which may end in a spawn) followed
    // by its outcome.
    static bool startsFollowEachOther(const QStringList &names)
    {
        static const QRegularExpression starts(QStringLiteral(
            "^(?:(?:engine\\.restart,)?(?:engine\\.already_healthy|engine\\.ensure,(?:engine\\.binary\\.missing|"
            "(?:engine\\.spawn\\.wait,|(?:engine\\.spawn\\.wait,engine\\.spawn\\.ended,)?"
            "engine\\.spawn,engine\\.spawn\\.started,)engine\\.spawn\\.(?:ok|timeout))),)*$"));
        return starts.match(names.join(QLatin1Char(',')) + (names.isEmpty() ? QString() : QStringLiteral(","))).hasMatch();
    }

    // The pids of the engines started, from "engine.spawn.started pid=N".
    static QList<qint64> spawnedPids()
    {
        QList<qint64> pids;
        for (const QString &record : records(QStringLiteral("engine.spawn.started")))
            pids.append(record.section(QStringLiteral("pid="), 1).toLongLong());
        return pids;
    }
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

TEST_F(PollLoopTest, TheLoopWaitsLongerWhileTheEngineAnswers)
{
    const auto model = makeReadyModel();
    model->start();
    ASSERT_TRUE(test::waitUntil([&] { return clock->sleeps.size() >= 3; }));
    EXPECT_EQ(clock->sleeps.first(), 1500ms);
    engineUp();
    ASSERT_TRUE(test::waitUntil([&] { return model->kavrinOnline(); }));
    const qsizetype before = clock->sleeps.size();
    ASSERT_TRUE(test::waitUntil([&] { return clock->sleeps.size() >= before + 3; }));
    EXPECT_EQ(clock->sleeps.last(), 3500ms);
    model->stopPolling();
}

// The engine program missing changes nothing of the interval: every offline pass is 1.5 s from
// the next, before and after the app knows it is missing.
TEST_F(PollLoopTest, AMissingEngineIsLookedForEveryOfflineInterval)
{
    clock->realPause = 1ms;
    const auto model = makeReadyModel();
    model->start();
    ASSERT_TRUE(test::waitUntil([&] { return model->engineInstall() == EngineInstall::Missing; }, 30s));
    const qsizetype known = clock->sleeps.size();
    ASSERT_TRUE(test::waitUntil([&] { return clock->sleeps.size() >= known + 20; }, 30s));
    model->stopPolling();
    ASSERT_EQ(model->engineInstall(), EngineInstall::Missing);
    for (const std::chrono::milliseconds pause : clock->sleeps)
        EXPECT_EQ(pause, 1500ms);
}

TEST_F(PollLoopTest, BootsOfAnEngineThatStaysDownFollowTheBreaker)
{
    AppModel::Options options = readinessOptions();
    options.offlinePollInterval = 1s;   // every whole second is a pass
    clock->realPause = 1ms;
    AppModel model(options);
    recordBoots(model);
    model.start();
    // start()'s own boot, the loop's first attempt at once, then six more.
    ASSERT_TRUE(test::waitUntil([&] { return bootTimes.size() >= 8; }, 60s));
    model.stopPolling();
    QList<double> gaps;
    for (qsizetype i = 2; i < 8; ++i)
        gaps.append(bootTimes.at(i) - bootTimes.at(i - 1));
    EXPECT_EQ(gaps, (QList<double>{2, 4, 8, 16, 30, 30}));
}

TEST_F(PollLoopTest, SeeingTheEngineOnlineStartsTheBreakerOver)
{
    AppModel::Options options = readinessOptions();
    options.offlinePollInterval = 1s;
    clock->realPause = 1ms;
    AppModel model(options);
    recordBoots(model);
    model.start();
    ASSERT_TRUE(test::waitUntil([&] { return bootTimes.size() >= 5; }, 30s));   // waits up to 8 s now

    engineUp();
    ASSERT_TRUE(test::waitUntil([&] { return model.kavrinOnline(); }));
    const double online = clock->seconds();
    // Online long enough for the last attempt's wait to be over.
    ASSERT_TRUE(test::waitUntil([&] { return clock->seconds() > online + 40; }, 30s));
    const qsizetype before = bootTimes.size();
    double offline = -1;
    QObject::connect(&model, &AppModel::kavrinOnlineChanged, &model, [&] {
        if (!model.kavrinOnline() && offline < 0)
            offline = clock->seconds();
    });
    engineDown();
    ASSERT_TRUE(test::waitUntil([&] { return bootTimes.size() >= before + 3; }, 30s));
    model.stopPolling();
    // At once, then 2 and 4 s apart again.
    EXPECT_EQ(bootTimes.at(before), offline);
    EXPECT_EQ(bootTimes.at(before + 1) - bootTimes.at(before), 2);
    EXPECT_EQ(bootTimes.at(before + 2) - bootTimes.at(before + 1), 4);
}

// A reload (the boot screen's Retry, a model chosen) and the boots of start-up and the poll
// loop share the engine: a boot asked for while the reload starts the engine waits for that
// start, and a reload asked for while a boot starts it waits, then restarts. Never two starts
// at once, never two engines on one port.
struct OverlapCase
{
    const char *name;
    bool reloadFirst;
    int spawns;
};

class EngineStartOverlapTest : public PollLoopTest, public ::testing::WithParamInterface<OverlapCase>
{
};

TEST_P(EngineStartOverlapTest, AReloadAndTheLoopsBootShareTheEngineStart)
{
    installTestEngine();
    putModelFile(QStringLiteral("chat-a.gguf"));
    AppModel::Options options = readinessOptions();
    options.offlinePollInterval = 1s;
    const auto model = std::make_unique<AppModel>(options);
    ASSERT_TRUE(model->models()->modelOnDisk());

    std::optional<QCoro::Task<>> reload;
    if (GetParam().reloadFirst) {
        reload.emplace(model->retryEngineLoadTask());
        model->start();
    } else {
        model->start();
        ASSERT_TRUE(test::waitUntil([] { return !records(QStringLiteral("engine.spawn.started")).isEmpty(); }, 20s));
        reload.emplace(model->retryEngineLoadTask());
    }
    test::runTask(std::move(*reload), 60s);
    ASSERT_TRUE(test::waitUntil([&] { return model->engineReady() && !model->booting(); }, 30s));
    ASSERT_TRUE(test::waitUntil([&] { return model->stepLine() == QStringLiteral("Ready"); }, 30s));
    model->stopPolling();

    const QStringList names = engineRecordNames();
    EXPECT_TRUE(startsFollowEachOther(names)) << names.join(QLatin1Char(' ')).toStdString();
    const QList<qint64> pids = spawnedPids();
    ASSERT_EQ(pids.size(), GetParam().spawns) << names.join(QLatin1Char(' ')).toStdString();
    for (qsizetype i = 0; i + 1 < pids.size(); ++i)
        EXPECT_TRUE(ended(pids.at(i))) << "engine " << i << " is still running";
    EXPECT_FALSE(ended(pids.last()));
    EXPECT_EQ(pids.last(), *RuntimeSupervisor::activeProcessId());
    EXPECT_TRUE(records(QStringLiteral("boot.fail")).isEmpty()) << records(QStringLiteral("boot.fail")).join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Orders, EngineStartOverlapTest,
                         ::testing::Values(OverlapCase{"ReloadThenLoop", true, 1}, OverlapCase{"LoopThenReload", false, 2}),
                         [](const ::testing::TestParamInfo<OverlapCase> &info) { return std::string(info.param.name); });

// An engine that starts but never listens: the loop's later attempts wait for it instead of
// starting another, so one runs however many attempts there are.
TEST_F(PollLoopTest, EnginesThatNeverListenDoNotPileUp)
{
    installTestEngine();
    putModelFile(QStringLiteral("chat-a.gguf"));
    qputenv("KAVRIN_TEST_ENGINE_NEVER_LISTEN", "1");
    AppModel::Options options = readinessOptions();
    options.offlinePollInterval = 1s;
    options.supervisor.spawnWaitSeconds = 0.5;
    clock->realPause = 1ms;
    const auto model = std::make_unique<AppModel>(options);

    model->start();
    ASSERT_TRUE(test::waitUntil([] { return records(QStringLiteral("engine.spawn.timeout")).size() >= 4; }, 60s));
    model->stopPolling();
    ASSERT_TRUE(test::waitUntil([&] { return !model->booting(); }, 20s));

    const QList<qint64> pids = spawnedPids();
    ASSERT_EQ(pids.size(), 1);
    EXPECT_FALSE(ended(pids.first()));
    EXPECT_EQ(records(QStringLiteral("engine.spawn.wait")).size(), records(QStringLiteral("engine.spawn.timeout")).size() - 1);
    const QStringList names = engineRecordNames();
    EXPECT_TRUE(startsFollowEachOther(names)) << names.join(QLatin1Char(' ')).toStdString();
}

// An engine that needs longer than the health wait to listen (a large model on a slow disk)
// comes up under the loop: the attempts after the first wait for it, and it is the only one.
TEST_F(PollLoopTest, AnEngineSlowerThanTheHealthWaitComesUp)
{
    installTestEngine();
    putModelFile(QStringLiteral("chat-a.gguf"));
    qputenv("KAVRIN_TEST_ENGINE_LISTEN_AFTER_MS", "2500");
    AppModel::Options options = readinessOptions();
    options.offlinePollInterval = 1s;
    options.supervisor.spawnWaitSeconds = 0.5;
    clock->realPause = 1ms;
    const auto model = std::make_unique<AppModel>(options);

    model->start();
    ASSERT_TRUE(test::waitUntil([&] { return model->engineReady(); }, 60s));
    ASSERT_TRUE(test::waitUntil([&] { return model->stepLine() == QStringLiteral("Ready"); }, 30s));
    model->stopPolling();

    const QList<qint64> pids = spawnedPids();
    ASSERT_EQ(pids.size(), 1);
    EXPECT_FALSE(ended(pids.first()));
    // It was not up within the first wait (how many more passed before it listened depends on
    // how fast the machine runs the loop).
    EXPECT_GE(records(QStringLiteral("engine.spawn.timeout")).size(), 1) << "it came up within the first wait";
    EXPECT_FALSE(records(QStringLiteral("engine.spawn.wait")).isEmpty());
    const QStringList names = engineRecordNames();
    EXPECT_TRUE(startsFollowEachOther(names)) << names.join(QLatin1Char(' ')).toStdString();
}

TEST_F(PollLoopTest, StartingTwiceLeavesOneLoopAndStoppingEndsIt)
{
    const auto model = makeReadyModel();
    model->start();
    model->start();
    ASSERT_TRUE(test::waitUntil([&] { return clock->sleeps.size() >= 5; }));
    EXPECT_EQ(clock->sleepers.size(), 1);
    // Two start-up boots ran side by side.
    ASSERT_TRUE(test::waitUntil([&] { return records(QStringLiteral("boot.start")).size() >= 2; }));

    model->stopPolling();
    const qsizetype atStop = clock->sleeps.size();
    // The loop notices at the end of its sleep and takes no further pass: a pass under way
    // ends with one more sleep at most, and then the loop is gone (its handle with it).
    ASSERT_TRUE(test::waitUntil([&] { return clock->lastSleeper.expired(); }, 30s));
    EXPECT_LE(clock->sleeps.size(), atStop + 1);
    ASSERT_TRUE(test::waitUntil([&] { return !model->booting(); }));
}

TEST_F(PollLoopTest, TheWindowNeverWaitsForTheEnginesHealthAnswer)
{
    // The supervisor's health check goes to a server that holds its answer until released;
    // the client's own requests fail at once (nothing listens there).
    test::TestHttpServer holding;
    QSemaphore gate;
    std::atomic<bool> asked{false};
    std::atomic<bool> released{false};
    holding.route("GET", QStringLiteral("/health"), [&](const test::RecordedRequest &) {
        asked = true;
        gate.acquire();
        return ScriptedReply::json(R"({"status":"ok"})");
    });
    AppModel::Options options = readinessOptions();
    options.supervisor.engineAddress = QStringLiteral("127.0.0.1:%1").arg(holding.port());
    options.supervisor.healthTimeout = 60s;
    auto model = std::make_unique<AppModel>(options);
    model->start();
    ASSERT_TRUE(test::waitUntil([&] { return asked.load(); }));

    bool ran = false;
    QMetaObject::invokeMethod(model.get(), [&] { ran = true; }, Qt::QueuedConnection);
    const bool ranWhileHeld = test::waitUntil([&] { return ran; }, 5s) && !released;
    released = true;
    gate.release(1000);
    EXPECT_TRUE(ranWhileHeld);
    model->stopPolling();
    model.reset();
}

TEST_F(PollLoopTest, TheLoopMirrorsTheMicrophone)
{
    const auto model = makeReadyModel();
    test::runTask(model->media()->startMic());
    ASSERT_TRUE(model->media()->micOn());
    const auto play = [&](float sample, float level) {
        FakeMicrophone::play(*microphone, std::vector<float>(1024, sample));
        ASSERT_TRUE(test::waitUntil([&] { return model->media()->level() == level; }));
    };
    play(0.0625f, 0.5f);
    model->start();
    // (The start-up boot writes its own status lines meanwhile.)
    ASSERT_TRUE(test::waitUntil([&] {
        return model->audioLevel() == 0.5 && model->state() == KavrinState::listening
            && model->stepLine() == QStringLiteral("Listening");
    }));

    // A change of 0.05 or less is not worth a redraw.
    play(0.06640625f, 0.53125f);
    const qsizetype passes = clock->sleeps.size();
    ASSERT_TRUE(test::waitUntil([&] { return clock->sleeps.size() >= passes + 2; }));
    EXPECT_EQ(model->audioLevel(), 0.5);
    play(0.0703125f, 0.5625f);
    ASSERT_TRUE(test::waitUntil([&] { return model->audioLevel() == 0.5625; }));
    model->stopPolling();
}

TEST_F(PollLoopTest, StoppingSilencesTheMicrophoneAndTheReply)
{
    const auto model = makeReadyModel();
    model->stopPolling();   // before any start: harmless
    test::runTask(model->media()->startMic());
    model->audio()->speakLocal(QStringLiteral("Hola"));
    ASSERT_TRUE(voice->speaking);
    model->start();
    model->stopPolling();
    EXPECT_FALSE(model->media()->micOn());
    EXPECT_EQ(microphone->running, 0);
    EXPECT_FALSE(voice->speaking);
    EXPECT_FALSE(model->audio()->isSpeaking());
}

// Start-up with the engine down, then the engine the supervisor starts, killed, started again;
// then a model chosen from the catalog is fetched, written into the engine's configuration and
// loaded after a restart of the engine.
TEST_F(PollLoopTest, AnEngineThatComesAndGoesAndAModelChosenFromTheCatalog)
{
    installTestEngine();
    installFakeHub({});
    writeFile(engineConfigPath(), R"({"profiles":{"kavrin":{"model":"old.gguf","threads":4}}})");
    putModelFile(QStringLiteral("chat-a.gguf"));
    AppModel::Options options = readinessOptions();
    options.offlinePollInterval = 1s;
    const auto model = std::make_unique<AppModel>(options);
    QStringList lines;
    QObject::connect(model.get(), &AppModel::stepLineChanged, [&] { lines.append(model->stepLine()); });

    model->start();
    // The start-up boot starts the engine and loads the model.
    ASSERT_TRUE(test::waitUntil([&] { return model->engineReady(); }, 30s));
    EXPECT_TRUE(lines.contains(QStringLiteral("Starting AI engine…")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Loading model into memory…")));
    ASSERT_TRUE(test::waitUntil([&] { return model->stepLine() == QStringLiteral("Ready"); }));
    ASSERT_TRUE(test::waitUntil([&] { return model->engineProbe().ready(); }));
    EXPECT_EQ(model->engineProbe().binaryURL(), engineFolder() + QStringLiteral("/kavrin"));
    const qint64 first = *RuntimeSupervisor::activeProcessId();

    // Killed: the loop sees it offline, boots, and the engine is back.
    ::kill(pid_t(first), SIGKILL);
    ASSERT_TRUE(test::waitUntil([&] { return !model->kavrinOnline(); }, 20s));
    EXPECT_FALSE(model->engineReady());
    ASSERT_TRUE(test::waitUntil([&] { return model->engineReady(); }, 30s));
    const qint64 second = *RuntimeSupervisor::activeProcessId();
    EXPECT_NE(second, first);
    ASSERT_TRUE(test::waitUntil([&] { return model->stepLine() == QStringLiteral("Ready"); }));

    // A catalog model: fetched with progress, written into the engine's file, loaded after a
    // restart of the engine. (The loop is stopped first: a boot of its own would race the
    // restart for the engine's port.)
    model->stopPolling();
    ASSERT_TRUE(test::waitUntil([&] { return !model->booting(); }));
    QStringList labels;
    QObject::connect(model->models(), &ModelRuntime::downloadLabelChanged,
                     [&] { labels.append(model->models()->downloadLabel()); });
    test::runTask(model->downloadAndLoad(catalogModel(QStringLiteral("chat-b"))), 60s);
    EXPECT_EQ(labels.first(), QStringLiteral("Descargando Chat B…"));
    EXPECT_EQ(labels.last(), QStringLiteral("En disco"));
    EXPECT_EQ(readFile(engineConfigPath()),
              "{\n  \"profiles\" : {\n    \"kavrin\" : {\n      \"model\" : \"chat-b-alias.gguf\",\n      \"threads\" : 4\n    }\n  }\n}\n");
    const qint64 third = *RuntimeSupervisor::activeProcessId();
    EXPECT_NE(third, second);
    EXPECT_TRUE(model->engineReady());
    EXPECT_EQ(model->modelName(), QStringLiteral("Chat B"));
    EXPECT_EQ(model->stepLine(), QStringLiteral("Ready"));
}

} // namespace
