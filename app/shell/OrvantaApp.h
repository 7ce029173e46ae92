#pragma once

#include "AppModelOptions.h"
#include "SingleInstance.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

class QQmlApplicationEngine;


namespace orvanta {

class AppCommands;
class AppModel;
class MenuBarExtra;
class QuitSignals;

class TrayIcon;

// The application object: the one AppModel of the process (made the first time anything asks
// for it, kept until the process ends), the QML engine with the main window, the commands and,
// where the desktop has a tray, the tray icon with its popover.
//
// The main window is shown at start; each time it is shown the model starts, each time it
// goes away the polling stops. Closing it only hides it while the tray icon exists (the tray
// brings it back); without a tray, closing it quits. Quitting ends the process as soon as the
// conversation's last save is on disk: nothing waits for work still running on other threads
// (an engine start can take 25 s), the log is flushed, the single-instance socket removed, and
// the engine keeps running — unless it is one this app started that never answered, which is
// stopped first.
//
// An app whose place another launch has taken (it was stopped, or its window's thread hung,
// long enough for that launch to give up on it) writes no store any more and ends as soon as
// it finds out: at its next store write or lock check (SingleInstance::guardStores()).
//
// Lives on the GUI thread; needs the QApplication to exist.
class OrvantaApp : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        // The model's seams; the defaults are the real ones.
        AppModelOptions model;
        // The process's arguments, program path included (for "--snapshot").
        QStringList arguments = defaultArguments();
        // Whether the desktop shows tray icons.
        std::function<bool()> trayAvailable = &OrvantaApp::desktopHasTray;
        // Ends the process with the status; the real one flushes the log and calls _exit.
        std::function<void(int)> exitProcess = &OrvantaApp::exitNow;
        // How long the model's background work waits for the window's first frame before it
        // starts without it (a window opened minimised draws none).
        std::chrono::milliseconds firstFrameWait{1000};
    };

    // `instance` is this process's claim to be the only app (absent in snapshot mode): the app
    // serves later launches through it and gives it up when quitting.
    explicit OrvantaApp(std::unique_ptr<SingleInstance> instance = nullptr, QObject *parent = nullptr);
    OrvantaApp(Options options, std::unique_ptr<SingleInstance> instance = nullptr, QObject *parent = nullptr);
    ~OrvantaApp() override;

    // Whether `arguments` hold an element that is exactly "--snapshot".
    static bool isSnapshotLaunch(const QStringList &arguments);

    static QStringList defaultArguments();
    static bool desktopHasTray();
    static void exitNow(int status);

    // Makes the model, loads the main window and shows it, puts up the tray icon where there is
    // a tray, and starts serving later launches (StartupSequence). False when the window cannot
    // be loaded.
    bool start();

    // The app's one model, made on first use.
    AppModel &model();
    AppCommands &commands();
    QQmlApplicationEngine &engine();
    QQuickWindow *mainWindow() const { return m_window; }
    bool hasTray() const { return m_tray != nullptr; }

    // Shows the main window (again, after it was closed), un-minimised and raised.
    void showMainWindow();
    // Ends the process (Options::exitProcess) with `status`: the last save written, the engine
    // this app started stopped if it never answered, and only then the single-instance claim
    // given up. Meanwhile a later launch waits for the end instead of taking this app's place.
    void terminate(int status = 0);
    // From now on SIGTERM, SIGINT and SIGHUP end the app as its Quit command does (status 0):
    // a save still being written is on disk before the process goes. A signal ignored when the
    // app was started (`nohup`, a background job) stays ignored.
    void quitOnSignals();
    // Snapshot mode: renders the sample chat screen to its pictures with a model of its own,
    // alongside the normal launch, and ends the process. Returns at once.
    void runSnapshotMode();

Q_SIGNALS:
    // 0.1 s after construction when launched with "--snapshot": snapshot mode runs from here,
    // alongside the normal launch, and ends the process itself.
    void snapshotModeDue();

private:
    // The start's steps, in order, are StartupSequence's.
    friend class StartupSequence;

    void onWindowVisibleChanged(bool visible);
    // Another launch has taken this app's place: it ends, leaving the engine to that app.
    void onLockLost();
    // Starts the model's background work if a showing of the window still waits for it.
    void startDueBackgroundWork();

    Options m_options;
    std::unique_ptr<SingleInstance> m_instance;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    AppModel *m_model = nullptr;
    AppCommands *m_commands = nullptr;
    MenuBarExtra *m_extra = nullptr;
    TrayIcon *m_tray = nullptr;
    QuitSignals *m_quitSignals = nullptr;
    QPointer<QQuickWindow> m_window;
    // The window has drawn a frame; until then a showing starts only the first half of the
    // model's start and the rest waits for the frame (or for firstFrameWait).
    bool m_framesDrawn = false;
    // start() settled the model's start for the first showing.
    bool m_startSettled = false;
    bool m_backgroundWorkDue = false;
    QTimer m_firstFrameWait;
};

} // namespace orvanta
