// The capabilities pane as a user sees it: the built-in capabilities and their controls, the
// engine's external tool servers, and what the pane asks of the test engine when it is shown,
// used and taken away.
#include "AppModel.h"
#include "OrvantaL10n.h"
#include "OrvantaTheme.h"

#include "ChatViewTesting.h"
#include "ModelAndToolViewsTesting.h"

#include "platform/UserDefaults.h"
#include "vault/LocalVaultWatcher.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <optional>

using namespace orvanta;
using namespace std::chrono_literals;
using orvanta::test::ScriptedReply;
using orvanta::test::ViewHarness;

namespace {

// The window size used for every pane in this file, including its screenshots and pixel checks.
const QSize windowSize(760, 720);
// The engine's listing path. Removing one server uses this path plus "/" and the raw name, which
// the tests count separately.
const QString serversPath = QStringLiteral("/api/mcp/servers");

class ToolsPaneTest : public test::ModelAndToolViewsTest
{
protected:
    // Each test starts in English so the text checks are fixed. Tests that switch to Spanish
    // switch back themselves before building another view.
    void SetUp() override
    {
        ModelAndToolViewsTest::SetUp();
        OrvantaL10n::shared().setManual(QStringLiteral("en"));
    }

    // A stdio server record whose command comes from its name. For example, filesystem gets
    // run-filesystem.
    static QJsonObject toolServer(const QString &name)
    {
        return QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("type"), QStringLiteral("stdio")},
                           {QStringLiteral("cmd"), QStringLiteral("run-") + name}};
    }

    // The engine's servers: the two built-in ones around the named ones.
    void serveTools(const QStringList &names)
    {
        // For instance, serveTools({"filesystem"}) makes the engine list web_search, filesystem
        // and system_auditor, in that order.
        QJsonArray servers{toolServer(QStringLiteral("web_search"))};
        for (const QString &name : names)
            servers.append(toolServer(name));
        servers.append(toolServer(QStringLiteral("system_auditor")));
        engine().setToolServers(servers);
    }

    // The theme background is painted behind the pane, so that pixel checks such as the switch
    // track's colour are made against a known backdrop.
    static QObject *load(ViewHarness &view, AppModel &model)
    {
        view.setBackground(OrvantaTheme::bg());
        return view.loadType(QStringLiteral("ToolsPane"), {{QStringLiteral("model"), QVariant::fromValue(&model)}});
    }

    // Counts only requests at the exact listing path. A removal goes to a longer path and is
    // therefore not counted here.
    int listings() { return int(engine().requests(serversPath).size()); }

    static QStringList names(const QJsonArray &servers)
    {
        QStringList out;
        for (const QJsonValue &server : servers)
            out.append(server.toObject().value(QStringLiteral("name")).toString());
        return out;
    }

    // The displayed server names, in on-screen order.
    static QStringList serverNames(ViewHarness &view) { return texts(shown(view, QStringLiteral("serverName"))); }

    // Finds a row by its raw server name rather than its displayed form. That is why callers pass
    // "GITHUB_TOOLS", not "Github Tools".
    static QQuickItem *serverRow(ViewHarness &view, const QString &name)
    {
        return shownWith(view, QStringLiteral("serverRow"), "serverName", name);
    }
};

