// Reading a folder of memory notes as the memories browser does at every appearance, beside the
// floor of a plain read of the same files (walk, read, decode as UTF-8), at 1,000 and 10,000
// notes: reading should grow as the notes do and stay within twice the plain read. Also one
// evaluation of the search over 1,000 notes (run again at every keystroke).
//
// Read again and again on one thread, the memory a reading keeps is the memory the last one let
// go of; the tab reads on a worker and gives freed memory back after, so each of its readings
// meets fresh memory, as the first reading in a process does. The "OnAWorker" pairs measure that:
// each pass on a thread of its own, freed memory given back after it, for the plain read too; their
// counters give the worker's CPU time and page faults per pass. A reading keeps its notes, the
// plain read nothing: the reading's faults are the memory the notes take, met fresh.
//
// Run: build/bench/memories/memories_bench  (it works in a throw-away home under /tmp)
#include "MemoryNotes.h"

#include "memories/MemoryBrowserState.h"
#include "memories/MemoryNoteReader.h"
#include "platform/FolderWalk.h"
#include "platform/MemoryRelease.h"

#include "BenchHome.h"

#include <QCoreApplication>
#include <QStringDecoder>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <thread>

#include <sys/resource.h>

using namespace orvanta;

namespace {

// One folder per size, written once.
QString folderOf(int notes)
{
    static QHash<int, QString> folders;
    if (!folders.contains(notes)) {
        const QString folder = QString::fromLocal8Bit(qgetenv("HOME")) + QStringLiteral("/notes-%1").arg(notes);
        bench::writeMemoryNotes(notes, folder);
        folders.insert(notes, folder);
    }
    return folders.value(notes);
}

// The floor: every note found, read whole and decoded, nothing else.
qsizetype plainRead(const QString &folder)
{
    qsizetype characters = 0;
    FolderWalk::walk(folder, [&](const QFileInfo &entry) {
        if (!entry.isFile())
            return;
        QFile file(entry.filePath());
        if (!file.open(QIODevice::ReadOnly))
            return;
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        const QString text = decoder.decode(file.readAll());
        characters += text.size();
    });
    return characters;
}

// What a worker's passes cost it: CPU time and page faults, summed over the passes.
struct WorkerCost
{
    double cpuMs = 0;
    double faults = 0;

    // Per pass, as the benchmark's counters.
    void report(benchmark::State &state) const
    {
        const double passes = double(state.iterations());
        state.counters["worker_cpu_ms"] = cpuMs / passes;
        state.counters["worker_faults"] = faults / passes;
    }
};

// `pass` on a thread of its own, and then what it freed given back, as the memories tab reads.
// The thread's own CPU time and faults (the pass's, before the memory is given back) are added
// to `cost`: on a machine shared with other work they vary far less than the wall time.
template<typename Pass>
void onAWorker(Pass pass, WorkerCost &cost)
{
    std::thread worker([&pass, &cost] {
        rusage before{};
        getrusage(RUSAGE_THREAD, &before);
        pass();
        rusage after{};
        getrusage(RUSAGE_THREAD, &after);
        auto ms = [](const timeval &t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
        cost.cpuMs += ms(after.ru_utime) + ms(after.ru_stime) - ms(before.ru_utime) - ms(before.ru_stime);
        cost.faults += double(after.ru_minflt + after.ru_majflt - before.ru_minflt - before.ru_majflt);
        MemoryRelease::releaseFreed();
    });
    worker.join();
}

void BM_PlainRead(benchmark::State &state)
{
    const QString folder = folderOf(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(plainRead(folder));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlainRead)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadMemories(benchmark::State &state)
{
    const QString folder = folderOf(int(state.range(0)));
    for (auto _ : state) {
        const auto loaded = MemoryNoteReader::readMemories(folder, &QDateTime::currentDateTimeUtc);
        if (!loaded || loaded->size() != state.range(0))
            std::abort();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadMemories)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// As the memories tab reads them: every note, without the transcripts it does not show.
void BM_ReadMemoriesWithoutTranscripts(benchmark::State &state)
{
    const QString folder = folderOf(int(state.range(0)));
    for (auto _ : state) {
        const auto loaded = MemoryNoteReader::readMemories(folder, &QDateTime::currentDateTimeUtc,
                                                           MemoryNoteReader::Transcripts::Dropped);
        if (!loaded || loaded->size() != state.range(0))
            std::abort();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadMemoriesWithoutTranscripts)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainReadOnAWorker(benchmark::State &state)
{
    const QString folder = folderOf(int(state.range(0)));
    WorkerCost cost;
    for (auto _ : state)
        onAWorker([&folder] { benchmark::DoNotOptimize(plainRead(folder)); }, cost);
    cost.report(state);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlainReadOnAWorker)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadMemoriesWithoutTranscriptsOnAWorker(benchmark::State &state)
{
    const QString folder = folderOf(int(state.range(0)));
    WorkerCost cost;
    for (auto _ : state) {
        onAWorker(
            [&folder, &state] {
                const auto loaded = MemoryNoteReader::readMemories(folder, &QDateTime::currentDateTimeUtc,
                                                                   MemoryNoteReader::Transcripts::Dropped);
                if (!loaded || loaded->size() != state.range(0))
                    std::abort();
            },
            cost);
    }
    cost.report(state);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadMemoriesWithoutTranscriptsOnAWorker)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SearchMemories(benchmark::State &state)
{
    MemoryBrowserState reader(folderOf(1000));
    reader.loadMemories();
    reader.setFilterQuery(QStringLiteral("nota 999:"));
    for (auto _ : state) {
        if (reader.filteredMemories().size() != 1)
            std::abort();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_SearchMemories)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    const BenchHome home;
    QCoreApplication app(argc, argv);
    folderOf(1000);
    folderOf(10000);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
