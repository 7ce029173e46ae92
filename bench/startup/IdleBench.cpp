// What the real executable costs while nothing moves on its screen, beside a bare Qt Quick
// Controls window on the same stack: wake-ups per second of the GUI thread and of all threads
// (voluntary context switches from /proc/<pid>/task/*/status) and CPU time, over a 20 s window.
//
// The app runs offscreen with the software renderer in a private onboarded home holding a
// 500-message conversation (shown at its end) and the chat model's file:
// - engine up: the test engine on a loopback port of its own; measured once the app has logged
//   "boot.ready" (the model warmed up, the chat ready) and a few seconds have passed;
// - engine down: a refused loopback port and an empty engine folder; the poll loop goes on with
//   its offline passes and its boot attempts, measured once the boot breaker has reached its
//   steady spacing (35 s after the first frame: the attempts of the first half minute, 2, 4, 8
//   and 16 s apart, are the start's, not the idle screen's);
// - onboarding: a fresh home at the onboarding's first stage (its status orb breathing), the
//   engine down as for a newcomer who has none.
// Besides the wake-ups and the CPU: the frames rendered per second (the render loop's log).
//
// Run: build/bench/startup/idle_bench [seconds]   (20 by default)
// ORVANTA_BENCH_APP=<path to another build's orvanta> measures that build instead (a before and
// after of one change, with the same bench).
#include "LaunchProbe.h"

#include "conversation/ChatHistoryStore.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <QUuid>

#include <cstdio>
#include <optional>

using namespace orvanta;
using namespace orvanta::bench;
using namespace std::chrono_literals;

namespace {

QList<PersistedMessage> conversation()
{
    QList<PersistedMessage> messages;
    const QDateTime start(QDate(2026, 1, 5), QTime(9, 0), QTimeZone::utc());
    for (int i = 0; i < 500; ++i) {
        const bool user = i % 2 == 0;
        const QString text = user ? QStringLiteral("¿Qué hago en el paso %1?").arg(i / 2)
                                  : QStringLiteral("## Paso %1\nRevisa **Python 3.11** y `pip`.\n\n- Crea el entorno\n- Instala "
                                                   "las dependencias\n\nCon esto queda listo.")
                                        .arg(i / 2);
        messages.append(PersistedMessage(QUuid::createUuid(), user ? QStringLiteral("user") : QStringLiteral("robot"), text,
                                         start.addSecs(i * 30)));
    }
    return messages;
}

// An onboarded home with the conversation and a file for every chat model of the catalog, so
// that whichever the machine is recommended is on disk.
void prepareReadyHome(const LaunchHome &home)
{
    ChatHistoryStore::save(conversation(), home.appSupportDir());
    UserDefaults defaults(home.defaultsFile());
    defaults.setBool(QStringLiteral("orvanta.onboarding.completed"), true);
    QDir().mkpath(home.modelsDir());
    QFile catalogFile(QStringLiteral(CATALOG_FILE));
    if (!catalogFile.open(QIODevice::ReadOnly))
        throw std::runtime_error("no model catalog");
    const QJsonArray models = QJsonDocument::fromJson(catalogFile.readAll()).object().value(QStringLiteral("models")).toArray();
    for (const QJsonValue &model : models) {
        const QString role = model.toObject().value(QStringLiteral("role")).toString();
        if (role != QStringLiteral("reasoning") && role != QStringLiteral("chat"))
            continue;
        QFile file(home.modelsDir() + QLatin1Char('/') + model.toObject().value(QStringLiteral("file")).toString());
        if (file.open(QIODevice::WriteOnly))
            file.write("GGUF");
    }
}

// The test engine as its own process, on a port it picks.
class TestEngine
{
public:
    TestEngine()
    {
        m_process.setProgram(QStringLiteral(TEST_ENGINE));
        m_process.setArguments({QStringLiteral("-http"), QStringLiteral("127.0.0.1:0")});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        QByteArray out;
        while (!out.contains('\n') && m_process.waitForReadyRead(10000))
            out += m_process.readAllStandardOutput();
        const QByteArray line = out.left(out.indexOf('\n')).trimmed();
        m_port = line.mid(line.lastIndexOf(':') + 1).toUShort();
        if (m_port == 0)
            throw std::runtime_error("the test engine did not start");
    }
    ~TestEngine()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }
    quint16 port() const { return m_port; }

private:
    QProcess m_process;
    quint16 m_port = 0;
};

