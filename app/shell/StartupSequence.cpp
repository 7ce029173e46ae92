#include "StartupSequence.h"

#include "AppCommands.h"
#include "AppImages.h"
#include "AppModel.h"
#include "DesktopMotion.h"
#include "MenuBarExtra.h"
#include "OrvantaApp.h"
#include "OrvantaTheme.h"
#include "SymbolTable.h"
#include "TrayIcon.h"

#include "conversation/ChatHistoryStore.h"
#include "log/OrvantaLog.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <future>
#include <memory>

namespace orvanta {

StartupSequence::StartupSequence(OrvantaApp &app)
    : m_app(app)
{
}

bool StartupSequence::run()
{
    QQmlApplicationEngine &engine = *m_app.m_engine;

    // The desktop entry's name ties the window to its launcher (the Wayland app id); the
    // launcher's icon comes after the first frame.
    QGuiApplication::setDesktopFileName(AppImages::appIconName());

    // The stored conversation is read and decoded on a worker while this thread goes on; the
    // model takes it.
    AppModelOptions &modelOptions = m_app.m_options.model;
    if (!m_app.m_model) {
        modelOptions.storedHistory = std::async(std::launch::async, [folder = modelOptions.supportDir] {
                                         return ChatHistoryStore::read(folder);
                                     }).share();
    }

    // The symbol font joins the font database before any text exists: added later, it would make
    // the window lay out every text it has again.
    SymbolTable::fontFamily();

    // The model. The first showing's language is settled with it, before the window: the
    // window's texts are made in that language, and a first launch's settings writes are not in
    // the way of the first frame.
    AppModel &model = m_app.model();
    modelOptions.storedHistory = {};
    model.settleStart();
    m_app.m_startSettled = true;
    AppCommands &commands = m_app.commands();

    // A start resumed after another launch took this app's place (it was stopped meanwhile)
    // shows no window: the app ends here.
    if (m_app.m_instance && !m_app.m_instance->checkLock())
        return true;

    // The window.
    engine.setInitialProperties({{QStringLiteral("model"), QVariant::fromValue(&model)},
                                 {QStringLiteral("commands"), QVariant::fromValue(&commands)}});
    engine.load(QUrl(QStringLiteral("qrc:/Orvanta/qml/Main.qml")));
    const QList<QObject *> roots = engine.rootObjects();
    QQuickWindow *window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.first());
    if (!window) {
        OrvantaLog::error(QStringLiteral("The main window cannot be loaded"));
        return false;
    }
    m_app.m_window = window;
    QObject::connect(window, &QWindow::visibleChanged, &m_app, &OrvantaApp::onWindowVisibleChanged);
    OrvantaApp &app = m_app;
    auto firstFrame = std::make_shared<QMetaObject::Connection>();
    *firstFrame = QObject::connect(window, &QQuickWindow::frameSwapped, &app, [&app, firstFrame] {
        QObject::disconnect(*firstFrame);
        QMetaObject::invokeMethod(&app, [&app] { afterFirstFrame(app); }, Qt::QueuedConnection);
    });

    // The tray, where the desktop has one; without it nothing could bring a closed window back,
    // so closing the window quits.
    const bool tray = m_app.m_options.trayAvailable();
    QGuiApplication::setQuitOnLastWindowClosed(!tray);
    if (tray) {
        m_app.m_extra = new MenuBarExtra(model, commands, &m_app);
        m_app.m_tray = new TrayIcon(model, *m_app.m_extra, engine, &m_app);
        m_app.m_tray->show();
    }

    m_app.showMainWindow();

    // Later launches hand their "show the window" over from here on.
    if (m_app.m_instance) {
        QObject::connect(m_app.m_instance.get(), &SingleInstance::showRequested, &m_app, &OrvantaApp::showMainWindow);
        m_app.m_instance->listen();
    }
    return true;
}

void StartupSequence::afterFirstFrame(OrvantaApp &app)
{
    app.m_framesDrawn = true;

    // The desktop's motion setting, read on a worker and given to the theme when it comes, a
    // frame or two after the first. Reading it loads GIO and its settings back end: linked or
    // read before the first frame, they held that frame up.
    DesktopMotion::read(&app, [](bool reduces) { OrvantaTheme::shared().setReduceMotion(reduces); });

    // The model's background work (the poll, the engine's bootstrap, the update check, the vault
    // watcher), if the window is still shown: begun before the frame, their first answers would
    // be handled on this thread before it.
    app.startDueBackgroundWork();

    // The window's icon, looked up in the desktop's icon theme, else drawn from the compiled-in
    // SVG: work the first frame does not need.
    QGuiApplication::setWindowIcon(AppImages::appIcon());
    app.m_window->setIcon(QGuiApplication::windowIcon());
}

} // namespace orvanta
