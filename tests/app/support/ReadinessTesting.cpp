/*
 * Points an AppModel at things the test controls: a TestEngine on a free port, a catalog written
 * into the test home, engine and hub folders holding scripts, a FakeClock behind the now and sleep
 * hooks, and fake media sharing state with the test. SetUp writes the catalog and folders before
 * any model is built. readinessOptions copies the shared state pointers into the option lambdas,
 * so a test inspects the same objects the model writes to. TearDown kills every process whose
 * executable lives under the test home and reaps leftovers, since engines the supervisor starts
 * are reparented to this process.
 */
#include "ReadinessTesting.h"

#include "LogRecords.h"

#include "RunTask.h"
#include "TestEngineProcess.h"
#include "TestHttpServer.h"

#include "json/Json.h"
#include "runtime/RuntimeSupervisor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>

namespace orvanta::test {

namespace {

QCoro::Task<> fakeSleep(std::shared_ptr<FakeClock> clock, std::chrono::milliseconds duration,
                        std::shared_ptr<KavrinCancellation> cancellation)
{
    // The full duration is added to fake time at once; only realPause of real time passes, which
    // lets the event loop run before the coroutine resumes.
    clock->sleeps.append(duration);
    // The set holds raw pointers only as identities; lastSleeper is weak, so it expires once the
    // loop drops its handle.
    clock->sleepers.insert(cancellation.get());
    clock->lastSleeper = cancellation;
    clock->elapsedMs += duration.count();
    QTimer pause;
    pause.setSingleShot(true);
    pause.start(clock->realPause);
    co_await pause;
}

void makeExecutable(const QString &path)
{
    // Sets owner read, write and execute only, replacing any other permission bits.
    EXPECT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) << path.toStdString();
}

} // namespace

void ReadinessTest::SetUp()
{
    StateTest::SetUp();
    // Engines the supervisor starts are orphaned at once; as their subreaper this process can
    // end and reap them in TearDown.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    // The port is chosen once per test and used by both the engine and the options, so engineUp
    // and a model built earlier agree.
    m_port = TestHttpServer::freePort();
    // now() returns this start plus the total slept.
    clock->start = fixedNow();
    writeFile(catalogPath(), catalogJson());
    QDir().mkpath(modelsDir());
    QDir().mkpath(engineFolder());
    QDir().mkpath(hubFolder());
}

void ReadinessTest::TearDown()
{
    // Every engine started from the test's home ends with the test, and is reaped.
    const QString ours = TestHome::root() + QLatin1Char('/');
    // Numeric entries are process ids; the trailing slash on the home prefix keeps a sibling
    // folder sharing that prefix from matching.
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const pid_t pid = pid_t(entry.toLongLong(&numeric));
        if (numeric && QFile::symLinkTarget(QStringLiteral("/proc/") + entry + QStringLiteral("/exe")).startsWith(ours)) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    // Reaps any other exited children without blocking, stopping when none are ready (0) or none
    // exist (-1).
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    m_engine.reset();
    StateTest::TearDown();
}

TestEngine &ReadinessTest::engineUp()
{
    // A second call returns the running engine rather than starting another.
    if (!m_engine)
        m_engine.emplace(m_port);
    return *m_engine;
}

void ReadinessTest::engineDown()
{
    m_engine.reset();
}

std::unique_ptr<AppModel> ReadinessTest::makeOnlineModel()
{
    engineUp();
    auto model = makeReadyModel();
    // The engine is already listening, so one completed health refresh should mark Kavrin online.
    runTask(model->refreshHealth());
    EXPECT_TRUE(model->kavrinOnline());
    return model;
}

AppModel::Options ReadinessTest::readinessOptions() const
{
    AppModel::Options options = StateTest::options();
    const QString address = QStringLiteral("127.0.0.1:%1").arg(m_port);
    options.engineBaseURL = QUrl(QStringLiteral("http://") + address);
    options.supervisor.engineAddress = address;
    options.supervisor.engineFolders = QStringList{engineFolder()};
    options.supervisor.pollSleep = std::chrono::milliseconds(50);
    options.supervisor.kickstartWaitSeconds = 0.5;
    options.supervisor.spawnWaitSeconds = 5;
    options.supervisor.killPause = std::chrono::milliseconds(20);
    options.catalogPath = catalogPath();
    options.modelFiles.modelsDir = modelsDir();
    options.modelFiles.hubToolFolders = QStringList{hubFolder()};
    options.modelFiles.progressInterval = std::chrono::milliseconds(40);
    options.engineConfigPath = engineConfigPath();

    const std::shared_ptr<FakeClock> fake = clock;
    // The lambdas capture shared pointers by value rather than this, so the model's hooks and the
    // test share one clock and one set of device states.
    options.now = [fake] { return fake->now(); };
    options.sleep = [fake](std::chrono::milliseconds duration, std::shared_ptr<KavrinCancellation> cancellation) {
        return fakeSleep(fake, duration, std::move(cancellation));
    };

    const auto mic = microphone;
    const auto cam = camera;
    const auto recognition = recognizers;
    const auto panes = openedPanes;
    // Each call builds new fakes over the same shared states, so settings the test makes at any
    // time reach them.
    options.mediaDevices = [mic, cam, recognition, panes] {
        MediaController::Devices devices;
        devices.microphone = std::make_unique<FakeMicrophone>(mic);
        devices.camera = std::make_unique<FakeCamera>(cam);
        devices.recognizers = FakeRecognizers::factory(recognition);
        devices.settings = std::make_unique<RecordingSettingsOpener>(panes);
        return devices;
    };
    const auto out = speaker;
    options.replyOutput = [out] { return std::unique_ptr<AudioOutput>(std::make_unique<FakeSpeaker>(out)); };
    options.replyVoices = FakeVoice::factory(voice, speaker);
    // No update feed unless a test gives one.
    options.updates = [] { return static_cast<AppUpdateManager *>(nullptr); };
    return options;
}