TEST_F(ToolsPaneTest, TheBuiltInCardShowsItsThreeCapabilitiesInBothLanguages)
{
    // A camera is connected before the model is made, so the badge should read Active.
    camera->connected = true;
    const auto model = makeReadyModel();
    ViewHarness view(windowSize);
    ASSERT_TRUE(load(view, *model));
    view.saveScreenshot(QStringLiteral("tools-builtin.png"));

    EXPECT_EQ(view.read(QStringLiteral("toolsTitle"), "text").toString(), QStringLiteral("Capabilities"));
    EXPECT_EQ(view.read(QStringLiteral("toolsSubtitle"), "text").toString(),
              QStringLiteral("Built-in tools to expand your assistant's context."));
    EXPECT_EQ(texts(shown(view, QStringLiteral("capabilityTitle"))),
              (QStringList{QStringLiteral("Web Search"), QStringLiteral("Document Vault"), QStringLiteral("Camera & Vision")}));
    EXPECT_EQ(texts(shown(view, QStringLiteral("capabilityDescription"))),
              (QStringList{QStringLiteral("Searches recent facts and live information on the internet."),
                           QStringLiteral("Intelligent reading and indexing of your local files."),
                           QStringLiteral("Visual understanding of photos and screenshots on this computer.")}));
    EXPECT_EQ(view.read(QStringLiteral("openVaultButton"), "text").toString(), QStringLiteral("Open folder"));
    EXPECT_EQ(view.read(QStringLiteral("cameraBadgeText"), "text").toString(), QStringLiteral("Active"));
    // No tool server listed: no external section at all.
    EXPECT_FALSE(view.isShown(QStringLiteral("externalSection")));

    // The language changes while the view is open. settle() lets the bindings re-render before the
    // Spanish texts are read.
    OrvantaL10n::shared().setManual(QStringLiteral("es"));
    ASSERT_TRUE(view.settle());
    view.saveScreenshot(QStringLiteral("tools-builtin-es.png"));
    EXPECT_EQ(view.read(QStringLiteral("toolsTitle"), "text").toString(), QStringLiteral("Capacidades"));
    EXPECT_EQ(view.read(QStringLiteral("toolsSubtitle"), "text").toString(),
              QStringLiteral("Herramientas integradas para expandir el contexto de tu asistente."));
    EXPECT_EQ(texts(shown(view, QStringLiteral("capabilityTitle"))),
              (QStringList{QStringLiteral("Búsqueda Web"), QStringLiteral("Bóveda de Documentos"), QStringLiteral("Cámara y Visión")}));
    EXPECT_EQ(texts(shown(view, QStringLiteral("capabilityDescription"))),
              (QStringList{QStringLiteral("Consulta noticias y datos recientes en internet cuando lo requieras."),
                           QStringLiteral("Lectura e indexación inteligente de tus archivos locales."),
                           QStringLiteral("Comprensión visual de fotos y capturas directamente en este equipo.")}));
    EXPECT_EQ(view.read(QStringLiteral("openVaultButton"), "text").toString(), QStringLiteral("Abrir carpeta"));
    EXPECT_EQ(view.read(QStringLiteral("cameraBadgeText"), "text").toString(), QStringLiteral("Activo"));
}

// "Active" only with a camera to see through: without one the badge says so, and the pane asks
// again each time it is built.
TEST_F(ToolsPaneTest, TheCameraIsActiveOnlyWhenOneIsConnected)
{
    // Set before the first view is built. The badge must show the no-camera text and the
    // video.slash symbol.
    camera->connected = false;
    const auto model = makeReadyModel();
    {
        ViewHarness view(windowSize);
        ASSERT_TRUE(load(view, *model));
        EXPECT_EQ(view.read(QStringLiteral("cameraBadgeText"), "text").toString(), QStringLiteral("No camera"));
        EXPECT_EQ(view.read(QStringLiteral("cameraBadgeSymbol"), "symbol").toString(), QStringLiteral("video.slash"));
        view.saveScreenshot(QStringLiteral("tools-no-camera-en.png"));
        // Switches to Spanish and back to English, so the second view below starts from English
        // again.
        OrvantaL10n::shared().setManual(QStringLiteral("es"));
        ASSERT_TRUE(view.settle());
        EXPECT_EQ(view.read(QStringLiteral("cameraBadgeText"), "text").toString(), QStringLiteral("Sin cámara"));
        view.saveScreenshot(QStringLiteral("tools-no-camera-es.png"));
        OrvantaL10n::shared().setManual(QStringLiteral("en"));
    }
    // The camera is now connected, and a freshly built pane on the same model reports Active. The
    // pane checks the camera each time it is built.
    camera->connected = true;
    ViewHarness view(windowSize);
    ASSERT_TRUE(load(view, *model));
    EXPECT_EQ(view.read(QStringLiteral("cameraBadgeText"), "text").toString(), QStringLiteral("Active"));
    EXPECT_EQ(view.read(QStringLiteral("cameraBadgeSymbol"), "symbol").toString(), QStringLiteral("checkmark.circle.fill"));
}

