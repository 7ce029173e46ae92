// The settings screen as a user sees it: the tab row and its sections, the General tab's
// language, spoken replies, error reporting and software update, and the Vault tab.
#include "OrvantaL10n.h"
#include "OrvantaTheme.h"
#include "SettingsTabs.h"

#include "ChatViewTesting.h"
#include "RunTask.h"
#include "SettingsTesting.h"

#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "telemetry/TelemetryConfig.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QQuickItem>
#include <QSemaphore>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace orvanta;
using orvanta::test::ScriptedReply;
using orvanta::test::ViewHarness;

namespace {

// These raw values follow the order of allCases, so a value's index in this list is the tab's
// number; the test at 335 compares indexOf with the selected tab. Each also builds the tab's
// object names after the "settingsTab_" prefix.
const QStringList tabs = {QStringLiteral("general"), QStringLiteral("assistant"), QStringLiteral("vault"),
                          QStringLiteral("models")};

class SettingsViewTest : public test::SettingsTest
{
protected:
    // Reads each tab's title label in row order through its object name, "settingsTab_" plus the
    // raw value plus "Title".
    QStringList tabTitles(const ViewHarness &view) const
    {
        QStringList titles;
        for (const QString &tab : tabs)
            titles.append(textOf(view, QStringLiteral("settingsTab_") + tab + QStringLiteral("Title")));
        return titles;
    }
    // The stub's settingsTab property is read as an int, which the tests compare with the
    // SettingsTabs enum values.
    static int selectedTab(const ViewHarness &view) { return view.read(QStringLiteral("settingsStub"), "settingsTab").toInt(); }
    static QString sectionName(const ViewHarness &view)
    {
        // The section's "item" property holds the section item on show, and its objectName tells
        // which tab's section that is. A section must already be loaded.
        return view.item(QStringLiteral("settingsSection"))->property("item").value<QQuickItem *>()->objectName();
    }
};

// ---- The shell --------------------------------------------------------------------------------

TEST_F(SettingsViewTest, OpensOnGeneralWithOnlyItsTabFilledAndOutlined)
{
    ViewHarness view({900, 900});
    ASSERT_TRUE(loadSettings(view));
    EXPECT_EQ(selectedTab(view), SettingsTabs::General);
    EXPECT_EQ(sectionName(view), QStringLiteral("generalSection"));
    EXPECT_EQ(tabTitles(view), (QStringList{QStringLiteral("General"), QStringLiteral("Assistant"), QStringLiteral("Vault"),
                                             QStringLiteral("Models")}));
    EXPECT_EQ(view.read(QStringLiteral("settingsTab_vaultSymbol"), "symbol").toString(),
              QStringLiteral("folder.badge.gearshape"));
    // The save notice and the catalog both start closed when the screen first opens.
    EXPECT_FALSE(view.read(QStringLiteral("settingsStub"), "savedNotice").toBool());
    EXPECT_FALSE(view.read(QStringLiteral("settingsStub"), "isCatalogExpanded").toBool());

    // The saved screenshot is kept and sampled pixel by pixel below.
    const QImage shot = view.saveScreenshot(QStringLiteral("general-en.png"));
    // The colour expected where an unselected tab lets the row's fill show through: surface at 0.7
    // on bg.
    const QColor rowFill = over(OrvantaTheme::surface(), 0.7, OrvantaTheme::bg());
    for (const QString &tab : tabs) {
        const QString name = QStringLiteral("settingsTab_") + tab;
        const QRectF button = view.sceneRect(name);
        // The sample sits 6 units in from the button's left edge at mid height. Only the General
        // tab should show surface2 there; every other tab shows the row fill.
        const bool selected = tab == QLatin1String("general");
        // Inside the outline, left of the symbol.
        EXPECT_TRUE(ViewHarness::sameColor(ViewHarness::pixel(shot, {button.left() + 6, button.center().y()}),
                                           selected ? OrvantaTheme::surface2() : rowFill))
            << tab.toStdString();
        EXPECT_EQ(colorOf(view, name + QStringLiteral("Title")), (selected ? OrvantaTheme::text() : OrvantaTheme::textDim()).rgba());
        // The outline is read from the tab background's border colour. Its alpha must be above
        // zero exactly for the selected tab, so unselected tabs keep a transparent border, not a
        // missing one.
        const QColor outline = view.item(name + QStringLiteral("Background"))->property("border").value<QObject *>()->property("color").value<QColor>();
        EXPECT_EQ(outline.alpha() > 0, selected) << tab.toStdString();
    }
    // The outline, on the row's fill.
    const QRectF general = view.sceneRect(QStringLiteral("settingsTab_general"));
    // The pixel at the top edge of the General tab, at its centre x, must match ice at 0.3 on the
    // row fill, within a tolerance of 12.
    const QColor edge = ViewHarness::pixel(shot, {general.center().x(), general.top()});
    EXPECT_TRUE(ViewHarness::sameColor(edge, over(OrvantaTheme::ice(), 0.3, rowFill), 12)) << edge.name().toStdString();
}

TEST_F(SettingsViewTest, EveryTabShowsItsSectionInBothLanguages)
{
    ViewHarness view({900, 900});
    ASSERT_TRUE(loadSettings(view));
    // Each tab is opened under each language and a screenshot is saved for every tab and language
    // pair.
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("es")}) {
        OrvantaL10n::shared().setManual(language);
        for (const QString &tab : tabs) {
            openTab(view, tab);
            EXPECT_EQ(selectedTab(view), tabs.indexOf(tab));
            view.saveScreenshot(tab + QLatin1Char('-') + language + QStringLiteral(".png"));
        }
        // Models is the last entry in tabs, so each pass over the tabs ends on the Models section.
        EXPECT_EQ(sectionName(view), QStringLiteral("settingsModelsSection"));
    }
    // Spanish was set last, so the titles read in Spanish after the loop.
    EXPECT_EQ(tabTitles(view), (QStringList{QStringLiteral("General"), QStringLiteral("Asistente"), QStringLiteral("Bóveda"),
                                             QStringLiteral("Modelos")}));
}

