// orvanta-turn-probe: the application object as main() makes it, single instance included, ended
// by SIGTERM, SIGINT and SIGHUP or by its Quit command as the app is, for the tests of quitting
// right after a long reply.
//
// It takes its place as main() does (a later launch hands its request to it; if it meets an app
// that is quitting it waits for its end), starts the app (without a tray) on the engine at
// ORVANTA_ENGINE_ADDRESS with the model catalog at ORVANTA_PROBE_CATALOG, sends
// ORVANTA_PROBE_QUESTION once the model is ready, and prints "shown <characters>" once the reply
// has ended in the window (its end-of-turn save made). The test then signals it, or writes
// "quit" to its standard input for the Quit command.
//
// With ORVANTA_PROBE_SAVE_HOLD (a FIFO), a save written by the history's own thread is held at the
// store gate: the probe prints "held" and the save waits until the test has opened the FIFO for
// writing and closed it again. A slow or network home folder holds the last save the same way.
#include "AppCommands.h"
#include "AppModel.h"
#include "OrvantaApp.h"
#include "SingleInstance.h"

#include "platform/StoreGate.h"

#include <QApplication>
#include <QFile>
#include <QQmlEngineExtensionPlugin>
#include <QQuickStyle>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(OrvantaPlugin)

using namespace orvanta;
using namespace std::chrono_literals;

namespace {

// Holds the first save of the history's thread until the FIFO at `fifo` has been opened for
// writing and closed.
void holdHistorySaves(const QByteArray &fifo)
{
    static std::atomic<bool> held{false};
    StoreGate::guard(
        [fifo] {
            if (QThread::currentThread()->objectName() != QLatin1String("orvanta-history") || held.exchange(true))
                return true;
            std::printf("held\n");
            std::fflush(stdout);
            const int fd = ::open(fifo.constData(), O_RDONLY | O_CLOEXEC);
            char buffer[64];
            while (fd >= 0 && ::read(fd, buffer, sizeof buffer) > 0) {
            }
            if (fd >= 0)
                ::close(fd);
            return true;
        },
        QStringLiteral("held by the test"));
}

} // namespace

int main(int argc, char *argv[])
{
    auto instance = std::make_unique<SingleInstance>();
    if (instance->launch() != SingleInstance::Launch::first)
        return 0;
    instance->listenWhileStarting();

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

    OrvantaApp orvanta(options, std::move(instance));
    // After the app's own guard, which it replaces: the probe's saves are never refused.
    if (const QByteArray fifo = qgetenv("ORVANTA_PROBE_SAVE_HOLD"); !fifo.isEmpty())
        holdHistorySaves(fifo);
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

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char line[64] = {};
        const ssize_t got = ::read(STDIN_FILENO, line, sizeof(line) - 1);
        if (got <= 0) {
            input.setEnabled(false);
            return;
        }
        if (QByteArray(line, int(got)).startsWith("quit"))
            orvanta.commands().quit();
    });

    orvanta.terminate(app.exec());
    return 0;
}
