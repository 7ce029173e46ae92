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
#include "FloodEngine.h"
#include "TestEngine.h"
#include "FakeSpeaker.h"

#include <QQuickStyle>
#include <QtQml/QQmlExtensionPlugin>

#include <benchmark/benchmark.h>

#include <optional>

Q_IMPORT_QML_PLUGIN(OrvantaPlugin)

using namespace orvanta;
using namespace orvanta::bench;
using namespace std::chrono_literals;

namespace {

void BM_FloodedTurn(benchmark::State &state)
{
    const bool tokens = state.range(0) == 1;
    FloodEngine flood(tokens ? "tokens" : "line", 300LL * 1000 * 1000);
    AppSetup setup(QStringLiteral("127.0.0.1:%1").arg(flood.port()));
    std::optional<ChatScreenWindow> screen;
    if (!qEnvironmentVariableIsSet("ORVANTA_BENCH_NO_SCREEN"))
        screen.emplace(*setup.model);
    TurnMemory memory;
    qint64 sent = 0;
    for (auto _ : state) {
        ChatScreenWindow::waitUntil([] { return false; }, 500ms);
        memory.turnStarts();
        setup.model->setDraft(QStringLiteral("Hola"));
        const double start = threadSeconds();
        test::runTask(setup.model->sendDraftTask(), 10min);
        state.SetIterationTime(threadSeconds() - start);
        sent = std::max(sent, flood.streamSent());
        ChatScreenWindow::waitUntil([&] { return !screen || screen->settled(); }, 10s);
        ChatScreenWindow::waitUntil([] { return false; }, 500ms);
        memory.turnEnded();
        memory.settled();
        if (setup.model->messages()->messages().constLast().text != test::TestEngine::defaultAnswer())
            qFatal("the turn did not fall back to the voice turn");
        setup.model->messages()->replaceAll({});
    }
    memory.report(state);
    state.counters["sent_MB"] = TurnMemory::mb(sent);
    state.counters["limit_MB"] = TurnMemory::mb(setup.model->options().replyByteLimit);
}
BENCHMARK(BM_FloodedTurn)->Arg(0)->Arg(1)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// A long spoken answer: a voice-turn reply of N MB (decimal) whose audio is a WAV in Base64,
// sent by the engine in another process as fast as the connection takes it, into a typed turn
// with spoken replies on (the voice-turn limit is 256 MiB).
//
// BM_LongSpokenAnswer/200: a 200 MB reply (about 75 min of speech) is decoded and played.
// BM_LongSpokenAnswer/300: a 300 MB reply is refused with "Respuesta demasiado grande: …".
// Three turns in a row, counters as BM_FloodedTurn's, plus "reply_MB" (the reply's size),
// "peak_over_idle_per_reply" (the peak over idle as a multiple of the reply) and
// "longest_gap_ms" (the longest the GUI thread went without running a 5 ms timer, from the
// send to the end of the turn, over all turns). The iteration time is the GUI thread's CPU time
// for the turn. The bounds: a peak within a small multiple of the reply, back within 10 MiB of
// idle after the turns, and no gap of the GUI thread over 100 ms.
void BM_LongSpokenAnswer(benchmark::State &state)
{
    const qint64 replyBytes = state.range(0) * 1000 * 1000;
    const bool played = replyBytes <= KavrinClient::defaultVoiceTurnByteLimit;
    FloodEngine flood("voice", replyBytes);
    const auto speaker = std::make_shared<test::FakeSpeaker::State>();
    AppSetup setup(QStringLiteral("127.0.0.1:%1").arg(flood.port()), [speaker](AppModel::Options &options) {
        options.replyOutput = [speaker] { return std::unique_ptr<AudioOutput>(std::make_unique<test::FakeSpeaker>(speaker)); };
    });
    setup.model->setSpeakEnabled(true);
    std::optional<ChatScreenWindow> screen;
    if (!qEnvironmentVariableIsSet("ORVANTA_BENCH_NO_SCREEN"))
        screen.emplace(*setup.model);
    TurnMemory memory;
    double longestGap = 0;
    for (auto _ : state) {
        ChatScreenWindow::waitUntil([] { return false; }, 500ms);
        memory.turnStarts();
        const int plays = speaker->plays;
        setup.model->setDraft(QStringLiteral("Cuéntame una historia larga"));
        const double start = threadSeconds();
        const StallWatch stalls;
        test::runTask(setup.model->sendDraftTask(), 10min);
        longestGap = std::max(longestGap, stalls.longestMs());
        state.SetIterationTime(threadSeconds() - start);
        flood.streamSent();
        ChatScreenWindow::waitUntil([&] { return !screen || screen->settled(); }, 10s);
        ChatScreenWindow::waitUntil([] { return false; }, 500ms);
        memory.turnEnded();
        memory.settled();
        const ChatMessage last = setup.model->messages()->messages().constLast();
        if (played) {
            if (last.text != test::TestEngine::defaultAnswer() || speaker->plays != plays + 1
                || speaker->format.sampleRate() != 22050)
                qFatal("the long answer was not played: %s", qPrintable(last.text));
        } else if (last.text != QStringLiteral("Error: Respuesta demasiado grande: más de 256 MiB") || speaker->plays != plays) {
            qFatal("the answer was not refused as too large: %s", qPrintable(last.text));
        }
        setup.model->messages()->replaceAll({});
    }
    memory.report(state, replyBytes);
    state.counters["limit_MB"] = TurnMemory::mb(setup.model->options().voiceTurnReplyByteLimit);
    state.counters["longest_gap_ms"] = longestGap;
}
BENCHMARK(BM_LongSpokenAnswer)->Arg(200)->Arg(300)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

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
