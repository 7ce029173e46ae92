// orvanta-turn-probe: the application object as main() makes it, ended by SIGTERM, SIGINT and
// SIGHUP as the app is, for the test of a signal right after a long reply.
//
// It starts the app (without a tray) on the engine at ORVANTA_ENGINE_ADDRESS with the model
// catalog at ORVANTA_PROBE_CATALOG, sends ORVANTA_PROBE_QUESTION once the model is ready, and
// prints "shown <characters>" once the reply has ended in the window (its end-of-turn save made).
// The test then signals it.
#include "AppModel.h"
#include "OrvantaApp.h"

#include <QApplication>
#include <QQmlEngineExtensionPlugin>
#include <QQuickStyle>
#include <QTimer>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(OrvantaPlugin)

using namespace orvanta;
using namespace std::chrono_literals;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Pelmora"));
    QCoreApplication::setApplicationName(QStringLiteral("Orvanta"));
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    const QString question = qEnvironmentVariable("ORVANTA_PROBE_QUESTION");
    const QString catalog = qEnvironmentVariable("ORVANTA_PROBE_CATALOG");
    if (question.isEmpty() || catalog.isEmpty()) {
        std::fprintf(stderr, "orvanta-turn-probe: ORVANTA_PROBE_QUESTION and ORVANTA_PROBE_CATALOG are needed\n");
        return 2;
    }
    OrvantaApp::Options options;
    options.trayAvailable = [] { return false; };
    options.model.catalogPath = catalog;

    OrvantaApp orvanta(options);
    orvanta.quitOnSignals();
    if (!orvanta.start())
        return 3;

    AppModel &model = orvanta.model();
    bool sent = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!sent) {
            if (!model.engineReady() || model.booting())
                return;
            sent = true;
            model.setDraft(question);
            model.sendDraft();
            return;
        }
        const QList<ChatMessage> &messages = model.messages()->messages();
        // The latency is set, and the history saved, as the turn ends.
        if (messages.isEmpty() || messages.constLast().role != ChatMessage::Role::robot || !messages.constLast().latencyMs)
            return;
        watch.stop();
        std::printf("shown %lld\n", static_cast<long long>(messages.constLast().text.size()));
        std::fflush(stdout);
    });
    watch.start(10ms);

    orvanta.terminate(app.exec());
    return 0;
}