TEST_F(ToolsPaneTest, TheWebSearchSwitchIsTheStoredSetting)
{
    const auto model = makeReadyModel();
    ViewHarness view(windowSize);
    ASSERT_TRUE(load(view, *model));
    QQuickItem *toggle = view.item(QStringLiteral("webSearchSwitch"));
    // Never set: on.
    EXPECT_TRUE(toggle->property("checked").toBool());
    // The sample point is 4 px inside the track's left edge, at its vertical middle. That spot is
    // expected to show the ice colour while the switch is on and a different colour once it is
    // off.
    const QRectF track = view.sceneRect(QStringLiteral("webSearchSwitch"));
    const QPointF trackSpot(track.left() + 4, track.center().y());
    EXPECT_TRUE(ViewHarness::sameColor(view.pixel(trackSpot), OrvantaTheme::ice()));

    ASSERT_TRUE(view.click(QStringLiteral("webSearchSwitch")));
    EXPECT_FALSE(toggle->property("checked").toBool());
    // One click updates three places: the stored user default, the model's flag and the agentic
    // router's config.
    EXPECT_EQ(UserDefaults::standard().boolValue(QStringLiteral("orvanta.web_search_enabled")), false);
    EXPECT_FALSE(model->isWebSearchEnabled());
    EXPECT_FALSE(model->agenticRouter().config.isWebSearchEnabled);
    ASSERT_TRUE(view.settle());
    view.saveScreenshot(QStringLiteral("tools-websearch-off.png"));
    EXPECT_FALSE(ViewHarness::sameColor(view.pixel(trackSpot), OrvantaTheme::ice()));

    ASSERT_TRUE(view.click(QStringLiteral("webSearchSwitch")));
    EXPECT_EQ(UserDefaults::standard().boolValue(QStringLiteral("orvanta.web_search_enabled")), true);
    EXPECT_TRUE(model->isWebSearchEnabled());

    // A change made elsewhere shows at once.
    model->setIsWebSearchEnabled(false);
    // The switch is bound to the model, so a change the model makes is shown without any click.
    EXPECT_FALSE(toggle->property("checked").toBool());
}

TEST_F(ToolsPaneTest, OpenFolderShowsTheVaultInTheFileManager)
{
    // Records the URL that would be opened, in place of launching a file manager.
    test::RecordingOpener opener;
    const auto model = makeReadyModel();
    ViewHarness view(windowSize);
    ASSERT_TRUE(load(view, *model));
    ASSERT_TRUE(view.click(QStringLiteral("openVaultButton")));
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened.first(), QUrl::fromLocalFile(LocalVaultWatcher::defaultVaultURL()));
    // The vault folder exists on disk by the time it is opened.
    EXPECT_TRUE(QFileInfo(opener.opened.first().toLocalFile()).isDir());
}

