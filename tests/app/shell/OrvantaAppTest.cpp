// The application object in this process: one model for its whole life, the window's start and
// stop, the tray or its absence, snapshot detection, quitting, and later launches handled by
// the running app.
#include "AppModel.h"
#include "ChatMessageList.h"
#include "OrvantaApp.h"
#include "OrvantaL10n.h"
#include "OrvantaTheme.h"
#include "SingleInstance.h"

#include "DesktopSettings.h"
#include "ShellTesting.h"
#include "StoreWriteHold.h"
#include "TestHome.h"
#include "TestHttpServer.h"

#include "conversation/ChatHistoryStore.h"
#include "conversation/ChatHistoryWriter.h"
#include "platform/PrivateFile.h"
#include "platform/StoreGate.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QUuid>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QLocalSocket>
#include <QMap>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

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

// The stored conversation is read on a worker while the window is readied; the window opens
// on it all, in its order, as when the model read it itself.
TEST_F(OrvantaAppTest, TheWindowOpensOnTheStoredConversation)
{
    OrvantaApp::Options options = appOptions(false);
    QList<PersistedMessage> stored;
    const QDateTime start(QDate(2026, 1, 5), QTime(9, 0), QTimeZone::utc());
    for (int i = 0; i < 40; ++i)
        stored.append(PersistedMessage(QUuid::createUuid(), i % 2 ? QStringLiteral("robot") : QStringLiteral("user"),
                                       QStringLiteral("message %1").arg(i), start.addSecs(i * 30)));
    ChatHistoryStore::save(stored, options.model.supportDir);

    OrvantaApp app(options);
    ASSERT_TRUE(app.start());
    const QList<ChatMessage> &shown = app.model().messages()->messages();
    ASSERT_EQ(shown.size(), stored.size());
    for (qsizetype i = 0; i < stored.size(); ++i) {
        EXPECT_EQ(shown.at(i).id, stored.at(i).id) << i;
        EXPECT_EQ(shown.at(i).text, stored.at(i).text) << i;
    }
    EXPECT_EQ(app.model().lastReply(), QStringLiteral("message 39"));
}

TEST_F(OrvantaAppTest, TheWindowCarriesTheDesktopEntrysNameAndIcon)
{
    OrvantaApp app(appOptions(false));
    ASSERT_TRUE(app.start());
    QQuickWindow *window = app.mainWindow();
    ASSERT_TRUE(window);
    // The Wayland app id ties the window to its launcher, "com.pelmora.orvanta.desktop".
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("com.pelmora.orvanta"));
    // The icon comes with the first frame.
    EXPECT_TRUE(orvanta::test::waitUntil([&] { return !window->icon().isNull(); }, std::chrono::milliseconds(30000)));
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

// The window's first frame comes before the model's background work: the language its texts
// are in is settled at the showing, but the engine hears the first poll only once the frame is
// out. A later showing starts everything at once.
TEST_F(OrvantaAppTest, TheEngineIsFirstAskedOnceTheFirstFrameIsOut)
{
    TestHttpServer engine;
    OrvantaApp::Options options = appOptions(true);
    options.model.engineBaseURL = engine.baseUrl();
    options.model.supervisor.engineAddress = QStringLiteral("127.0.0.1:%1").arg(engine.port());
    OrvantaApp app(options);
    ASSERT_TRUE(app.start());
    QQuickWindow *window = app.mainWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(linesWith(QStringLiteral("event.app_start")), 1);
    EXPECT_EQ(OrvantaL10n::shared().code(), QStringLiteral("en"));

    qsizetype heardByFirstFrame = -1;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        if (heardByFirstFrame < 0)
            heardByFirstFrame = engine.requestCount();
    }, Qt::DirectConnection);
    ASSERT_TRUE(engine.waitForRequests(1));
    EXPECT_EQ(heardByFirstFrame, 0);

    // Shown again, the window has drawn before: the work starts with the showing.
    window->close();
    const int hidden = linesWith(QStringLiteral("event.app_start"));
    engine.clearRequests();
    app.commands().openMainWindow();
    EXPECT_EQ(linesWith(QStringLiteral("event.app_start")), hidden + 1);
    ASSERT_TRUE(engine.waitForRequests(1));
}

