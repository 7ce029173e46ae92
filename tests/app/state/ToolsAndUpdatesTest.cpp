// The engine's tool servers, the self-update members, the settings' switches, the executable's
// engine seams, and the records as the views read them.
#include "AppModel.h"
#include "OrvantaL10n.h"

#include "ReadinessTesting.h"

#include "platform/UserDefaults.h"
#include "telemetry/TelemetryConfig.h"
#include "update/AppUpdateManager.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace orvanta;
using namespace std::chrono_literals;
using test::ScriptedReply;

namespace {

// Fixture for the tool-server, settings and view tests; the models, the test engine, the records
// and the home folder all come from test::ReadinessTest, and this class adds only the name helper.
class ToolsAndUpdatesTest : public test::ReadinessTest
{
protected:
    // Reduces a server list to its names in their order, so a list can be compared against a plain
    // QStringList in one expectation; an empty list gives an empty result.
    static QStringList names(const QList<MCPPluginDTO> &servers)
    {
        QStringList out;
        for (const MCPPluginDTO &server : servers)
            out.append(server.name);
        return out;
    }
};

// ---- Tool servers ---------------------------------------------------------------------------

TEST_F(ToolsAndUpdatesTest, TheObsoleteToolServerIsRemovedQuietly)
{
    const auto model = makeOnlineModel();
    // The default servers plus one entry named system_auditor, so the cleanup has exactly one
    // server to remove and the rest must come through untouched.
    QJsonArray servers = test::TestEngine::defaultToolServers();
    servers.append(QJsonObject{{QStringLiteral("name"), QStringLiteral("system_auditor")},
                               {QStringLiteral("type"), QStringLiteral("stdio")}});
    engine().setToolServers(servers);
    test::runTask(model->cleanupLegacyPluginsTask());
    // A single request to that server's own path, followed by the engine's list matching the
    // defaults again, shows the cleanup removed the legacy entry and nothing else.
    EXPECT_EQ(engine().requests(QStringLiteral("/api/mcp/servers/system_auditor")).size(), 1);
    EXPECT_EQ(engine().toolServers(), test::TestEngine::defaultToolServers());
    EXPECT_TRUE(model->mcpServers().isEmpty());   // the list seen here is not published
    EXPECT_EQ(records(QStringLiteral("mcp.")), QStringList{QStringLiteral("INFO mcp.cleanup → removed legacy system_auditor")});

    // Nothing to remove, or a failing engine: nothing is recorded.
    test::runTask(model->cleanupLegacyPluginsTask());
    // The second run above has nothing left to remove, and this route makes the third fail on the
    // list itself; the record count staying at one proves neither run wrote anything.
    engine().route("GET", QStringLiteral("/api/mcp/servers"), ScriptedReply::text("down", 500));
    test::runTask(model->cleanupLegacyPluginsTask());
    EXPECT_EQ(records(QStringLiteral("mcp.")).size(), 1);
}

// The loading flag is raised for the refresh and dropped after it, and a failed refresh leaves the
// last good list in place while recording the failure.
TEST_F(ToolsAndUpdatesTest, TheListIsLoadedAndAFailureKeepsTheOldOne)
{
    const auto model = makeOnlineModel();
    QList<bool> loading;
    // Appends the flag's value at each change signal, so the expected {true, false} proves exactly
    // two changes, in that order.
    QObject::connect(model.get(), &AppModel::loadingMCPServersChanged, [&] { loading.append(model->loadingMCPServers()); });
    test::runTask(model->refreshMCPServersTask());
    EXPECT_EQ(names(model->mcpServers()), (QStringList{QStringLiteral("filesystem"), QStringLiteral("web_search")}));
    EXPECT_EQ(loading, (QList<bool>{true, false}));

    // A 500 with body "broken" makes the second refresh fail; the error record is built from the
    // status and the body, giving "HTTP 500: broken".
    engine().route("GET", QStringLiteral("/api/mcp/servers"), ScriptedReply::text("broken", 500));
    test::runTask(model->refreshMCPServersTask());
    EXPECT_EQ(names(model->mcpServers()), (QStringList{QStringLiteral("filesystem"), QStringLiteral("web_search")}));
    EXPECT_FALSE(model->loadingMCPServers());
    EXPECT_EQ(records(QStringLiteral("mcp.")), (QStringList{QStringLiteral("CRUMB mcp.list.ok count=2"),
                                                            QStringLiteral("ERROR mcp.list.fail HTTP 500: broken")}));
}

TEST_F(ToolsAndUpdatesTest, ARemovalReportsItsOutcomeAfterTheListIsReloaded)
{
    const auto model = makeOnlineModel();
    test::runTask(model->refreshMCPServersTask());
    // Records the order in which the two signals fire, to show that the list is reloaded before
    // the status message is set.
    QStringList order;
    QObject::connect(model.get(), &AppModel::mcpServersChanged, [&] { order.append(QStringLiteral("list")); });
    QObject::connect(model.get(), &AppModel::mcpStatusMessageChanged, [&] { order.append(QStringLiteral("status")); });

    test::runTask(model->deleteMCPServerTask(QStringLiteral("filesystem")));
    EXPECT_EQ(order, (QStringList{QStringLiteral("list"), QStringLiteral("status")}));
    EXPECT_EQ(names(model->mcpServers()), QStringList{QStringLiteral("web_search")});
    EXPECT_EQ(model->mcpStatusMessage(), QStringLiteral("Servidor 'filesystem' eliminado del motor local."));
    EXPECT_EQ(records(QStringLiteral("mcp.remove")), QStringList{QStringLiteral("CRUMB mcp.remove.ok name=filesystem")});

    // Spanish whatever the language.
    test::runTask(model->deleteMCPServerTask(QStringLiteral("ghost")));
    // "ghost" is not among the engine's servers, so the removal fails with a 404; the list stays
    // as it was after the first removal.
    ASSERT_TRUE(model->mcpStatusMessage());
    EXPECT_TRUE(model->mcpStatusMessage()->startsWith(QStringLiteral("Error al eliminar 'ghost': HTTP 404: ")));
    EXPECT_EQ(names(model->mcpServers()), QStringList{QStringLiteral("web_search")});
    const QStringList failures = records(QStringLiteral("mcp.remove.fail"));
    ASSERT_EQ(failures.size(), 1);
    // The failure record is the status message without its Spanish prefix, so the log and the
    // message carry the same "HTTP 404: …" detail whatever body the engine sends.
    EXPECT_EQ(failures.first(), QStringLiteral("ERROR mcp.remove.fail ")
                                    + model->mcpStatusMessage()->mid(QStringLiteral("Error al eliminar 'ghost': ").size()));
}

// A model that has never been online sends neither the cleanup nor the refresh, yet it still
// attempts a removal, which fails once the engine is down.
TEST_F(ToolsAndUpdatesTest, OfflineOnlyARemovalIsSent)
{
    engineUp();
    const auto model = makeReadyModel();   // never seen online
    test::runTask(model->cleanupLegacyPluginsTask());
    test::runTask(model->refreshMCPServersTask());
    // Zero requests in total covers both tasks, the cleanup's list fetch included.
    EXPECT_EQ(engine().requestCount(), 0);
    EXPECT_FALSE(model->loadingMCPServers());

    engineDown();
    test::runTask(model->deleteMCPServerTask(QStringLiteral("web_search")));
    ASSERT_TRUE(model->mcpStatusMessage());
    EXPECT_TRUE(model->mcpStatusMessage()->startsWith(QStringLiteral("Error al eliminar 'web_search': ")));
    // The wording of a connection failure is not fixed here, so the test only demands that some
    // detail follows the prefix.
    EXPECT_GT(model->mcpStatusMessage()->size(), QStringLiteral("Error al eliminar 'web_search': ").size());
}

// ---- Updates --------------------------------------------------------------------------------

class UpdateMembersTest : public ToolsAndUpdatesTest
{
protected:
    // Builds the update manager against the fixture's feed server, passing the quit counter that
    // the apply test later checks stays at zero.
    void SetUp() override
    {
        ToolsAndUpdatesTest::SetUp();
        manager = updateManager(feed, quits);
        offer(QStringLiteral("0.3.0"));   // the running version: nothing newer
    }

