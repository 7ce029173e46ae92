/*
 * Checks how the vault browser lists and presents documents: VaultScanner::scan walks the vault
 * folder, keeps only its own regular files outside hidden and Memories paths, and returns rows
 * keyed by resolved path with name, extension, size, date and whether the catalog holds an indexed
 * record under that same path. Files are written through the fixture with set modification times,
 * so ordering and dates are fixed. Other tests cover the pure helpers that work on returned rows:
 * name filtering, the 64-bit byte total, the icon table, and locale-dependent date and size text.
 */
#include "vault/VaultScanner.h"

#include "OrvantaTest.h"
#include "platform/Paths.h"
#include "vault/FileSecurityGuard.h"
#include "vault/LocalVaultWatcher.h"
#include "vault/VaultCatalogStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace orvanta;
using orvanta::test::OrvantaTest;

namespace {

// Reference time in UTC; each file's modification time is set to a whole number of minutes after
// it.
const QDateTime base(QDate(2026, 3, 5), QTime(14, 0), QTimeZone::utc());

class VaultScannerTest : public OrvantaTest
{
protected:
    // Each test works in the default vault location the watcher reports.
    void SetUp() override { vault = LocalVaultWatcher::defaultVaultURL(); }

    // Writes a file under the vault and sets its modification time to base plus the given minutes,
    // so ordering never depends on when the file was written; returns the unresolved path.
    QString put(const QString &relative, const QByteArray &content = "content", int minutes = 0)
    {
        const QString path = vault + QLatin1Char('/') + relative;
        writeFile(path, content);
        setModified(path, base.addSecs(minutes * 60));
        return path;
    }

    // The file is opened for writing because setting its time needs an open file; a failure
    // records a fatal error through ASSERT.
    static void setModified(const QString &path, const QDateTime &when)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
    }

    // scan gives no value when the vault cannot be listed; here that counts as a failure and an
    // empty list stands in.
    QList<VaultDocumentItem> scan()
    {
        const std::optional<QList<VaultDocumentItem>> items = VaultScanner::scan(vault);
        EXPECT_TRUE(items);
        return items.value_or(QList<VaultDocumentItem>());
    }

    // Strips the resolved vault root and its slash from each id, so rows compare as paths such as
    // "sub/notes.md".
    QStringList relative(const QList<VaultDocumentItem> &items) const
    {
        const QString root = QFileInfo(vault).canonicalFilePath();
        QStringList names;
        for (const VaultDocumentItem &item : items)
            names.append(item.id.mid(root.size() + 1));
        return names;
    }

    // Writes a catalog record under exactly the given path with the given status; only those two
    // matter to the checks that follow.
    void index(const QString &path, const QString &status = QStringLiteral("indexed"))
    {
        VaultCatalogStore::update(VaultItemRecord{path, QFileInfo(path).fileName(), 7, base, QString(), 2, base, status});
    }

    QString vault;
};