// The desktop's motion setting is read once the first frame is out, off this thread, and the
// theme follows it (set the other way before, it changes).
class DesktopMotionAppTest : public OrvantaAppTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(DesktopMotionAppTest, TheThemeFollowsTheDesktopsAnimationSettingOnceTheFirstFrameIsOut)
{
    const bool animations = GetParam();
    QTemporaryDir settings;
    ASSERT_TRUE(settings.isValid());
    ASSERT_TRUE(putDesktopAnimations(settings.path(), animations));
    OrvantaTheme::shared().setReduceMotion(animations);
    OrvantaApp app(appOptions(false));
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.mainWindow());

    ASSERT_TRUE(QTest::qWaitFor([&] { return OrvantaTheme::shared().reduceMotion() == !animations; }, 10000));
}

INSTANTIATE_TEST_SUITE_P(Animations, DesktopMotionAppTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "On" : "Off"; });

// A window the desktop never lets draw (kept unexposed) does not hold the work back for good:
// it starts once the wait for the first frame is over.
TEST_F(OrvantaAppTest, WithoutAFrameTheEngineIsAskedOnceTheWaitIsOver)
{
    TestHttpServer engine;
    OrvantaApp::Options options = appOptions(true);
    options.model.engineBaseURL = engine.baseUrl();
    options.model.supervisor.engineAddress = QStringLiteral("127.0.0.1:%1").arg(engine.port());
    options.firstFrameWait = 400ms;
    OrvantaApp app(options);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(app.start());
    QQuickWindow *window = app.mainWindow();
    ASSERT_TRUE(window);

    struct Unexposed : QObject
    {
        bool eventFilter(QObject *, QEvent *event) override
        {
            return event->type() == QEvent::Expose || event->type() == QEvent::UpdateRequest;
        }
    } unexposed;
    window->installEventFilter(&unexposed);
    bool drawn = false;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { drawn = true; }, Qt::DirectConnection);

    ASSERT_TRUE(engine.waitForRequests(1));
    EXPECT_FALSE(drawn);
    EXPECT_GE(clock.elapsed(), 400);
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

