#pragma once

#include "vault/VaultCatalogStore.h"
#include "vault/VaultDocumentItem.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <functional>
#include <optional>

namespace orvanta {

// The vault browser's reading of the vault: every document in the vault folder with its indexed
// state from the catalog, and what the browser derives from that list.
//
// Keeps no state and may run on any thread: a walk of a large vault belongs on a worker.
class VaultScanner
{
public:
    VaultScanner() = delete;

    using Clock = std::function<QDateTime()>;

    // The files of the vault, newest first (stable: equal times keep walk order, depth first,
    // names in order), each looked up in the catalog by its path. The walk starts from the vault
    // folder with its links resolved, so every path is the key the watcher and the ingestion
    // record in the catalog, and the one retry and delete receive. Passed over, in this order:
    // anything whose path relative to the vault begins with "/Memories" (also "Memories.pdf" or
    // "Memories 2/…" at the top) or holds "/Memories/" at any depth; hidden entries and whatever
    // is inside hidden folders; entries that are gone; symbolic links (never listed, never
    // entered: deleting or re-indexing through one would reach outside the vault) and anything
    // else that is not a regular file; ".DS_Store". Nothing when the vault folder cannot be
    // listed. `catalogFile` and `now` (the time given to a file without one) exist for tests.
    static std::optional<QList<VaultDocumentItem>> scan(const QString &vaultFolder,
                                                        const QString &catalogFile = VaultCatalogStore::catalogURL(),
                                                        const Clock &now = &QDateTime::currentDateTimeUtc);
    // The same over a catalog already in hand.
    static std::optional<QList<VaultDocumentItem>> scan(const QString &vaultFolder, const VaultCatalog &catalog,
                                                        const Clock &now = &QDateTime::currentDateTimeUtc);

    // Whether a path inside `vault` belongs to the memory notes, which are not vault documents:
    // the path with every occurrence of `vault` removed begins with "/Memories" or holds
    // "/Memories/". The vault watcher skips the same paths.
    static bool isMemoriesPath(const QString &fullPath, const QString &vault);

    // The documents whose name holds the search text as typed (spaces included), ignoring case
    // but not accents; all of them when the text is blank. Order unchanged. Only the name is
    // searched, never the folder.
    static QList<VaultDocumentItem> filteredDocuments(const QList<VaultDocumentItem> &documents, const QString &searchText);

    // The sum of every document's size, whatever the search shows.
    static qint64 totalBytes(const QList<VaultDocumentItem> &documents);

    // The size and date of a row, and the disk-space card, in the regional locale.
    static QString byteText(qint64 bytes, const QLocale &locale = QLocale::system());
    static QString dateText(const QDateTime &date, const QLocale &locale = QLocale::system(),
                            const QTimeZone &timeZone = QTimeZone::systemTimeZone());

    // The symbol of a file and the name of its colour, by extension in any case: "pdf" →
    // "doc.text.fill" in "systemRed", "md"/"markdown" → "square.text.square.fill" in
    // "systemIndigo", "txt" → "doc.plaintext.fill" in "systemBlue", "csv"/"xlsx"/"xls" →
    // "tablecells.fill" in "systemGreen", "docx"/"doc" → "doc.richtext.fill" in "systemCyan",
    // anything else (no extension too) → "doc.fill" in the theme's "textDim".
    struct FileIcon
    {
        QString symbol;
        QString colour;

        friend bool operator==(const FileIcon &, const FileIcon &) = default;
    };
    static FileIcon fileIcon(const QString &ext);
};

} // namespace orvanta
