#pragma once

#include "StateTesting.h"

#include "FakeMediaDevices.h"
#include "FakeSpeaker.h"
#include "TestEngine.h"
#include "TestHttpServer.h"

#include "AppModel.h"

#include "update/AppUpdateManager.h"

#include <QDateTime>
#include <QSet>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace orvanta::test {

// The poll loop's clock: sleeping advances it by the time asked for, at once (after a short
// real pause that lets the event loop run), so a test sees minutes of polling in moments.
struct FakeClock
{
    QDateTime start;
    qint64 elapsedMs = 0;
    std::chrono::milliseconds realPause{10};
    QList<std::chrono::milliseconds> sleeps;
    // The cancellation handles of the loops that slept: one per live poll loop.
    QSet<const KavrinCancellation *> sleepers;
    // The handle of the last loop that slept: it expires once that loop has ended.
    std::weak_ptr<KavrinCancellation> lastSleeper;

    QDateTime now() const { return start.addMSecs(elapsedMs); }
    double seconds() const { return double(elapsedMs) / 1000; }
};

// A fake of the hub tool: records its arguments, writes the hub file under the local folder as
// a sparse file that grows in `steps` equal parts with `delay` seconds before each and after
// the last, then exits with `status`. A held hub writes its last part only once the test calls
// releaseHub(), so a test can look at a download in the middle however slowly it runs.
struct FakeHub
{
    qint64 size = 3000;
    int steps = 2;
    double delay = 0.02;
    int status = 0;
    bool writesFile = true;
    // Bytes written to standard output and to standard error before anything else.
    qint64 noise = 0;
    bool held = false;
};

// An application state in the test home, wired to what the readiness and model members talk
// to: the test engine on a port of its own (up or down at the test's will), a small catalog of
// models, a fake hub tool in a folder of the test's, the fake clock, and in-memory microphone,
// camera, speaker and voice. Nothing reaches the real engine, systemd, hub or devices.
class ReadinessTest : public StateTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The test engine answers on enginePort() from now on / no longer (connections refused).
    TestEngine &engineUp();
    void engineDown();
    TestEngine &engine() { return *m_engine; }
    quint16 enginePort() const { return m_port; }

    AppModel::Options readinessOptions() const;
    std::unique_ptr<AppModel> makeReadyModel() const { return std::make_unique<AppModel>(readinessOptions()); }
    // A model with the engine up and seen online (one health request).
    std::unique_ptr<AppModel> makeOnlineModel();

    // The test catalog: chat models "chat-a" (best; Spanish name, 3000 bytes) and "chat-b"
    // (alias, hub file of another name), "chat-c" (role "chat"), "embed" and "vision".
    static QByteArray catalogJson();
    QString catalogPath() const;
    static ModelCatalog::CatalogModel catalogModel(const QString &id);

    QString modelsDir() const;
    QString engineFolder() const;
    QString hubFolder() const;
    QString engineConfigPath() const;
    // The model the engine's configuration file names for Kavrin ("" when none).
    QString configuredModel() const;
    // A file of `size` bytes in the models folder (a sparse one).
    void putModelFile(const QString &name, qint64 size = 3000) const;
    // An executable the supervisor finds as the engine, which exits at once.
    void putDummyEngine() const;
    // A copy of kavrin-test-engine as the engine the supervisor starts.
    void installTestEngine() const;

    void installFakeHub(const FakeHub &hub) const;
    // Lets a held hub tool finish its download.
    void releaseHub() const;
    // The argument lists the fake hub tool was run with, one per run.
    QStringList hubCalls() const;

    // An update manager reading the manifest at `feed`'s "/manifest.json", installing into and
    // downloading under the test home; quitting only counts into `quits`.
    std::unique_ptr<AppUpdateManager> updateManager(TestHttpServer &feed, int &quits) const;
    // `feed`'s manifest offers `version`, downloadable at its "/orvanta.tar.gz" with `sha256`.
    static void offerUpdate(TestHttpServer &feed, const QString &version, const QString &sha256 = QStringLiteral("0000"));

    // The log's records as "LEVEL message" (breadcrumbs without their mark), in order.
    static QStringList records();
    // Those whose message begins with `prefix`.
    static QStringList records(const QString &prefix);

    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<FakeMicrophone::State> microphone = std::make_shared<FakeMicrophone::State>();
    std::shared_ptr<FakeCamera::State> camera = std::make_shared<FakeCamera::State>();
    std::shared_ptr<FakeRecognizers::State> recognizers = std::make_shared<FakeRecognizers::State>();
    std::shared_ptr<QList<SystemSettingsOpener::Pane>> openedPanes = std::make_shared<QList<SystemSettingsOpener::Pane>>();
    std::shared_ptr<FakeSpeaker::State> speaker = std::make_shared<FakeSpeaker::State>();
    std::shared_ptr<FakeVoice::State> voice = std::make_shared<FakeVoice::State>();

private:
    quint16 m_port = 0;
    std::optional<TestEngine> m_engine;
};

} // namespace orvanta::test