TEST_F(ToolsPaneTest, OnShowTheObsoleteServerIsDroppedAndTheListReloaded)
{
    const auto model = makeOnlineModel();
    // The engine lists web_search, filesystem, GITHUB_TOOLS and system_auditor.
    serveTools({QStringLiteral("filesystem"), QStringLiteral("GITHUB_TOOLS")});
    ViewHarness view(windowSize);
    ASSERT_TRUE(load(view, *model));
    ASSERT_TRUE(test::waitUntil([&] { return view.isShown(QStringLiteral("externalSection")); }));
    ASSERT_TRUE(view.settle());
    view.saveScreenshot(QStringLiteral("tools-extensions.png"));

    // Cleaned up first (a listing and the removal), then listed again.
    EXPECT_EQ(engine().requests(serversPath + QStringLiteral("/system_auditor")).size(), 1);
    // Two listings: the first finds system_auditor and removes it, and the second reloads. The
    // second listing returns three servers, so the log says count=3, but web_search is filtered
    // out and only two rows show.
    EXPECT_EQ(listings(), 2);
    EXPECT_EQ(records(QStringLiteral("mcp.")), (QStringList{QStringLiteral("INFO mcp.cleanup → removed legacy system_auditor"),
                                                            QStringLiteral("CRUMB mcp.list.ok count=3")}));

    EXPECT_EQ(view.read(QStringLiteral("externalTitle"), "text").toString(), QStringLiteral("External Extensions"));
    EXPECT_EQ(serverNames(view), (QStringList{QStringLiteral("Filesystem"), QStringLiteral("Github Tools")}));
    EXPECT_EQ(texts(shown(view, QStringLiteral("serverSubtitle"))),
              (QStringList{QStringLiteral("Active external connection"), QStringLiteral("Active external connection")}));
    // Two servers, one divider, between them.
    const QList<QQuickItem *> dividers = shown(view, QStringLiteral("serverDivider"));
    ASSERT_EQ(dividers.size(), 1);
    // Mapping a 1 by 1 rect gives each row's top edge in scene coordinates. The divider is
    // expected to sit between the two rows' tops.
    const QRectF first = serverRow(view, QStringLiteral("filesystem"))->mapRectToScene(QRectF(0, 0, 1, 1));
    const QRectF second = serverRow(view, QStringLiteral("GITHUB_TOOLS"))->mapRectToScene(QRectF(0, 0, 1, 1));
    const qreal dividerY = dividers.first()->mapToScene(QPointF()).y();
    EXPECT_GT(dividerY, first.top());
    EXPECT_LT(dividerY, second.top());
    EXPECT_EQ(texts(shown(view, QStringLiteral("disconnectButton"))),
              (QStringList{QStringLiteral("Disconnect"), QStringLiteral("Disconnect")}));

    // Nothing more is asked while the pane stays, even as the engine's state is read again.
    test::runTask(model->refreshHealth());
    ASSERT_TRUE(view.settle());
    // Still 2: refreshing health does not make the open pane list the servers again.
    EXPECT_EQ(listings(), 2);
}

TEST_F(ToolsPaneTest, OnlyBuiltInServersLeaveNoExternalSection)
{
    const auto model = makeOnlineModel();
    serveTools({});
    ViewHarness view(windowSize);
    ASSERT_TRUE(load(view, *model));
    // Waits for the model to hold the single remaining server. That server is filtered out, so
    // nothing is left for the external section to show.
    ASSERT_TRUE(test::waitUntil([&] { return model->mcpServers().size() == 1; }));   // web_search
    ASSERT_TRUE(view.settle());
    EXPECT_FALSE(view.isShown(QStringLiteral("externalSection")));
    EXPECT_FALSE(view.exists(QStringLiteral("serverRow")));
}

TEST_F(ToolsPaneTest, DisconnectRemovesTheServerFromTheEngineAndItsRow)
{
    const auto model = makeOnlineModel();
    // Web_Search differs from the built-in name only in case, so it is shown, under the display
    // name "Web Search".
    serveTools({QStringLiteral("filesystem"), QStringLiteral("Web_Search")});
    ViewHarness view(windowSize);
    ASSERT_TRUE(load(view, *model));
    ASSERT_TRUE(test::waitUntil([&] { return serverNames(view).size() == 2; }));
    ASSERT_TRUE(view.settle());
    // Only the exact built-in name is hidden.
    EXPECT_EQ(serverNames(view), (QStringList{QStringLiteral("Filesystem"), QStringLiteral("Web Search")}));

    // Clicks the disconnect button inside the filesystem row specifically, not the first such
    // button found.
    clickItem(view, inside(serverRow(view, QStringLiteral("filesystem")), QStringLiteral("disconnectButton")));
    ASSERT_TRUE(test::waitUntil([&] { return serverNames(view) == QStringList{QStringLiteral("Web Search")}; }));
    ASSERT_TRUE(view.settle());
    EXPECT_EQ(engine().requests(serversPath + QStringLiteral("/filesystem")).size(), 1);
    // The model's status text is expected exactly as written, even though the pane is in English.
    EXPECT_EQ(model->mcpStatusMessage(), QStringLiteral("Servidor 'filesystem' eliminado del motor local."));
    // With one row left, no divider is shown.
    EXPECT_TRUE(shown(view, QStringLiteral("serverDivider")).isEmpty());

    clickItem(view, inside(serverRow(view, QStringLiteral("Web_Search")), QStringLiteral("disconnectButton")));
    ASSERT_TRUE(test::waitUntil([&] { return !view.isShown(QStringLiteral("externalSection")); }));
    EXPECT_EQ(engine().requests(serversPath + QStringLiteral("/Web_Search")).size(), 1);
    // Only web_search is left on the engine. Web_Search was disconnected here, and system_auditor
    // was removed by the cleanup when the pane was shown.
    EXPECT_EQ(names(engine().toolServers()), QStringList{QStringLiteral("web_search")});
}