// Models, the catalog opened, General, back to Models: the catalog is still open, and every
// model's name shows whole, in both languages, as it does when the catalog is opened on the tab.
TEST_F(SettingsViewTest, ModelNamesShowWholeAfterATabRoundTrip)
{
    ViewHarness view({900, 900});
    ASSERT_TRUE(loadSettings(view));
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("es")}) {
        // Both traces name the language and model whose check failed.
        SCOPED_TRACE(language.toStdString());
        OrvantaL10n::shared().setManual(language);
        openTab(view, QStringLiteral("models"));
        // The catalog is opened only if it is not open yet. On the second language's pass it is
        // still open from the first, which is itself part of what the test checks.
        if (!view.read(QStringLiteral("settingsStub"), "isCatalogExpanded").toBool()) {
            ASSERT_TRUE(view.click(QStringLiteral("catalogHeaderButton")));
            // A chevron at 90 degrees marks the end of the expand animation; the test waits for it
            // before settling, so the rows are laid out.
            ASSERT_TRUE(test::waitUntil([&] { return view.read(QStringLiteral("catalogChevron"), "rotation").toDouble() == 90; }));
            ASSERT_TRUE(view.settle());
        }
        openTab(view, QStringLiteral("general"));
        openTab(view, QStringLiteral("models"));
        EXPECT_TRUE(view.read(QStringLiteral("settingsStub"), "isCatalogExpanded").toBool());

        const QImage shot = view.saveScreenshot(QStringLiteral("models-after-general-") + language + QStringLiteral(".png"));
        const QList<QObject *> names = view.findAll(QStringLiteral("modelRowName"));
        // At least three rows are needed for the check to mean anything.
        ASSERT_GE(names.size(), 3);
        for (QObject *object : names) {
            auto *name = qobject_cast<QQuickItem *>(object);
            const QString text = name->property("text").toString();
            SCOPED_TRACE(text.toStdString());
            EXPECT_FALSE(name->property("truncated").toBool());
            EXPECT_GE(name->width(), name->implicitWidth());
            // Drawn whole: the ink runs to the end of the name's own width, not to an ellipsis.
            const QRectF rect = name->mapRectToScene(QRectF(0, 0, name->width(), name->height()));
            // The ground colour is sampled 4 units left of the name, outside its text.
            const QColor ground = ViewHarness::pixel(shot, {rect.left() - 4, rect.center().y()});
            qreal inkRight = rect.left();
            // Short of the badge, which follows 6 further on.
            for (qreal x = rect.left(); x < rect.left() + name->implicitWidth() + 4; ++x) {
                for (qreal y = rect.top(); y < rect.bottom(); ++y) {
                    if (!ViewHarness::sameColor(ViewHarness::pixel(shot, {x + 0.5, y + 0.5}), ground, 40))
                        inkRight = x + 1;
                }
            }
            // The ink must reach within 4 of the implicit width. With an implicit width of 120,
            // the last ink column must pass left + 116; an elided name would end sooner.
            EXPECT_GT(inkRight, rect.left() + name->implicitWidth() - 4);
        }
    }
}

