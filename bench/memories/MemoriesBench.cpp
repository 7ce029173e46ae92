// Reading a folder of 1,000 memory notes as the memories browser does at every appearance, and
// one evaluation of the search over them (run again at every keystroke).
//
// Run: build/bench/memories/memories_bench  (it works in a throw-away home under /tmp)
#include "conversation/ObsidianMemoryVault.h"
#include "memories/MemoryNoteReader.h"
#include "platform/Paths.h"

#include "BenchHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimeZone>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace orvanta;

namespace {

constexpr int notes = 1000;

QString notesFolder()
{
    return Paths::vaultDir() + QStringLiteral("/Memories");
}

// Ten-message conversations of a few hundred characters per message.
void writeNotes()
{
    QDir().mkpath(notesFolder());
    const QDateTime start(QDate(2026, 1, 1), QTime(9, 0), QTimeZone::utc());
    for (int n = 0; n < notes; ++n) {
        QList<PersistedMessage> messages;
        for (int m = 0; m < 10; ++m) {
            const QString text = QStringLiteral("Nota %1, pregunta %2 sobre Docker y Python en el proyecto Orvanta. ").arg(n).arg(m).repeated(4);
            messages.append(PersistedMessage(QUuid::createUuid(), m % 2 ? QStringLiteral("robot") : QStringLiteral("user"), text, start));
        }
        const QDateTime date = start.addSecs(n * 60);
        QFile file(notesFolder() + QLatin1Char('/') + ObsidianMemoryVault::fileName(date, QTimeZone::utc()));
        if (!file.open(QIODevice::WriteOnly))
            std::abort();
        file.write(ObsidianMemoryVault::generateMarkdown(messages, date, true, QLocale(QLocale::Spanish), QTimeZone::utc()).toUtf8());
    }
}

void BM_ReadMemories(benchmark::State &state)
{
    for (auto _ : state) {
        const auto loaded = MemoryNoteReader::readMemories(notesFolder(), &QDateTime::currentDateTimeUtc);
        if (!loaded || loaded->size() != notes)
            std::abort();
    }
    state.SetItemsProcessed(state.iterations() * notes);
}
BENCHMARK(BM_ReadMemories)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SearchMemories(benchmark::State &state)
{
    MemoryNoteReader reader(notesFolder());
    reader.loadMemories();
    reader.setFilterQuery(QStringLiteral("nota 999,"));
    for (auto _ : state) {
        if (reader.filteredMemories().size() != 1)
            std::abort();
    }
    state.SetItemsProcessed(state.iterations() * notes);
}
BENCHMARK(BM_SearchMemories)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    const BenchHome home;
    QCoreApplication app(argc, argv);
    writeNotes();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
