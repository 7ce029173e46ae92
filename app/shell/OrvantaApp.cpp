#include "OrvantaApp.h"

#include "AppCommands.h"
#include "AppImages.h"
#include "AppModel.h"
#include "DesktopMotion.h"
#include "MenuBarExtra.h"
#include "OnboardingCompletion.h"
#include "OrvantaTheme.h"
#include "SingleInstance.h"
#include "SnapshotMode.h"
#include "SymbolTable.h"
#include "TrayIcon.h"

#include "conversation/ChatHistoryStore.h"
#include "log/OrvantaLog.h"
#include "platform/MemoryRelease.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QSystemTrayIcon>
#include <QTimer>

#include <functional>

#include <cstdio>
#include <future>
#include <memory>
#include <utility>
#include <unistd.h>

using namespace std::chrono_literals;

namespace orvanta {

namespace {

// Long enough for the last log lines, short enough that quitting feels immediate.
constexpr auto logFlushLimit = 500ms;

// The QML loader thread hands every plugin it imports to this thread to be set up, and stops
// until this thread has done so. Qt delivers those hand-overs as posted QEvent::User events,
// which would otherwise wait for load(): taking them between the steps of the start-up work
// done here keeps the loader reading the window's documents meanwhile. Only those events are
// delivered early: anything else posted by then keeps its turn in the event loop.
void answerLoaderThread()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::User);
}

// Loads the font's engine (fontconfig's match, the face) on this thread, whose font cache keeps
// it for the texts laid out later.
void loadFont(const QFont &font)
{
    QFontMetricsF(font).height();
    answerLoaderThread();
}

} // namespace

OrvantaApp::OrvantaApp(std::unique_ptr<SingleInstance> instance, QObject *parent)
    : OrvantaApp(Options(), std::move(instance), parent)
{
}