TEST_F(SettingsViewTest, BuiltAgainItOpensOnGeneralWithItsStateFresh)
{
    ViewHarness view({900, 700});
    // The Loader's active is bound to showing, so turning showing off and on destroys the
    // SettingsStub and builds a new one.
    ASSERT_TRUE(view.loadSource(R"(
import QtQuick
import Orvanta
Item {
    id: host
    required property AppModel model
    property bool showing: true
    Loader {
        anchors.fill: parent
        active: host.showing
        sourceComponent: SettingsStub { model: host.model }
    }
}
)",
                                {{QStringLiteral("model"), QVariant::fromValue(model.get())}}));
    // The tab and the catalog are changed first so the rebuild has state to lose.
    openTab(view, QStringLiteral("models"));
    view.find(QStringLiteral("settingsStub"))->setProperty("isCatalogExpanded", true);
    view.root()->setProperty("showing", false);
    view.root()->setProperty("showing", true);
    // After the rebuild, the new stub is back on General with the catalog closed; nothing carried
    // over from the one destroyed.
    ASSERT_TRUE(view.settle());
    EXPECT_EQ(selectedTab(view), SettingsTabs::General);
    EXPECT_EQ(sectionName(view), QStringLiteral("generalSection"));
    EXPECT_FALSE(view.read(QStringLiteral("settingsStub"), "isCatalogExpanded").toBool());
}

TEST_F(SettingsViewTest, OnAWideWindowTheTabRowStaysCentredAndTheSectionAtTheLeadingEdge)
{
    ViewHarness view({1600, 700});
    ASSERT_TRUE(loadSettings(view));
    const QRectF row = view.sceneRect(QStringLiteral("settingsTabRow"));
    // The row's centre sits at half the 1600 width, within one unit, and the row stays under 700
    // wide instead of stretching.
    EXPECT_NEAR(row.center().x(), 800, 1);
    EXPECT_LT(row.width(), 700);
    // The row reaches exactly 20 units to the left of its first tab.
    EXPECT_DOUBLE_EQ(row.left(), view.sceneRect(QStringLiteral("settingsTab_general")).left() - 20);
    const QImage shot = view.grab();
    // The row's fill ends with the row.
    EXPECT_TRUE(ViewHarness::sameColor(ViewHarness::pixel(shot, {row.right() + 10, row.center().y()}), OrvantaTheme::bg()));
    const QRectF header = view.sceneRect(QStringLiteral("languageHeader"));
    EXPECT_DOUBLE_EQ(header.left(), 28);
    // The first header is 28 in from the left edge and 28 below the row's bottom plus one.
    EXPECT_DOUBLE_EQ(header.top(), row.bottom() + 1 + 28);
    // The update card runs to 28 short of the window's right edge, so the section fills the width
    // from its leading edge.
    EXPECT_DOUBLE_EQ(view.sceneRect(QStringLiteral("updateCard")).right(), 1600 - 28);
}

TEST_F(SettingsViewTest, AHeaderWithoutASubtitleShowsItsTitleAlone)
{
    // The header is loaded on its own, with only a title.
    ViewHarness view({400, 200}, ViewHarness::Placement::Centered);
    ASSERT_TRUE(view.loadType(QStringLiteral("SettingsSectionHeader"),
                              {{QStringLiteral("objectName"), QStringLiteral("plainHeader")},
                               {QStringLiteral("title"), QStringLiteral("Models")}}));
    EXPECT_FALSE(view.isShown(QStringLiteral("plainHeaderSubtitle")));
    // With no subtitle shown, the header is exactly as tall as its title, so no room is kept for
    // the missing line.
    EXPECT_DOUBLE_EQ(view.sceneRect(QStringLiteral("plainHeader")).height(),
                     view.sceneRect(QStringLiteral("plainHeaderTitle")).height());
}