QByteArray ReadinessTest::catalogJson()
{
    // chat-b has no size_bytes and nomap has no hf_repo or hf_file, giving entries without a size
    // or a hub source.
    return R"({
  "version": "test",
  "tiers": [{"id": "balanced", "chips": [], "label": "Balanced", "min_ram_gb": 0, "max_ram_gb": 1000}],
  "models": [
    {"id": "chat-a", "role": "reasoning", "name": "Chat A", "name_es": "Charla A", "file": "chat-a.gguf",
     "hf_repo": "org/chat-a", "hf_file": "chat-a.gguf", "size_bytes": 3000, "approx_ram_gb": 2, "min_ram_gb": 4,
     "tiers": ["balanced"], "quality": 9, "speed": 5, "languages": ["multilingual"], "recommended_default": true,
     "recommended_tier": "balanced"},
    {"id": "chat-b", "role": "reasoning", "name": "Chat B", "file": "chat-b.gguf", "alias": "chat-b-alias.gguf",
     "hf_repo": "org/chat-b", "hf_file": "Chat-B-Q4.gguf", "approx_ram_gb": 3, "min_ram_gb": 4,
     "tiers": ["balanced"], "quality": 5, "speed": 5, "languages": ["multilingual"]},
    {"id": "chat-c", "role": "chat", "name": "Chat C", "file": "chat-c.gguf", "hf_repo": "org/chat-c",
     "hf_file": "chat-c.gguf", "approx_ram_gb": 2, "min_ram_gb": 4, "tiers": ["balanced"], "quality": 7, "speed": 5},
    {"id": "nomap", "role": "reasoning", "name": "No Map", "name_es": "Sin Mapa", "file": "nomap.gguf",
     "approx_ram_gb": 1, "min_ram_gb": 1, "tiers": ["balanced"], "quality": 1, "speed": 1,
     "languages": ["multilingual"]},
    {"id": "embed", "role": "embedding", "name": "Memory", "file": "embed.gguf", "hf_repo": "org/embed",
     "hf_file": "embed.gguf", "size_bytes": 2000, "approx_ram_gb": 0.5, "min_ram_gb": 1, "tiers": [],
     "quality": 5, "speed": 5, "languages": ["multilingual"]},
    {"id": "vision", "role": "vision", "name": "Eyes", "name_es": "Ojos", "file": "vision.gguf",
     "hf_repo": "org/vision", "hf_file": "vision.gguf", "size_bytes": 1000, "approx_ram_gb": 1, "min_ram_gb": 1,
     "tiers": ["balanced"], "quality": 5, "speed": 5, "languages": ["multilingual"]}
  ]
})";
}

QString ReadinessTest::catalogPath() const
{
    return home() + QStringLiteral("/catalog/hardware_models.json");
}

ModelCatalog::CatalogModel ReadinessTest::catalogModel(const QString &id)
{
    // The catalog is decoded on each call; an unknown id adds a failure and returns a default
    // CatalogModel.
    const ModelCatalog catalog = ModelCatalog::decode(catalogJson());
    for (const ModelCatalog::CatalogModel &model : catalog.models) {
        if (model.id == id)
            return model;
    }
    ADD_FAILURE() << "no catalog model " << id.toStdString();
    return {};
}

QString ReadinessTest::modelsDir() const
{
    return home() + QStringLiteral("/.pelmora/models");
}

QString ReadinessTest::engineFolder() const
{
    return home() + QStringLiteral("/engine-bin");
}

QString ReadinessTest::hubFolder() const
{
    return home() + QStringLiteral("/hub-bin");
}

QString ReadinessTest::engineConfigPath() const
{
    return home() + QStringLiteral("/.pelmora/config/kavrin.json");
}

QString ReadinessTest::configuredModel() const
{
    // Walks profiles, then kavrin, then model; a missing level yields empty maps and finally an
    // empty string.
    return Json::parse(readFile(engineConfigPath()))
        .toMap()
        .value(QStringLiteral("profiles"))
        .toMap()
        .value(QStringLiteral("kavrin"))
        .toMap()
        .value(QStringLiteral("model"))
        .toString();
}

void ReadinessTest::putModelFile(const QString &name, qint64 size) const
{
    // name may include subfolders, which mkpath creates.
    const QString path = QDir(modelsDir()).filePath(name);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    // Extends the empty file to size without writing any bytes.
    ASSERT_TRUE(file.resize(size));
}