// A long conversation's last save still being written when the app quits is on disk before the
// app gives up its place: a launch the moment after reads the history at once.
TEST_F(OrvantaAppTest, QuitWritesTheLastSaveBeforeGivingUpTheSingleInstance)
{
    auto instance = std::make_unique<SingleInstance>(TestHome::runtimeDir());
    ASSERT_TRUE(instance->claim());
    const QString lock = instance->lockPath();
    OrvantaApp::Options options = appOptions(true);
    std::mutex mutex;
    std::condition_variable ended;
    bool exited = false;
    QStringList savedAtExit;
    options.exitProcess = [&](int status) {
        exits.append(status);
        for (const PersistedMessage &message : ChatHistoryStore::load(supportDir()))
            savedAtExit.append(message.text);
        const std::lock_guard<std::mutex> locked(mutex);
        exited = true;
        ended.notify_all();
    };
    OrvantaApp app(options, std::move(instance));
    ASSERT_TRUE(app.start());

    std::optional<StoreWriteHold> hold(std::in_place);
    const QDateTime when = QDateTime::currentDateTimeUtc();
    ChatHistoryWriter::save({PersistedMessage(QUuid::createUuid(), QStringLiteral("user"), QStringLiteral("¿Y al final?"), when),
                             PersistedMessage(QUuid::createUuid(), QStringLiteral("robot"), QStringLiteral("Llegó entero."), when)},
                            supportDir(), 1);
    ASSERT_TRUE(hold->waitUntilHeld());

    // The write is let go once the quit has ended the process, or once it has had a good while
    // to do so: then it must be waiting for the write, still in its place.
    bool lockedWhileWriting = false;
    std::thread writer([&] {
        {
            std::unique_lock<std::mutex> locked(mutex);
            ended.wait_for(locked, 2s, [&] { return exited; });
        }
        lockedWhileWriting = QFile::exists(lock);
        hold->release();
    });
    app.commands().quit();
    writer.join();

    EXPECT_EQ(exits, QList<int>{0});
    EXPECT_TRUE(lockedWhileWriting);
    EXPECT_EQ(savedAtExit, (QStringList{QStringLiteral("¿Y al final?"), QStringLiteral("Llegó entero.")}));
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

// The app resumed after another launch took its place (it was stopped, or its window's thread
// hung): it writes nothing more and ends, leaving that launch's lock and socket in place.
TEST_F(OrvantaAppTest, AnAppWhosePlaceWasTakenEndsWithoutWriting)
{
    auto instance = std::make_unique<SingleInstance>(TestHome::runtimeDir(), 50ms);
    ASSERT_TRUE(instance->claim());
    OrvantaApp app(appOptions(true), std::move(instance));
    ASSERT_TRUE(app.start());
    const QString history = ChatHistoryStore::fileURL(supportDir());
    ChatHistoryStore::save({{QUuid::createUuid(), QStringLiteral("user"), QStringLiteral("MENSAJE-DE-A"),
                             QDateTime::currentDateTimeUtc()}}, QFileInfo(history).path());
    ASSERT_TRUE(readFile(history).contains("MENSAJE-DE-A"));

    SingleInstance later(TestHome::runtimeDir());
    ASSERT_FALSE(later.claim());
    ASSERT_TRUE(later.takeOver());
    ASSERT_TRUE(later.listen());
    ChatHistoryStore::save({{QUuid::createUuid(), QStringLiteral("user"), QStringLiteral("MENSAJE-DE-A-DESPUES"),
                             QDateTime::currentDateTimeUtc()}}, QFileInfo(history).path());
    EXPECT_FALSE(readFile(history).contains("DESPUES"));

    ASSERT_TRUE(waitUntil([&] { return !exits.isEmpty(); }));
    EXPECT_EQ(exits, QList<int>{0});
    EXPECT_TRUE(StoreGate::isClosed());
    EXPECT_EQ(linesWith(QStringLiteral("has taken this app's place; it ends without writing")), 1);
    EXPECT_TRUE(later.ownsLock());
    EXPECT_TRUE(QFileInfo::exists(later.socketPath()));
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

// ---- The single-instance guard ------------------------------------------------------------------

class SingleInstanceTest : public OrvantaAppTest
{
protected:
    static QString runtime() { return TestHome::runtimeDir(); }
    static void writeLock(const QString &path, const QByteArray &text) { writeFile(path, text); }
    static QStringList entries(const QString &folder)
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
    // A socket file bound and closed without removing it, as a crash leaves it.
    static void leaveSocketAt(const QString &file)
    {
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(file);
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)), 0);
        ::close(fd);
        ASSERT_TRUE(QFileInfo::exists(file));
    }
    static std::pair<dev_t, ino_t> identity(const QString &file)
    {
        struct stat info{};
        EXPECT_EQ(::lstat(QFile::encodeName(file).constData(), &info), 0) << file.toStdString();
        return {info.st_dev, info.st_ino};
    }
    // A later launch's hand-over, which blocks, made on a thread of its own while this thread
    // answers for the running instance.
    static bool handsOver(SingleInstance &later)
    {
        std::future<bool> handedOver = std::async(std::launch::async, [&later] { return later.handOver(); });
        EXPECT_TRUE(waitUntil([&] { return handedOver.wait_for(0s) == std::future_status::ready; }));
        return handedOver.get();
    }
};

// $XDG_RUNTIME_DIR only when it is a folder of this user's that no one else may enter; else a
// private folder of our own in the home folder, which no other user can make first.
TEST_F(SingleInstanceTest, TheLockLivesInAFolderNoOtherUserCanEnter)
{
    const QString fallback = home() + QStringLiteral("/.local/state/Pelmora/runtime");
    EXPECT_EQ(SingleInstance::fallbackFolder(), fallback);
    const QString open = home() + QStringLiteral("/open");
    ASSERT_TRUE(QDir().mkpath(open));
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0755), 0);
    const QString file = home() + QStringLiteral("/file");
    writeFile(file, "x");
    const QString link = home() + QStringLiteral("/link");
    ASSERT_TRUE(QFile::link(runtime(), link));
    const QString stranger = home() + QStringLiteral("/stranger");
    ASSERT_TRUE(QDir().mkpath(stranger));
    ::chmod(QFile::encodeName(stranger).constData(), 0700);
    const bool canChown = ::chown(QFile::encodeName(stranger).constData(), 65534, 65534) == 0;

    const struct
    {
        QString runtimeDir;
        const char *why;
    } unusable[] = {
        {QString(), "XDG_RUNTIME_DIR is not set"},
        {QStringLiteral("relative/run"), "is not an absolute path"},
        {home() + QStringLiteral("/missing"), "cannot be used"},
        {file, "is not a folder"},
        {link, "is not a folder"},
        {open, "is open to other users"},
        {stranger, canChown ? "belongs to another user" : nullptr},
    };
    EXPECT_EQ(SingleInstance::chooseFolder(runtime(), fallback), runtime());
    EXPECT_FALSE(QFileInfo::exists(fallback));
    for (const auto &c : unusable) {
        if (!c.why)
            continue;
        const int warnings = linesWith(QStringLiteral("using ") + fallback);
        const int reasons = linesWith(QLatin1String(c.why));
        EXPECT_EQ(SingleInstance::chooseFolder(c.runtimeDir, fallback), fallback) << c.why;
        EXPECT_EQ(modeOf(fallback), 0700);
        EXPECT_EQ(linesWith(QStringLiteral("using ") + fallback), warnings + 1) << c.why;
        EXPECT_EQ(linesWith(QLatin1String(c.why)), reasons + 1) << c.why;
        ASSERT_TRUE(QDir(fallback).removeRecursively());
    }
}