TEST_F(ToolsPaneTest, OfflineWhenShownNothingIsAskedEvenOnceTheEngineComesOnline)
{
    engineUp();
    // The engine is up, but the model has never been seen online, so showing the pane starts
    // nothing.
    const auto model = makeReadyModel();   // never seen online
    ViewHarness view(windowSize);
    ASSERT_TRUE(load(view, *model));
    ASSERT_TRUE(view.settle());
    EXPECT_EQ(listings(), 0);

    test::runTask(model->refreshHealth());
    ASSERT_TRUE(model->kavrinOnline());
    ASSERT_TRUE(view.settle());
    // The one listing is this test's own: had the pane started anything, it would show here.
    test::runTask(model->refreshMCPServersTask());
    EXPECT_EQ(listings(), 1);
    // No removal was sent, because the cleanup runs only when the pane is shown to a model that is
    // online.
    EXPECT_TRUE(engine().requests(serversPath + QStringLiteral("/system_auditor")).isEmpty());
    EXPECT_EQ(serverNames(view), QStringList{QStringLiteral("Filesystem")});
}

TEST_F(ToolsPaneTest, ThePaneTakenAwayMidwayAsksNothingFurther)
{
    const auto model = makeOnlineModel();
    serveTools({QStringLiteral("filesystem")});
    // The cleanup's listing comes late, still naming the obsolete server.
    QJsonArray late = engine().toolServers();
    ScriptedReply slow = ScriptedReply::json(QJsonDocument(late).toJson());
    slow.headerDelay = 300ms;
    engine().route("GET", serversPath, slow);

    // Catches any reload that starts after the pane is gone. A reload would toggle the loading
    // flag.
    QSignalSpy loading(model.get(), &AppModel::loadingMCPServersChanged);
    // Held in an optional so the view can be destroyed partway through with reset().
    std::optional<ViewHarness> view(std::in_place, windowSize);
    ASSERT_TRUE(load(*view, *model));
    ASSERT_TRUE(test::waitUntil([&] { return listings() == 1; }));
    // The view is destroyed while the first listing is still waiting for its delayed reply.
    view.reset();

    // The step under way ends (its removal reaches the engine) and nothing follows it.
    ASSERT_TRUE(test::waitUntil([&] { return !records(QStringLiteral("mcp.cleanup")).isEmpty(); }));
    // Delivers any queued work, so a follow-up step, if one were started, would show up in the
    // counts below.
    QCoreApplication::processEvents();
    EXPECT_EQ(engine().requests(serversPath + QStringLiteral("/system_auditor")).size(), 1);
    EXPECT_EQ(listings(), 1);
    EXPECT_TRUE(loading.isEmpty());
    // No reload ran, so the model never received a server list.
    EXPECT_TRUE(model->mcpServers().isEmpty());
}

TEST_F(ToolsPaneTest, EachShowingStartsTheSequenceAgain)
{
    const auto model = makeOnlineModel();
    ViewHarness view(windowSize);
    ASSERT_TRUE(load(view, *model));
    // Showing the pane runs the cleanup listing and then the reload, so two listings in all.
    ASSERT_TRUE(test::waitUntil([&] { return listings() == 2 && !model->loadingMCPServers(); }));

    view.rootItem()->setVisible(false);
    ASSERT_TRUE(view.settle());
    // Hiding the pane sends no requests.
    EXPECT_EQ(listings(), 2);
    view.rootItem()->setVisible(true);
    // Showing it again repeats both steps, which brings the count to four.
    ASSERT_TRUE(test::waitUntil([&] { return listings() == 4 && !model->loadingMCPServers(); }));
    // Only the reloads log mcp.list.ok, once per showing, so two showings give two entries.
    EXPECT_EQ(records(QStringLiteral("mcp.list.ok")).size(), 2);
}

} // namespace
