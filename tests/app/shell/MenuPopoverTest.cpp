// The tray's popover: what it says in each language and engine state, what its buttons and keys
// do, and how it looks.
#include "MenuBarExtra.h"
#include "OrvantaL10n.h"
#include "OrvantaTheme.h"

#include "ShellTesting.h"
#include "ViewHarness.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace orvanta;
using namespace orvanta::test;

namespace {

// The MenuBarExtra is built over ShellTest's model and commands. It is reset before the base
// TearDown, so it never outlives the objects passed to its constructor.
class MenuPopoverTest : public ShellTest
{
protected:
    void SetUp() override
    {
        // The base SetUp must run first, because it provides the model and commands that the extra
        // is built from.
        ShellTest::SetUp();
        extra = std::make_unique<MenuBarExtra>(*model, *commands);
    }
    void TearDown() override
    {
        extra.reset();
        ShellTest::TearDown();
    }

    // Loads the MenuPopover QML type with the model as "session" and the extra as "extra". It
    // returns null on failure, which each test asserts against.
    QObject *load(ViewHarness &view)
    {
        return view.loadType(QStringLiteral("MenuPopover"), {{QStringLiteral("session"), QVariant::fromValue(model.get())},
                                                             {QStringLiteral("extra"), QVariant::fromValue(extra.get())}});
    }