// Our own folder is refused too when it is not ours alone; the app then runs unguarded, and
// says so.
TEST_F(SingleInstanceTest, ARefusedFallbackMeansRunningUnguardedWithAWarning)
{
    const QString fallback = home() + QStringLiteral("/runtime");
    ASSERT_TRUE(QDir().mkpath(fallback));
    ASSERT_EQ(::chmod(QFile::encodeName(fallback).constData(), 0755), 0);
    EXPECT_EQ(SingleInstance::chooseFolder(QString(), fallback), QString());
    EXPECT_EQ(modeOf(fallback), 0755);
    EXPECT_EQ(linesWith(fallback + QStringLiteral(" is open to other users")), 1);

    SingleInstance unguarded{QString()};
    EXPECT_TRUE(unguarded.claim());
    EXPECT_TRUE(unguarded.isPrimary());
    EXPECT_EQ(linesWith(QStringLiteral("running without the single-instance check")), 1);
}

// The lock is the kernel's: a lock file naming a process that is gone, here or on another
// host's name, is simply taken, at once and whatever its age.
TEST_F(SingleInstanceTest, ALockFileLeftByAnAppThatIsGoneIsTakenAtOnce)
{
    const SingleInstance probe(runtime());
    for (const QByteArray &left : {QByteArray("4194000\norvanta\nanother-host\n"), QByteArray("4194000\n\n") + QSysInfo::machineHostName().toUtf8() + '\n',
                                   QByteArray("garbage")}) {
        writeLock(probe.lockPath(), left);
        QElapsedTimer clock;
        clock.start();
        SingleInstance instance(runtime());
        EXPECT_TRUE(instance.claim()) << left.constData();
        EXPECT_LT(clock.elapsed(), 1000);
        EXPECT_TRUE(readFile(instance.lockPath()).startsWith(QByteArray::number(qint64(::getpid())) + '\n'));
        EXPECT_TRUE(instance.listen());
        instance.release();
        EXPECT_FALSE(QFileInfo::exists(instance.lockPath()));
    }
    EXPECT_EQ(linesWith(QStringLiteral("running without the single-instance check")), 0);
}