// Rules fixed by the cases: at top level any entry whose name starts with Memories is left out,
// deeper only a folder named exactly Memories; names starting with a dot are left out at any
// depth; extensions do not matter.
TEST_F(VaultScannerTest, ListsOnlyTheVaultsOwnRegularFiles)
{
    const QString outside = home() + QStringLiteral("/Documents/outside");
    writeFile(outside + QStringLiteral("/secret.pdf"), "x");
    writeFile(outside + QStringLiteral("/inner.pdf"), "x");
    const struct
    {
        const char *path;
        bool listed;
    } cases[] = {
        {"Memories.pdf", false},              // a top-level name that begins with "Memories"
        {"Memories/x.md", false},
        {"Memories/deeper/z.pdf", false},
        {"Memories 2/a.pdf", false},
        {"a/Memories/y.txt", false},
        {"a/b/Memories/c/v.csv", false},
        {".hidden.pdf", false},
        {".hiddenfolder/x.pdf", false},
        {"sub/.git/config.md", false},
        {".DS_Store", false},
        {"sub/.DS_Store", false},
        {"OldMemories/w.pdf", true},          // its path holds no "/Memories/"
        {"a/Memories.pdf", true},
        {"x/MemoriesOld/q.txt", true},
        {"plain.pdf", true},
        {"sub/deeper/report.docx", true},
        {"program.exe", true},                // the browser lists every document, the guard does not apply
        {"noextension", true},
    };
    for (const auto &c : cases)
        put(QString::fromUtf8(c.path));
    // Links to an outside file, an outside folder, a missing target and a file inside the vault,
    // plus a FIFO and an empty folder, none of which appear in the expected list.
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/secret.pdf"), vault + QStringLiteral("/linkedfile.pdf")));
    ASSERT_TRUE(QFile::link(outside, vault + QStringLiteral("/linkedfolder")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/gone.pdf"), vault + QStringLiteral("/dangling.pdf")));
    ASSERT_TRUE(QFile::link(vault + QStringLiteral("/plain.pdf"), vault + QStringLiteral("/inside-link.pdf")));
    ASSERT_EQ(mkfifo(QFile::encodeName(vault + QStringLiteral("/pipe.csv")).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(vault + QStringLiteral("/empty folder")));

    QStringList expected;
    for (const auto &c : cases) {
        if (c.listed)
            expected.append(QString::fromUtf8(c.path));
    }
    // Both sides are sorted because this test checks membership only; order has its own test.
    QStringList listed = relative(scan());
    listed.sort();
    expected.sort();
    EXPECT_EQ(listed, expected);
}

TEST_F(VaultScannerTest, EveryPathIsTheResolvedCatalogKey)
{
    // The vault reached through a link: rows carry the resolved paths, which is what the watcher
    // and the ingestion record in the catalog, and what retry and delete are given.
    const QString real = home() + QStringLiteral("/Documents/Real Vault");
    ASSERT_TRUE(QDir().mkpath(real));
    ASSERT_TRUE(QDir(vault).removeRecursively());
    // The vault path itself becomes a link to the real folder.
    ASSERT_TRUE(QFile::link(real, vault));
    put(QStringLiteral("Report.PDF"));
    put(QStringLiteral("sub/notes.md"));

    const QString resolved = QFileInfo(real).canonicalFilePath();
    const QList<VaultDocumentItem> items = scan();
    ASSERT_EQ(items.size(), 2);
    for (const VaultDocumentItem &item : items) {
        EXPECT_TRUE(item.id.startsWith(resolved + QLatin1Char('/'))) << item.id.toStdString();
        EXPECT_EQ(item.url, item.id);
        // Validating the path reached through the link gives back the row's id, so the guard and
        // the scanner agree on the resolved form.
        EXPECT_EQ(FileSecurityGuard::validate(vault + QLatin1Char('/') + item.id.mid(resolved.size() + 1)), item.id);
    }

    // Indexed under the resolved path (as the watcher records it): the row shows it.
    index(resolved + QStringLiteral("/Report.PDF"));
    index(vault + QStringLiteral("/sub/notes.md"));   // a key the catalog never gets from the app
    QStringList indexed;
    for (const VaultDocumentItem &item : scan()) {
        if (item.isIndexed)
            indexed.append(item.name);
    }
    // Only the record under the resolved path counts; the one under the link path is ignored.
    EXPECT_EQ(indexed, QStringList{"Report.PDF"});
}

// Row fields: id and url are both the resolved path, name is the last component, ext is the text
// after the last dot with its case kept (empty for no dot or a trailing dot), plus the file's size
// and time.
TEST_F(VaultScannerTest, ItemFields)
{
    const QString path = put(QStringLiteral("sub/Informe Final.v2.PDF"), QByteArray(1234, 'x'), 5);
    put(QStringLiteral("archive.tar.gz"), "gz", 1);
    put(QStringLiteral("trailing."), "", 2);
    put(QStringLiteral("noextension"), "n", 3);

    const QList<VaultDocumentItem> items = scan();
    ASSERT_EQ(items.size(), 4);
    const VaultDocumentItem &first = items.first();
    const QString resolved = QFileInfo(path).canonicalFilePath();
    EXPECT_EQ(first, (VaultDocumentItem{resolved, resolved, QStringLiteral("Informe Final.v2.PDF"), QStringLiteral("PDF"), 1234,
                                        base.addSecs(300), false}));
    QStringList exts;
    for (const VaultDocumentItem &item : items)
        exts.append(item.name + QLatin1Char('=') + item.ext);
    // Newest first: 5, 3, 2 and 1 minutes past base.
    EXPECT_EQ(exts, (QStringList{"Informe Final.v2.PDF=PDF", "noextension=", "trailing.=", "archive.tar.gz=gz"}));
    // Row 2 is "trailing.", written with no content.
    EXPECT_EQ(items.at(2).size, 0);
}

// Status must match exactly: a capital letter, a trailing space, an empty string or no record at
// all leave the row unindexed.
TEST_F(VaultScannerTest, IndexedOnlyWithAnIndexedRecordUnderTheSamePath)
{
    const struct
    {
        const char *name;
        const char *status;   // nullptr: no record
        bool indexed;
    } cases[] = {
        {"indexed.pdf", "indexed", true},
        {"failed.pdf", "failed", false},
        {"capital.pdf", "Indexed", false},
        {"spaced.pdf", "indexed ", false},
        {"empty.pdf", "", false},
        {"none.pdf", nullptr, false},
    };
    for (const auto &c : cases) {
        // Records are keyed by the canonical path, as the previous test requires.
        const QString path = QFileInfo(put(QString::fromUtf8(c.name))).canonicalFilePath();
        if (c.status)
            index(path, QString::fromUtf8(c.status));
    }
    for (const VaultDocumentItem &item : scan()) {
        const auto c = std::find_if(std::begin(cases), std::end(cases),
                                    [&](const auto &k) { return item.name == QString::fromUtf8(k.name); });
        ASSERT_NE(c, std::end(cases));
        EXPECT_EQ(item.isIndexed, c->indexed) << c->name;
    }

    // A catalog that cannot be decoded reads as empty: every file shows Retry.
    writeFile(VaultCatalogStore::catalogURL(), "{ not json");
    for (const VaultDocumentItem &item : scan())
        EXPECT_FALSE(item.isIndexed) << item.name.toStdString();
}

// Rows are ordered by modification time, newest first, and equal times keep the walk order: d at
// 20 minutes, then the five at 10 in walk order, then e and c/older at 5.
TEST_F(VaultScannerTest, NewestFirstAndTiesInWalkOrder)
{
    put(QStringLiteral("b.txt"), "b", 10);
    put(QStringLiteral("a.txt"), "a", 10);
    put(QStringLiteral("c/inner.txt"), "c", 10);
    put(QStringLiteral("d.txt"), "d", 20);
    put(QStringLiteral("e.txt"), "e", 5);
    put(QStringLiteral("c/older.txt"), "o", 5);
    put(QStringLiteral("Z.txt"), "z", 10);
    // Depth first, names in order (capitals first): Z.txt, a.txt, b.txt, c/inner.txt, …
    EXPECT_EQ(relative(scan()), (QStringList{"d.txt", "Z.txt", "a.txt", "b.txt", "c/inner.txt", "c/older.txt", "e.txt"}));
}

// scan gives no value when the vault is missing or is a regular file, but an empty list for an
// empty folder, whose total is 0.
TEST_F(VaultScannerTest, AVaultThatCannotBeListedGivesNothing)
{
    ASSERT_TRUE(QDir(vault).removeRecursively());
    EXPECT_FALSE(VaultScanner::scan(vault));
    writeFile(vault, "a file where the vault should be");
    EXPECT_FALSE(VaultScanner::scan(vault));
    ASSERT_TRUE(QFile::remove(vault));
    ASSERT_TRUE(QDir().mkpath(vault));
    const std::optional<QList<VaultDocumentItem>> empty = VaultScanner::scan(vault);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isEmpty());
    EXPECT_EQ(VaultScanner::totalBytes(*empty), 0);
}

// filteredDocuments matches against the file name only, ignoring case: a blank or all-space search
// keeps everything, while other spaces count as text; accented letters don't match plain ones, a
// decomposed accent matches the composed form, and results keep the input order.
TEST_F(VaultScannerTest, FilteredDocumentsSearchNamesOnly)
{
    put(QStringLiteral("Informe Anual.pdf"), "1", 4);
    put(QStringLiteral("informe-mensual.csv"), "2", 3);
    put(QStringLiteral("Canción.txt"), "3", 2);
    put(QStringLiteral("Informe/notas.md"), "4", 1);
    const QList<VaultDocumentItem> documents = scan();
    const struct
    {
        const char *name;
        QString search;
        QStringList names;
    } cases[] = {
        {"empty", QString(), {"Informe Anual.pdf", "informe-mensual.csv", "Canción.txt", "notas.md"}},
        {"only spaces", QStringLiteral("   "), {"Informe Anual.pdf", "informe-mensual.csv", "Canción.txt", "notas.md"}},
        {"capitals match small letters", QStringLiteral("INFORME"), {"Informe Anual.pdf", "informe-mensual.csv"}},
        {"leading space is part of the search", QStringLiteral(" anual"), {"Informe Anual.pdf"}},
        {"leading space not in any name", QStringLiteral(" informe"), {}},
        {"the folder is not searched", QStringLiteral("notas"), {"notas.md"}},
        {"accents count", QStringLiteral("cancion"), {}},
        {"accents match", QStringLiteral("CANCIÓN"), {"Canción.txt"}},
        {"decomposed accent", QStringLiteral("cancio\u0301n"), {"Canción.txt"}},
        {"extension", QStringLiteral(".csv"), {"informe-mensual.csv"}},
        {"nothing", QStringLiteral("zzz"), {}},
    };
    for (const auto &c : cases) {
        QStringList names;
        for (const VaultDocumentItem &item : VaultScanner::filteredDocuments(documents, c.search))
            names.append(item.name);
        EXPECT_EQ(names, c.names) << c.name;
    }
    // The total counts every document, whatever the search shows.
    EXPECT_EQ(VaultScanner::totalBytes(documents), 4);
    EXPECT_EQ(VaultScanner::totalBytes(VaultScanner::filteredDocuments(documents, QStringLiteral("zzz"))), 0);
}

// Two 3 GB sizes would overflow a 32-bit sum; the total stays exact.
TEST_F(VaultScannerTest, TotalBytesIsA64BitSum)
{
    QList<VaultDocumentItem> documents(3);
    documents[0].size = 3'000'000'000;
    documents[1].size = 3'000'000'000;
    documents[2].size = 7;
    EXPECT_EQ(VaultScanner::totalBytes(documents), 6'000'000'007LL);
    // byteText uses decimal units and rounds, so 6,000,000,007 bytes reads as "6 GB".
    EXPECT_EQ(VaultScanner::byteText(VaultScanner::totalBytes(documents), QLocale(QLocale::English)), QStringLiteral("6 GB"));
}

// Icons are chosen by extension ignoring case; an empty, unlisted or space-padded extension falls
// back to the generic document icon.
TEST_F(VaultScannerTest, IconTable)
{
    const struct
    {
        const char *ext;
        const char *symbol;
        const char *colour;
    } cases[] = {
        {"pdf", "doc.text.fill", "systemRed"},
        {"PDF", "doc.text.fill", "systemRed"},
        {"md", "square.text.square.fill", "systemIndigo"},
        {"MD", "square.text.square.fill", "systemIndigo"},
        {"markdown", "square.text.square.fill", "systemIndigo"},
        {"txt", "doc.plaintext.fill", "systemBlue"},
        {"csv", "tablecells.fill", "systemGreen"},
        {"xlsx", "tablecells.fill", "systemGreen"},
        {"Xls", "tablecells.fill", "systemGreen"},
        {"docx", "doc.richtext.fill", "systemCyan"},
        {"doc", "doc.richtext.fill", "systemCyan"},
        {"", "doc.fill", "textDim"},
        {"gz", "doc.fill", "textDim"},
        {"pdf ", "doc.fill", "textDim"},
        {"json", "doc.fill", "textDim"},
    };
    for (const auto &c : cases) {
        const VaultScanner::FileIcon icon = VaultScanner::fileIcon(QString::fromUtf8(c.ext));
        EXPECT_EQ(icon.symbol, QString::fromUtf8(c.symbol)) << c.ext;
        EXPECT_EQ(icon.colour, QString::fromUtf8(c.colour)) << c.ext;
    }
}

// dateText formats in the given locale and time zone: 23:30 UTC on 31 December is 00:30 on 1
// January of the next year in Madrid, one hour ahead in winter; byteText uses the locale's decimal
// comma.
TEST_F(VaultScannerTest, RowTextsFollowTheRegionalLocale)
{
    const QDateTime date(QDate(2026, 12, 31), QTime(23, 30, 5), QTimeZone::utc());
    EXPECT_EQ(VaultScanner::dateText(date, QLocale(QLocale::English, QLocale::UnitedStates), QTimeZone::utc()),
              QStringLiteral("Dec 31, 2026 at 11:30 PM"));
    EXPECT_EQ(VaultScanner::dateText(date, QLocale(QLocale::Spanish, QLocale::Spain), QTimeZone(QByteArrayLiteral("Europe/Madrid"))),
              QStringLiteral("1 ene 2027, 00:30"));
    EXPECT_EQ(VaultScanner::byteText(1'500'000, QLocale(QLocale::Spanish, QLocale::Spain)), QStringLiteral("1,5 MB"));
}

} // namespace