    std::unique_ptr<MenuBarExtra> extra;
};

// Only the name and the optional Spanish name vary between cases; the id and role are fixed.
ModelCatalog::CatalogModel catalogModel(const QString &name, std::optional<QString> nameEs)
{
    ModelCatalog::CatalogModel model;
    model.id = QStringLiteral("qwen3-8b");
    model.role = QStringLiteral("reasoning");
    model.name = name;
    model.nameEs = std::move(nameEs);
    return model;
}

TEST_F(MenuPopoverTest, StatusAndModelLinesByStateAndLanguage)
{
    // The two-argument form takes (online, Spanish). In the three-argument calls the middle
    // argument marks the engine unavailable and the last one picks Spanish. Being online outranks
    // unavailable, and offline without that flag still reads as starting.
    EXPECT_EQ(MenuBarExtra::statusLine(true, false), QStringLiteral("Local Engine: Online"));
    EXPECT_EQ(MenuBarExtra::statusLine(true, true), QStringLiteral("Motor Local: Activo"));
    EXPECT_EQ(MenuBarExtra::statusLine(false, false), QStringLiteral("Starting engine..."));
    EXPECT_EQ(MenuBarExtra::statusLine(false, true), QStringLiteral("Iniciando motor..."));
    // An engine a boot found missing or silent is not "starting".
    EXPECT_EQ(MenuBarExtra::statusLine(false, true, false), QStringLiteral("Local Engine: Unavailable"));
    EXPECT_EQ(MenuBarExtra::statusLine(false, true, true), QStringLiteral("Motor Local: No disponible"));
    EXPECT_EQ(MenuBarExtra::statusLine(true, true, false), QStringLiteral("Local Engine: Online"));
    EXPECT_EQ(MenuBarExtra::statusLine(false, false, false), QStringLiteral("Starting engine..."));

    // With no active model the line falls back to a fixed name in both languages. The Spanish name
    // is used only when Spanish is on and that name is present and non-empty; otherwise the plain
    // name is shown.
    const struct
    {
        std::optional<ModelCatalog::CatalogModel> active;
        bool spanish;
        QString line;
    } cases[] = {
        {std::nullopt, false, QStringLiteral("Qwen2.5 7B")},
        {std::nullopt, true, QStringLiteral("Qwen2.5 7B")},
        {catalogModel(QStringLiteral("Qwen3 8B"), QStringLiteral("Qwen3 8B (rápido)")), true, QStringLiteral("Qwen3 8B (rápido)")},
        {catalogModel(QStringLiteral("Qwen3 8B"), QStringLiteral("Qwen3 8B (rápido)")), false, QStringLiteral("Qwen3 8B")},
        {catalogModel(QStringLiteral("Qwen3 8B"), QString()), true, QStringLiteral("Qwen3 8B")},
        {catalogModel(QStringLiteral("Qwen3 8B"), std::nullopt), true, QStringLiteral("Qwen3 8B")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MenuBarExtra::modelLine(c.active, c.spanish), c.line);
}

TEST_F(MenuPopoverTest, ShowsTheEngineStateTheModelAndTheActionsInEachLanguage)
{
    ViewHarness view({240, 220});
    ASSERT_TRUE(load(view));
    const struct
    {
        const char *code;
        QString status, open, settings, guide, quit;
    } cases[] = {
        {"en", QStringLiteral("Starting engine..."), QStringLiteral("Open Orvanta"), QStringLiteral("Settings..."),
         QStringLiteral("Guide & Support"), QStringLiteral("Quit Orvanta")},
        {"es", QStringLiteral("Iniciando motor..."), QStringLiteral("Abrir Orvanta"), QStringLiteral("Ajustes..."),
         QStringLiteral("Guía y Soporte"), QStringLiteral("Salir de Orvanta")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        // The shared localisation is switched by hand, and settle() lets the bindings update
        // before any text is read.
        OrvantaL10n::shared().setManual(QString::fromLatin1(c.code));
        view.settle();
        EXPECT_EQ(view.read(QStringLiteral("statusLine"), "text").toString(), c.status);
        // The machine's recommended chat model, named in the language.
        const std::optional<ModelCatalog::CatalogModel> active = model->activeChatModel();
        // The expected model text comes from displayName in the current language rather than from
        // a fixed string.
        ASSERT_TRUE(active.has_value());
        EXPECT_EQ(view.read(QStringLiteral("modelLine"), "text").toString(),
                  active->displayName(OrvantaL10n::shared().isSpanish()));
        EXPECT_EQ(view.read(QStringLiteral("openButton"), "title").toString(), c.open);
        EXPECT_EQ(view.read(QStringLiteral("settingsButton"), "title").toString(), c.settings);
        EXPECT_EQ(view.read(QStringLiteral("guideButton"), "title").toString(), c.guide);
        EXPECT_EQ(view.read(QStringLiteral("quitButton"), "title").toString(), c.quit);
        view.saveScreenshot(QStringLiteral("menu-popover-%1.png").arg(QLatin1String(c.code)));
    }
    // Hints and symbols are checked once, after the loop, with Spanish still set from the last
    // case. The guide button has no shortcut hint, only a trailing arrow symbol.
    EXPECT_EQ(view.read(QStringLiteral("openButton"), "hint").toString(), QStringLiteral("Ctrl+O"));
    EXPECT_EQ(view.read(QStringLiteral("settingsButton"), "hint").toString(), QStringLiteral("Ctrl+,"));
    EXPECT_EQ(view.read(QStringLiteral("guideButton"), "hint").toString(), QString());
    EXPECT_EQ(view.read(QStringLiteral("guideButton"), "trailingSymbol").toString(), QStringLiteral("arrow.up.right"));
    EXPECT_EQ(view.read(QStringLiteral("quitButton"), "hint").toString(), QStringLiteral("Ctrl+Q"));
    EXPECT_EQ(view.read(QStringLiteral("openButton"), "symbol").toString(), QStringLiteral("bubble.left.and.bubble.right.fill"));
    EXPECT_EQ(view.read(QStringLiteral("settingsButton"), "symbol").toString(), QStringLiteral("gearshape.fill"));
    EXPECT_EQ(view.read(QStringLiteral("guideButton"), "symbol").toString(), QStringLiteral("questionmark.circle.fill"));
    EXPECT_EQ(view.read(QStringLiteral("quitButton"), "symbol").toString(), QStringLiteral("power"));
}

TEST_F(MenuPopoverTest, IsDrawnOnTheSurfaceWithTheOfflineDotInEmber)
{
    ViewHarness view({240, 220}, ViewHarness::Placement::Centered);
    QObject *popover = load(view);
    ASSERT_TRUE(popover);
    // The popover takes the view's full 240-pixel width.
    EXPECT_EQ(popover->property("width").toReal(), 240);
    const QImage shot = view.saveScreenshot(QStringLiteral("menu-popover.png"));
    const QRectF area = view.sceneRect(QStringLiteral("menuPopover"));
    // The probes sit 3 px inside opposite corners of the popover's area, and both must be the
    // surface colour.
    EXPECT_TRUE(ViewHarness::sameColor(ViewHarness::pixel(shot, area.topLeft() + QPointF(3, 3)), OrvantaTheme::surface()));
    EXPECT_TRUE(ViewHarness::sameColor(ViewHarness::pixel(shot, area.bottomRight() - QPointF(3, 3)), OrvantaTheme::surface()));
    const QRectF dot = view.sceneRect(QStringLiteral("statusDot"));
    EXPECT_EQ(dot.size(), QSizeF(8, 8));
    // The engine is still starting here, so the 8 × 8 status dot is drawn in ember.
    EXPECT_TRUE(ViewHarness::sameColor(ViewHarness::pixel(shot, dot.center()), OrvantaTheme::ember()));
}

TEST_F(MenuPopoverTest, ButtonsAndTheirKeysRunTheActions)
{
    ViewHarness view({240, 220});
    ASSERT_TRUE(load(view));
    QSignalSpy shown(commands.get(), &AppCommands::mainWindowRequested);
    QSignalSpy quit(commands.get(), &AppCommands::quitRequested);
    // actionTriggered is emitted once for each action run, whether by click or by key.
    QSignalSpy closing(extra.get(), &MenuBarExtra::actionTriggered);

    ASSERT_TRUE(view.click(QStringLiteral("openButton")));
    EXPECT_EQ(shown.size(), 1);
    // Open shows the window without opening settings.
    EXPECT_FALSE(model->isSettingsOpen());

    ASSERT_TRUE(view.click(QStringLiteral("settingsButton")));
    // Settings also asks for the main window (a second request) and marks settings open.
    EXPECT_EQ(shown.size(), 2);
    EXPECT_TRUE(model->isSettingsOpen());

    ASSERT_TRUE(view.click(QStringLiteral("guideButton")));
    // Guide only opens the guide address through the test opener; it asks for no window.
    EXPECT_EQ(opener.opened, QList<QUrl>{QUrl(QString::fromLatin1(AppCommands::guideAddress))});
    EXPECT_EQ(shown.size(), 2);

    ASSERT_TRUE(view.click(QStringLiteral("quitButton")));
    EXPECT_EQ(quit.size(), 1);
    // One actionTriggered per click: four clicks give 4.
    EXPECT_EQ(closing.size(), 4);

    // Settings is closed again, so the Ctrl+, shortcut must open it anew.
    model->setIsSettingsOpen(false);
    view.keySequence(QKeySequence(QStringLiteral("Ctrl+O")));
    EXPECT_EQ(shown.size(), 3);
    view.keySequence(QKeySequence(QStringLiteral("Ctrl+,")));
    EXPECT_EQ(shown.size(), 4);
    EXPECT_TRUE(model->isSettingsOpen());
    view.keySequence(QKeySequence(QStringLiteral("Ctrl+Q")));
    EXPECT_EQ(quit.size(), 2);
    // The three shortcuts add three more actionTriggered emissions: 4 + 3 = 7.
    EXPECT_EQ(closing.size(), 7);
}

} // namespace
