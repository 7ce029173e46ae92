// What the engine client's memory does with a long spoken answer: a voice-turn reply of N MB
// (decimal) whose audio is a WAV in Base64, sent by the flood engine in another process as fast
// as the connection takes it, taken by KavrinClient::voiceTurn with its real limit (256 MiB),
// its audio decoded in place and read as a WAV as a turn plays it. The client and the reply's
// audio alone, without the application state and its views (turns_flood_bench has those).
//
// BM_LongSpokenReply/200/1: a 200 MB reply is taken and its 150 MB WAV read.
// BM_LongSpokenReply/300/1: a 300 MB reply is refused as too large when its length comes.
// .../0: the same without its length announced: the reply is taken as it comes, and the 300 MB
// one refused once 256 MiB of it have arrived.
// Three replies in a row. "idle_MB": resident memory before the first; "peak_over_idle_MB":
// the highest peak of any (the kernel's high-water mark, reset as each starts) over idle, and
// "peak_over_idle_per_reply" the same as a multiple of the reply; "after_over_idle_MB":
// resident once the last is over and its memory let go. The bound: a peak within a small
// multiple of the reply, back within 10 MiB of idle.
//
// Run: build/bench/turns/turns_voice_reply_bench
#include "BenchHome.h"
#include "FloodEngine.h"
#include "RunTask.h"

#include "audio/WavAudio.h"
#include "engine/KavrinClient.h"
#include "engine/KavrinError.h"
#include "platform/MemoryRelease.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

using namespace orvanta;
using namespace orvanta::bench;

namespace {

// Lets queued deletions (the finished reply) and the memory release run.
void turnEventLoop(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_LongSpokenReply(benchmark::State &state)
{
    const qint64 replyBytes = state.range(0) * 1000 * 1000;
    const bool taken = replyBytes <= KavrinClient::defaultVoiceTurnByteLimit;
    FloodEngine flood(state.range(1) == 1 ? "voice" : "voice-unannounced", replyBytes);
    KavrinClient client(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(flood.port())));
    VoiceTurnRequest request;
    request.sessionId = QStringLiteral("bench");
    request.textFallback = QStringLiteral("Cuéntame una historia larga");
    request.speak = true;
    TurnMemory memory;
    for (auto _ : state) {
        turnEventLoop(std::chrono::milliseconds(300));
        memory.turnStarts();
        try {
            VoiceTurnResponse response = test::runTask(client.voiceTurn(request), std::chrono::minutes(5));
            if (!taken || !response.audioBase64)
                qFatal("a reply past the limit was taken, or the audio is missing");
            QByteArray::FromBase64Result audio = QByteArray::fromBase64Encoding(std::move(*response.audioBase64),
                                                                               QByteArray::AbortOnBase64DecodingErrors);
            response.audioBase64.reset();
            const std::optional<WavAudio> wav = audio ? WavAudio::parse(*audio) : std::nullopt;
            if (!wav || wav->format().sampleRate() != 22050)
                qFatal("the reply's audio is not the WAV sent");
            benchmark::DoNotOptimize(wav->duration());
        } catch (const KavrinError &error) {
            if (taken || error.kind() != KavrinError::Kind::tooLarge)
                qFatal("%s", error.what());
        }
        flood.streamSent();
        memory.turnEnded();
        turnEventLoop(std::chrono::milliseconds(500));
        MemoryRelease::releaseFreed();
        memory.settled();
    }
    memory.report(state, replyBytes);
}
BENCHMARK(BM_LongSpokenReply)->ArgsProduct({{200, 300}, {1, 0}})->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    const BenchHome home;
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