// ---- General: language ------------------------------------------------------------------------

TEST_F(SettingsViewTest, PickingALanguageSwitchesEverythingAndKeepsTheTab)
{
    ViewHarness view({900, 900});
    ASSERT_TRUE(loadSettings(view));
    ASSERT_TRUE(model->activeChatModel());
    // Before the switch, the model name is the English display name, which is what the flag false
    // selects.
    EXPECT_EQ(model->modelName(), model->activeChatModel()->displayName(false));
    EXPECT_EQ(view.read(QStringLiteral("languageOption_en"), "selected").toBool(), true);

    // Picking Spanish through the picker does four things: it sets the language, writes the
    // bootstrapped flag, resets the step line to its Spanish ready text and recomputes the model
    // name.
    ASSERT_TRUE(view.click(QStringLiteral("languageOption_es")));
    EXPECT_EQ(OrvantaL10n::shared().code(), QStringLiteral("es"));
    EXPECT_EQ(UserDefaults::standard().boolValue(QStringLiteral("orvanta.ui.language.bootstrapped")), true);
    EXPECT_EQ(model->stepLine(), QStringLiteral("Listo"));
    // The recommendations were worked out again in Spanish.
    EXPECT_EQ(model->modelName(), model->activeChatModel()->displayName(true));
    // The English and Spanish display names differ, which proves the name was worked out again and
    // not left as it was.
    EXPECT_NE(model->modelName(), model->activeChatModel()->displayName(false));

    // The selected tab stays General through the language change.
    EXPECT_EQ(selectedTab(view), SettingsTabs::General);
    EXPECT_EQ(tabTitles(view), (QStringList{QStringLiteral("General"), QStringLiteral("Asistente"), QStringLiteral("Bóveda"),
                                             QStringLiteral("Modelos")}));
    EXPECT_EQ(textOf(view, QStringLiteral("languageHeaderTitle")), QStringLiteral("Idioma"));
    EXPECT_EQ(textOf(view, QStringLiteral("speakRepliesSwitch")), QStringLiteral("Leer respuestas (TTS)"));
    EXPECT_EQ(textOf(view, QStringLiteral("languageOption_enLabel")), QStringLiteral("English"));
    EXPECT_EQ(textOf(view, QStringLiteral("languageOption_esLabel")), QStringLiteral("Español"));
    EXPECT_TRUE(view.read(QStringLiteral("languageOption_es"), "selected").toBool());
    view.saveScreenshot(QStringLiteral("general-picked-es.png"));

    // Picking English sets the step line to its English ready text in the same way.
    ASSERT_TRUE(view.click(QStringLiteral("languageOption_en")));
    EXPECT_EQ(OrvantaL10n::shared().code(), QStringLiteral("en"));
    EXPECT_EQ(model->stepLine(), QStringLiteral("Ready"));
    EXPECT_EQ(textOf(view, QStringLiteral("languageHeaderTitle")), QStringLiteral("Language"));
    // The picker stays compact, at most 240 units wide.
    EXPECT_LE(view.sceneRect(QStringLiteral("languagePicker")).width(), 240);
}

TEST_F(SettingsViewTest, ALanguageChangeFromElsewhereOnlyRedraws)
{
    ViewHarness view({900, 900});
    ASSERT_TRUE(loadSettings(view));
    // A busy step line shows whether the language change below touches the model.
    model->setStepLine(QStringLiteral("Busy"));
    // Setting the language on the shared localizer directly, not through the picker, redraws the
    // texts but leaves the step line as it was.
    OrvantaL10n::shared().setManual(QStringLiteral("es"));
    ASSERT_TRUE(view.settle());
    EXPECT_EQ(textOf(view, QStringLiteral("languageHeaderTitle")), QStringLiteral("Idioma"));
    EXPECT_TRUE(view.read(QStringLiteral("languageOption_es"), "selected").toBool());
    EXPECT_EQ(model->stepLine(), QStringLiteral("Busy"));
}

// ---- General: switches ------------------------------------------------------------------------

