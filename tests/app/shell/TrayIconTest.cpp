// The tray item: its menu, the popover's window and where it goes.
#include "MenuBarExtra.h"
#include "OrvantaL10n.h"
#include "OrvantaTheme.h"
#include "TrayIcon.h"

#include "ShellTesting.h"

#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace orvanta;
using namespace orvanta::test;

namespace {

// The fixture builds a MenuBarExtra on the base fixture's model and commands, then a TrayIcon on
// that extra and a local QML engine. TearDown destroys them in the reverse order, tray first,
// before the base fixture's own teardown, because the tray is built on the extra and both are
// built on the model.
class TrayIconTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // The popover window is created through this engine, so the resource root is added as an
        // import path.
        engine.addImportPath(QStringLiteral("qrc:/"));
        extra = std::make_unique<MenuBarExtra>(*model, *commands);
        tray = std::make_unique<TrayIcon>(*model, *extra, engine);
    }
    void TearDown() override
    {
        tray.reset();
        extra.reset();
        ShellTest::TearDown();
    }

    // Flattens the menu into its texts, with an em dash for each separator, so the expected lists
    // show where separators fall.
    QStringList menuTexts() const
    {
        QStringList texts;
        const QList<QAction *> actions = tray->menu().actions();
        for (const QAction *action : actions)
            texts.append(action->isSeparator() ? QStringLiteral("—") : action->text());
        return texts;
    }

    QQmlEngine engine;
    std::unique_ptr<MenuBarExtra> extra;
    std::unique_ptr<TrayIcon> tray;
};

TEST_F(TrayIconTest, TheIconsMenuHoldsThePopoversActionsInTheLanguage)
{
    EXPECT_EQ(menuTexts(), QStringList({QStringLiteral("Open Orvanta"), QStringLiteral("Settings..."),
                                        QStringLiteral("Guide & Support"), QStringLiteral("—"), QStringLiteral("Quit Orvanta")}));
    OrvantaL10n::shared().setManual(QStringLiteral("es"));
    // The same menu object now returns Spanish texts, so the language change reaches the existing
    // actions.
    EXPECT_EQ(menuTexts(), QStringList({QStringLiteral("Abrir Orvanta"), QStringLiteral("Ajustes..."),
                                        QStringLiteral("Guía y Soporte"), QStringLiteral("—"), QStringLiteral("Salir de Orvanta")}));
    // Index 3 is the separator, so shortcuts are read at 0, 1, 2 and 4. The guide action has no
    // shortcut.
    const QList<QAction *> actions = tray->menu().actions();
    EXPECT_EQ(actions[0]->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
    EXPECT_EQ(actions[1]->shortcut(), QKeySequence(QStringLiteral("Ctrl+,")));
    EXPECT_TRUE(actions[2]->shortcut().isEmpty());
    EXPECT_EQ(actions[4]->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    EXPECT_EQ(tray->icon().contextMenu(), &tray->menu());
    EXPECT_FALSE(tray->icon().icon().isNull());
}

// The indices follow the menu order checked above. Settings both requests the main window, which
// is the second emission, and opens settings on the model. The guide action goes through the
// fixture's opener with the fixed guide address.
TEST_F(TrayIconTest, TheMenusActionsRunTheCommands)
{
    QSignalSpy shown(commands.get(), &AppCommands::mainWindowRequested);
    QSignalSpy quit(commands.get(), &AppCommands::quitRequested);
    const QList<QAction *> actions = tray->menu().actions();
    actions[0]->trigger();
    EXPECT_EQ(shown.size(), 1);
    actions[1]->trigger();
    EXPECT_EQ(shown.size(), 2);
    EXPECT_TRUE(model->isSettingsOpen());
    actions[2]->trigger();
    EXPECT_EQ(opener.opened, QList<QUrl>{QUrl(QString::fromLatin1(AppCommands::guideAddress))});
    actions[4]->trigger();
    EXPECT_EQ(quit.size(), 1);
}

TEST_F(TrayIconTest, WhereThePopoverCannotBePlacedTheClickOpensTheIconsMenu)
{
    // The offscreen desktop, like Wayland, tells nobody where the icon is.
    ASSERT_FALSE(tray->icon().geometry().isValid());
    // With no icon geometry there is nowhere to place the popover, so the toggle shows the menu
    // instead. The popover window exists but stays hidden.
    tray->togglePopover();
    ASSERT_TRUE(waitUntil([&] { return tray->menu().isVisible(); }));
    ASSERT_TRUE(tray->popoverWindow());
    EXPECT_FALSE(tray->popoverWindow()->isVisible());
    // Hides the menu so it does not stay open after the test.
    tray->menu().hide();
}

TEST_F(TrayIconTest, ThePopoverWindowIsAFramelessPanelThatClosesAfterAnAction)
{
    QQuickWindow *window = tray->popoverWindow();
    ASSERT_TRUE(window);
    // A second call returns the same window, not a new one.
    EXPECT_EQ(tray->popoverWindow(), window);
    EXPECT_TRUE(window->flags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(window->width(), 240);
    EXPECT_GT(window->height(), 100);
    EXPECT_EQ(window->color(), OrvantaTheme::surface());

    window->show();
    ASSERT_TRUE(waitUntil([&] { return window->isExposed(); }));
    // Opening the guide through the extra closes the popover that was shown.
    extra->openGuide();
    EXPECT_TRUE(waitUntil([&] { return !window->isVisible(); }));
}

// With 24x24 icons: at x 1000 the icon's centre x is 1011, so the 240-wide popover starts at 891
// and sits at y 24, under the icon. At x 1890 it would pass 1920, so it is clamped to 1680. On a
// bottom panel at y 1056 it goes above, at 1056 - 200 = 856. At x 0 the centred start would be 11
// - 120, clamped to 0. An invalid rect gives no position.
TEST_F(TrayIconTest, PopoverPlacement)
{
    const QRect screen(0, 0, 1920, 1080);
    const QSize popover(240, 200);
    const struct
    {
        QRect icon;
        std::optional<QPoint> place;
    } cases[] = {
        // A top bar: centred under the icon.
        {QRect(1000, 0, 24, 24), QPoint(1011 - 120, 24)},
        // At the right edge: kept on the screen.
        {QRect(1890, 0, 24, 24), QPoint(1920 - 240, 24)},
        // A bottom panel: above the icon.
        {QRect(1000, 1056, 24, 24), QPoint(1011 - 120, 1056 - 200)},
        // At the left edge of a bottom panel.
        {QRect(0, 1056, 24, 24), QPoint(0, 856)},
        // Unknown place.
        {QRect(), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TrayIcon::popoverPosition(c.icon, popover, screen), c.place) << c.icon.x() << "," << c.icon.y();
    // A second screen to the right.
    EXPECT_EQ(TrayIcon::popoverPosition(QRect(3830, 0, 24, 24), popover, QRect(1920, 0, 1920, 1080)), QPoint(3840 - 240, 24));
}

} // namespace
