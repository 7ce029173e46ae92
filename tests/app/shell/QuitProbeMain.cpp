// orvanta-quit-probe: the application object with an engine start still waiting on a worker
// thread, for the test of quitting at that moment.
//
// It starts the app as main() does (without a tray), then runs the supervisor's ensureRunning()
// on Qt's global thread pool — the pool the normal exit waits for — with the engine looked for
// in the folders of ORVANTA_ENGINE_DIRS (colon-separated) and served at ORVANTA_ENGINE_ADDRESS.
// Once the engine has been started (its start record, KAVRIN_TEST_ENGINE_ENV_OUT, exists) the
// supervisor is waiting for its health and the probe prints "pending". A line "quit" on
// standard input then quits through the app's Quit command, after one log line.
#include "OrvantaApp.h"
#include "AppCommands.h"

#include "log/OrvantaLog.h"
#include "runtime/RuntimeSupervisor.h"

#include <QApplication>
#include <QFile>
#include <QQmlEngineExtensionPlugin>
#include <QQuickStyle>
#include <QSocketNotifier>
#include <QTimer>
#include <QtConcurrent>

#include <cstdio>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(OrvantaPlugin)

using namespace orvanta;
using namespace std::chrono_literals;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    const QString address = qEnvironmentVariable("ORVANTA_ENGINE_ADDRESS");
    const QStringList folders = qEnvironmentVariable("ORVANTA_ENGINE_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (address.isEmpty() || folders.isEmpty()) {
        std::fprintf(stderr, "orvanta-quit-probe: ORVANTA_ENGINE_ADDRESS and ORVANTA_ENGINE_DIRS are needed\n");
        return 2;
    }
    OrvantaApp::Options options;
    options.trayAvailable = [] { return false; };
    options.model.engineBaseURL = QUrl(QStringLiteral("http://") + address);
    options.model.preferredAppURL = folders.first() + QStringLiteral("/no-such-install");
    options.model.supervisor.engineAddress = address;
    options.model.supervisor.bundledEngineFolder = folders.value(0);
    options.model.supervisor.userEngineFolder = folders.value(1, folders.first());
    options.model.supervisor.systemEngineFolder = folders.value(2, folders.first());
    options.model.supervisor.systemctlName = QStringLiteral("orvanta-quit-probe-no-systemctl");

    OrvantaApp orvanta(options);
    if (!orvanta.start())
        return 3;

    const RuntimeSupervisor supervisor(options.model.preferredAppURL, options.model.supervisor);
    QFuture<bool> starting = QtConcurrent::run([supervisor] { return supervisor.ensureRunning(); });

    const QString record = qEnvironmentVariable("KAVRIN_TEST_ENGINE_ENV_OUT");
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!QFile::exists(record) || starting.isFinished())
            return;
        watch.stop();
        std::printf("pending\n");
        std::fflush(stdout);
    });
    watch.start(20ms);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char line[64] = {};
        const ssize_t got = ::read(STDIN_FILENO, line, sizeof(line) - 1);
        if (got <= 0) {
            input.setEnabled(false);
            return;
        }
        if (QByteArray(line, int(got)).startsWith("quit")) {
            OrvantaLog::info(QStringLiteral("Quitting with the engine start pending"));
            orvanta.commands().quit();
        }
    });
    return app.exec();
}
