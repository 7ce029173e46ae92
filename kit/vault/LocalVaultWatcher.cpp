#include "vault/LocalVaultWatcher.h"

#include "async/Spawn.h"
#include "log/OrvantaLog.h"
#include "log/PIIScrubber.h"
#include "platform/MemoryRelease.h"
#include "platform/Paths.h"
#include "platform/PrivateFile.h"
#include "vault/FileSecurityGuard.h"
#include "vault/VaultScanner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QList>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <exception>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvanta {

namespace {

// A file the walk found and the guard accepted.
struct FoundFile
{
    QString path;          // as the guard returned it
    QDateTime modified;
    bool upToDate = false; // the catalog lists it as indexed and unchanged
};

// What one walk found: the files to consider, and the documents that cannot be offered because
// their path is not valid text, as the log shows them (see escapedName()).
struct WalkResult
{
    QList<FoundFile> files;
    QStringList unnamable;
};

// Whether a name read from the file system survives as text: decoded and encoded again, the
// same bytes. A name that is not valid UTF-8 does not; its decoded form names no file at all.
bool nameable(const char *raw, const QString &decoded)
{
    return QFile::encodeName(decoded) == raw;
}

// A name that is not valid UTF-8, for the log: its valid characters as text and every other byte
// as "\xHH", so that the user can find the file.
QString escapedName(QByteArrayView raw)
{
    // The length of the valid UTF-8 character at `at`, or 0.
    const auto characterAt = [raw](qsizetype at) -> qsizetype {
        for (qsizetype length = 1; length <= 4 && at + length <= raw.size(); ++length) {
            const QByteArrayView piece = raw.sliced(at, length);
            if (QString::fromUtf8(piece).toUtf8() == piece)
                return length;
        }
        return 0;
    };
    QString out;
    for (qsizetype at = 0; at < raw.size();) {
        if (const qsizetype length = characterAt(at)) {
            out += QString::fromUtf8(raw.sliced(at, length));
            at += length;
        } else {
            out += QStringLiteral("\\x") + QString::number(uchar(raw[at]), 16).toUpper().rightJustified(2, QLatin1Char('0'));
            ++at;
        }
    }
    return out;
}

// The tree under the vault, folder by folder: each entry's kind comes with its name, each file
// is looked at once (size and modification time, in UTC), and a folder's path with its links
// resolved is its parent's plus its own name, since no link is ever entered. Hidden items and
// whatever lies inside hidden folders are not visited; an item that cannot be read is passed
// over.
class VaultWalk
{
public:
    VaultWalk(QString vault, QString catalogFile)
        : m_vault(std::move(vault))
        , m_catalogFile(std::move(catalogFile))
        , m_rules(FileSecurityGuard::currentRules())
    {
    }

    WalkResult run()
    {
        const QString resolved = FileSecurityGuard::resolveLinks(m_vault);
        const int fd = ::open(QFile::encodeName(m_vault).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0 && !resolved.isEmpty())
            walkFolder(fd, m_vault, resolved, QString(), true);
        else if (fd >= 0)
            ::close(fd);
        return std::move(m_result);
    }

private:
    // Takes `fd` over. `shown` is the folder's path relative to the vault as the log shows it;
    // `named` says whether every name on the way to it is valid text.
    void walkFolder(int fd, const QString &folder, const QString &resolvedFolder, const QString &shown, bool named)
    {
        DIR *dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            return;
        }
        while (const dirent *entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;   // ".", ".." and hidden items
            const QString name = QFile::decodeName(entry->d_name);
            const QString path = folder + QLatin1Char('/') + name;
            const QString resolvedPath = resolvedFolder + QLatin1Char('/') + name;
            const bool nameValid = nameable(entry->d_name, name);
            const QString shownName = nameValid ? name : escapedName(entry->d_name);
            const QString shownPath = shown.isEmpty() ? shownName : shown + QLatin1Char('/') + shownName;
            unsigned char type = entry->d_type;
            struct stat info{};
            if (type == DT_UNKNOWN || type == DT_REG) {
                if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
            }
            if (type == DT_DIR) {
                const int child = ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (child >= 0)
                    walkFolder(child, path, resolvedPath, shownPath, named && nameValid);
            } else if (type == DT_REG) {
                consider(::dirfd(dir), entry->d_name, path, resolvedPath, info, named && nameValid ? QString() : shownPath);
            }
        }
        ::closedir(dir);
    }

    // `unnamed`: the file's path as the log shows it when that path is not valid text, else empty.
    void consider(int folderFd, const char *name, const QString &path, const QString &resolvedPath,
                  const struct stat &info, const QString &unnamed)
    {
        if (VaultScanner::isMemoriesPath(path, m_vault))
            return;
        const std::optional<QString> accepted = FileSecurityGuard::validateResolved(resolvedPath, m_rules);
        if (!accepted)
            return;
        // The engine is handed a document by its path, as JSON text, and the catalog keys it by
        // that path: a path that is not valid UTF-8 cannot be written there (its decoded form
        // names another file, or none), so the document cannot be indexed. Said, not offered.
        if (!unnamed.isEmpty()) {
            m_result.unnamable.append(unnamed);
            return;
        }
        const qint64 ms = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
        const QDateTime modified = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
        const qint64 size = info.st_size;
        const bool upToDate = isUpToDate(*accepted, size, modified);
        // A file to offer must be readable now; one that is locked is offered once it is not.
        if (!upToDate && ::faccessat(folderFd, name, R_OK, 0) != 0)
            return;
        m_result.files.append({*accepted, modified, upToDate});
    }

    // The catalog is read when the first file needs it, and again only after a save of ours:
    // the same answers as reading it for every file, without decoding it thousands of times.
    bool isUpToDate(const QString &path, qint64 size, const QDateTime &modified)
    {
        if (!m_catalog || m_catalog->saves != VaultCatalogStore::saveCount())
            m_catalog = VaultCatalogStore::loadSnapshot(m_catalogFile);
        return VaultCatalogStore::isUpToDate(m_catalog->catalog, path, size, modified);
    }

    const QString m_vault;
    const QString m_catalogFile;
    const FileSecurityGuard::Rules &m_rules;
    std::optional<VaultCatalogStore::Snapshot> m_catalog;
    WalkResult m_result;
};

// Runs on a worker.
WalkResult walkVault(QString vault, QString catalogFile)
{
    if (!QFileInfo(vault).isDir())
        return {};
    return VaultWalk(std::move(vault), std::move(catalogFile)).run();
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
    // A resumed app whose place was taken makes no folder in the user's files either.
    if (!QFileInfo::exists(folder))
        PrivateFile::makeStoreFolder(folder, PrivateFile::Access::usual);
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

    // A large vault leaves the worker's heap full of holes; they go back to the system.
    const QString vault = m_vaultURL;
    const QString catalog = m_catalogFile;
    auto walking = QtConcurrent::run([vault, catalog] {
        WalkResult result = walkVault(vault, catalog);
        MemoryRelease::releaseFreed();
        return result;
    });
    const WalkResult found = co_await walking;
    if (!self)
        co_return;

    // Once per watcher, as a refused offer would be offered once per scan.
    for (const QString &unnamed : found.unnamable) {
        if (!m_reportedUnnamable.contains(unnamed)) {
            m_reportedUnnamable.insert(unnamed);
            OrvantaLog::warn(QStringLiteral("vault.skip.name_not_utf8 [") + unnamed + QLatin1Char(']'));
        }
    }

    QList<FoundFile> candidates;
    for (const FoundFile &file : found.files) {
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
