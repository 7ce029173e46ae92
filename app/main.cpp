#include "AskOrvantaIntent.h"
#include "OrvantaApp.h"
#include "SingleInstance.h"

#include "platform/BuildConfig.h"

#include <QApplication>
#include <QQmlEngineExtensionPlugin>
#include <QQuickStyle>

#include <memory>

Q_IMPORT_QML_PLUGIN(OrvantaPlugin)

using orvanta::AskOrvantaIntent;
using orvanta::OrvantaApp;
using orvanta::SingleInstance;

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    // `orvanta ask "<question>"` answers on the command line and ends here, before any GUI
    // object or AppModel exists; it never takes part in the single-instance hand-over.
    if (AskOrvantaIntent::isAskLaunch(arguments))
        return AskOrvantaIntent::run(argc, argv);

    // A second launch hands "show the window" to the running app and ends, so that two
    // AppModels never work on one home. Snapshot mode renders its own screens and stays out.
    std::unique_ptr<SingleInstance> instance;
    if (!OrvantaApp::isSnapshotLaunch(arguments)) {
        instance = std::make_unique<SingleInstance>();
        switch (instance->launch()) {
        case SingleInstance::Launch::handedOver:
            return 0;
        case SingleInstance::Launch::unanswered:
            return 1;
        case SingleInstance::Launch::first:
            break;
        }
        // Before anything slow: a later launch made while this one starts is told so, and its
        // request waits for the window, instead of finding no answer and taking over.
        instance->listenWhileStarting();
    }

    // QApplication, not QGuiApplication: the tray icon needs widgets.
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Pelmora"));
    QCoreApplication::setApplicationName(QStringLiteral("Orvanta"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(orvanta::buildconfig::version));
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    OrvantaApp orvanta(std::move(instance));
    // Logging out, `systemctl --user stop`, Ctrl+C: the app ends as its Quit does.
    orvanta.quitOnSignals();
    QObject::connect(&orvanta, &OrvantaApp::snapshotModeDue, &orvanta, &OrvantaApp::runSnapshotMode);
    if (!orvanta.start())
        orvanta.terminate(1);
    // Without a tray, closing the window ends the event loop; the process then ends as a quit
    // from the tray does, without waiting for work still running elsewhere.
    orvanta.terminate(app.exec());
    return 0;
}
