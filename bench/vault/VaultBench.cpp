// Rescan of a vault whose files are all indexed and unchanged, against the floor of any such
// scan: one walk of the tree that stats every file, and one read of the catalog parsed by
// QJsonDocument. Also a bare QDirIterator walk, the vault browser's listing of the same tree,
// and one catalog read through the store.
//
// Run: build/bench/vault/vault_bench  (it works in a throw-away home under /tmp)
#include "platform/Paths.h"
#include "vault/LocalVaultWatcher.h"
#include "vault/VaultCatalogStore.h"
#include "vault/VaultScanner.h"

#include "BenchHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <cstdlib>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace orvanta;

namespace {

constexpr int folders = 100;
constexpr int filesPerFolder = 100;

// 10,000 small documents in 100 folders, every one listed in the catalog as indexed.
void buildIndexedVault()
{
    const QString vault = LocalVaultWatcher::defaultVaultURL();
    VaultCatalog catalog;
    for (int f = 0; f < folders; ++f) {
        const QString folder = vault + QStringLiteral("/Proyecto %1").arg(f, 3, 10, QLatin1Char('0'));
        QDir().mkpath(folder);
        for (int i = 0; i < filesPerFolder; ++i) {
            const QString path = folder + QStringLiteral("/informe-%1.md").arg(i);
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly))
                std::abort();
            file.write(QByteArray("# Informe\n\n") + QByteArray::number(f * filesPerFolder + i));
            file.close();
            const QFileInfo info(path);
            catalog.insert(path, VaultItemRecord{path, info.fileName(), info.size(), info.lastModified().toUTC(),
                                                 VaultCatalogStore::computeFileHash(path), 3,
                                                 QDateTime::currentDateTimeUtc(), QStringLiteral("indexed")});
        }
    }
    VaultCatalogStore::save(catalog);
}

QCoro::Task<bool> neverExpected(QString)
{
    std::abort();   // every file is indexed and unchanged: nothing may be offered
    co_return false;
}

void BM_RescanIndexedVault(benchmark::State &state)
{
    LocalVaultWatcher watcher(LocalVaultWatcher::defaultVaultURL(), [](QString path) { return neverExpected(path); });
    for (auto _ : state)
        QCoro::waitFor(watcher.rescan());
    state.SetItemsProcessed(state.iterations() * folders * filesPerFolder);
}
BENCHMARK(BM_RescanIndexedVault)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// Every entry of the tree looked at once, the least a scan can do.
int statEverything(int fd)
{
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return 0;
    }
    int files = 0;
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        struct stat info{};
        if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(info.st_mode)) {
            const int child = ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0)
                files += statEverything(child);
        } else if (S_ISREG(info.st_mode)) {
            benchmark::DoNotOptimize(info.st_mtim);
            ++files;
        }
    }
    ::closedir(dir);
    return files;
}

void BM_FloorStatEveryFileAndReadTheCatalogOnce(benchmark::State &state)
{
    const QByteArray vault = QFile::encodeName(LocalVaultWatcher::defaultVaultURL());
    const QString catalogFile = VaultCatalogStore::catalogURL();
    for (auto _ : state) {
        if (statEverything(::open(vault.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) != folders * filesPerFolder)
            std::abort();
        QFile file(catalogFile);
        if (!file.open(QIODevice::ReadOnly))
            std::abort();
        const QJsonDocument catalog = QJsonDocument::fromJson(file.readAll());
        if (catalog.object().size() != folders * filesPerFolder)
            std::abort();
    }
    state.SetItemsProcessed(state.iterations() * folders * filesPerFolder);
}
BENCHMARK(BM_FloorStatEveryFileAndReadTheCatalogOnce)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_BareWalk(benchmark::State &state)
{
    const QString vault = LocalVaultWatcher::defaultVaultURL();
    for (auto _ : state) {
        int count = 0;
        QDirIterator it(vault, QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            benchmark::DoNotOptimize(it.nextFileInfo().fileName());
            ++count;
        }
        if (count != folders * filesPerFolder)
            std::abort();
    }
    state.SetItemsProcessed(state.iterations() * folders * filesPerFolder);
}
BENCHMARK(BM_BareWalk)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the vault browser pays to list the same vault with its indexed states.
void BM_BrowserScan(benchmark::State &state)
{
    const QString vault = LocalVaultWatcher::defaultVaultURL();
    for (auto _ : state) {
        const std::optional<QList<VaultDocumentItem>> items = VaultScanner::scan(vault);
        if (!items || items->size() != folders * filesPerFolder || !items->first().isIndexed)
            std::abort();
    }
    state.SetItemsProcessed(state.iterations() * folders * filesPerFolder);
}
BENCHMARK(BM_BrowserScan)->Unit(benchmark::kMillisecond)->UseRealTime();

// One read and decoding of the 10,000-record catalog.
void BM_LoadCatalogOnce(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(VaultCatalogStore::load());
}
BENCHMARK(BM_LoadCatalogOnce)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    const BenchHome home;
    QCoreApplication app(argc, argv);
    buildIndexedVault();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