// A running app that never answers (it hangs, or could not listen) is taken over once the
// hand-over has failed; a second launch that failed with it then hands over to the new one.
TEST_F(SingleInstanceTest, AHolderThatNeverAnswersIsTakenOverOnce)
{
    // Listening, but its thread never gets to answer while the later launches wait.
    SingleInstance hung(runtime());
    ASSERT_TRUE(hung.claim());
    ASSERT_TRUE(hung.listen());

    SingleInstance later(runtime());
    SingleInstance alsoLater(runtime());
    EXPECT_FALSE(later.claim());
    EXPECT_FALSE(alsoLater.claim());
    EXPECT_FALSE(later.handOver(300ms));
    EXPECT_TRUE(later.takeOver());
    EXPECT_TRUE(later.isPrimary());
    ASSERT_TRUE(later.listen());
    EXPECT_EQ(linesWith(QStringLiteral("this launch takes its place")), 1);

    // The other one finds the lock already replaced: it does not take over again.
    EXPECT_FALSE(alsoLater.takeOver());
    EXPECT_FALSE(alsoLater.isPrimary());

    // The hung app coming back and ending leaves the new app's lock and socket alone.
    hung.release();
    EXPECT_TRUE(QFileInfo::exists(later.lockPath()));
    EXPECT_TRUE(QFileInfo::exists(later.socketPath()));
    EXPECT_EQ(entries(runtime()), (QStringList{QFileInfo(later.lockPath()).fileName(), QFileInfo(later.socketPath()).fileName()}));
    SingleInstance afterwards(runtime());
    EXPECT_FALSE(afterwards.claim());

    QSignalSpy shown(&later, &SingleInstance::showRequested);
    std::future<bool> handedOver = std::async(std::launch::async, [&alsoLater] { return alsoLater.handOver(); });
    ASSERT_TRUE(waitUntil([&] { return handedOver.wait_for(0s) == std::future_status::ready; }));
    EXPECT_TRUE(handedOver.get());
    EXPECT_EQ(shown.size(), 1);
}

// Found out at the next store write, or at the next check at the latest: once another launch
// holds the lock, the instance that held it before lets no store write through, for good, and
// says so once.
TEST_F(SingleInstanceTest, AnInstanceWhoseLockIsTakenOverStopsTheStoreWrites)
{
    SingleInstance first(runtime(), 50ms);
    ASSERT_TRUE(first.claim());
    first.guardStores();
    QSignalSpy lost(&first, &SingleInstance::lockLost);
    const QString store = home() + QStringLiteral("/store.json");
    ASSERT_TRUE(PrivateFile::writeAtomically(store, "mine"));
    EXPECT_TRUE(first.ownsLock());
    EXPECT_TRUE(first.checkLock());

    SingleInstance later(runtime());
    ASSERT_FALSE(later.claim());
    ASSERT_TRUE(later.takeOver());
    EXPECT_FALSE(first.ownsLock());
    // Before any check has run.
    EXPECT_FALSE(PrivateFile::writeAtomically(store, "after"));
    EXPECT_EQ(readFile(store), QByteArray("mine"));
    ASSERT_TRUE(waitUntil([&] { return lost.size() == 1; }));
    EXPECT_FALSE(first.checkLock());
    EXPECT_EQ(lost.size(), 1);

    // Gone, it leaves the later instance's lock alone; the gate stays shut.
    first.release();
    EXPECT_TRUE(later.ownsLock());
    EXPECT_FALSE(PrivateFile::writeAtomically(store, "after"));
    EXPECT_EQ(linesWith(QStringLiteral("Store write refused (another launch has taken this app's place): store.json")), 2);
}

// An instance that keeps its lock lifts its guard when it ends; one that has no lock never sets
// one.
TEST_F(SingleInstanceTest, AnInstanceThatKeepsItsLockNeverStopsAWrite)
{
    const QString store = home() + QStringLiteral("/store.json");
    {
        SingleInstance instance(runtime(), 50ms);
        ASSERT_TRUE(instance.claim());
        instance.guardStores();
        ASSERT_TRUE(PrivateFile::writeAtomically(store, "one"));
        instance.release();
    }
    EXPECT_TRUE(PrivateFile::writeAtomically(store, "two"));
    SingleInstance unguarded{QString()};
    EXPECT_TRUE(unguarded.claim());
    unguarded.guardStores();
    EXPECT_TRUE(unguarded.ownsLock());
    EXPECT_TRUE(PrivateFile::writeAtomically(store, "three"));
    EXPECT_FALSE(StoreGate::isClosed());
}