TEST_F(SettingsViewTest, TheSpokenRepliesSwitchWritesTheModel)
{
    ViewHarness view({900, 900});
    ASSERT_TRUE(loadSettings(view));
    // The switch starts off, reflecting the model's default.
    EXPECT_FALSE(view.read(QStringLiteral("speakRepliesSwitch"), "checked").toBool());
    ASSERT_TRUE(view.click(QStringLiteral("speakRepliesSwitch")));
    EXPECT_TRUE(model->speakEnabled());
    // A change made in the model flows back to the switch, so the binding goes both ways.
    model->setSpeakEnabled(false);
    EXPECT_FALSE(view.read(QStringLiteral("speakRepliesSwitch"), "checked").toBool());
}

TEST_F(SettingsViewTest, TheTelemetryWarningFollowsTheSwitchWhoeverMovesIt)
{
    ViewHarness view({900, 900});
    ASSERT_TRUE(loadSettings(view));
    // Telemetry starts on, with the warning hidden.
    EXPECT_TRUE(view.read(QStringLiteral("telemetrySwitch"), "checked").toBool());
    EXPECT_FALSE(view.isShown(QStringLiteral("telemetryWarning")));

    // Pressing the switch turns telemetry off and stores false under the config's enabled key.
    ASSERT_TRUE(view.click(QStringLiteral("telemetrySwitch")));
    EXPECT_FALSE(TelemetryConfig::standard().isEnabled());
    EXPECT_EQ(UserDefaults::standard().boolValue(TelemetryConfig::enabledKey()), false);
    ASSERT_TRUE(view.settle());
    EXPECT_TRUE(view.isShown(QStringLiteral("telemetryWarning")));
    EXPECT_EQ(view.read(QStringLiteral("telemetryWarningSymbol"), "symbol").toString(),
              QStringLiteral("exclamationmark.triangle.fill"));
    EXPECT_EQ(colorOf(view, QStringLiteral("telemetryWarningText")), OrvantaTheme::ember().rgba());
    EXPECT_EQ(textOf(view, QStringLiteral("telemetryWarningText")),
              QStringLiteral("Telemetry disabled. Technical errors or crashes will not be reported automatically."));
    QColor off = OrvantaTheme::text();
    off.setAlphaF(0.18f);
    // Once off, the track settles on the text colour at 0.18 alpha and the knob on x = 2; both are
    // awaited because they animate.
    ASSERT_TRUE(waitForColor(view, QStringLiteral("telemetrySwitchTrack"), off));
    ASSERT_TRUE(test::waitUntil([&] { return view.read(QStringLiteral("telemetrySwitchKnob"), "x").toDouble() == 2; }));
    view.saveScreenshot(QStringLiteral("general-telemetry-off.png"));

    // Turning telemetry back on returns the track to ice and hides the warning again.
    ASSERT_TRUE(view.click(QStringLiteral("telemetrySwitch")));
    EXPECT_TRUE(TelemetryConfig::standard().isEnabled());
    waitForColor(view, QStringLiteral("telemetrySwitchTrack"), OrvantaTheme::ice());
    EXPECT_FALSE(view.isShown(QStringLiteral("telemetryWarning")));

    // Changing the config directly, not through the switch, also moves the switch and shows the
    // warning.
    TelemetryConfig::standard().setEnabled(false);
    ASSERT_TRUE(view.settle());
    EXPECT_FALSE(view.read(QStringLiteral("telemetrySwitch"), "checked").toBool());
    EXPECT_TRUE(view.isShown(QStringLiteral("telemetryWarning")));
}

// ---- General: software update -----------------------------------------------------------------