OrvantaApp::OrvantaApp(Options options, std::unique_ptr<SingleInstance> instance, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_instance(std::move(instance))
    , m_engine(std::make_unique<QQmlApplicationEngine>())
{
    // Without it Qt 6.4 finds the module's C++ types but not its QML documents.
    m_engine->addImportPath(QStringLiteral("qrc:/"));
    m_firstFrameWait.setSingleShot(true);
    connect(&m_firstFrameWait, &QTimer::timeout, this, &OrvantaApp::startDueBackgroundWork);
    if (isSnapshotLaunch(m_options.arguments))
        QTimer::singleShot(100ms, Qt::PreciseTimer, this, &OrvantaApp::snapshotModeDue);
}

OrvantaApp::~OrvantaApp()
{
    // The windows hold the model and the commands: they go first.
    delete m_tray;
    m_engine.reset();
}

bool OrvantaApp::isSnapshotLaunch(const QStringList &arguments)
{
    return arguments.contains(QStringLiteral("--snapshot"), Qt::CaseSensitive);
}

QStringList OrvantaApp::defaultArguments()
{
    return QCoreApplication::arguments();
}

bool OrvantaApp::desktopHasTray()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void OrvantaApp::exitNow(int status)
{
    OrvantaLog::flush(logFlushLimit);
    std::fflush(nullptr);
    // Not exit(): the engine start may still be waiting on a worker thread, and the exit-time
    // destructors would wait for it.
    ::_exit(status);
}

AppModel &OrvantaApp::model()
{
    if (!m_model)
        m_model = new AppModel(m_options.model, this);
    return *m_model;
}

AppCommands &OrvantaApp::commands()
{
    if (!m_commands) {
        m_commands = new AppCommands(model(), this);
        connect(m_commands, &AppCommands::mainWindowRequested, this, &OrvantaApp::showMainWindow);
        connect(m_commands, &AppCommands::quitRequested, this, [this] { terminate(0); });
    }
    return *m_commands;
}

QQmlApplicationEngine &OrvantaApp::engine()
{
    return *m_engine;
}

bool OrvantaApp::start()
{
    if (m_window)
        return true;
    // The desktop entry's name ties the window to its launcher (the Wayland app id); the
    // launcher's icon comes with the first frame.
    QGuiApplication::setDesktopFileName(AppImages::appIconName());
    const QUrl mainWindow(QStringLiteral("qrc:/Orvanta/qml/Main.qml"));
    // The window's documents, their imports and plugins are read on the QML loader thread
    // while this thread makes the model and readies the fonts the first frame draws with;
    // load() below then finishes the reading already under way instead of starting it.
    auto *reading = new QQmlComponent(m_engine.get(), mainWindow, QQmlComponent::Asynchronous, this);
    // What heads the conversation in the first frame: the onboarding card in a fresh home,
    // else the boot screen (no engine has answered yet). The chat screen names it by file, so
    // the window's reading does not include it: it is read beside it, instead of on this
    // thread once the screen asks for it.
    const QUrl header(OnboardingCompletion::shared().completed()
                          ? QStringLiteral("qrc:/Orvanta/qml/Chat/EngineBootView.qml")
                          : QStringLiteral("qrc:/Orvanta/qml/Onboarding/OnboardingChatView.qml"));
    auto *headerReading = new QQmlComponent(m_engine.get(), header, QQmlComponent::Asynchronous, this);
    // The stored conversation is read and decoded on a worker meanwhile too; the model takes
    // it when it is made, after the fonts.
    if (!m_model) {
        m_options.model.betweenSteps = answerLoaderThread;
        m_options.model.storedHistory = std::async(std::launch::async, [folder = m_options.model.supportDir] {
                                            return ChatHistoryStore::load(folder);
                                        }).share();
    }
    prepareFonts();
    model();
    answerLoaderThread();
    // The first showing's language is settled here, while the loader thread still reads: the
    // window's texts are then made in it, and a first launch's settings writes are not in the
    // way of the first frame.
    model().settleStart();
    m_startSettled = true;
    answerLoaderThread();
    m_options.model.storedHistory = {};
    m_options.model.betweenSteps = {};
    commands();
    m_engine->setInitialProperties({{QStringLiteral("model"), QVariant::fromValue(&model())},
                                    {QStringLiteral("commands"), QVariant::fromValue(&commands())}});
    m_engine->load(mainWindow);
    reading->deleteLater();
    headerReading->deleteLater();
    const QList<QObject *> roots = m_engine->rootObjects();
    m_window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.first());
    if (!m_window) {
        OrvantaLog::error(QStringLiteral("The main window cannot be loaded"));
        return false;
    }
    connect(m_window, &QWindow::visibleChanged, this, &OrvantaApp::onWindowVisibleChanged);
    // Once the first frame is out, the model's background work starts (see
    // onWindowVisibleChanged()), the window gets its icon (looked up in the desktop's icon
    // theme, else drawn from the compiled-in SVG: work the frame does not need), and what
    // start-up freed (the decoded conversation, the parsed documents) goes back to the system;
    // before it, the trim would only hold up the start. The signal comes from inside the
    // render loop's frame, which ends only when its handlers return: the work waits for the
    // next turn of the event loop instead.
    auto firstFrame = std::make_shared<QMetaObject::Connection>();
    *firstFrame = connect(m_window, &QQuickWindow::frameSwapped, this, [this, firstFrame] {
        disconnect(*firstFrame);
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_framesDrawn = true;
                readDesktopMotion();
                startDueBackgroundWork();
                QGuiApplication::setWindowIcon(AppImages::appIcon());
                m_window->setIcon(QGuiApplication::windowIcon());
                MemoryRelease::releaseFreedSoon();
            },
            Qt::QueuedConnection);
    });

    // Without a tray nothing could bring a closed window back: closing it quits.
    const bool tray = m_options.trayAvailable();
    QGuiApplication::setQuitOnLastWindowClosed(!tray);
    if (tray) {
        m_extra = new MenuBarExtra(model(), commands(), this);
        m_tray = new TrayIcon(model(), *m_extra, *m_engine, this);
        m_tray->show();
    }

    showMainWindow();

    if (m_instance) {
        connect(m_instance.get(), &SingleInstance::showRequested, this, &OrvantaApp::showMainWindow);
        m_instance->listen();
    }
    return true;
}

void OrvantaApp::readDesktopMotion()
{
    // Read on a worker and given to the theme when it comes, a frame or two after the first.
    // Reading it loads GIO and its settings back end (some 6 ms on the worker): linked or read
    // before the first frame, they held that frame up, by loading and relocating libraries
    // before main() and then by mapping them while the GUI and loader threads fault in theirs.
    DesktopMotion::read(this, [](bool reduces) { OrvantaTheme::shared().setReduceMotion(reduces); });
}