// The socket is served from the moment the lock is taken, before the window exists: a later
// launch is told the app is starting (it never takes over such an app), and its request shows
// the window once there is one. This thread stands for the app's GUI thread, busy meanwhile.
TEST_F(SingleInstanceTest, ALaunchWhileTheAppIsStartingIsToldSoAndGetsTheWindowOnceItExists)
{
    SingleInstance starting(runtime());
    ASSERT_TRUE(starting.claim());
    ASSERT_TRUE(starting.listenWhileStarting());
    EXPECT_TRUE(QFileInfo::exists(starting.socketPath()));
    QSignalSpy shown(&starting, &SingleInstance::showRequested);

    SingleInstance later(runtime());
    SingleInstance alsoLater(runtime());
    EXPECT_FALSE(later.claim());
    EXPECT_FALSE(alsoLater.claim());
    EXPECT_TRUE(later.handOver(2s));
    EXPECT_TRUE(alsoLater.handOver(2s));
    EXPECT_EQ(shown.size(), 0);
    EXPECT_EQ(linesWith(QStringLiteral("Another launch asked for the window")), 0);
    // Neither took its place.
    EXPECT_FALSE(later.isPrimary());
    EXPECT_EQ(entries(runtime()), (QStringList{QFileInfo(starting.lockPath()).fileName(), QFileInfo(starting.socketPath()).fileName()}));

    // The window exists: one showing for the requests kept meanwhile.
    ASSERT_TRUE(starting.listen());
    EXPECT_EQ(shown.size(), 1);
    EXPECT_EQ(linesWith(QStringLiteral("Another launch asked for the window")), 2);

    // From now on a launch is answered once the window is shown.
    std::future<bool> handedOver = std::async(std::launch::async, [&later] { return later.handOver(); });
    ASSERT_TRUE(waitUntil([&] { return handedOver.wait_for(0s) == std::future_status::ready; }));
    EXPECT_TRUE(handedOver.get());
    EXPECT_EQ(shown.size(), 2);
}

// A launch that stalled after its claim while another launch found no answer and took its place:
// resumed, it finds the lock no longer its own before it touches the socket's path, so the app in
// its place stays reachable; and it leaves that app's lock alone when it ends.
TEST_F(SingleInstanceTest, ALaunchThatStalledAfterItsClaimLeavesTheSocketOfTheAppInItsPlace)
{
    SingleInstance stalled(runtime());
    ASSERT_TRUE(stalled.claim());
    SingleInstance inItsPlace(runtime());
    ASSERT_FALSE(inItsPlace.claim());
    ASSERT_TRUE(inItsPlace.takeOver());
    ASSERT_TRUE(inItsPlace.listen());
    const auto socket = identity(inItsPlace.socketPath());
    const auto lock = identity(inItsPlace.lockPath());

    QSignalSpy lost(&stalled, &SingleInstance::lockLost);
    EXPECT_FALSE(stalled.listenWhileStarting());
    EXPECT_FALSE(stalled.listen());
    EXPECT_EQ(lost.size(), 1);
    EXPECT_EQ(identity(inItsPlace.socketPath()), socket);
    EXPECT_EQ(linesWith(QStringLiteral("another launch holds the lock")), 1);
    stalled.release();
    EXPECT_EQ(identity(inItsPlace.lockPath()), lock);
    EXPECT_EQ(entries(runtime()), (QStringList{QFileInfo(inItsPlace.lockPath()).fileName(), QFileInfo(inItsPlace.socketPath()).fileName()}));

    QSignalSpy shown(&inItsPlace, &SingleInstance::showRequested);
    SingleInstance later(runtime());
    EXPECT_FALSE(later.claim());
    EXPECT_TRUE(handsOver(later));
    EXPECT_EQ(shown.size(), 1);
    EXPECT_TRUE(inItsPlace.checkLock());
}