TEST_F(SettingsViewTest, TheCheckButtonIsASpinnerThatIgnoresPressesWhileItChecks)
{
    // The route holds its reply on the semaphore for up to 10 seconds, so the check is still
    // running while the test looks at the card.
    QSemaphore answer;
    feed.route("GET", QStringLiteral("/manifest.json"), [&answer](const test::RecordedRequest &) {
        answer.tryAcquire(1, 10'000);
        // The manifest offers 0.3.0, the installed version, so the check ends with the up-to-date
        // message.
        return ScriptedReply::json(R"({"version":"0.3.0","downloadUrl":"http://127.0.0.1:9/a.tar.gz","sha256":"00"})");
    });
    QList<bool> checking;
    // Every change of isCheckingUpdate is recorded; exactly one rise and one fall are expected.
    QObject::connect(model.get(), &AppModel::isCheckingUpdateChanged, [&] { checking.append(model->isCheckingUpdate()); });

    ViewHarness view({900, 900});
    ASSERT_TRUE(loadSettings(view));
    EXPECT_EQ(textOf(view, QStringLiteral("updateTitle")), QStringLiteral("Pelmora Orvanta v0.3.0"));
    EXPECT_EQ(textOf(view, QStringLiteral("updateStatus")), QStringLiteral("Automatic check on startup"));
    EXPECT_EQ(colorOf(view, QStringLiteral("updateStatus")), OrvantaTheme::textDim().rgba());
    EXPECT_EQ(textOf(view, QStringLiteral("updateActionLabel")), QStringLiteral("Check for updates"));

    ASSERT_TRUE(view.click(QStringLiteral("updateActionButton")));
    ASSERT_TRUE(feed.waitForRequests(1));
    ASSERT_TRUE(view.settle());
    EXPECT_TRUE(model->isCheckingUpdate());
    // While checking, the button is disabled and shows the spinner in place of its label.
    EXPECT_FALSE(view.read(QStringLiteral("updateActionButton"), "enabled").toBool());
    EXPECT_TRUE(view.isShown(QStringLiteral("updateCheckSpinner")));
    EXPECT_FALSE(view.isShown(QStringLiteral("updateActionLabel")));
    // The spinner fades in; once in, it is drawn in the dim text colour.
    QQuickItem *spinner = view.item(QStringLiteral("updateCheckSpinner"))->property("contentItem").value<QQuickItem *>();
    // The spinner's opacity must reach 1 before its pixels are counted, since it fades in.
    ASSERT_TRUE(test::waitUntil([&] { return spinner->opacity() == 1.0; }));
    const QImage checkingShot = view.saveScreenshot(QStringLiteral("general-update-checking.png"));
    EXPECT_GT(ViewHarness::countPixels(checkingShot, view.sceneRect(QStringLiteral("updateCheckSpinner")), OrvantaTheme::textDim(), 40), 0);
    // A second press during the check; the single request counted later shows it was ignored.
    view.click(QStringLiteral("updateActionButton"));
    ASSERT_TRUE(view.settle());

    // Releasing the semaphore lets the manifest reply go out and the check finish.
    answer.release();
    ASSERT_TRUE(test::waitUntil([&] { return !model->isCheckingUpdate(); }));
    ASSERT_TRUE(view.settle());
    EXPECT_EQ(feed.requestCount(), 1);
    EXPECT_EQ(checking, (QList<bool>{true, false}));
    EXPECT_EQ(textOf(view, QStringLiteral("updateStatus")), QStringLiteral("Pelmora Orvanta is up to date"));
    EXPECT_TRUE(view.read(QStringLiteral("updateActionButton"), "enabled").toBool());
    EXPECT_TRUE(view.isShown(QStringLiteral("updateActionLabel")));

    OrvantaL10n::shared().setManual(QStringLiteral("es"));
    ASSERT_TRUE(view.settle());
    // The check's own words stay as the check wrote them; the card's own turn Spanish.
    EXPECT_EQ(textOf(view, QStringLiteral("updateStatus")), QStringLiteral("Pelmora Orvanta is up to date"));
    EXPECT_EQ(textOf(view, QStringLiteral("updateActionLabel")), QStringLiteral("Buscar actualizaciones"));
}

// A build without an update feed: the start's silent check has said so already, and a press
// on the button shows that outcome afresh (the line fades in again), in both languages.
TEST_F(SettingsViewTest, CheckingInABuildWithoutAFeedSaysSoAtEachPress)
{
    // An update manager with an empty manifest URL stands for a build without a feed; its install
    // and update folders sit under the test home.
    AppUpdateManager::Options options = AppUpdateManager::Options::defaults();
    options.manifestURL = QUrl();
    options.installDir = home() + QStringLiteral("/install");
    options.updatesDir = home() + QStringLiteral("/updates");
    AppUpdateManager unconfigured(options);
    AppModel::Options modelOptions = readinessOptions();
    // The model is rebuilt so that it takes its update manager from this local one.
    modelOptions.updates = [&unconfigured] { return &unconfigured; };
    model = std::make_unique<AppModel>(modelOptions);
    // The check runs to completion before the view loads, so the status line already holds its
    // outcome on opening.
    test::runTask(model->checkForUpdatesTask(true));
    {
        // The inner scope destroys the view before the model is reset below.
        ViewHarness view({900, 900});
        ASSERT_TRUE(loadSettings(view));
        const QString notConfigured = QStringLiteral("Updates are not configured in this build.");
        EXPECT_EQ(textOf(view, QStringLiteral("updateStatus")), notConfigured);
        QQuickItem *status = view.item(QStringLiteral("updateStatus"));
        EXPECT_EQ(status->opacity(), 1.0);

        ASSERT_TRUE(view.click(QStringLiteral("updateActionButton")));
        // The outcome is shown again: the line comes back in, and reads the same.
        EXPECT_LT(status->opacity(), 1.0);
        ASSERT_TRUE(test::waitUntil([&] { return status->opacity() == 1.0; }));
        EXPECT_EQ(textOf(view, QStringLiteral("updateStatus")), notConfigured);
        EXPECT_EQ(feed.requestCount(), 0) << "nothing is asked of any feed";
        view.saveScreenshot(QStringLiteral("general-update-not-configured-en.png"));

        // After switching to Spanish, a fresh press writes the message in Spanish. This message is
        // made in the current language at each check, unlike the up-to-date text, which keeps the
        // words the check wrote.
        OrvantaL10n::shared().setManual(QStringLiteral("es"));
        ASSERT_TRUE(view.click(QStringLiteral("updateActionButton")));
        EXPECT_LT(status->opacity(), 1.0);
        ASSERT_TRUE(test::waitUntil([&] { return status->opacity() == 1.0; }));
        EXPECT_EQ(textOf(view, QStringLiteral("updateStatus")), QStringLiteral("Las actualizaciones no están configuradas en esta versión."));
        view.saveScreenshot(QStringLiteral("general-update-not-configured-es.png"));
    }
    // The view first, then the state, then the manager it uses.
    model.reset();
}

TEST_F(SettingsViewTest, AnUpdateGoesFromDownloadToSpinnerToRestart)
{
    // The archive is 200000 bytes of "a". The offer carries the SHA-256 hex digest of those bytes,
    // and the download route holds its reply on the semaphore so the spinner can be seen.
    const QByteArray archive(200'000, 'a');
    QSemaphore serve;
    feed.route("GET", QStringLiteral("/orvanta.tar.gz"), [&serve, archive](const test::RecordedRequest &) {
        serve.tryAcquire(1, 10'000);
        return ScriptedReply::bytes(archive);
    });
    offerUpdate(feed, QStringLiteral("9.9.9"), QString::fromLatin1(QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex()));

    ViewHarness view({900, 900});
    ASSERT_TRUE(loadSettings(view));
    // The first press checks the feed, and the test waits until the model holds the offer.
    ASSERT_TRUE(view.click(QStringLiteral("updateActionButton")));
    ASSERT_TRUE(test::waitUntil([&] { return model->updateInfo().has_value(); }));
    ASSERT_TRUE(view.settle());
    EXPECT_EQ(textOf(view, QStringLiteral("updateStatus")), QStringLiteral("New version available: v9.9.9"));
    // Both the offer line and the Download label are drawn in ice.
    EXPECT_EQ(colorOf(view, QStringLiteral("updateStatus")), OrvantaTheme::ice().rgba());
    EXPECT_EQ(textOf(view, QStringLiteral("updateActionLabel")), QStringLiteral("Download"));
    EXPECT_EQ(colorOf(view, QStringLiteral("updateActionLabel")), OrvantaTheme::ice().rgba());
    view.saveScreenshot(QStringLiteral("general-update-offer.png"));

    // The second press starts the download, and the spinner then takes the button's place.
    ASSERT_TRUE(view.click(QStringLiteral("updateActionButton")));
    ASSERT_TRUE(test::waitUntil([&] { return model->isDownloadingUpdate(); }));
    ASSERT_TRUE(view.settle());
    EXPECT_TRUE(view.isShown(QStringLiteral("updateDownloadSpinner")));
    EXPECT_FALSE(view.isShown(QStringLiteral("updateActionButton")));
    view.saveScreenshot(QStringLiteral("general-update-downloading.png"));

    // Releasing the semaphore lets the archive be sent, and the test waits until the model records
    // a downloaded file.
    serve.release();
    ASSERT_TRUE(test::waitUntil([&] { return model->downloadedDMGURL().has_value(); }));
    ASSERT_TRUE(view.settle());
    EXPECT_FALSE(view.isShown(QStringLiteral("updateDownloadSpinner")));
    EXPECT_EQ(textOf(view, QStringLiteral("updateActionLabel")), QStringLiteral("Restart to update"));
    // The restart label is drawn in moss; the status line stays on the offer, because the status
    // depends only on the offer and the message.
    EXPECT_EQ(colorOf(view, QStringLiteral("updateActionLabel")), OrvantaTheme::moss().rgba());
    // The offer still shows beside the restart button.
    EXPECT_EQ(textOf(view, QStringLiteral("updateStatus")), QStringLiteral("New version available: v9.9.9"));
    view.saveScreenshot(QStringLiteral("general-update-restart.png"));
}

// ---- Vault -------------------------------------------------------------------------------------

TEST_F(SettingsViewTest, TheVaultTabRecreatesTheFolderAndOpensIt)
{
    // The recording opener collects the URLs the screen asks to open. The vault folder is deleted
    // first so that opening the tab must create it.
    test::RecordingOpener opener;
    const QString vault = home() + QStringLiteral("/Documents/Orvanta Vault");
    QDir(vault).removeRecursively();

    ViewHarness view({900, 700});
    ASSERT_TRUE(loadSettings(view));
    EXPECT_FALSE(QFileInfo::exists(vault));
    openTab(view, QStringLiteral("vault"));
    // Opening the Vault tab creates the folder, empty.
    EXPECT_TRUE(QFileInfo(vault).isDir());
    EXPECT_TRUE(QDir(vault).isEmpty());
    EXPECT_EQ(textOf(view, QStringLiteral("vaultFolderName")), QStringLiteral("Orvanta Vault"));
    EXPECT_EQ(textOf(view, QStringLiteral("vaultFolderPath")), vault);
    EXPECT_EQ(textOf(view, QStringLiteral("openVaultText")), QStringLiteral("Open in the file manager"));

    // The folder is deleted again. The open button recreates it and asks to open its local file
    // URL exactly once.
    QDir(vault).removeRecursively();
    ASSERT_TRUE(view.click(QStringLiteral("openVaultButton")));
    EXPECT_EQ(opener.opened, QList<QUrl>{QUrl::fromLocalFile(vault)});
    EXPECT_TRUE(QFileInfo(vault).isDir());

    // In Spanish the labels are translated, but the folder's name and path stay as they are.
    OrvantaL10n::shared().setManual(QStringLiteral("es"));
    ASSERT_TRUE(view.settle());
    EXPECT_EQ(textOf(view, QStringLiteral("vaultHeaderTitle")), QStringLiteral("Bóveda Local Vigilada"));
    EXPECT_EQ(textOf(view, QStringLiteral("openVaultText")), QStringLiteral("Abrir en el gestor de archivos"));
    EXPECT_TRUE(textOf(view, QStringLiteral("vaultFormats")).startsWith(QStringLiteral("Formatos soportados: PDF")));
    EXPECT_EQ(textOf(view, QStringLiteral("vaultFolderName")), QStringLiteral("Orvanta Vault"));
    EXPECT_EQ(textOf(view, QStringLiteral("vaultFolderPath")), vault);
}

TEST_F(SettingsViewTest, ALongVaultPathStaysOnOneLineCutAtTheEnd)
{
    // At 380 units wide the path does not fit. It stays on a single line and is elided at the end
    // rather than wrapped.
    ViewHarness view({380, 700});
    ASSERT_TRUE(loadSettings(view));
    openTab(view, QStringLiteral("vault"));
    QQuickItem *path = view.item(QStringLiteral("vaultFolderPath"));
    EXPECT_TRUE(path->property("truncated").toBool());
    EXPECT_EQ(path->property("lineCount").toInt(), 1);
    view.saveScreenshot(QStringLiteral("vault-narrow.png"));
}

} // namespace
