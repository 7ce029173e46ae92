#include "vault/VaultScanner.h"

#include "platform/DisplayFormats.h"
#include "platform/FolderWalk.h"
#include "platform/Paths.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <numeric>

namespace orvanta {

std::optional<QList<VaultDocumentItem>> VaultScanner::scan(const QString &vaultFolder, const QString &catalogFile,
                                                           const Clock &now)
{
    return scan(vaultFolder, VaultCatalogStore::load(catalogFile), now);
}

std::optional<QList<VaultDocumentItem>> VaultScanner::scan(const QString &vaultFolder, const VaultCatalog &catalog,
                                                           const Clock &now)
{
    // Every path below a resolved folder, reached without following a link, is resolved too.
    const QString vault = QFileInfo(vaultFolder).canonicalFilePath();
    if (vault.isEmpty())
        return std::nullopt;

    QList<VaultDocumentItem> items;
    auto visit = [&](const QFileInfo &entry) {
        const QString path = entry.filePath();
        if (isMemoriesPath(path, vault))
            return;
        if (!entry.isSymLink() && !entry.exists())
            return;   // gone since the folder was listed
        // The link test first: isFile() answers for a link's target.
        if (entry.isSymLink() || !entry.isFile())
            return;
        if (entry.fileName() == QLatin1String(".DS_Store"))
            return;
        QDateTime modified = entry.lastModified().toUTC();
        if (!modified.isValid())
            modified = now();
        const auto record = catalog.constFind(path);
        const bool indexed = record != catalog.constEnd() && record->status == QLatin1String("indexed");
        items.append({path, path, entry.fileName(), Paths::extension(path), std::max<qint64>(entry.size(), 0), modified, indexed});
    };
    // Nothing inside a memories folder is listed, so such folders are not walked at all.
    auto enter = [&vault](const QFileInfo &folder) { return !isMemoriesPath(folder.filePath() + QLatin1Char('/'), vault); };
    if (!FolderWalk::walk(vault, visit, enter))
        return std::nullopt;

    std::stable_sort(items.begin(), items.end(),
                     [](const VaultDocumentItem &a, const VaultDocumentItem &b) { return a.modDate > b.modDate; });
    return items;
}

bool VaultScanner::isMemoriesPath(const QString &fullPath, const QString &vault)
{
    // Every occurrence of the vault's path goes, not only the one it starts with; most paths
    // hold just that one, and need no copy.
    if (fullPath.startsWith(vault) && fullPath.indexOf(vault, vault.size()) < 0) {
        const QStringView relative = QStringView(fullPath).mid(vault.size());
        return relative.startsWith(QLatin1String("/Memories")) || relative.contains(QLatin1String("/Memories/"));
    }
    QString relative = fullPath;
    relative.remove(vault);
    // The first test also covers top-level names that merely begin with "Memories".
    return relative.startsWith(QLatin1String("/Memories")) || relative.contains(QLatin1String("/Memories/"));
}

QList<VaultDocumentItem> VaultScanner::filteredDocuments(const QList<VaultDocumentItem> &documents, const QString &searchText)
{
    if (searchText.trimmed().isEmpty())
        return documents;
    // Names that differ only in how an accent is encoded match alike.
    const QString wanted = searchText.normalized(QString::NormalizationForm_C);
    QList<VaultDocumentItem> result;
    std::copy_if(documents.cbegin(), documents.cend(), std::back_inserter(result), [&wanted](const VaultDocumentItem &item) {
        return item.name.normalized(QString::NormalizationForm_C).contains(wanted, Qt::CaseInsensitive);
    });
    return result;
}

qint64 VaultScanner::totalBytes(const QList<VaultDocumentItem> &documents)
{
    return std::accumulate(documents.cbegin(), documents.cend(), qint64(0),
                           [](qint64 sum, const VaultDocumentItem &item) { return sum + item.size; });
}

QString VaultScanner::byteText(qint64 bytes, const QLocale &locale)
{
    return DisplayFormats::byteCount(bytes, locale);
}

QString VaultScanner::dateText(const QDateTime &date, const QLocale &locale, const QTimeZone &timeZone)
{
    return DisplayFormats::mediumDateShortTime(date, locale, timeZone);
}

VaultScanner::FileIcon VaultScanner::fileIcon(const QString &ext)
{
    static const QHash<QString, FileIcon> icons = {
        {QStringLiteral("pdf"), {QStringLiteral("doc.text.fill"), QStringLiteral("systemRed")}},
        {QStringLiteral("md"), {QStringLiteral("square.text.square.fill"), QStringLiteral("systemIndigo")}},
        {QStringLiteral("markdown"), {QStringLiteral("square.text.square.fill"), QStringLiteral("systemIndigo")}},
        {QStringLiteral("txt"), {QStringLiteral("doc.plaintext.fill"), QStringLiteral("systemBlue")}},
        {QStringLiteral("csv"), {QStringLiteral("tablecells.fill"), QStringLiteral("systemGreen")}},
        {QStringLiteral("xlsx"), {QStringLiteral("tablecells.fill"), QStringLiteral("systemGreen")}},
        {QStringLiteral("xls"), {QStringLiteral("tablecells.fill"), QStringLiteral("systemGreen")}},
        {QStringLiteral("docx"), {QStringLiteral("doc.richtext.fill"), QStringLiteral("systemCyan")}},
        {QStringLiteral("doc"), {QStringLiteral("doc.richtext.fill"), QStringLiteral("systemCyan")}},
    };
    return icons.value(ext.toLower(), {QStringLiteral("doc.fill"), QStringLiteral("textDim")});
}

} // namespace orvanta