// A lock file or socket that is merely gone (removed by hand, alone or with the runtime folder)
// or a socket put in this one's place (by a launch that stalled in the middle of making its
// own) is no take-over: the app keeps every store write, makes what is missing again at its
// next check, and a later launch still hands over to it.
TEST_F(SingleInstanceTest, WhatIsMerelyGoneFromTheSharedPathsIsMadeAgain)
{
    const QString store = home() + QStringLiteral("/store.json");
    const QString lockMade = QStringLiteral("made the lock file");
    const QString socketMade = QStringLiteral("listening on it again");
    const struct
    {
        const char *name;
        std::function<void(const SingleInstance &)> remove;
        QStringList madeAgain;
    } cases[] = {
        {"lock file removed", [](const SingleInstance &s) { ASSERT_TRUE(QFile::remove(s.lockPath())); }, {lockMade}},
        {"socket removed", [](const SingleInstance &s) { ASSERT_TRUE(QFile::remove(s.socketPath())); }, {socketMade}},
        {"both removed",
         [](const SingleInstance &s) {
             ASSERT_TRUE(QFile::remove(s.lockPath()));
             ASSERT_TRUE(QFile::remove(s.socketPath()));
         },
         {lockMade, socketMade}},
        {"runtime folder removed", [](const SingleInstance &) { ASSERT_TRUE(QDir(runtime()).removeRecursively()); },
         {lockMade, socketMade}},
        {"another socket in its place",
         [](const SingleInstance &s) {
             const QString beside = home() + QStringLiteral("/left.socket");
             leaveSocketAt(beside);
             ASSERT_EQ(::rename(QFile::encodeName(beside).constData(), QFile::encodeName(s.socketPath()).constData()), 0);
         },
         {socketMade}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SingleInstance app(runtime(), 50ms);
        ASSERT_TRUE(app.claim());
        ASSERT_TRUE(app.listen());
        app.guardStores();
        QSignalSpy lost(&app, &SingleInstance::lockLost);
        QSignalSpy shown(&app, &SingleInstance::showRequested);
        QMap<QString, int> said;
        for (const QString &line : {lockMade, socketMade})
            said[line] = linesWith(line);

        ASSERT_NO_FATAL_FAILURE(c.remove(app));
        EXPECT_TRUE(app.ownsLock());
        EXPECT_TRUE(PrivateFile::writeAtomically(store, c.name));
        // At the next check.
        EXPECT_TRUE(waitUntil([&] {
            return std::all_of(c.madeAgain.begin(), c.madeAgain.end(), [&](const QString &line) { return linesWith(line) == said[line] + 1; });
        }));
        for (const QString &line : {lockMade, socketMade})
            EXPECT_EQ(linesWith(line), said[line] + (c.madeAgain.contains(line) ? 1 : 0)) << line.toStdString();
        EXPECT_EQ(modeOf(runtime()), 0700);
        EXPECT_TRUE(readFile(app.lockPath()).startsWith(QByteArray::number(qint64(::getpid())) + '\n'));
        EXPECT_TRUE(app.checkLock());

        SingleInstance later(runtime());
        EXPECT_FALSE(later.claim());
        EXPECT_TRUE(handsOver(later));
        EXPECT_EQ(shown.size(), 1);
        EXPECT_TRUE(PrivateFile::writeAtomically(store, c.name));
        EXPECT_EQ(lost.size(), 0);
        app.release();
        EXPECT_EQ(entries(runtime()), QStringList());
    }
    EXPECT_FALSE(StoreGate::isClosed());
    EXPECT_EQ(linesWith(QStringLiteral("taken this app's place")), 0);
    EXPECT_EQ(linesWith(QStringLiteral("Store write refused")), 0);
}

// Where the lock cannot be made again for now (here a file stands where its folder was), the app
// goes on unharmed, says so once, and makes it as soon as it can.
TEST_F(SingleInstanceTest, WhereTheLockCannotBeMadeAgainTheAppGoesOnAndMakesItLater)
{
    SingleInstance app(runtime(), 50ms);
    ASSERT_TRUE(app.claim());
    ASSERT_TRUE(app.listen());
    app.guardStores();
    QSignalSpy lost(&app, &SingleInstance::lockLost);
    ASSERT_TRUE(QDir(runtime()).removeRecursively());
    writeFile(runtime(), "not a folder");

    EXPECT_TRUE(waitUntil([] { return linesWith(QStringLiteral("it cannot be made again yet")) == 1; }));
    // Checked again and again: said once, and nothing lost.
    for (int check = 0; check < 3; ++check)
        EXPECT_TRUE(app.checkLock());
    EXPECT_EQ(linesWith(QStringLiteral("it cannot be made again yet")), 1);
    EXPECT_EQ(linesWith(QStringLiteral("is gone; no other launch holds the place")), 1);
    EXPECT_TRUE(PrivateFile::writeAtomically(home() + QStringLiteral("/store.json"), "kept"));

    ASSERT_TRUE(QFile::remove(runtime()));
    EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(app.lockPath()) && QFileInfo::exists(app.socketPath()); }));
    EXPECT_EQ(lost.size(), 0);
    SingleInstance later(runtime());
    EXPECT_FALSE(later.claim());
    EXPECT_TRUE(handsOver(later));
    EXPECT_EQ(linesWith(QStringLiteral("taken this app's place")), 0);
}

