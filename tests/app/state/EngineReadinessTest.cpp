// The boot sequence with each of its endings, the health refresh, the warm-up, the probe the
// boot screen shows, the send gate and the retry.
#include "AppCommands.h"
#include "AppModel.h"
#include "MenuBarExtra.h"
#include "OrvantaL10n.h"

#include "ReadinessTesting.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <memory>

using namespace orvanta;
using namespace std::chrono_literals;
using test::ScriptedReply;

namespace {

// Shared fixture for the readiness tests, built on test::ReadinessTest; it adds helpers that read
// the engine probe and the chat messages so that each test can compare them with one expectation.
class EngineReadinessTest : public test::ReadinessTest
{
protected:
    // Keeps the ids in the order the probe lists them, so comparing the result with a list checks
    // both which steps exist and their order.
    static QStringList stepIds(const EngineProbe &probe)
    {
        QStringList ids;
        for (const EngineStep &step : probe.steps())
            ids.append(step.id());
        return ids;
    }

    // Searches the steps one by one for the first with the given id; on a miss it records a
    // non-fatal failure and returns an empty step, so the caller's comparison fails too instead of
    // the test crashing.
    static const EngineStep &step(const EngineProbe &probe, const QString &id)
    {
        for (const EngineStep &candidate : probe.steps()) {
            if (candidate.id() == id)
                return candidate;
        }
        // Static, because the method returns a reference that must stay valid after it returns.
        static const EngineStep none({}, {}, false, {});
        ADD_FAILURE() << "no step " << id.toStdString();
        return none;
    }