    // The default checksum of "0000" never matches a download; the tests that need a verified
    // archive pass the real 64-digit hex instead.
    void offer(const QString &version, const QString &sha256 = QStringLiteral("0000"))
    {
        offerUpdate(feed, version, sha256);
    }

    // The model reaches the manager through a callback that returns a raw pointer, so the manager
    // must already be the one under test (the feed-less test replaces it first) and must outlive
    // the model.
    std::unique_ptr<AppModel> updatingModel()
    {
        AppModel::Options options = readinessOptions();
        AppUpdateManager *updates = manager.get();
        options.updates = [updates] { return updates; };
        return std::make_unique<AppModel>(options);
    }

    // Stands in for the update feed, serving /manifest.json and the archive routes that the tests
    // script.
    test::TestHttpServer feed;
    std::unique_ptr<AppUpdateManager> manager;
    int quits = 0;
};

// A silent check reports nothing when there is nothing new, while a check the user asked for says
// "up to date" in the language current at that moment; a found update clears that message.
TEST_F(UpdateMembersTest, OnlyACheckAskedForSaysUpToDate)
{
    const auto model = updatingModel();
    QList<bool> checking;
    QObject::connect(model.get(), &AppModel::isCheckingUpdateChanged, [&] { checking.append(model->isCheckingUpdate()); });
    test::runTask(model->checkForUpdatesTask(true));
    EXPECT_FALSE(model->updateStatusMessage());
    EXPECT_FALSE(model->updateInfo());
    EXPECT_EQ(checking, (QList<bool>{true, false}));

    test::runTask(model->checkForUpdatesTask(false));
    EXPECT_EQ(model->updateStatusMessage(), QStringLiteral("Pelmora Orvanta is up to date"));
    // The next message is produced in Spanish, so the text is built at check time rather than kept
    // from the earlier check.
    OrvantaL10n::shared().setManual(QStringLiteral("es"));
    test::runTask(model->checkForUpdatesTask(false));
    EXPECT_EQ(model->updateStatusMessage(), QStringLiteral("Pelmora Orvanta está al día"));

    offer(QStringLiteral("9.9.9"));
    test::runTask(model->checkForUpdatesTask(false));
    ASSERT_TRUE(model->updateInfo());
    EXPECT_EQ(model->updateInfo()->version, QStringLiteral("9.9.9"));
    // The earlier "up to date" message is cleared once an update is found.
    EXPECT_FALSE(model->updateStatusMessage());
}

// An unreadable manifest leaves the offer already found in place; a silent check neither shows nor
// logs the failure, while an asked-for check does both with the same text.
TEST_F(UpdateMembersTest, AFailedCheckIsReportedOnlyWhenAskedFor)
{
    const auto model = updatingModel();
    offer(QStringLiteral("9.9.9"));
    test::runTask(model->checkForUpdatesTask(true));
    ASSERT_TRUE(model->updateInfo());

    // The body "{not json" makes the manifest unparsable, so the check fails after the feed has
    // answered.
    feed.route("GET", QStringLiteral("/manifest.json"), ScriptedReply::json("{not json"));
    test::runTask(model->checkForUpdatesTask(true));
    EXPECT_EQ(model->updateInfo()->version, QStringLiteral("9.9.9"));   // kept
    EXPECT_FALSE(model->updateStatusMessage());
    EXPECT_TRUE(records(QStringLiteral("update.check_fail")).isEmpty());

    test::runTask(model->checkForUpdatesTask(false));
    ASSERT_TRUE(model->updateStatusMessage());
    EXPECT_FALSE(model->updateStatusMessage()->isEmpty());
    EXPECT_EQ(records(QStringLiteral("update.check_fail")),
              QStringList{QStringLiteral("WARN update.check_fail: ") + *model->updateStatusMessage()});
}

// start() runs a silent check: the feed sees one request, and once the checking flag drops there
// is still no status message. stopPolling() ends the polling that start() began.
TEST_F(UpdateMembersTest, StartChecksSilently)
{
    const auto model = updatingModel();
    model->start();
    ASSERT_TRUE(feed.waitForRequests(1));
    ASSERT_TRUE(test::waitUntil([&] { return !model->isCheckingUpdate(); }));
    EXPECT_FALSE(model->updateStatusMessage());
    model->stopPolling();
}

TEST_F(UpdateMembersTest, WithoutAFeedTheCheckSaysUpdatesAreNotConfigured)
{
    // The build's setting is empty: the manager asks nobody.
    AppUpdateManager::Options options = manager->options();
    // With an empty manifest URL, isConfigured() is false and the manager asks no one.
    options.manifestURL = QUrl();
    manager = std::make_unique<AppUpdateManager>(options);
    EXPECT_FALSE(manager->isConfigured());
    const auto model = updatingModel();

    // Two checks per pass, in English and then Spanish, over both silent values make four checks;
    // unlike "up to date", this message appears even when the check is silent.
    for (const bool silently : {false, true}) {
        OrvantaL10n::shared().setManual(QStringLiteral("en"));
        test::runTask(model->checkForUpdatesTask(silently));
        // Never "up to date": nothing was asked.
        EXPECT_EQ(model->updateStatusMessage(), QStringLiteral("Updates are not configured in this build.")) << silently;
        EXPECT_FALSE(model->updateInfo()) << silently;
        EXPECT_FALSE(model->isCheckingUpdate()) << silently;
        OrvantaL10n::shared().setManual(QStringLiteral("es"));
        test::runTask(model->checkForUpdatesTask(silently));
        EXPECT_EQ(model->updateStatusMessage(), QStringLiteral("Las actualizaciones no están configuradas en esta versión."))
            << silently;
    }
    // The feed receives nothing across all four checks, while each check writes one not_configured
    // record.
    EXPECT_EQ(feed.requests().size(), 0);
    EXPECT_EQ(records(QStringLiteral("update.not_configured")).size(), 4);
    EXPECT_EQ(records(QStringLiteral("update.not_configured")).first(), QStringLiteral("INFO update.not_configured"));
}

TEST_F(UpdateMembersTest, TheDownloadKeepsTheArchiveAndItsProgress)
{
    // 300,000 bytes of 'a': enough to produce progress updates, and not an archive the installer
    // can apply.
    const QByteArray archive(300'000, 'a');
    feed.route("GET", QStringLiteral("/orvanta.tar.gz"), ScriptedReply::bytes(archive));
    const auto model = updatingModel();

    // Nothing offered, or an address that is no URL: nothing starts.
    QSignalSpy downloading(model.get(), &AppModel::isDownloadingUpdateChanged);
    test::runTask(model->startUpdateDownloadTask());
    feed.route("GET", QStringLiteral("/manifest.json"),
               ScriptedReply::json(R"({"version":"9.9.9","downloadUrl":"http://[bad","sha256":"00"})"));
    test::runTask(model->checkForUpdatesTask(true));
    ASSERT_TRUE(model->updateInfo());
    test::runTask(model->startUpdateDownloadTask());
    EXPECT_EQ(downloading.size(), 0);

    // A wrong checksum fails; the offer stays.
    offer(QStringLiteral("9.9.9"), QString(64, QLatin1Char('0')));
    test::runTask(model->checkForUpdatesTask(true));
    test::runTask(model->startUpdateDownloadTask());
    EXPECT_FALSE(model->isDownloadingUpdate());
    EXPECT_FALSE(model->downloadedDMGURL());
    EXPECT_EQ(records(QStringLiteral("update.download_fail")).size(), 1);

    offer(QStringLiteral("9.9.9"),
          QString::fromLatin1(QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex()));
    test::runTask(model->checkForUpdatesTask(true));
    test::runTask(model->startUpdateDownloadTask());
    EXPECT_FALSE(model->isDownloadingUpdate());
    EXPECT_EQ(model->downloadedDMGURL(), QUrl::fromLocalFile(home() + QStringLiteral("/updates/orvanta.tar.gz")));
    // Progress is polled until it reads 1.0 rather than checked once when the task returns.
    ASSERT_TRUE(test::waitUntil([&] { return model->updateDownloadProgress() == 1.0; }));

    // Not an archive the installer can use: the app goes on.
    test::runTask(model->restartToApplyUpdateTask());
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(records(QStringLiteral("update.apply_fail")).size(), 1);
}

// ---- Settings -------------------------------------------------------------------------------

TEST_F(ToolsAndUpdatesTest, TelemetryFollowsItsSettingAtOnce)
{
    // The model mirrors the telemetry setting as soon as it changes, whether the change comes
    // through TelemetryConfig, its own setter or a direct write to UserDefaults. The change signal
    // fires only on a real change: false, true, false gives three, and the repeated false adds
    // none.
    const auto model = makeReadyModel();
    EXPECT_TRUE(model->isTelemetryEnabled());
    QSignalSpy changed(model.get(), &AppModel::isTelemetryEnabledChanged);
    TelemetryConfig::standard().setEnabled(false);
    EXPECT_FALSE(model->isTelemetryEnabled());
    EXPECT_EQ(changed.size(), 1);
    TelemetryConfig::standard().setEnabled(false);
    EXPECT_EQ(changed.size(), 1);
    model->setIsTelemetryEnabled(true);
    EXPECT_TRUE(TelemetryConfig::standard().isEnabled());
    EXPECT_TRUE(model->isTelemetryEnabled());
    UserDefaults::standard().setBool(TelemetryConfig::enabledKey(), false);
    EXPECT_FALSE(model->isTelemetryEnabled());
    EXPECT_EQ(changed.size(), 3);
}

TEST_F(ToolsAndUpdatesTest, WebSearchIsReadFromTheSettingAndWrittenIntoTheRouter)
{
    const auto model = makeReadyModel();
    // The string "no" under the key is not read as false: the model still reports web search as
    // enabled.
    UserDefaults::standard().setString(QStringLiteral("orvanta.web_search_enabled"), QStringLiteral("no"));
    EXPECT_TRUE(model->isWebSearchEnabled());
    QSignalSpy router(model.get(), &AppModel::agenticRouterChanged);
    model->setIsWebSearchEnabled(false);
    model->setIsWebSearchEnabled(false);
    EXPECT_EQ(router.size(), 2);   // every write tells the router's watchers
    EXPECT_EQ(UserDefaults::standard().boolValue(QStringLiteral("orvanta.web_search_enabled")), false);
    EXPECT_FALSE(model->isWebSearchEnabled());
    // The value written is also the router configuration's value, which is why each write signals
    // agenticRouterChanged.
    EXPECT_FALSE(model->agenticRouter().config.isWebSearchEnabled);
}

TEST_F(ToolsAndUpdatesTest, TheExecutablesSeamsPointTheModelAtAnotherEngine)
{
    {
        // Constructed before the environment variables are set; the second Options, built
        // afterwards with the same constructor, differs, so Options reads the environment when it
        // is constructed.
        const AppModel::Options real;
        EXPECT_EQ(real.engineBaseURL, QUrl(QStringLiteral("http://127.0.0.1:8787")));
        EXPECT_TRUE(real.supervisor.useSystemdUnit);
        EXPECT_TRUE(real.supervisor.signalEveryEngine);
        EXPECT_FALSE(real.supervisor.engineFolders);
        EXPECT_EQ(real.onlinePollInterval, 3500ms);
        EXPECT_EQ(real.offlinePollInterval, 1500ms);
        EXPECT_EQ(real.modelFiles.progressInterval, 500ms);
        EXPECT_EQ(real.modelFiles.hubToolName, QStringLiteral("hf"));
    }
    qputenv("ORVANTA_ENGINE_ADDRESS", "127.0.0.1:9555");
    // Two folders joined by a colon become a two-entry list, and setting either variable turns off
    // the systemd unit and the signalling of every engine.
    qputenv("ORVANTA_ENGINE_DIRS", (home() + QStringLiteral("/e1:") + home() + QStringLiteral("/e2")).toLocal8Bit());
    const AppModel::Options seamed;
    EXPECT_EQ(seamed.engineBaseURL, QUrl(QStringLiteral("http://127.0.0.1:9555")));
    EXPECT_EQ(seamed.supervisor.engineAddress, QStringLiteral("127.0.0.1:9555"));
    EXPECT_EQ(seamed.supervisor.engineFolders, (QStringList{home() + QStringLiteral("/e1"), home() + QStringLiteral("/e2")}));
    EXPECT_FALSE(seamed.supervisor.useSystemdUnit);
    EXPECT_FALSE(seamed.supervisor.signalEveryEngine);
    AppModel model(seamed);
    test::runTask(model.rebuildProbe());
    // The probe names both folders, joined by " o ", in its first step, and its third step names
    // the port taken from the address.
    EXPECT_EQ(model.engineProbe().steps().first().detail(),
              QStringLiteral("Motor de IA no encontrado en ") + home() + QStringLiteral("/e1 o ") + home() + QStringLiteral("/e2"));
    EXPECT_EQ(model.engineProbe().steps().at(2).detail(), QStringLiteral("Daemon not answering on :9555"));
}

// ---- What the views read --------------------------------------------------------------------

TEST_F(ToolsAndUpdatesTest, TheViewsReadEveryRecordsFields)
{
    // Runs the probe and the server refresh first, so the health record, the probe steps and
    // mcpServers hold data before the bindings read them.
    const auto model = makeOnlineModel();
    test::runTask(model->rebuildProbe());
    test::runTask(model->refreshMCPServersTask());

    QQmlEngine qml;
    // Adds qrc:/ to the paths the engine searches, so the Orvanta import in the inline document
    // resolves.
    qml.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&qml);
    // Each property binds one field of a record the views use; comparisons with undefined show
    // that a C++ optional without a value reaches QML as undefined.
    component.setData(R"(
import QtQuick
import Orvanta
QtObject {
    required property AppModel model
    property string status: model.health.status
    property real ramTotal: model.health.ramTotalGb
    property string llm: model.health.components.llm
    property bool noUpdate: model.updateInfo === undefined
    property int stepCount: model.engineProbe.steps.length
    property string firstStep: model.engineProbe.steps[0].id
    property string ramTitle: model.engineProbe.steps[3].title
    property bool healthOk: model.engineProbe.steps[2].ok
    property bool noBinary: model.engineProbe.binaryURL === undefined
    property bool probeReady: model.engineProbe.ready
    property string best: model.recommendedModels[0].name
    property real bestSize: model.recommendedModels[0].sizeBytes
    property bool bestWithoutAlias: model.recommendedModels[0].alias === undefined
    property string bestSpanish: model.recommendedModels[0].displayName(true)
    property string memory: model.catalogModels("embedding")[0].id
    property string server: model.mcpServers[0].name
    property var serverArgs: model.mcpServers[0].args
    property string label: model.models.downloadLabel
    property bool onDisk: model.models.modelOnDisk
    property bool firstTokenUnknown: model.models.firstTokenMs === undefined
    property bool mic: model.media.micOn
    property bool telemetry: model.isTelemetryEnabled
    property bool ready: model.engineReady
    property bool fetched: false
    function secondOnDisk() { return model.models.isOnDisk(model.recommendedModels[1]) }
    function chooseSecond() { model.selectModel(model.recommendedModels[1]) }
    function fetchUnmapped() { model.downloadAndLoad(model.recommendedModels[2]).then(function() { fetched = true }) }
}
)",
                      QUrl());
    // The required model property is set at creation; if the component fails, its error text is
    // printed, and the unique_ptr owns the created object.
    std::unique_ptr<QObject> view(component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue(model.get())}}));
    ASSERT_TRUE(view) << component.errorString().toStdString();
    EXPECT_EQ(view->property("status").toString(), QStringLiteral("ok"));
    EXPECT_EQ(view->property("ramTotal").toDouble(), 16.0);
    EXPECT_EQ(view->property("llm").toString(), QStringLiteral("ready"));
    EXPECT_TRUE(view->property("noUpdate").toBool());
    EXPECT_EQ(view->property("stepCount").toInt(), 4);
    EXPECT_EQ(view->property("firstStep").toString(), QStringLiteral("binary"));
    EXPECT_EQ(view->property("ramTitle").toString(), QStringLiteral("In memory"));
    EXPECT_TRUE(view->property("healthOk").toBool());
    EXPECT_TRUE(view->property("noBinary").toBool());
    EXPECT_FALSE(view->property("probeReady").toBool());
    EXPECT_EQ(view->property("best").toString(), QStringLiteral("Chat A"));
    EXPECT_EQ(view->property("bestSize").toDouble(), 3000);
    EXPECT_TRUE(view->property("bestWithoutAlias").toBool());
    EXPECT_EQ(view->property("bestSpanish").toString(), QStringLiteral("Charla A"));
    EXPECT_EQ(view->property("memory").toString(), QStringLiteral("embed"));
    EXPECT_EQ(view->property("server").toString(), QStringLiteral("filesystem"));
    EXPECT_EQ(view->property("label").toString(), QString());
    EXPECT_FALSE(view->property("onDisk").toBool());
    EXPECT_TRUE(view->property("firstTokenUnknown").toBool());
    EXPECT_FALSE(view->property("mic").toBool());
    EXPECT_TRUE(view->property("telemetry").toBool());
    EXPECT_FALSE(view->property("ready").toBool());

    // Bindings follow; a record handed back from QML selects and answers as the C++ one.
    TelemetryConfig::standard().setEnabled(false);
    // The binding follows the telemetry setting without being re-read.
    EXPECT_FALSE(view->property("telemetry").toBool());
    QVariant onDisk;
    // QML functions return var, hence the QVariant return argument; the second recommended model
    // has no file on disk yet.
    ASSERT_TRUE(QMetaObject::invokeMethod(view.get(), "secondOnDisk", Q_RETURN_ARG(QVariant, onDisk)));
    EXPECT_FALSE(onDisk.toBool());
    // A file named after the second model's alias makes isOnDisk answer true, so the lookup goes
    // by that file name.
    putModelFile(QStringLiteral("chat-b-alias.gguf"));
    ASSERT_TRUE(QMetaObject::invokeMethod(view.get(), "secondOnDisk", Q_RETURN_ARG(QVariant, onDisk)));
    EXPECT_TRUE(onDisk.toBool());
    // The record passed back from QML selects by its id, and the onDisk binding then follows the
    // newly selected model, whose file now exists.
    ASSERT_TRUE(QMetaObject::invokeMethod(view.get(), "chooseSecond"));
    EXPECT_EQ(model->selectedModelId(), QStringLiteral("chat-b"));
    EXPECT_TRUE(view->property("onDisk").toBool());

    // QML waits for a download-and-load; its outcome is in the observable state.
    ASSERT_TRUE(QMetaObject::invokeMethod(view.get(), "fetchUnmapped"));
    // fetched is set only in the then callback, so waiting on it shows the download-and-load
    // finished even though the model had no mapping; the failure appears in lastError, not as a
    // rejection.
    ASSERT_TRUE(test::waitUntil([&] { return view->property("fetched").toBool(); }));
    EXPECT_EQ(model->selectedModelId(), QStringLiteral("nomap"));
    EXPECT_EQ(model->models()->lastError(), QStringLiteral("No Hugging Face mapping for Sin Mapa"));
}

} // namespace
