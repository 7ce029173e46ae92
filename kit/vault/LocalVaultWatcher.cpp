#include "vault/LocalVaultWatcher.h"

#include "async/Spawn.h"
#include "log/OrvantaLog.h"
#include "log/PIIScrubber.h"
#include "platform/Paths.h"
#include "vault/FileSecurityGuard.h"
#include "vault/VaultScanner.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QList>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <exception>
#include <optional>

namespace orvanta {

namespace {

// A file the walk found and the guard accepted.
struct FoundFile
{
    QString path;          // as the guard returned it
    QDateTime modified;
    bool upToDate = false; // the catalog lists it as indexed and unchanged
};

// Runs on a worker. Hidden items and whatever lies inside hidden folders are not visited,
// linked folders are not entered, and an item that cannot be read is passed over.
QList<FoundFile> walkVault(QString vault, QString catalogFile)
{
    QList<FoundFile> found;
    if (!QFileInfo(vault).isDir())
        return found;

    // The catalog is read when the first file needs it, and again only after a save of ours:
    // the same answers as reading it for every file, without decoding it thousands of times.
    std::optional<VaultCatalogStore::Snapshot> catalog;
    auto upToDate = [&](const QString &path, qint64 size, const QDateTime &modified) {
        if (!catalog || catalog->saves != VaultCatalogStore::saveCount())
            catalog = VaultCatalogStore::loadSnapshot(catalogFile);
        return VaultCatalogStore::isUpToDate(catalog->catalog, path, size, modified);
    };

    QDirIterator it(vault, QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        if (VaultScanner::isMemoriesPath(info.filePath(), vault))
            continue;
        // Only regular files, and only while they are there and readable: one that is gone or
        // locked now is offered when it is back.
        if (info.isSymLink() || !info.isFile() || !info.isReadable())
            continue;
        const std::optional<QString> accepted = FileSecurityGuard::validate(info.filePath());
        if (!accepted)
            continue;
        QDateTime modified = info.lastModified().toUTC();
        if (!modified.isValid())
            modified = QDateTime::currentDateTimeUtc();
        const qint64 size = info.size();
        found.append({*accepted, modified, upToDate(*accepted, size, modified)});
    }
    return found;
}

} // namespace

LocalVaultWatcher::LocalVaultWatcher(QString vaultURL, OfferCallback onNewDocument, QString catalogFile,
                                     std::chrono::milliseconds debounce, QObject *parent)
    : QObject(parent)
    , m_vaultURL(QDir::cleanPath(QDir(vaultURL).absolutePath()))
    , m_onNewDocument(std::move(onNewDocument))
    , m_catalogFile(std::move(catalogFile))
{
    m_debounceTimer.setSingleShot(true);
    // A coarse timer may fire up to 5 % early; the scan waits the whole interval.
    m_debounceTimer.setTimerType(Qt::PreciseTimer);
    m_debounceTimer.setInterval(debounce);
    connect(&m_debounceTimer, &QTimer::timeout, this, [this] { spawn(this, scanVault()); });
    ensureDirectoryExists(m_vaultURL);
}

LocalVaultWatcher::~LocalVaultWatcher() = default;

QString LocalVaultWatcher::defaultVaultURL()
{
    const QString vault = Paths::vaultDir();
    ensureDirectoryExists(vault);
    return vault;
}

void LocalVaultWatcher::ensureDirectoryExists(const QString &folder)
{
    if (!QFileInfo::exists(folder))
        QDir().mkpath(folder);
}

void LocalVaultWatcher::start()
{
    if (m_isRunning)
        return;
    m_isRunning = true;
    ensureDirectoryExists(m_vaultURL);
    spawnLater(this, [this] { return scanVault(); });

    if (!QFileInfo(m_vaultURL).isDir())
        return;
    auto *source = new QFileSystemWatcher(this);
    if (!source->addPath(m_vaultURL)) {
        delete source;
        return;
    }
    // Only the vault folder itself is watched: its entries and attributes. Deeper changes are
    // found by the next scan that something else starts.
    connect(source, &QFileSystemWatcher::directoryChanged, this, &LocalVaultWatcher::scheduleDebouncedScan);
    m_source = source;
}

void LocalVaultWatcher::stop()
{
    if (!m_isRunning)
        return;
    m_isRunning = false;
    m_debounceTimer.stop();
    delete m_source.data();
}

void LocalVaultWatcher::scheduleDebouncedScan()
{
    // A burst of events yields one scan, a moment after the last of them. A scan that has
    // already begun goes on.
    m_debounceTimer.start();
}

QCoro::Task<> LocalVaultWatcher::rescan()
{
    auto scan = scanVault();
    co_await scan;
}

// A deleted vault folder takes its watch with it; the scan has just made a new one, so
// watch that instead of going deaf until the next start.
void LocalVaultWatcher::watchFolderAgainIfReplaced()
{
    if (m_source && m_source->directories().isEmpty() && QFileInfo(m_vaultURL).isDir())
        m_source->addPath(m_vaultURL);
}

QCoro::Task<> LocalVaultWatcher::scanVault()
{
    QPointer<LocalVaultWatcher> self(this);
    ensureDirectoryExists(m_vaultURL);
    watchFolderAgainIfReplaced();

    auto walking = QtConcurrent::run(walkVault, m_vaultURL, m_catalogFile);
    const QList<FoundFile> found = co_await walking;
    if (!self)
        co_return;

    QList<FoundFile> candidates;
    for (const FoundFile &file : found) {
        if (file.upToDate) {
            m_processedFiles.insert(file.path, file.modified);
            continue;
        }
        const auto recorded = m_processedFiles.constFind(file.path);
        if (recorded == m_processedFiles.constEnd() || file.modified > *recorded)
            candidates.append(file);
    }

    // One offer at a time: the next starts only when the previous one has returned.
    for (const FoundFile &candidate : std::as_const(candidates)) {
        // Offers can take minutes each; a file that has gone since the walk waits for its return.
        if (!QFileInfo(candidate.path).isFile())
            continue;
        bool done = false;
        try {
            auto offer = m_onNewDocument(candidate.path);
            done = co_await offer;
        } catch (const std::exception &e) {
            OrvantaLog::warn(QStringLiteral("vault.offer.fail error=") + PIIScrubber::scrub(QString::fromUtf8(e.what())));
        } catch (...) {
            OrvantaLog::warn(QStringLiteral("vault.offer.fail error=unknown exception"));
        }
        if (!self)
            co_return;
        if (done)
            m_processedFiles.insert(candidate.path, candidate.modified);
    }
    Q_EMIT scanFinished();
}

} // namespace orvanta
