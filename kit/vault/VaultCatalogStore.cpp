#include "vault/VaultCatalogStore.h"

#include "json/Json.h"
#include "json/JsonReader.h"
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
#include <QSet>

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <tuple>
#include <type_traits>
#include <utility>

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
        PrivateFile::makeStoreFolder(folder);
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
    // One bad record loses the whole read, as it always has; the file itself is kept aside.
    std::optional<VaultCatalog> catalog = VaultCatalogStore::decodeCatalog(content.bytes);
    if (!catalog)
        return setAsideUnreadable(catalogFile);
    return *std::move(catalog);
}

// One member value into a field of a record; false when it is not of the field's type (the
// value has been read past either way).
template<typename Member>
bool readField(JsonReader &reader, Member &field, QString &scratch)
{
    if constexpr (std::is_same_v<Member, QString>) {
        if (reader.peek() != JsonReader::Token::string) {
            reader.readValue();
            return false;
        }
        reader.readString(field);
        return true;
    } else if constexpr (std::is_same_v<Member, qint64>) {
        if (reader.peek() != JsonReader::Token::number) {
            reader.readValue();
            return false;
        }
        const QCborValue number = reader.readNumber();
        if (!number.isInteger())
            return false;
        field = number.toInteger();
        return true;
    } else {
        static_assert(std::is_same_v<Member, QDateTime>, "a catalog record holds texts, integers and dates");
        if (reader.peek() != JsonReader::Token::string) {
            reader.readValue();
            return false;
        }
        reader.readString(scratch);
        const std::optional<QDateTime> date = JsonCoding<QDateTime>::fromText(scratch);
        if (!date)
            return false;
        field = *date;
        return true;
    }
}

constexpr auto recordFields = VaultItemRecord::jsonFields();
constexpr size_t recordFieldCount = std::tuple_size_v<decltype(recordFields)>;

// The member `key` into its field, when it names one; false when it names none.
template<size_t... I>
bool readNamedField(JsonReader &reader, const QString &key, VaultItemRecord &record,
                    std::array<bool, recordFieldCount> &readWell, QString &scratch, std::index_sequence<I...>)
{
    bool named = false;
    (void)((!named && key == QStringView(std::get<I>(recordFields).key)
                ? (named = true, readWell[I] = readField(reader, record.*(std::get<I>(recordFields).member), scratch))
                : false),
           ...);
    return named;
}

// A record as its field table reads it: every field present and of its type (the last value
// of a repeated key counts), other keys passed over. Nothing when it is not such a record.
std::optional<VaultItemRecord> readRecord(JsonReader &reader, QString &scratch)
{
    if (reader.peek() != JsonReader::Token::object) {
        reader.readValue();
        return std::nullopt;
    }
    reader.beginObject();
    VaultItemRecord record{};
    std::array<bool, recordFieldCount> readWell{};
    QString key;
    while (reader.nextKey(key)) {
        if (!readNamedField(reader, key, record, readWell, scratch, std::make_index_sequence<recordFieldCount>()))
            reader.readValue();
    }
    if (std::find(readWell.cbegin(), readWell.cend(), false) != readWell.cend())
        return std::nullopt;
    return record;
}

} // namespace

std::optional<VaultCatalog> VaultCatalogStore::decodeCatalog(const QByteArray &text)
{
    try {
        JsonReader reader(text);
        if (reader.peek() != JsonReader::Token::object)
            return std::nullopt;
        reader.beginObject();
        VaultCatalog catalog;
        // Keys whose last value is no record: a repeated key counts by its last value.
        QSet<QString> failed;
        QString key;
        QString scratch;
        while (reader.nextKey(key)) {
            if (std::optional<VaultItemRecord> record = readRecord(reader, scratch)) {
                // Written in order, so each record goes at the end: no search.
                catalog.insert(catalog.cend(), key, *std::move(record));
                failed.remove(key);
            } else {
                failed.insert(key);
            }
        }
        reader.finish();
        if (!failed.isEmpty())
            return std::nullopt;
        return catalog;
    } catch (const DecodingError &) {
        return std::nullopt;
    }
}

QString VaultCatalogStore::catalogURL()
{
    const QString folder = Paths::bundleSupportDir();
    if (!QFileInfo::exists(folder))
        PrivateFile::makeStoreFolder(folder);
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
