#include "OrvantaApp.h"

#include "AppCommands.h"
#include "AppModel.h"
#include "MenuBarExtra.h"
#include "QuitSignals.h"
#include "SingleInstance.h"
#include "SnapshotMode.h"
#include "StartupSequence.h"
#include "TrayIcon.h"

#include "conversation/ChatHistoryWriter.h"
#include "log/OrvantaLog.h"
#include "runtime/RuntimeSupervisor.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSystemTrayIcon>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <utility>
#include <unistd.h>

using namespace std::chrono_literals;

namespace orvanta {

namespace {

// Long enough for the last log lines, short enough that quitting feels immediate.
constexpr auto logFlushLimit = 500ms;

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
    if (m_instance) {
        connect(m_instance.get(), &SingleInstance::lockLost, this, &OrvantaApp::onLockLost);
        m_instance->guardStores();
    }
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
    // The conversation's last save may still be being written (a long reply's, on its thread).
    ChatHistoryWriter::flush();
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
    // Resumed after another launch took its place, the app goes no further.
    if (m_instance && !m_instance->checkLock())
        return true;
    const bool started = StartupSequence(*this).run();
    if (m_instance)
        m_instance->checkLock();
    return started;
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
    // From here on a later launch waits for this app to end and then starts as the first launch
    // does, instead of finding no answer and taking the place of an app that is still saving.
    if (m_instance)
        m_instance->beginEnding();
    // The conversation's last save is on disk before the place goes: a launch made the moment
    // after reads the history at once.
    ChatHistoryWriter::flush();
    // An engine this app started that never answered (it cannot listen, or hangs) would stay
    // behind idle, one more after every session; one that answered serves on after the app. It
    // is gone before the place is: a later launch would otherwise start its own beside it.
    RuntimeSupervisor(m_options.model.preferredAppURL, m_options.model.supervisor).stopUnansweredEngine();
    if (m_instance)
        m_instance->release();
    m_options.exitProcess(status);
}

void OrvantaApp::quitOnSignals()
{
    if (m_quitSignals)
        return;
    const auto nameOf = [](int number) {
        const char *name = number == SIGTERM ? "SIGTERM" : number == SIGINT ? "SIGINT" : number == SIGHUP ? "SIGHUP" : nullptr;
        return name ? QString::fromLatin1(name) : QString::number(number);
    };
    m_quitSignals = new QuitSignals(QuitSignals::quitSignals(), this);
    if (m_quitSignals->installed()) {
        for (const int number : QuitSignals::quitSignals()) {
            if (!m_quitSignals->handles(number))
                OrvantaLog::info(QStringLiteral("app.quit_signal_ignored signal=%1 (ignored by whoever started the app, it stays so)")
                                     .arg(nameOf(number)));
        }
    }
    connect(m_quitSignals, &QuitSignals::received, this, [this, nameOf](int number) {
        OrvantaLog::crumb(QStringLiteral("app.quit_signal"), {{QStringLiteral("signal"), nameOf(number)}});
        terminate(0);
    });
}

void OrvantaApp::onLockLost()
{
    if (m_instance)
        m_instance->release();
    // Not terminate(): an engine that has not answered yet may be the one the app now in this
    // one's place is waiting for.
    m_options.exitProcess(0);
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