// A lock file that is a link to another file of the user's (a hard link, a symbolic one) is never
// written through: its name is moved aside, the file it named stays as it was, and the lock is
// made afresh.
TEST_F(SingleInstanceTest, ALockFileThatIsALinkIsNeverWrittenThrough)
{
    const SingleInstance probe(runtime());
    const QString lock = probe.lockPath();
    const QString victim = home() + QStringLiteral("/.bashrc");
    const QString beside = runtime() + QStringLiteral("/notes.txt");
    const QByteArray content = "export PATH=\"$HOME/bin:$PATH\"\n";
    const struct
    {
        const char *kind;
        QString target;
        bool hard;
    } links[] = {
        {"hard link", victim, true},
        {"symbolic link", victim, false},
        {"hard link in the same folder", beside, true},
    };
    for (const auto &c : links) {
        SCOPED_TRACE(c.kind);
        writeFile(c.target, content);
        const QByteArray target = QFile::encodeName(c.target);
        ASSERT_EQ(c.hard ? ::link(target.constData(), QFile::encodeName(lock).constData())
                         : ::symlink(target.constData(), QFile::encodeName(lock).constData()),
                  0);
        struct stat linked{};
        ASSERT_EQ(::stat(QFile::encodeName(lock).constData(), &linked), 0);

        SingleInstance instance(runtime());
        ASSERT_TRUE(instance.claim());
        EXPECT_EQ(readFile(c.target), content);
        struct stat made{};
        ASSERT_EQ(::lstat(QFile::encodeName(lock).constData(), &made), 0);
        EXPECT_TRUE(S_ISREG(made.st_mode));
        EXPECT_EQ(made.st_nlink, 1u);
        EXPECT_NE(made.st_ino, linked.st_ino);
        EXPECT_TRUE(readFile(lock).startsWith(QByteArray::number(qint64(::getpid())) + '\n'));
        const QStringList aside = entries(runtime()).filter(QStringLiteral(".moved-aside-"));
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(readFile(runtime() + QLatin1Char('/') + aside.first()), content);
        EXPECT_EQ(linesWith(QStringLiteral("running without the single-instance check")), 0);

        instance.release();
        for (const QString &name : entries(runtime()))
            QFile::remove(runtime() + QLatin1Char('/') + name);
    }
}

// Whatever stands where the lock or the socket belongs, the one instance still serves: a
// socket left there is removed, anything else is moved aside, never deleted.
TEST_F(SingleInstanceTest, WhatStandsAtTheLockOrSocketPathIsMovedAside)
{
    const SingleInstance probe(runtime());
    ASSERT_TRUE(QDir().mkpath(probe.socketPath()));
    writeFile(probe.socketPath() + QStringLiteral("/kept.txt"), "kept");
    ASSERT_EQ(::mkfifo(QFile::encodeName(probe.lockPath()).constData(), 0600), 0);

    SingleInstance instance(runtime());
    bool claimed = false;
    ASSERT_TRUE(finishesWithin([&] { claimed = instance.claim(); }));
    EXPECT_TRUE(claimed);
    ASSERT_TRUE(instance.listen());
    EXPECT_EQ(QFileInfo(instance.socketPath()).isDir(), false);
    QStringList aside = entries(runtime()).filter(QStringLiteral(".moved-aside-"));
    ASSERT_EQ(aside.size(), 2);
    for (const QString &name : aside) {
        if (name.contains(QStringLiteral(".socket."))) {
            EXPECT_EQ(readFile(runtime() + QLatin1Char('/') + name + QStringLiteral("/kept.txt")), QByteArray("kept"));
        }
    }

    SingleInstance later(runtime());
    EXPECT_FALSE(later.claim());
    std::future<bool> handedOver = std::async(std::launch::async, [&later] { return later.handOver(); });
    ASSERT_TRUE(waitUntil([&] { return handedOver.wait_for(0s) == std::future_status::ready; }));
    EXPECT_TRUE(handedOver.get());

    // A socket file left by an app that crashed is simply replaced.
    instance.release();
    ASSERT_NO_FATAL_FAILURE(leaveSocketAt(probe.socketPath()));
    SingleInstance next(runtime());
    ASSERT_TRUE(next.claim());
    EXPECT_TRUE(next.listen());
    EXPECT_EQ(entries(runtime()).filter(QStringLiteral(".moved-aside-")).size(), 2);
}

} // namespace
