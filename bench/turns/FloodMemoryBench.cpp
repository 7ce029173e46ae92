// What the app's memory does while an engine in another process sends a 300 MB stream as fast
// as the connection takes it (the app's reply limit is 8 MiB): one typed turn into AppModel
// through sendDraftTask(), with the real chat screen offscreen, from the idle app to the end of
// the turn (the stream fails at the limit and the turn falls back to a voice turn).
//
// BM_FloodedTurn/0: one "data: " line of 300 MB without a line break.
// BM_FloodedTurn/1: 300 MB of token lines, 64 characters each.
// Three turns in a row. "idle_MB": the process's resident memory before the first;
//   "peak_MB" and "peak_over_idle_MB": the highest peak of any turn (the kernel's high-water
//   mark, reset as each turn starts); "after_MB" and "after_over_idle_MB": resident once the
//   last turn is over and the screen has settled; "sent_MB": the most of a stream the engine
//   wrote before the app closed the connection; "limit_MB": the app's reply limit. The bound:
//   a peak within 3 limits of idle, and back within 10 MiB of idle after the turns.
//   ORVANTA_BENCH_NO_SCREEN=1 leaves the chat screen out (the app state alone).
//
// Run: build/bench/turns/turns_flood_bench
#include "AppBench.h"
#include "BenchHome.h"
#include "TestEngine.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QQuickStyle>
#include <QRegularExpression>
#include <QtQml/QQmlExtensionPlugin>

#include <benchmark/benchmark.h>

#include <optional>

Q_IMPORT_QML_PLUGIN(OrvantaPlugin)

using namespace orvanta;
using namespace orvanta::bench;
using namespace std::chrono_literals;

namespace {

// The flood engine as a child process, on a free port.
class FloodEngine
{
public:
    FloodEngine(const char *mode, qint64 bytes)
    {
        m_process.setProgram(QStringLiteral(ORVANTA_FLOOD_ENGINE_PATH));
        m_process.setArguments({QString::fromLatin1(mode), QString::number(bytes)});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        static const QRegularExpression listening(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
        const QByteArray line = nextLine(10s);
        const QRegularExpressionMatch match = listening.match(QString::fromLatin1(line));
        if (!match.hasMatch())
            qFatal("the flood engine did not start: %s", line.constData());
        m_port = quint16(match.captured(1).toUInt());
    }

    ~FloodEngine()
    {
        m_process.terminate();
        m_process.waitForFinished(5000);
    }

    quint16 port() const { return m_port; }

    // The bytes of its last stream written, once that stream is over.
    qint64 streamSent()
    {
        const QByteArray line = nextLine(60s);
        if (!line.startsWith("stream "))
            qFatal("the flood engine said %s", line.constData());
        return line.split(' ').at(1).toLongLong();
    }

private:
    QByteArray nextLine(std::chrono::milliseconds deadline)
    {
        QDeadlineTimer timer(deadline);
        while (!m_process.canReadLine()) {
            if (timer.hasExpired() || m_process.state() == QProcess::NotRunning)
                qFatal("no word from the flood engine");
            m_process.waitForReadyRead(int(std::max<qint64>(1, timer.remainingTime())));
        }
        return m_process.readLine().trimmed();
    }

    QProcess m_process;
    quint16 m_port = 0;
};

// Resident memory now ("VmRSS:") or at its peak ("VmHWM:"), in bytes, from /proc/self/status.
qint64 statusBytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

// The peak starts again from the resident memory of now (proc(5), clear_refs "5").
void resetPeak()
{
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    if (!reset.open(QIODevice::WriteOnly) || reset.write("5") != 1)
        qFatal("cannot reset the peak resident memory");
}

void BM_FloodedTurn(benchmark::State &state)
{
    const bool tokens = state.range(0) == 1;
    FloodEngine flood(tokens ? "tokens" : "line", 300LL * 1000 * 1000);
    AppSetup setup(QStringLiteral("127.0.0.1:%1").arg(flood.port()));
    std::optional<ChatScreenWindow> screen;
    if (!qEnvironmentVariableIsSet("ORVANTA_BENCH_NO_SCREEN"))
        screen.emplace(*setup.model);
    const auto mb = [](qint64 bytes) { return double(bytes) / (1 << 20); };
    // Against the memory before the first turn: the highest peak of any turn, what is resident
    // after the last.
    qint64 idle = -1;
    qint64 peak = 0;
    qint64 after = 0;
    qint64 sent = 0;
    for (auto _ : state) {
        ChatScreenWindow::waitUntil([] { return false; }, 500ms);
        if (idle < 0)
            idle = statusBytes("VmRSS:");
        resetPeak();
        setup.model->setDraft(QStringLiteral("Hola"));
        const double start = threadSeconds();
        test::runTask(setup.model->sendDraftTask(), 10min);
        state.SetIterationTime(threadSeconds() - start);
        sent = std::max(sent, flood.streamSent());
        ChatScreenWindow::waitUntil([&] { return !screen || screen->settled(); }, 10s);
        ChatScreenWindow::waitUntil([] { return false; }, 500ms);
        peak = std::max(peak, statusBytes("VmHWM:"));
        after = statusBytes("VmRSS:");
        if (setup.model->messages()->messages().constLast().text != test::TestEngine::defaultAnswer())
            qFatal("the turn did not fall back to the voice turn");
        setup.model->messages()->replaceAll({});
    }
    state.counters["idle_MB"] = mb(idle);
    state.counters["peak_MB"] = mb(peak);
    state.counters["peak_over_idle_MB"] = mb(peak - idle);
    state.counters["after_MB"] = mb(after);
    state.counters["after_over_idle_MB"] = mb(after - idle);
    state.counters["sent_MB"] = mb(sent);
    state.counters["limit_MB"] = mb(setup.model->options().replyByteLimit);
}
BENCHMARK(BM_FloodedTurn)->Arg(0)->Arg(1)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    const BenchHome home;
    useScreenLikeEnvironment();

    FrameTimedApplication application(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
