// The application object in this process: one model for its whole life, the window's start and
// stop, the tray or its absence, snapshot detection, quitting, and later launches handled by
// the running app.
#include "AppModel.h"
#include "OrvantaApp.h"
#include "SingleInstance.h"

#include "ShellTesting.h"
#include "TestHome.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QLocalSocket>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTimer>

#include <future>
#include <thread>

#include <gtest/gtest.h>

using namespace orvanta;
using namespace orvanta::test;
using namespace std::chrono_literals;

namespace {

class OrvantaAppTest : public StateTest
{
protected:
    OrvantaApp::Options appOptions(bool tray)
    {
        OrvantaApp::Options options;
        options.model = StateTest::options();
        options.arguments = {QStringLiteral("/usr/bin/orvanta")};
        options.trayAvailable = [tray] { return tray; };
        options.exitProcess = [this](int status) { exits.append(status); };
        return options;
    }

    static int linesWith(const QString &text)
    {
        int count = 0;
        for (const QString &line : logLines())
            count += line.contains(text) ? 1 : 0;
        return count;
    }

    QList<int> exits;
};

TEST_F(OrvantaAppTest, SnapshotLaunchDetection)
{
    const struct
    {
        QStringList arguments;
        bool snapshot;
    } cases[] = {
        {{QStringLiteral("orvanta")}, false},
        {{QStringLiteral("orvanta"), QStringLiteral("--snapshot")}, true},
        {{QStringLiteral("orvanta"), QStringLiteral("-v"), QStringLiteral("--snapshot"), QStringLiteral("x")}, true},
        {{QStringLiteral("--snapshot")}, true},   // the program path is one of the arguments
        {{QStringLiteral("orvanta"), QStringLiteral("--Snapshot")}, false},
        {{QStringLiteral("orvanta"), QStringLiteral("--SNAPSHOT")}, false},
        {{QStringLiteral("orvanta"), QStringLiteral("--snapshot=1")}, false},
        {{QStringLiteral("orvanta"), QStringLiteral("--snapshots")}, false},
        {{QStringLiteral("orvanta"), QStringLiteral(" --snapshot")}, false},
        {{QStringLiteral("orvanta"), QStringLiteral("-snapshot")}, false},
        {{QStringLiteral("orvanta"), QStringLiteral("snapshot")}, false},
        {{}, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(OrvantaApp::isSnapshotLaunch(c.arguments), c.snapshot) << c.arguments.join(QLatin1Char(' ')).toStdString();
}

TEST_F(OrvantaAppTest, SnapshotModeIsDueATenthOfASecondAfterConstruction)
{
    OrvantaApp::Options options = appOptions(false);
    options.arguments = {QStringLiteral("/usr/bin/orvanta"), QStringLiteral("--snapshot")};
    QElapsedTimer clock;
    clock.start();
    OrvantaApp app(options);
    QSignalSpy due(&app, &OrvantaApp::snapshotModeDue);
    QCoreApplication::processEvents();
    EXPECT_EQ(due.size(), 0);
    ASSERT_TRUE(due.wait(5000));
    EXPECT_GE(clock.elapsed(), 100);
    EXPECT_EQ(due.size(), 1);

    // A launch without it schedules nothing: a later, longer timer fires and the signal has not.
    OrvantaApp plain(appOptions(false));
    QSignalSpy never(&plain, &OrvantaApp::snapshotModeDue);
    QTimer later;
    later.setSingleShot(true);
    QSignalSpy laterFired(&later, &QTimer::timeout);
    later.start(300ms);
    ASSERT_TRUE(laterFired.wait(5000));
    EXPECT_EQ(never.size(), 0);
}

TEST_F(OrvantaAppTest, ConstructionBuildsNoModelUntilSomethingAsks)
{
    OrvantaApp app(appOptions(false));
    EXPECT_EQ(linesWith(QStringLiteral("telemetry.initialized")), 0);
    AppModel *model = &app.model();
    EXPECT_EQ(&app.model(), model);
    EXPECT_EQ(linesWith(QStringLiteral("telemetry.initialized")), 1);
}

TEST_F(OrvantaAppTest, TheWindowCarriesTheDesktopEntrysNameAndIcon)
{
    OrvantaApp app(appOptions(false));
    ASSERT_TRUE(app.start());
    QQuickWindow *window = app.mainWindow();
    ASSERT_TRUE(window);
    // The Wayland app id ties the window to its launcher, "com.pelmora.orvanta.desktop".
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("com.pelmora.orvanta"));
    ASSERT_FALSE(window->icon().isNull());
    // The icon compiled in (no theme installs it here): its light hexagon on its dark ground.
    const QImage shown = window->icon().pixmap(QSize(64, 64)).toImage();
    ASSERT_FALSE(shown.isNull());
    const QImage expected = QIcon(QStringLiteral(":/icons/com.pelmora.orvanta.svg")).pixmap(QSize(64, 64)).toImage();
    ASSERT_FALSE(expected.isNull()) << "the SVG icon engine or image plugin is missing";
    EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32), expected.convertToFormat(QImage::Format_ARGB32));
    const QColor middle = shown.pixelColor(shown.width() / 2, shown.height() / 2);
    EXPECT_GT(middle.lightness(), 200);
    EXPECT_EQ(QGuiApplication::windowIcon().cacheKey(), window->icon().cacheKey());
}

