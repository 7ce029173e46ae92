#pragma once

#include "vault/VaultItemRecord.h"

#include <QDateTime>
#include <QMap>
#include <QString>

#include <optional>

namespace orvanta {

// The catalog as a map from a file's full path to its record.
using VaultCatalog = QMap<QString, VaultItemRecord>;

// The record of which documents are indexed in the engine's memory: one JSON file
// ("vault_catalog.json"), read and rewritten whole by every operation, nothing kept in memory.
//
// Every operation may be called from any thread and never fails towards the caller. Each single
// read or write of the file holds one process-wide lock; `update` and `remove` release it between
// their read and their write, so they must not run at the same time as each other (the app calls
// them from the GUI thread only).
//
// Every operation takes the catalog file as its last argument; the default is the real one.
class VaultCatalogStore
{
public:
    VaultCatalogStore() = delete;

    // "<data>/com.pelmora.orvanta/vault_catalog.json"; the folder is created when missing.
    static QString catalogURL();

    // The whole catalog; empty when there is no file or it cannot be read or decoded. A file
    // that exists but cannot be read or decoded, or anything at the path that is not a regular
    // file, is first moved aside ("vault_catalog.json.corrupt-<UTC time>"), so no later write
    // replaces it.
    static VaultCatalog load(const QString &catalogFile = catalogURL());

    // Replaces the whole file, atomically, with pretty JSON and sorted keys; a new file is the
    // user's alone (PrivateFile). A failed encoding (an invalid date) or write is dropped and
    // leaves the previous file as it was.
    static void save(const VaultCatalog &catalog, const QString &catalogFile = catalogURL());

    // Inserts `record` under its own path, replacing what was there, and saves.
    static void update(const VaultItemRecord &record, const QString &catalogFile = catalogURL());

    // Removes the record under `path`, if any, and saves in every case.
    static void remove(const QString &path, const QString &catalogFile = catalogURL());

    // True when the catalog lists `url` as "indexed" with the same size and a modification time
    // less than 1.0 s away.
    static bool isUpToDate(const QString &url, qint64 fileSize, const QDateTime &modificationDate,
                           const QString &catalogFile = catalogURL());
    // The same test against a catalog already in hand.
    static bool isUpToDate(const VaultCatalog &catalog, const QString &url, qint64 fileSize,
                           const QDateTime &modificationDate);

    // The catalog a file's text holds, read in one pass straight into records; nothing for a
    // text Json::decode<VaultCatalog> would refuse, and otherwise the very catalog it gives.
    static std::optional<VaultCatalog> decodeCatalog(const QByteArray &text);

    // SHA-256 of at most the first 1 MiB of the file, as 64 lower-case hex digits; the empty
    // text when the file cannot be opened.
    static QString computeFileHash(const QString &url);

    // A catalog together with the number of saves it reflects. A long walk reads the catalog once
    // and reads it again only when `saveCount()` has moved on since.
    struct Snapshot
    {
        VaultCatalog catalog;
        quint64 saves = 0;
    };
    static Snapshot loadSnapshot(const QString &catalogFile = catalogURL());
    // How many saves this process has made so far, to any catalog file.
    static quint64 saveCount();
};

} // namespace orvanta