struct Idle
{
    IdleFigures figures;
    double framesPerSecond = 0;
};

void report(const char *label, const Idle &idle)
{
    const IdleFigures &f = idle.figures;
    std::printf("%-34s %12.2f %14.2f %8.3f%% %9.2f   %s\n", label, f.guiWakeUpsPerSecond, f.allWakeUpsPerSecond,
                f.cpuPercent, idle.framesPerSecond, qPrintable(f.busiest.join(QStringLiteral(", "))));
    std::fflush(stdout);
}

std::optional<Idle> measure(LaunchedProgram &program, std::chrono::milliseconds settle, std::chrono::milliseconds window)
{
    idleFor(program, settle);
    program.drain();
    const qint64 framesBefore = program.framesRendered();
    const ProcessSample before = sampleProcess(program.pid());
    idleFor(program, window);
    const ProcessSample after = sampleProcess(program.pid());
    program.drain();
    const qint64 framesAfter = program.framesRendered();
    if (!program.running())
        return std::nullopt;
    Idle idle;
    idle.figures = compare(program.pid(), before, after);
    idle.framesPerSecond = double(framesAfter - framesBefore) / idle.figures.seconds;
    return idle;
}

bool logHas(const QString &path, const QByteArray &text)
{
    QFile log(path);
    return log.open(QIODevice::ReadOnly) && log.readAll().contains(text);
}

} // namespace

// The executable measured: this build's, or the one ORVANTA_BENCH_APP names.
QString orvantaExecutable()
{
    const QString other = qEnvironmentVariable("ORVANTA_BENCH_APP");
    return other.isEmpty() ? QStringLiteral(ORVANTA_EXECUTABLE) : other;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const std::chrono::milliseconds window(1000 * (argc > 1 ? std::max(1, std::atoi(argv[1])) : 20));
    std::printf("Idle, %lld s window after settling (offscreen, software renderer, private homes)\n",
                static_cast<long long>(window.count() / 1000));
    std::printf("%-34s %12s %14s %9s %9s   %s\n", "", "GUI wake/s", "all wake/s", "CPU", "frames/s", "busiest threads");

    {
        const LaunchHome home;
        LaunchedProgram bare(QStringLiteral(BARE_WINDOW), {}, home.environment(QStringLiteral("127.0.0.1:%1").arg(deadPort())));
        if (bare.waitForFirstFrame() < 0)
            return 1;
        const auto figures = measure(bare, 3s, window);
        if (!figures)
            return 1;
        report("bare Controls window", *figures);
    }

    {
        const TestEngine engine;
        const LaunchHome home;
        prepareReadyHome(home);
        LaunchedProgram orvanta(orvantaExecutable(), {},
                                home.environment(QStringLiteral("127.0.0.1:%1").arg(engine.port())));
        if (orvanta.waitForFirstFrame() < 0)
            return 1;
        if (!waitWhileRunning(orvanta, 60s, [&] { return logHas(home.logFile(), "boot.ready"); })) {
            std::fprintf(stderr, "the app never became ready\n");
            return 1;
        }
        const auto figures = measure(orvanta, 5s, window);
        if (!figures)
            return 1;
        report("Orvanta, engine up, chat ready", *figures);
    }

    {
        const LaunchHome home;
        prepareReadyHome(home);
        LaunchedProgram orvanta(orvantaExecutable(), {},
                                home.environment(QStringLiteral("127.0.0.1:%1").arg(deadPort())));
        if (orvanta.waitForFirstFrame() < 0)
            return 1;
        const auto figures = measure(orvanta, 35s, window);
        if (!figures)
            return 1;
        report("Orvanta, engine down", *figures);
    }

    {
        const LaunchHome home;
        LaunchedProgram orvanta(orvantaExecutable(), {},
                                home.environment(QStringLiteral("127.0.0.1:%1").arg(deadPort())));
        if (orvanta.waitForFirstFrame() < 0)
            return 1;
        const auto figures = measure(orvanta, 35s, window);
        if (!figures)
            return 1;
        report("Orvanta, onboarding, engine down", *figures);
    }
    return 0;
}
