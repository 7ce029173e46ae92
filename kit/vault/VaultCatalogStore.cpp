#include "vault/VaultCatalogStore.h"

#include "json/Json.h"
#include "log/OrvantaLog.h"
#include "platform/Paths.h"
#include "platform/PrivateFile.h"
#include "platform/SetAside.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>
#include <exception>

namespace orvanta {

namespace {

constexpr qint64 hashedPrefixBytes = 1024 * 1024;
const QString indexedStatus = QStringLiteral("indexed");

// One lock for every read and every write of a catalog file, in the whole process. Not
// recursive: nothing here calls another operation while holding it.
QMutex &catalogLock()
{
    static QMutex lock;
    return lock;
}

std::atomic<quint64> &saves()
{
    static std::atomic<quint64> count{0};
    return count;
}

// Computing a catalog location creates its folder; a failure shows up later as a missing file.
void ensureFolderOf(const QString &catalogFile)
{
    const QString folder = QFileInfo(catalogFile).absolutePath();
    if (!QFileInfo::exists(folder))
        PrivateFile::makeFolder(folder);
}

// Moves a catalog we could not read out of the way, so that the next save does not destroy
// whatever the user may still want from it.
VaultCatalog setAsideUnreadable(const QString &catalogFile)
{
    const QString movedTo = SetAside::moveAside(catalogFile);
    OrvantaLog::warn(QStringLiteral("vault.catalog.unreadable set_aside=")
                     + (movedTo.isEmpty() ? QStringLiteral("failed") : QFileInfo(movedTo).fileName()));
    return {};
}

// Reads and decodes the file; the caller holds the lock.
VaultCatalog readLocked(const QString &catalogFile)
{
    ensureFolderOf(catalogFile);
    const PrivateFile::Content content = PrivateFile::read(catalogFile);
    if (content.status == PrivateFile::Content::Status::missing)
        return {};
    if (content.status != PrivateFile::Content::Status::read)
        return setAsideUnreadable(catalogFile);
    try {
        return Json::decode<VaultCatalog>(content.bytes);
    } catch (const std::exception &) {
        // One bad record loses the whole read, as it always has; the file itself is kept aside.
        return setAsideUnreadable(catalogFile);
    }
}

} // namespace

QString VaultCatalogStore::catalogURL()
{
    const QString folder = Paths::bundleSupportDir();
    if (!QFileInfo::exists(folder))
        PrivateFile::makeFolder(folder);
    return folder + QStringLiteral("/vault_catalog.json");
}

VaultCatalog VaultCatalogStore::load(const QString &catalogFile)
{
    return loadSnapshot(catalogFile).catalog;
}

VaultCatalogStore::Snapshot VaultCatalogStore::loadSnapshot(const QString &catalogFile)
{
    QMutexLocker locker(&catalogLock());
    Snapshot snapshot;
    snapshot.saves = saves().load();
    snapshot.catalog = readLocked(catalogFile);
    return snapshot;
}

quint64 VaultCatalogStore::saveCount()
{
    return saves().load();
}

void VaultCatalogStore::save(const VaultCatalog &catalog, const QString &catalogFile)
{
    QMutexLocker locker(&catalogLock());
    ensureFolderOf(catalogFile);
    QByteArray bytes;
    try {
        bytes = Json::encode(catalog, JsonStyle::prettySorted);
    } catch (const std::exception &) {
        return;
    }
    if (PrivateFile::writeAtomically(catalogFile, bytes))
        saves().fetch_add(1);
}

void VaultCatalogStore::update(const VaultItemRecord &record, const QString &catalogFile)
{
    VaultCatalog catalog = load(catalogFile);
    catalog.insert(record.path, record);
    save(catalog, catalogFile);
}

void VaultCatalogStore::remove(const QString &path, const QString &catalogFile)
{
    VaultCatalog catalog = load(catalogFile);
    catalog.remove(path);
    save(catalog, catalogFile);
}

bool VaultCatalogStore::isUpToDate(const QString &url, qint64 fileSize, const QDateTime &modificationDate,
                                   const QString &catalogFile)
{
    return isUpToDate(load(catalogFile), url, fileSize, modificationDate);
}

bool VaultCatalogStore::isUpToDate(const VaultCatalog &catalog, const QString &url, qint64 fileSize,
                                   const QDateTime &modificationDate)
{
    const auto found = catalog.constFind(url);
    if (found == catalog.constEnd() || found->status != indexedStatus || !modificationDate.isValid())
        return false;
    // Stored dates keep whole seconds, so an unchanged file with a fraction of a second still
    // matches its own record.
    const qint64 differenceMs = qAbs(modificationDate.msecsTo(found->modificationDate));
    return differenceMs < 1000 && fileSize == found->fileSize;
}

QString VaultCatalogStore::computeFileHash(const QString &url)
{
    QFile file(url);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash digest(QCryptographicHash::Sha256);
    // The first MiB only, whatever the file's size: enough to tell documents apart, cheap to read.
    const QByteArray head = file.read(hashedPrefixBytes);
    if (!head.isEmpty())
        digest.addData(head);
    return QString::fromLatin1(digest.result().toHex());
}

} // namespace orvanta