TEST_F(OrvantaAppTest, TheWindowStartsTheModelEachTimeItIsShownAndKeepsOneModel)
{
    OrvantaApp app(appOptions(true));
    ASSERT_TRUE(app.start());
    QQuickWindow *window = app.mainWindow();
    ASSERT_TRUE(window);
    AppModel *model = &app.model();
    ASSERT_TRUE(waitUntil([&] { return window->isExposed(); }));
    EXPECT_EQ(window->title(), QStringLiteral("Orvanta"));
    EXPECT_EQ(window->size(), QSize(1100, 720));
    EXPECT_EQ(linesWith(QStringLiteral("event.app_start")), 1);

    // With a tray, closing the window only hides it.
    EXPECT_TRUE(app.hasTray());
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(linesWith(QStringLiteral("event.app_start")), 1);

    // Open Orvanta brings it back and starts the same model again.
    app.commands().openMainWindow();
    ASSERT_TRUE(waitUntil([&] { return window->isExposed(); }));
    EXPECT_EQ(linesWith(QStringLiteral("event.app_start")), 2);
    // Asking for a window that is showing starts nothing.
    app.showMainWindow();
    EXPECT_EQ(linesWith(QStringLiteral("event.app_start")), 2);

    EXPECT_EQ(&app.model(), model);
    EXPECT_EQ(linesWith(QStringLiteral("telemetry.initialized")), 1);
    EXPECT_TRUE(exits.isEmpty());
}

TEST_F(OrvantaAppTest, WithoutATrayClosingTheWindowEndsTheEventLoop)
{
    OrvantaApp app(appOptions(false));
    ASSERT_TRUE(app.start());
    EXPECT_FALSE(app.hasTray());
    // As in main(): the event loop runs, the user closes the window, and the loop ends with 0.
    QTimer::singleShot(0, app.mainWindow(), &QWindow::close);
    QTimer::singleShot(10s, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(app.mainWindow()->isVisible());
}

TEST_F(OrvantaAppTest, WithATrayClosingTheWindowKeepsTheEventLoopRunning)
{
    OrvantaApp app(appOptions(true));
    ASSERT_TRUE(app.start());
    QTimer::singleShot(0, app.mainWindow(), &QWindow::close);
    QTimer::singleShot(300ms, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(QCoreApplication::exec(), 7);
    EXPECT_FALSE(app.mainWindow()->isVisible());
}

TEST_F(OrvantaAppTest, QuitEndsTheProcessAndGivesUpTheSingleInstance)
{
    auto instance = std::make_unique<SingleInstance>(TestHome::runtimeDir());
    ASSERT_TRUE(instance->claim());
    const QString socket = instance->socketPath();
    const QString lock = instance->lockPath();
    OrvantaApp app(appOptions(true), std::move(instance));
    ASSERT_TRUE(app.start());
    EXPECT_TRUE(QFile::exists(socket));
    EXPECT_TRUE(QFile::exists(lock));

    app.commands().quit();
    EXPECT_EQ(exits, QList<int>{0});
    EXPECT_FALSE(QFile::exists(socket));
    EXPECT_FALSE(QFile::exists(lock));
}

TEST_F(OrvantaAppTest, ALaterLaunchBringsTheClosedWindowBack)
{
    auto instance = std::make_unique<SingleInstance>(TestHome::runtimeDir());
    ASSERT_TRUE(instance->claim());
    OrvantaApp app(appOptions(true), std::move(instance));
    ASSERT_TRUE(app.start());
    QQuickWindow *window = app.mainWindow();
    window->close();

    // Something else on the socket is not a request: the window stays closed.
    QLocalSocket stranger;
    stranger.connectToServer(SingleInstance(TestHome::runtimeDir()).socketPath());
    ASSERT_TRUE(stranger.waitForConnected(5000));
    stranger.write("hello\n");
    ASSERT_TRUE(waitUntil([&] { return stranger.state() == QLocalSocket::UnconnectedState; }));
    EXPECT_FALSE(window->isVisible());

    // The later launch: its own claim fails, and the hand-over blocks as it does before its
    // event loop exists, so it runs on a thread of its own here.
    SingleInstance later(TestHome::runtimeDir());
    EXPECT_FALSE(later.claim());
    std::future<bool> handedOver = std::async(std::launch::async, [&later] { return later.handOver(); });
    ASSERT_TRUE(waitUntil([&] { return handedOver.wait_for(0s) == std::future_status::ready; }));
    EXPECT_TRUE(handedOver.get());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(linesWith(QStringLiteral("event.app_start")), 2);
    EXPECT_EQ(linesWith(QStringLiteral("Another launch asked for the window")), 1);
}

TEST_F(OrvantaAppTest, AHandOverWithNobodyAnsweringFails)
{
    // A live holder of the lock that never listens: this process itself.
    SingleInstance holder(TestHome::runtimeDir());
    ASSERT_TRUE(holder.claim());
    SingleInstance later(TestHome::runtimeDir());
    EXPECT_FALSE(later.claim());
    EXPECT_FALSE(later.handOver(300ms));
}

} // namespace
