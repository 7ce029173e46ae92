// Cost of a log call on the caller's thread, and scrubber throughput: 100 KB of three shapes of
// text against one linear regular-expression pass over the same text, and growth with length.
//
// Run: build/bench/log/log_bench  (it logs into a throw-away home under /tmp)
#include "log/OrvantaLog.h"
#include "log/PIIScrubber.h"
#include "platform/IcuRegex.h"

#include "BenchHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace orvanta;

namespace {

// Lets the writer thread catch up outside the timed region, so the queue stays short and the
// figure is the caller's own cost.
void drainUntimed(benchmark::State &state)
{
    state.PauseTiming();
    OrvantaLog::waitUntilWritten();
    state.ResumeTiming();
}

void BM_LogInfoOnCallerThread(benchmark::State &state)
{
    const QString message = QStringLiteral("http.get.ok url=/api/mcp/servers status=200 bytes=512");
    int n = 0;
    for (auto _ : state) {
        OrvantaLog::info(message);
        if (++n % 1024 == 0)
            drainUntimed(state);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogInfoOnCallerThread)->Unit(benchmark::kMicrosecond);

void BM_CrumbWithFields(benchmark::State &state)
{
    const LogFields fields{{QStringLiteral("url"), QStringLiteral("/v1/voice/turn")},
                           {QStringLiteral("bytes"), QStringLiteral("2345")}};
    int n = 0;
    for (auto _ : state) {
        OrvantaLog::crumb(QStringLiteral("http.post"), fields);
        if (++n % 1024 == 0)
            drainUntimed(state);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CrumbWithFields)->Unit(benchmark::kMicrosecond);

QString repeatedTo(qsizetype size, const QStringList &pieces)
{
    QString text;
    QRandomGenerator rng(42);
    while (text.size() < size)
        text += pieces.at(rng.bounded(pieces.size()));
    text.truncate(size);
    return text;
}

QString mixedText(qsizetype size)
{
    return repeatedTo(size, {
        QStringLiteral("the engine answered in 320 ms and everything was fine "),
        QStringLiteral("cannot open /home/ana/Documentos/informe.pdf: denied "),
        QStringLiteral("mail ana.perez@example.com about 'Plan anual.xlsx' "),
        QStringLiteral("host 192.168.1.20 sent Bearer abcDEF123456 back "),
        QStringLiteral("file:///tmp/kavrin/cache.json was rebuilt "),
        QStringLiteral("sesión iniciada, modelo cargado, señal estable "),
    });
}

// Plain prose whose sentences end in full stops: one long run of words and full stops, the
// shape that made the document-name pattern backtrack from every word.
QString sentencesText(qsizetype size)
{
    return repeatedTo(size, {
        QStringLiteral("The engine started. "), QStringLiteral("It loaded the model in four seconds. "),
        QStringLiteral("Nothing else happened. "), QStringLiteral("La respuesta llegó tarde. "),
    });
}

QString wordsText(qsizetype size)
{
    return repeatedTo(size, {QStringLiteral("engine "), QStringLiteral("model "), QStringLiteral("answer "),
                             QStringLiteral("señal "), QStringLiteral("loaded "), QStringLiteral("slowly ")});
}

constexpr qsizetype hundredKB = 100 * 1024;

QString textOfShape(int shape)
{
    switch (shape) {
    case 0:
        return sentencesText(hundredKB);
    case 1:
        return wordsText(hundredKB);
    default:
        return mixedText(hundredKB);
    }
}

const char *shapeName(int shape)
{
    return shape == 0 ? "sentences" : shape == 1 ? "words" : "mixed";
}

// The whole scrub: seven patterns over 100 KB.
void BM_Scrub100KB(benchmark::State &state)
{
    const QString text = textOfShape(int(state.range(0)));
    state.SetLabel(shapeName(int(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(PIIScrubber::scrub(text));
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_Scrub100KB)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The yardstick: one pass of one linear regular expression over the same text, every word a
// match.
void BM_OneLinearPass100KB(benchmark::State &state)
{
    const QString text = textOfShape(int(state.range(0)));
    state.SetLabel(shapeName(int(state.range(0))));
    static const IcuRegex word(QStringLiteral(R"(\w+)"));
    for (auto _ : state)
        benchmark::DoNotOptimize(word.matches(text));
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_OneLinearPass100KB)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Growth with length: a megabyte of sentences takes ten times what 100 KB takes.
void BM_ScrubSentences(benchmark::State &state)
{
    const QString text = sentencesText(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(PIIScrubber::scrub(text));
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_ScrubSentences)->Arg(25 * 1024)->Arg(100 * 1024)->Arg(1024 * 1024)->Unit(benchmark::kMillisecond);

void BM_Scrub1MB(benchmark::State &state)
{
    const QString text = mixedText(1 << 20);
    for (auto _ : state)
        benchmark::DoNotOptimize(PIIScrubber::scrub(text));
    state.SetBytesProcessed(state.iterations() * text.toUtf8().size());
}
BENCHMARK(BM_Scrub1MB)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    const BenchHome home;
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