void ReadinessTest::putDummyEngine() const
{
    const QString path = engineFolder() + QStringLiteral("/kavrin");
    writeFile(path, "#!/bin/sh\nexit 0\n");
    makeExecutable(path);
}

void ReadinessTest::installTestEngine() const
{
    const QString path = engineFolder() + QStringLiteral("/kavrin");
    // QFile::copy does not overwrite an existing file, so the old one is removed first.
    QFile::remove(path);
    ASSERT_TRUE(QFile::copy(TestEngineProcess::executable(), path));
    makeExecutable(path);
}

void ReadinessTest::installFakeHub(const FakeHub &hub) const
{
    // Each run appends its arguments to hub-calls as one line, and the download target is the
    // fourth argument inside the folder given as the sixth.
    QByteArray script = "#!/bin/sh\n"
                        "printf '%s\\n' \"$*\" >> '" + home().toLocal8Bit() + "/hub-calls'\n"
                        "target=\"$6/$4\"\n"
                        "mkdir -p \"$(dirname \"$target\")\"\n";
    if (hub.noise > 0) {
        const QByteArray noise = QByteArray::number(hub.noise);
        // Noise is a run of x on standard output and of y on standard error, e.g. noise 5 prints
        // xxxxx and yyyyy.
        script += "head -c " + noise + " /dev/zero | tr '\\0' x\n";
        script += "head -c " + noise + " /dev/zero | tr '\\0' y >&2\n";
    }
    // The delay is printed with three decimals, e.g. 0.02 becomes "sleep 0.020".
    const QByteArray delay = QByteArray::number(hub.delay, 'f', 3);
    script += "sleep " + delay + "\n";
    if (hub.writesFile) {
        script += "i=1\nwhile [ $i -le " + QByteArray::number(hub.steps) + " ]; do\n";
        if (hub.held) {
            // On the last step, a held hub polls every 0.02 s until hub-release exists before
            // writing.
            script += "  if [ $i -eq " + QByteArray::number(hub.steps) + " ]; then\n"
                      "    while [ ! -e '" + home().toLocal8Bit() + "/hub-release' ]; do sleep 0.02; done\n"
                      "  fi\n";
        }
        // Integer shell arithmetic grows the file to size*i/steps, e.g. size 3000 in 2 steps gives
        // 1500 then 3000 bytes.
        script += "  truncate -s $((" + QByteArray::number(hub.size) + " * i / " + QByteArray::number(hub.steps)
            + ")) \"$target\"\n"
              "  sleep " + delay + "\n"
              "  i=$((i + 1))\n"
              "done\n";
    }
    // With writesFile false, only the call log, noise, one sleep and this exit run.
    script += "exit " + QByteArray::number(hub.status) + "\n";
    const QString path = hubFolder() + QStringLiteral("/hf");
    writeFile(path, script);
    makeExecutable(path);
}

void ReadinessTest::releaseHub() const
{
    // The script checks only that this file exists, so it is written empty.
    writeFile(home() + QStringLiteral("/hub-release"), {});
}

QStringList ReadinessTest::hubCalls() const
{
    if (!QFile::exists(home() + QStringLiteral("/hub-calls")))
        return {};
    // The last newline leaves an empty final entry, which removeAll drops.
    QStringList calls = QString::fromLocal8Bit(readFile(home() + QStringLiteral("/hub-calls"))).split(QLatin1Char('\n'));
    calls.removeAll(QString());
    return calls;
}

std::unique_ptr<AppUpdateManager> ReadinessTest::updateManager(TestHttpServer &feed, int &quits) const
{
    AppUpdateManager::Options options = AppUpdateManager::Options::defaults();
    options.manifestURL = feed.url(QStringLiteral("/manifest.json"));
    options.installDir = home() + QStringLiteral("/install");
    options.updatesDir = home() + QStringLiteral("/updates");
    // quits is captured by reference, so it must outlive the manager.
    options.quit = [&quits] { ++quits; };
    return std::make_unique<AppUpdateManager>(options);
}

void ReadinessTest::offerUpdate(TestHttpServer &feed, const QString &version, const QString &sha256)
{
    // The download URL points at the same feed, so one server serves both the manifest and the
    // archive.
    feed.route("GET", QStringLiteral("/manifest.json"),
               ScriptedReply::json(QJsonDocument(QJsonObject{{QStringLiteral("version"), version},
                                                             {QStringLiteral("downloadUrl"),
                                                              feed.url(QStringLiteral("/orvanta.tar.gz")).toString()},
                                                             {QStringLiteral("sha256"), sha256}})
                                       .toJson()));
}

QStringList ReadinessTest::records()
{
    QStringList out;
    // Each record is reduced to its brief form, in log order.
    for (const LogRecord &record : logRecords())
        out.append(record.brief());
    return out;
}

QStringList ReadinessTest::records(const QString &prefix)
{
    QStringList out;
    for (const LogRecord &record : logRecords(prefix))
        out.append(record.brief());
    return out;
}

} // namespace orvanta::test