void OrvantaApp::prepareFonts()
{
    // The symbol font joins the font database before any text exists: added later, it would
    // make the window lay out every text it has again. The desktop's fonts, which it lists
    // first, are listed here, with an answer to the loader thread between the two.
    QFontDatabase::families();
    answerLoaderThread();
    SymbolTable::fontFamily();
    answerLoaderThread();
    // The type scale most of the views' texts and symbols use (texts of 10 to 14 pixels in the
    // regular, medium and demi-bold weights; symbols of 8 to 41 pixels, and the brand mark's
    // shape), loaded while the loader thread is busy with the documents.
    QFont text = QGuiApplication::font();
    for (const int pixels : {10, 11, 12, 13, 14}) {
        text.setPixelSize(pixels);
        for (const QFont::Weight weight : {QFont::Normal, QFont::Medium, QFont::DemiBold}) {
            text.setWeight(weight);
            loadFont(text);
        }
    }
    // Beyond the scale, what the first screens also draw with: the composer's text (15), the
    // onboarding card's title (bold 13), the Markdown of the replies a history opens with
    // (headings: demi-bold 14 and 15, bold 16; bold and italic words; quotes in italic 13;
    // code in the fixed-width family), the sidebar's and the boot screen's titles, and the
    // fixed-width family (found by measuring, once) of the composer's counter, the code
    // blocks' labels and the menus' shortcuts.
    struct Face
    {
        int pixels;
        QFont::Weight weight;
        bool italic = false;
    };
    for (const Face &face : {Face{15, QFont::Normal}, Face{15, QFont::DemiBold}, Face{16, QFont::Bold},
                             Face{12, QFont::Bold}, Face{13, QFont::Bold}, Face{14, QFont::Bold},
                             Face{13, QFont::Normal, true}, Face{14, QFont::Normal, true}}) {
        text.setPixelSize(face.pixels);
        text.setWeight(face.weight);
        text.setItalic(face.italic);
        loadFont(text);
    }
    const OrvantaTheme &theme = OrvantaTheme::shared();
    for (const int pixels : {16, 20})
        loadFont(theme.display(pixels, QFont::DemiBold));
    QFont mono(OrvantaTheme::monoFamily());
    for (const Face &face : {Face{10, QFont::Medium}, Face{10, QFont::Bold}, Face{11, QFont::Normal},
                             Face{12, QFont::Normal}, Face{14, QFont::Normal}}) {
        mono.setPixelSize(face.pixels);
        mono.setWeight(face.weight);
        loadFont(mono);
    }
    const QString symbols = SymbolTable::fontFamily();
    if (symbols.isEmpty())
        return;
    QFont symbol(symbols);
    for (const int pixels : {8, 9, 10, 11, 12, 13, 14, 15, 20, 27, 41}) {
        symbol.setPixelSize(pixels);
        loadFont(symbol);
    }
    SymbolTable().inkRect(QStringLiteral("hexagon"));
}

void OrvantaApp::showMainWindow()
{
    if (!m_window)
        return;
    m_window->setWindowStates(m_window->windowStates() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
}

void OrvantaApp::terminate(int status)
{
    if (m_instance)
        m_instance->release();
    m_options.exitProcess(status);
}

void OrvantaApp::runSnapshotMode()
{
    SnapshotMode::Options options;
    options.model = m_options.model;
    options.exitProcess = [this](int status) { terminate(status); };
    auto *snapshots = new SnapshotMode(*m_engine, std::move(options), this);
    snapshots->runSnapshots();
}

void OrvantaApp::onWindowVisibleChanged(bool visible)
{
    if (!visible) {
        m_backgroundWorkDue = false;
        m_firstFrameWait.stop();
        model().stopPolling();
        return;
    }
    if (m_framesDrawn) {
        model().start();
        return;
    }
    // Before the first frame only what it shows is settled (the language; for the first
    // showing, before the window was made). The poll, the engine's bootstrap, the update check
    // and the vault watcher start once the frame is out: begun now, their first answers (a
    // refused connection, the engine's folders, the vault's listing) would be handled on this
    // thread before it.
    if (!std::exchange(m_startSettled, false))
        model().settleStart();
    m_backgroundWorkDue = true;
    m_firstFrameWait.start(m_options.firstFrameWait);
}

void OrvantaApp::startDueBackgroundWork()
{
    m_firstFrameWait.stop();
    if (!m_backgroundWorkDue)
        return;
    m_backgroundWorkDue = false;
    model().startBackgroundWork();
}

} // namespace orvanta