    // Every message must be a system message stamped with fixedNow(); the texts are joined with
    // '|', so one comparison checks their number, order and wording, and an empty list gives an
    // empty string.
    QString systemMessages(const AppModel &model) const
    {
        QStringList texts;
        for (const ChatMessage &message : model.messages()->messages()) {
            EXPECT_EQ(message.role, ChatMessage::Role::system);
            EXPECT_EQ(message.timestamp, fixedNow());
            texts.append(message.text);
        }
        return texts.join(QLatin1Char('|'));
    }
};

// ---- Boot -----------------------------------------------------------------------------------

struct BootCase
{
    // Used as the gtest parameter name by the naming lambda of the instantiation, so it must stay
    // a valid test-name identifier.
    const char *name;
    // Whether engineUp() starts the test engine; it also decides health=up or health=down in the
    // boot.start record.
    bool engine;
    bool modelFile;
    // Whether putDummyEngine() places an engine program; it decides binary=ok or binary=miss in
    // the boot.start record.
    bool dummyEngine;
    // Passed to setDownloading before the boot starts.
    bool downloading;
    QByteArray warmupAnswer;   // empty: the engine's default answer
    const char *stepLine;
    const char *finalRecord;   // the record that tells this ending, "" for none
    // Whether engineReady() must hold after the boot, and whether exactly one boot.ready record is
    // expected.
    bool ready;
};

// Runs the boot test once per BootCase.
class BootTest : public EngineReadinessTest, public ::testing::WithParamInterface<BootCase>
{
};

// Each ending must set its own status line, flip booting on and off once, log one boot.start and
// at most one ending record, and leave the four-step probe behind.
TEST_P(BootTest, EveryBootEndsWithItsStatusLine)
{
    const BootCase &c = GetParam();
    if (c.engine) {
        engineUp();
        // A non-empty answer replaces the engine's reply to the warm-up turn; the route needs the
        // engine, so it is set only inside the engine branch.
        if (!c.warmupAnswer.isEmpty())
            engine().route("POST", QStringLiteral("/v1/voice/turn"), ScriptedReply::json(c.warmupAnswer));
    }
    if (c.modelFile)
        putModelFile(QStringLiteral("chat-a.gguf"));
    if (c.dummyEngine)
        putDummyEngine();
    const auto model = makeReadyModel();
    model->models()->setDownloading(c.downloading);
    // Records booting() at every change; expecting exactly {true, false} proves the boot raises
    // the flag once and never leaves it set.
    QList<bool> booting;
    QObject::connect(model.get(), &AppModel::bootingChanged, [&] { booting.append(model->booting()); });

    // runTask drives the boot task to its end before anything is checked.
    test::runTask(model->bootstrapEngine());

    EXPECT_EQ(booting, (QList<bool>{true, false}));
    EXPECT_EQ(model->stepLine(), QString::fromUtf8(c.stepLine));
    EXPECT_EQ(model->engineReady(), c.ready);
    // Example: the EngineMissing case gives "CRUMB boot.start binary=miss health=down
    // models=chat-a.gguf"; without a model file, the models field carries the no-GGUF text instead
    // of a file name.
    const QString boot = QStringLiteral("CRUMB boot.start binary=%1 health=%2 models=%3")
                             .arg(c.dummyEngine ? QStringLiteral("ok") : QStringLiteral("miss"),
                                  c.engine ? QStringLiteral("up") : QStringLiteral("down"),
                                  c.modelFile ? QStringLiteral("chat-a.gguf") : QStringLiteral("No GGUF in ~/.pelmora/models"));
    EXPECT_EQ(records(QStringLiteral("boot.start")), QStringList{boot});
    // The three ending records are gathered together, so a boot that logs two endings, or the
    // wrong one, fails the comparison below.
    const QStringList endings = records(QStringLiteral("boot.fail")) + records(QStringLiteral("boot.no_disk"))
        + records(QStringLiteral("boot.kavrin_offline_skip_warmup"));
    EXPECT_EQ(records(QStringLiteral("boot.ready")).size(), c.ready ? 1 : 0);
    // An empty finalRecord means that no ending record may appear at all.
    EXPECT_EQ(endings, QString::fromUtf8(c.finalRecord).isEmpty() ? QStringList() : QStringList{QString::fromUtf8(c.finalRecord)});
    // The rebuilt probe is what the boot screen shows.
    EXPECT_EQ(stepIds(model->engineProbe()),
              (QStringList{QStringLiteral("binary"), QStringLiteral("models"), QStringLiteral("health"), QStringLiteral("ram")}));
    // Tool servers load only when the engine answered.
    EXPECT_EQ(model->mcpServers().size(), c.engine ? 2 : 0);
}

// Five endings. ModelNotLoaded answers the warm-up with blanks only, which leaves the line at
// "Loading model into memory…" with no ending record. DownloadRunningEveryStepOk has every step in
// place but a download running, and it ends on "Engine offline" with a boot.fail.
INSTANTIATE_TEST_SUITE_P(
    Endings, BootTest,
    ::testing::Values(
        BootCase{"Ready", true, true, false, false, {}, "Ready", "", true},
        BootCase{"ModelMissing", true, false, false, false, {}, "Local model not on disk", "WARN boot.no_disk", false},
        // Without the engine program nothing loads the model: the line says what the boot
        // screen says.
        BootCase{"EngineMissing", false, true, false, false, {},
                 "The AI engine is not installed. Put the Kavrin engine program (kavrin) in one of the folders of "
                 "ORVANTA_ENGINE_DIRS: ~/engine-bin. The README explains how.",
                 "CRUMB boot.kavrin_offline_skip_warmup", false},
        BootCase{"ModelNotLoaded", true, true, false, false, R"({"answer":" \n\t "})", "Loading model into memory…", "",
                 false},
        BootCase{"DownloadRunningEveryStepOk", true, true, true, true, {}, "Engine offline",
                 "ERROR boot.fail Engine offline", false}),
    [](const ::testing::TestParamInfo<BootCase> &info) { return std::string(info.param.name); });

// Spanish is set before the boot, so the ready line reads "Listo"; the boot.ready record carries
// the first-token time truncated to a whole number of milliseconds.
TEST_F(EngineReadinessTest, AReadyBootLogsItsFirstTokenTimeAndResetsTheBreaker)
{
    OrvantaL10n::shared().setManual(QStringLiteral("es"));
    engineUp();
    putModelFile(QStringLiteral("chat-a.gguf"));
    const auto model = makeReadyModel();
    test::runTask(model->bootstrapEngine());
    EXPECT_EQ(model->stepLine(), QStringLiteral("Listo"));
    const QStringList ready = records(QStringLiteral("boot.ready"));
    ASSERT_EQ(ready.size(), 1);
    EXPECT_EQ(ready.first(),
              QStringLiteral("CRUMB boot.ready ftt_ms=") + QString::number(qint64(*model->models()->firstTokenMs())));
    // The order of the sequence, as logged.
    QStringList order;
    // Each record, in log order, adds every name it contains and records that contain none are
    // skipped, so the comparison checks that each step is logged once and in this order.
    for (const QString &record : records()) {
        for (const char *name : {"boot.start", "engine.already_healthy", "warmup.start", "warmup.ok", "mcp.list.ok", "boot.ready"}) {
            if (record.contains(QLatin1String(name)))
                order.append(QString::fromLatin1(name));
        }
    }
    EXPECT_EQ(order, (QStringList{QStringLiteral("boot.start"), QStringLiteral("engine.already_healthy"),
                                  QStringLiteral("warmup.start"), QStringLiteral("warmup.ok"),
                                  QStringLiteral("mcp.list.ok"), QStringLiteral("boot.ready")}));
}

// With a download running, the line names the first step that fails rather than the download; here
// no engine program was put, so the binary step fails, and boot.fail repeats that same text.
TEST_F(EngineReadinessTest, ABootWithADownloadRunningNamesTheFirstFailingStep)
{
    engineUp();
    putModelFile(QStringLiteral("chat-a.gguf"));
    const auto model = makeReadyModel();
    model->models()->setDownloading(true);
    test::runTask(model->bootstrapEngine());
    const QString missing = QStringLiteral("Motor de IA no encontrado en ") + engineFolder();
    EXPECT_EQ(model->stepLine(), missing);
    EXPECT_EQ(records(QStringLiteral("boot.fail")), QStringList{QStringLiteral("ERROR boot.fail ") + missing});
}

// A boot asked for while another is starting the engine (the window shown again, a message
// sent) waits for that start: one engine is launched, not two.
TEST_F(EngineReadinessTest, OverlappingBootsLaunchTheEngineOnce)
{
    // An engine that notes its launch and never answers; each start gives up after a second.
    const QString launches = home() + QStringLiteral("/launches");
    const QString engine = engineFolder() + QStringLiteral("/kavrin");
    // The script appends one line per launch and then execs sleep, so the process stays alive
    // without ever answering health checks.
    writeFile(engine, "#!/bin/sh\necho launched >> '" + launches.toLocal8Bit() + "'\nexec sleep 600\n");
    // The owner execute bit lets the supervisor run the script.
    ASSERT_TRUE(QFile::setPermissions(engine, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    AppModel::Options options = readinessOptions();
    // Each start gives up after one second instead of waiting for a health answer that never
    // comes.
    options.supervisor.spawnWaitSeconds = 1;
    const auto model = std::make_unique<AppModel>(options);

    // Both boots are created before either runs, so the second one overlaps the first one's start
    // of the engine.
    auto first = model->bootstrapEngine();
    auto second = model->bootstrapEngine();
    test::runTask(std::move(first), 20s);
    test::runTask(std::move(second), 20s);
    // One "launched" line means the overlapping boot waited for the first one's start and did not
    // spawn a second engine.
    EXPECT_EQ(readFile(launches).count("launched"), 1);
    EXPECT_FALSE(model->booting());

    // A later boot waits for that engine while it runs, and starts anew once it has ended. On a
    // busy machine the second boot above may already have come after the first gave up, and
    // waited too: count only this boot's wait.
    const qsizetype waitsBefore = records(QStringLiteral("engine.spawn.wait")).size();
    test::runTask(model->bootstrapEngine(), 20s);
    EXPECT_EQ(readFile(launches).count("launched"), 1);
    EXPECT_EQ(records(QStringLiteral("engine.spawn.wait")).size(), waitsBefore + 1);
    // Kills the still-running sleep process by the id the supervisor reports; kill returns 0 on
    // success, so the assertion also proves the process was alive.
    ASSERT_EQ(::kill(pid_t(*RuntimeSupervisor::activeProcessId()), SIGKILL), 0);
    // With that process gone, the next boot has nothing to wait for and launches a second engine.
    test::runTask(model->bootstrapEngine(), 20s);
    EXPECT_EQ(readFile(launches).count("launched"), 2);
}

// Without the engine program nothing is loading the model: whatever looked for the engine last
// (a boot, the retry, the reload that selecting a model on disk starts), the status line says
// the engine is not installed and where it goes, in the language of the moment, and never stays
// "Loading model into memory…".
TEST_F(EngineReadinessTest, WithoutTheEngineProgramNoStatusLineSaysTheModelIsLoading)
{
    putModelFile(QStringLiteral("chat-a.gguf"));
    putModelFile(QStringLiteral("chat-b-alias.gguf"));
    AppModel::Options options = readinessOptions();
    // A short health timeout keeps each failed look for the engine brief, since no engine ever
    // answers in this test.
    options.supervisor.healthTimeout = 300ms;
    const auto model = std::make_unique<AppModel>(options);
    // Both languages run on the same model, so the second round also proves that a line already
    // set is rewritten in the new language.
    for (const bool spanish : {false, true}) {
        OrvantaL10n::shared().setManual(spanish ? QStringLiteral("es") : QStringLiteral("en"));
        const QString missing = spanish
            ? QStringLiteral("El motor de IA no está instalado. Pon el programa del motor Kavrin (kavrin) en una de las "
                             "carpetas de ORVANTA_ENGINE_DIRS: ~/engine-bin. El README explica cómo.")
            : QStringLiteral("The AI engine is not installed. Put the Kavrin engine program (kavrin) in one of the folders "
                             "of ORVANTA_ENGINE_DIRS: ~/engine-bin. The README explains how.");
        // With no engine program put, the boot must report EngineInstall::Missing before the line
        // is checked.
        test::runTask(model->bootstrapEngine());
        ASSERT_EQ(model->engineInstall(), EngineInstall::Missing);
        EXPECT_EQ(model->stepLine(), missing) << spanish;

        // Setting a placeholder first proves that the retry wrote the line itself rather than
        // leaving the boot's line in place.
        model->setStepLine(QStringLiteral("-"));
        test::runTask(model->retryEngineLoadTask());
        EXPECT_EQ(model->stepLine(), missing) << spanish;

        model->setStepLine(QStringLiteral("-"));
        // The two rounds pick different models, so each selection changes the active model and
        // starts a reload.
        model->selectModel(catalogModel(spanish ? QStringLiteral("chat-a") : QStringLiteral("chat-b")));
        // selectModel returns no task, so the test polls until the reload has written the line; on
        // a timeout the line it actually shows is printed.
        EXPECT_TRUE(test::waitUntil([&] { return model->stepLine() == missing; }, 10s)) << model->stepLine().toStdString();
    }
    // Four restarts are logged over the two rounds of boot, retry and selection.
    EXPECT_EQ(records(QStringLiteral("engine.restart")).size(), 4);
}

// ---- Health ---------------------------------------------------------------------------------

TEST_F(EngineReadinessTest, AnyDecodedHealthAnswerIsOnlineAndAFailureIsOffline)
{
    // The body says "starting", not a healthy status, so this test shows that any health answer
    // that can be decoded counts as online.
    engineUp().route("GET", QStringLiteral("/health"), ScriptedReply::json(R"({"status":"starting"})"));
    const auto model = makeReadyModel();
    QSignalSpy health(model.get(), &AppModel::healthChanged);
    test::runTask(model->refreshHealth());
    EXPECT_TRUE(model->kavrinOnline());
    ASSERT_TRUE(model->health());
    EXPECT_EQ(model->health()->status, QStringLiteral("starting"));
    test::runTask(model->refreshHealth());
    // The second refresh decodes an equal record, and that raises no second healthChanged.
    EXPECT_EQ(health.size(), 1);   // the same record notifies nobody

    // A 503 makes the engine offline and clears the health record; the logged reason carries the
    // status code and the body.
    engine().route("GET", QStringLiteral("/health"), ScriptedReply::text("busy", 503));
    test::runTask(model->refreshHealth());
    EXPECT_FALSE(model->kavrinOnline());
    EXPECT_FALSE(model->health());
    EXPECT_EQ(records(QStringLiteral("health.down")), QStringList{QStringLiteral("WARN health.down HTTP 503: busy")});
}

// ---- Warm-up --------------------------------------------------------------------------------

TEST_F(EngineReadinessTest, TheWarmUpIsAOneWordTextTurnWithoutSpeech)
{
    engineUp();
    putModelFile(QStringLiteral("chat-a.gguf"));
    const auto model = makeReadyModel();
    // The health refresh comes first because the warm-up is skipped while the engine is not known
    // to be online.
    test::runTask(model->refreshHealth());
    test::runTask(model->warmupModel());

    const QList<test::RecordedRequest> turns = engine().requests(QStringLiteral("/v1/voice/turn"));
    ASSERT_EQ(turns.size(), 1);
    // The warm-up is one turn whose text_fallback is "ok" with speak false, sent under the session
    // id that the test expects.
    EXPECT_EQ(turns.first().jsonObject(), (QJsonObject{{QStringLiteral("session_id"), QStringLiteral("orvanta-1772719629")},
                                                       {QStringLiteral("text_fallback"), QStringLiteral("ok")},
                                                       {QStringLiteral("speak"), false}}));
    EXPECT_TRUE(model->models()->modelInRAM());
    ASSERT_TRUE(model->models()->firstTokenMs());
    EXPECT_GE(*model->models()->firstTokenMs(), 0);
    EXPECT_EQ(model->stepLine(), QStringLiteral("Ready"));
    // Only two warm-up records are expected, the start and the success, and the success carries
    // the measured first-token time.
    EXPECT_EQ(records(QStringLiteral("warmup.")),
              (QStringList{QStringLiteral("CRUMB warmup.start"),
                           QStringLiteral("CRUMB warmup.ok chars=17 ftt_ms=")
                               + QString::number(qint64(*model->models()->firstTokenMs()))}));
}

struct WarmupCase
{
    const char *name;
    // The engine's reply to the warm-up turn for this case.
    ScriptedReply reply;
    // The line expected after the failed warm-up.
    const char *stepLine;
    const char *record;   // the record after "warmup.start"
};

class WarmupTest : public EngineReadinessTest, public ::testing::WithParamInterface<WarmupCase>
{
};

// The model is marked as loaded, with a first-token time, before the warm-up, so each case proves
// that a failed warm-up clears both.
TEST_P(WarmupTest, AnEmptyOrFailedAnswerLeavesTheModelUnloaded)
{
    engineUp().route("POST", QStringLiteral("/v1/voice/turn"), GetParam().reply);
    putModelFile(QStringLiteral("chat-a.gguf"));
    const auto model = makeReadyModel();
    test::runTask(model->refreshHealth());
    model->models()->setModelInRAM(true);
    model->models()->setFirstTokenMs(5);
    test::runTask(model->warmupModel());
    EXPECT_FALSE(model->models()->modelInRAM());
    EXPECT_FALSE(model->models()->firstTokenMs());
    EXPECT_EQ(model->stepLine(), QString::fromUtf8(GetParam().stepLine));
    const QStringList warmup = records(QStringLiteral("warmup."));
    ASSERT_EQ(warmup.size(), 2);
    // A prefix is compared because the warmup.empty record ends with a measured time that changes
    // from run to run.
    EXPECT_TRUE(warmup.at(1).startsWith(QString::fromUtf8(GetParam().record))) << warmup.at(1).toStdString();
}

// A blank answer and a reply without an answer field both count as empty and give the "did not
// load" line, while an HTTP 500 keeps "Loading model into memory…" and logs the code and body as
// warmup.fail.
INSTANTIATE_TEST_SUITE_P(
    Answers, WarmupTest,
    ::testing::Values(
        WarmupCase{"Blank", ScriptedReply::json(R"({"answer":" \n "})"),
                   "The file is on disk, but the engine did not load the model. Retry or restart.", "WARN warmup.empty ftt_ms="},
        WarmupCase{"NoAnswer", ScriptedReply::json(R"({"status":"ok"})"),
                   "The file is on disk, but the engine did not load the model. Retry or restart.", "WARN warmup.empty ftt_ms="},
        WarmupCase{"ServerError", ScriptedReply::text("overloaded", 500), "Loading model into memory…",
                   "WARN warmup.fail HTTP 500: overloaded"}),
    [](const ::testing::TestParamInfo<WarmupCase> &info) { return std::string(info.param.name); });

TEST_F(EngineReadinessTest, NoWarmUpWithoutAFileOrAnEngine)
{
    engineUp();
    const auto model = makeReadyModel();
    test::runTask(model->refreshHealth());
    // Without a model file the warm-up logs nothing, not even a skip.
    test::runTask(model->warmupModel());   // no file: nothing at all
    EXPECT_TRUE(records(QStringLiteral("warmup.")).isEmpty());

    putModelFile(QStringLiteral("chat-a.gguf"));
    // The models are refreshed so that the file put just above is seen on disk.
    model->models()->refresh(model->activeChatModel());
    engineDown();
    test::runTask(model->refreshHealth());
    // Engine down, file present: the warm-up logs only that it skipped an offline engine.
    test::runTask(model->warmupModel());
    EXPECT_EQ(records(QStringLiteral("warmup.")), QStringList{QStringLiteral("CRUMB warmup.skip_offline")});
}

// ---- Probe ----------------------------------------------------------------------------------

TEST_F(EngineReadinessTest, TheRebuiltProbeHasTheAppsModelAndMemorySteps)
{
    engineUp();
    putModelFile(QStringLiteral("chat-a.gguf"));
    putDummyEngine();
    const auto model = makeReadyModel();
    // Loaded but with no first-token time, the ram step still passes and its detail shows 0 ms.
    model->models()->setModelInRAM(true);   // loaded, no first-token time yet
    test::runTask(model->rebuildProbe());

    const EngineProbe &probe = model->engineProbe();
    // binaryURL is the full path of the engine program found in the engine folder.
    EXPECT_EQ(probe.binaryURL(), engineFolder() + QStringLiteral("/kavrin"));
    EXPECT_EQ(stepIds(probe), (QStringList{QStringLiteral("binary"), QStringLiteral("models"), QStringLiteral("health"),
                                           QStringLiteral("ram")}));
    EXPECT_EQ(step(probe, QStringLiteral("binary")), EngineStep(QStringLiteral("binary"), QStringLiteral("Motor de IA"), true,
                                                                engineFolder() + QStringLiteral("/kavrin")));
    EXPECT_EQ(step(probe, QStringLiteral("models")),
              EngineStep(QStringLiteral("models"), QStringLiteral("Local model"), true, QStringLiteral("Chat A")));
    EXPECT_EQ(step(probe, QStringLiteral("health")),
              EngineStep(QStringLiteral("health"), QStringLiteral("Engine health"), true,
                         QStringLiteral("http://127.0.0.1:%1/health").arg(enginePort())));
    EXPECT_EQ(step(probe, QStringLiteral("ram")),
              EngineStep(QStringLiteral("ram"), QStringLiteral("In memory"), true, QStringLiteral("First token 0 ms")));
    EXPECT_TRUE(probe.ready());

    OrvantaL10n::shared().setManual(QStringLiteral("es"));
    // 1234.9 ms is shown as "1234", so the time is truncated, not rounded; the models step also
    // shows the catalog's Spanish name, "Charla A".
    model->models()->setFirstTokenMs(1234.9);
    test::runTask(model->rebuildProbe());
    EXPECT_EQ(step(model->engineProbe(), QStringLiteral("models")),
              EngineStep(QStringLiteral("models"), QStringLiteral("Modelo local"), true, QStringLiteral("Charla A")));
    EXPECT_EQ(step(model->engineProbe(), QStringLiteral("ram")),
              EngineStep(QStringLiteral("ram"), QStringLiteral("En memoria"), true, QStringLiteral("Primer token 1234 ms")));
}

// With no engine, no model file and no engine program, every step fails and its detail tells what
// is missing.
TEST_F(EngineReadinessTest, TheProbeSaysWhatIsMissing)
{
    OrvantaL10n::shared().setManual(QStringLiteral("es"));
    const auto model = makeReadyModel();
    test::runTask(model->rebuildProbe());
    const EngineProbe &probe = model->engineProbe();
    // The binary URL is empty when no engine program is found.
    EXPECT_FALSE(probe.binaryURL());
    EXPECT_EQ(step(probe, QStringLiteral("binary")).detail(), QStringLiteral("Motor de IA no encontrado en ") + engineFolder());
    EXPECT_EQ(step(probe, QStringLiteral("models")),
              EngineStep(QStringLiteral("models"), QStringLiteral("Modelo local"), false,
                         QStringLiteral("Falta modelo local en disco")));
    EXPECT_EQ(step(probe, QStringLiteral("health")).detail(), QStringLiteral("Daemon not answering on :%1").arg(enginePort()));
    EXPECT_EQ(step(probe, QStringLiteral("ram")),
              EngineStep(QStringLiteral("ram"), QStringLiteral("En memoria"), false,
                         QStringLiteral("Iniciando modelo en memoria…")));

    // A model file without a catalog to name it.
    AppModel::Options options = readinessOptions();
    // A catalog path that does not exist leaves the model file with no name to show.
    options.catalogPath = home() + QStringLiteral("/missing.json");
    AppModel bare(options);
    bare.models()->setModelOnDisk(true);
    test::runTask(bare.rebuildProbe());
    // A model on disk with no catalog name falls back to the detail "ok".
    EXPECT_EQ(step(bare.engineProbe(), QStringLiteral("models")).detail(), QStringLiteral("ok"));
}

// ---- Send gate ------------------------------------------------------------------------------

TEST_F(EngineReadinessTest, TheGateAsksForTheModelSuiteWhenTheFileIsMissing)
{
    // No model file is put, so every check of the gate must block.
    const auto model = makeReadyModel();
    EXPECT_FALSE(test::runTask(model->requireChatEngine()));
    EXPECT_FALSE(test::runTask(model->requireChatEngine()));
    const QString ask = QStringLiteral("To begin, download the local model suite optimized for this computer.");
    // Each blocked check appends its own message and log record; a repeated block is not merged
    // with the earlier one.
    EXPECT_EQ(systemMessages(*model), ask + QLatin1Char('|') + ask);
    EXPECT_EQ(model->stepLine(), QStringLiteral("Local model not on disk"));
    EXPECT_EQ(records(QStringLiteral("gate.")), (QStringList{QStringLiteral("WARN gate.block.no_disk"),
                                                             QStringLiteral("WARN gate.block.no_disk")}));

    OrvantaL10n::shared().setManual(QStringLiteral("es"));
    // Clearing the messages makes the next comparison see only the Spanish message.
    model->messages()->replaceAll({});
    EXPECT_FALSE(test::runTask(model->requireChatEngine()));
    EXPECT_EQ(systemMessages(*model),
              QStringLiteral("Para comenzar, descarga la suite de modelos locales optimizada para tu equipo."));
    EXPECT_EQ(model->stepLine(), QStringLiteral("Falta modelo local en disco"));
}

TEST_F(EngineReadinessTest, TheGateWarmsTheModelAndSaysWhenItWouldNotLoad)
{
    // The engine answers the warm-up with an empty answer, so the gate's warm-up leaves the model
    // unloaded.
    engineUp().route("POST", QStringLiteral("/v1/voice/turn"), ScriptedReply::json(R"({"answer":""})"));
    putModelFile(QStringLiteral("chat-a.gguf"));
    const auto model = makeReadyModel();
    test::runTask(model->refreshHealth());
    // The gate warms the model itself, and the failed warm-up blocks sending with the same text as
    // a system message and as the status line.
    EXPECT_FALSE(test::runTask(model->requireChatEngine()));
    const QString notLoaded = QStringLiteral("The file is on disk, but the engine did not load the model. Retry or restart.");
    EXPECT_EQ(systemMessages(*model), notLoaded);
    EXPECT_EQ(model->stepLine(), notLoaded);

    engine().route("POST", QStringLiteral("/v1/voice/turn"), ScriptedReply::json(R"({"answer":"ok"})"));
    model->messages()->replaceAll({});
    // A non-empty answer loads the model, so the gate passes and adds no message.
    EXPECT_TRUE(test::runTask(model->requireChatEngine()));
    EXPECT_TRUE(model->messages()->messages().isEmpty());

    // A loaded model passes without asking the engine, online or not.
    engineDown();
    test::runTask(model->refreshHealth());
    // After a successful warm-up the gate passes with the engine down, without a new warm-up.
    EXPECT_TRUE(test::runTask(model->requireChatEngine()));
}

// An engine that answers with 200 and bytes that are none of its records (its health, its
// turns, its stream, everything) has not failed to load the model: sending says that the
// engine's answers could not be read. Turns alone that cannot be read say the same; an answer
// that is read and empty still means the model did not load.
struct UnreadableCase
{
    // Used as the gtest parameter name.
    const char *name;
    // True routes every path on GET, POST and DELETE to the garbage reply.
    bool everyEndpoint;    // else only the voice turn answers garbage
    QByteArray garbage;
    const char *language;
    const char *notice;
};

class UnreadableEngineTest : public EngineReadinessTest, public ::testing::WithParamInterface<UnreadableCase>
{
};

TEST_P(UnreadableEngineTest, SendingSaysTheEnginesAnswersCouldNotBeRead)
{
    const UnreadableCase &c = GetParam();
    OrvantaL10n::shared().setManual(QString::fromLatin1(c.language));
    // The reply claims JSON, so only its body makes it unreadable.
    const ScriptedReply garbage = ScriptedReply::bytes(c.garbage, "application/json");
    test::TestEngine &engine = engineUp();
    if (c.everyEndpoint) {
        for (const char *method : {"GET", "POST", "DELETE"})
            engine.route(method, QStringLiteral("/*"), garbage);
    } else {
        engine.route("POST", QStringLiteral("/v1/voice/turn"), garbage);
    }
    putModelFile(QStringLiteral("chat-a.gguf"));
    const auto model = makeReadyModel();
    test::runTask(model->bootstrapEngine());
    // A boot against unreadable answers does not end ready, and it raises answersUnreadable
    // instead of reporting an unloaded model.
    EXPECT_FALSE(model->engineReady());
    EXPECT_TRUE(model->answersUnreadable());
    // The tray does not call such an engine "starting".
    AppCommands commands(*model);
    const MenuBarExtra tray(*model, commands);
    const bool spanish = QLatin1String(c.language) == QLatin1String("es");
    // The tray line is checked only when health is unreadable too; with readable health the tray
    // has a health record to go by.
    if (c.everyEndpoint) {
        EXPECT_EQ(tray.statusLine(), spanish ? QStringLiteral("Motor Local: No disponible") : QStringLiteral("Local Engine: Unavailable"));
    }

    model->setDraft(QStringLiteral("Hola"));
    // Sending is refused before any stream request: the notice goes to the messages and the status
    // line, and the draft stays.
    test::runTask(model->sendDraftTask());
    const QString notice = QString::fromUtf8(c.notice);
    EXPECT_EQ(systemMessages(*model), notice);
    EXPECT_EQ(model->stepLine(), notice);
    EXPECT_EQ(model->draft(), QStringLiteral("Hola")) << "nothing was sent";
    EXPECT_EQ(engine.requests(QStringLiteral("/api/stream")).size(), 0);

    // Once the engine's answers can be read again, an empty one is a model that did not load.
    engine.route("GET", QStringLiteral("/health"), ScriptedReply::json(test::TestEngine::healthJson()));
    engine.route("POST", QStringLiteral("/v1/voice/turn"), ScriptedReply::json(R"({"answer":""})"));
    model->messages()->replaceAll({});
    test::runTask(model->refreshHealth());
    EXPECT_FALSE(test::runTask(model->requireChatEngine()));
    // The gate's readable answer clears the unreadable flag, and the tray then reads Online from
    // the readable health.
    EXPECT_FALSE(model->answersUnreadable());
    EXPECT_EQ(tray.statusLine(), spanish ? QStringLiteral("Motor Local: Activo") : QStringLiteral("Local Engine: Online"));
    EXPECT_EQ(systemMessages(*model), QString::fromUtf8(spanish
                                                            ? "El archivo está en disco, pero el motor no cargó el modelo. Reintenta o reinicia."
                                                            : "The file is on disk, but the engine did not load the model. Retry or restart."));
}

// The explicit length of 17 makes each array take all of its literal's bytes, past any zero byte
// among them.
INSTANTIATE_TEST_SUITE_P(
    Engines, UnreadableEngineTest,
    ::testing::Values(
        UnreadableCase{"EveryEndpointEnglish", true, QByteArray("\x89garbage<html>\x00\xff{", 17), "en",
                       "The engine answers, but its answers could not be read. Retry or restart."},
        UnreadableCase{"EveryEndpointSpanish", true, QByteArray("\x89garbage<html>\x00\xff{", 17), "es",
                       "El motor responde, pero no se pudieron leer sus respuestas. Reintenta o reinicia."},
        UnreadableCase{"EveryEndpointAWebPage", true, "<html><body>502 Bad Gateway</body></html>", "en",
                       "The engine answers, but its answers could not be read. Retry or restart."},
        UnreadableCase{"TurnsOnly", false, QByteArray("\x89garbage<html>\x00\xff{", 17), "en",
                       "The engine answers, but its answers could not be read. Retry or restart."}),
    [](const ::testing::TestParamInfo<UnreadableCase> &info) { return std::string(info.param.name); });

// What the views are told of an engine whose turns cannot be read: it stays so while the health
// answers readably (no flicker between two warm-ups of the poll loop), and ends when the engine
// stops answering at all (then it is silent, not unreadable) or answers a turn readably.
TEST_F(EngineReadinessTest, UnreadableTurnsStaySoUntilTheEngineGoesOrAnswersReadably)
{
    // The same garbage body as the cases above, but only the voice turns answer it.
    const ScriptedReply garbage = ScriptedReply::bytes(QByteArray("\x89garbage<html>\x00\xff{", 17), "application/json");
    engineUp().route("POST", QStringLiteral("/v1/voice/turn"), garbage);
    putModelFile(QStringLiteral("chat-a.gguf"));
    const auto model = makeReadyModel();
    QSignalSpy changes(model.get(), &AppModel::answersUnreadableChanged);
    test::runTask(model->bootstrapEngine());
    ASSERT_TRUE(model->kavrinOnline());
    EXPECT_TRUE(model->answersUnreadable());
    // The boot raises the flag once, so answersUnreadableChanged has fired once.
    EXPECT_EQ(changes.size(), 1);

    test::runTask(model->refreshHealth());
    // A readable health answer must neither clear the flag nor signal again, which keeps the views
    // from flickering between warm-ups.
    EXPECT_TRUE(model->answersUnreadable()) << "readable health says nothing of the turns";
    EXPECT_EQ(changes.size(), 1);

    engineDown();
    // Once the engine stops answering, the flag clears: a silent engine is offline, not
    // unreadable.
    test::runTask(model->refreshHealth());
    EXPECT_FALSE(model->kavrinOnline());
    EXPECT_FALSE(model->answersUnreadable());
    EXPECT_EQ(changes.size(), 2);

    // Back, and answering its turns readably.
    engineUp();
    test::runTask(model->refreshHealth());
    test::runTask(model->warmupModel());
    EXPECT_TRUE(model->models()->modelInRAM());
    EXPECT_FALSE(model->answersUnreadable());
}

// A boot that ends while a reload restarts the engine under it still sets its closing status
// line (the first failing step), without reporting the engine's planned absence as a failure.
TEST_F(EngineReadinessTest, ABootEndingWhileAReloadRunsSetsItsStatusLine)
{
    // The supervisor looks at a gate of the test's: healthy while the boot starts the engine,
    // silent once the reload restarts it, so that the restart waits until the test lets it go.
    test::TestHttpServer gate;
    // Shared pointers let the server's handler threads and the test read the same flag after the
    // test changes it.
    auto gateOpen = std::make_shared<std::atomic<bool>>(true);
    gate.route("GET", QStringLiteral("/health"), [gateOpen](const test::RecordedRequest &) {
        // The gate answers health with 200 while open and 503 while closed.
        return ScriptedReply::json("{}", gateOpen->load() ? 200 : 503);
    });
    // The boot's warm-up is held until the reload has begun.
    auto turnsHeld = std::make_shared<std::atomic<bool>>(true);
    // Holds each warm-up turn, polling every 5 ms, until the test releases it, with 30 s as a
    // bound.
    engineUp().route("POST", QStringLiteral("/v1/voice/turn"), [turnsHeld](const test::RecordedRequest &) {
        const QDeadlineTimer deadline(30s);
        while (turnsHeld->load() && !deadline.hasExpired())
            QThread::msleep(5);
        return ScriptedReply::json(R"({"answer":"ok"})");
    });
    putModelFile(QStringLiteral("chat-a.gguf"));
    putDummyEngine();
    AppModel::Options options = readinessOptions();
    const QString gateAddress = QStringLiteral("127.0.0.1:%1").arg(gate.port());
    // Pointing the supervisor at the gate makes the gate, not the test engine, decide whether the
    // engine counts as healthy.
    options.supervisor.engineAddress = gateAddress;
    // A long spawn wait keeps the reload's restart waiting on the closed gate until the test
    // reopens it.
    options.supervisor.spawnWaitSeconds = 600;
    const auto model = std::make_unique<AppModel>(options);
    // A download keeps the engine from being ready at the end, with the model loaded.
    model->models()->setDownloading(true);

    auto boot = model->bootstrapEngine();
    // Waits until the boot's warm-up is held, so that the reload starts while the boot is still
    // running.
    ASSERT_TRUE(test::waitUntil([&] { return engine().requests(QStringLiteral("/v1/voice/turn")).size() == 1; }, 20s));
    // Closing the gate first makes the restart find the engine silent.
    gateOpen->store(false);
    auto reload = model->retryEngineLoadTask();
    // Releases the warm-up only after the restart is logged, so the boot ends while the reload is
    // under way.
    ASSERT_TRUE(test::waitUntil([] { return !records(QStringLiteral("engine.restart")).isEmpty(); }, 20s));
    turnsHeld->store(false);
    test::runTask(std::move(boot), 30s);

    const QString silent = QStringLiteral("Daemon not answering on :%1").arg(gate.port());
    // The boot's closing line is the health step's detail for the gate port, the first step that
    // fails.
    EXPECT_EQ(model->stepLine(), silent);
    EXPECT_EQ(records(QStringLiteral("boot.reload_pending")), QStringList{QStringLiteral("CRUMB boot.reload_pending")});
    // The engine's planned absence during the reload is logged as reload_pending, never as
    // boot.fail.
    EXPECT_TRUE(records(QStringLiteral("boot.fail")).isEmpty());

    gateOpen->store(true);
    // Reopening the gate lets the reload finish, and it ends Ready.
    test::runTask(std::move(reload), 60s);
    EXPECT_EQ(model->stepLine(), QStringLiteral("Ready"));
}

// ---- Retry ----------------------------------------------------------------------------------

TEST_F(EngineReadinessTest, RetryRestartsAndLoadsOnlyWithAFile)
{
    engineUp();
    const auto model = makeReadyModel();
    model->setStepLine(QStringLiteral("before"));
    // Without a model file the retry neither restarts the engine nor touches the line.
    test::runTask(model->retryEngineLoadTask());
    EXPECT_EQ(model->stepLine(), QStringLiteral("before"));
    EXPECT_TRUE(records(QStringLiteral("engine.restart")).isEmpty());

    putModelFile(QStringLiteral("chat-a.gguf"));
    // The refresh makes the new file visible before the retry.
    model->models()->refresh(model->activeChatModel());
    QStringList lines;
    QObject::connect(model.get(), &AppModel::stepLineChanged, [&] { lines.append(model->stepLine()); });
    test::runTask(model->retryEngineLoadTask());
    // A retry with a file moves the line through exactly these two states, once each.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("Loading model into memory…"), QStringLiteral("Ready")}));
    EXPECT_EQ(records(QStringLiteral("engine.restart")).size(), 1);
    EXPECT_TRUE(model->engineReady());
    EXPECT_FALSE(model->booting());
}

TEST_F(EngineReadinessTest, PressesWhileARestartRunsAreIgnoredButASelectionWaitsItsTurn)
{
    // Each restart's health wait is slow enough to press during it.
    ScriptedReply slow = ScriptedReply::json(test::TestEngine::healthJson());
    // Delaying each health answer by 300 ms keeps every restart running long enough for presses to
    // arrive during it.
    slow.headerDelay = 300ms;
    engineUp().route("GET", QStringLiteral("/health"), slow);
    putModelFile(QStringLiteral("chat-a.gguf"));
    putModelFile(QStringLiteral("chat-b.gguf"));
    const auto model = makeReadyModel();

    // retryEngineLoad returns nothing and runs in the background; a second press right away is
    // ignored while the first reload runs.
    model->retryEngineLoad();
    model->retryEngineLoad();
    ASSERT_TRUE(test::waitUntil([&] { return !records(QStringLiteral("engine.restart")).isEmpty(); }));
    // Presses during the restart are ignored, but the selection is queued to run after it.
    model->retryEngineLoad();
    model->selectModel(catalogModel(QStringLiteral("chat-b")));
    model->retryEngineLoad();

    ASSERT_TRUE(test::waitUntil([&] { return records(QStringLiteral("warmup.ok")).size() == 2; }, 20s));
    const QStringList log = records();
    QList<int> restarts;
    QList<int> loaded;
    // Keeps the log index of each restart and each successful warm-up so their order can be
    // compared.
    for (int i = 0; i < log.size(); ++i) {
        if (log.at(i).contains(QLatin1String("engine.restart")))
            restarts.append(i);
        if (log.at(i).contains(QLatin1String("warmup.ok")))
            loaded.append(i);
    }
    // Two restarts: the first press and the queued selection; the ignored presses add none.
    ASSERT_EQ(restarts.size(), 2);
    // The selection's restart starts only once the first reload has loaded the model.
    EXPECT_GT(restarts.at(1), loaded.at(0));
    ASSERT_TRUE(test::waitUntil([&] { return model->stepLine() == QStringLiteral("Ready") && model->engineReady(); }));

    // Once it is all over, the button works again: pressed over and over, it restarts once.
    ASSERT_TRUE(test::waitUntil([&] {
        model->retryEngineLoad();
        return records(QStringLiteral("engine.restart")).size() == 3;
    }));
    ASSERT_TRUE(test::waitUntil([&] { return records(QStringLiteral("warmup.ok")).size() == 3; }));
    // After the third load there are still three restarts, so the presses repeated during that
    // restart were ignored.
    EXPECT_EQ(records(QStringLiteral("engine.restart")).size(), 3);
}

} // namespace
