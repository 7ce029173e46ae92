#include "OrvantaApp.h"

#include "AppCommands.h"
#include "AppImages.h"
#include "AppModel.h"
#include "MenuBarExtra.h"
#include "SingleInstance.h"
#include "SnapshotMode.h"
#include "TrayIcon.h"

#include "log/OrvantaLog.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSystemTrayIcon>
#include <QTimer>

#include <cstdio>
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
    // The desktop entry's name ties the window to its launcher (the Wayland app id), and the
    // window carries the launcher's icon.
    QGuiApplication::setDesktopFileName(AppImages::appIconName());
    QGuiApplication::setWindowIcon(AppImages::appIcon());
    m_engine->setInitialProperties({{QStringLiteral("model"), QVariant::fromValue(&model())},
                                    {QStringLiteral("commands"), QVariant::fromValue(&commands())}});
    m_engine->load(QUrl(QStringLiteral("qrc:/Orvanta/qml/Main.qml")));
    const QList<QObject *> roots = m_engine->rootObjects();
    m_window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.first());
    if (!m_window) {
        OrvantaLog::error(QStringLiteral("The main window cannot be loaded"));
        return false;
    }
    connect(m_window, &QWindow::visibleChanged, this, &OrvantaApp::onWindowVisibleChanged);
    m_window->setIcon(QGuiApplication::windowIcon());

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
    if (visible)
        model().start();
    else
        model().stopPolling();
}

} // namespace orvanta
