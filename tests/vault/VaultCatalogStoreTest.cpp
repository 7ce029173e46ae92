/*
 * Exercises the on-disk vault catalog, a JSON map from each file's path to a record of its name,
 * size, modification date, content hash, chunk count, indexing time and status. Tests write
 * through update and remove, then read back through load, isUpToDate or the raw file bytes, so the
 * file format is pinned down as well as the calls. Damaged text or a non-regular file at the
 * catalog path is expected to be renamed aside with a corrupt- suffix and read as empty, and later
 * writes must leave that copy alone. Further tests cover file modes, invalid dates, a reader on
 * another thread and the hash over a file's first mebibyte.
 */
#include "vault/VaultCatalogStore.h"

#include "OrvantaTest.h"
#include "json/Json.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace orvanta;
using orvanta::test::OrvantaTest;
using orvanta::test::TestHome;

namespace {

// Fixed UTC instant with no fraction of a second, so a round trip through the file's whole-second
// dates gives it back unchanged; other times in the tests are offsets from it.
const QDateTime T = QDateTime::fromString(QStringLiteral("2026-03-05T14:07:09Z"), Qt::ISODate);

// Builds a full record for path with defaults that tests override one at a time: a 64-character
// hash, 7 chunks and an indexing time one minute after T, so no field is empty or equal to the
// modification date.
VaultItemRecord record(const QString &path, qint64 size = 1000, QDateTime modified = T,
                       QString status = QStringLiteral("indexed"))
{
    // Aggregate order is path, file name (the last path component, so "/p.pdf" gives "p.pdf"),
    // size, modification date, hash, chunk count, indexing time, status.
    return VaultItemRecord{path,
                           QFileInfo(path).fileName(),
                           size,
                           modified,
                           QStringLiteral("ab").repeated(32),
                           7,
                           T.addSecs(60),
                           status};
}

// Fixture adding the expected default catalog location and a way to find set-aside copies next to
// it.
class VaultCatalogStoreTest : public OrvantaTest
{
protected:
    // Where the store should keep its catalog when no path is passed, under the test's data home;
    // the first test compares catalogURL with it.
    static QString catalogFile() { return TestHome::dataHome() + "/com.pelmora.orvanta/vault_catalog.json"; }

    // Only regular files are listed, so a set-aside FIFO needs its own query with QDir::System, as
    // in the FIFO test.
    static QStringList setAsideFiles()
    {
        return QDir(QFileInfo(catalogFile()).absolutePath())
            .entryList({QStringLiteral("vault_catalog.json.corrupt-*")}, QDir::Files);
    }
};

// Reads create nothing: load and isUpToDate on a missing file answer empty and false and leave it
// absent. The first update then writes it, and no set-aside copy appears because a missing file is
// not damage.
TEST_F(VaultCatalogStoreTest, WithoutAFileLoadsEmptyAndTheFirstUpdateCreatesItWithThatRecord)
{
    EXPECT_EQ(VaultCatalogStore::catalogURL(), catalogFile());
    EXPECT_TRUE(VaultCatalogStore::load().isEmpty());
    EXPECT_FALSE(VaultCatalogStore::isUpToDate(home() + "/Documents/a.pdf", 1000, T));
    EXPECT_FALSE(QFileInfo::exists(catalogFile()));

    const VaultItemRecord a = record(home() + "/Documents/a.pdf");
    VaultCatalogStore::update(a);
    const VaultCatalog loaded = VaultCatalogStore::load();
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_EQ(loaded.value(a.path), a);
    EXPECT_TRUE(setAsideFiles().isEmpty());
}

// The file format is pinned down: two-space indentation, records ordered by path, keys
// alphabetical inside each record, and dates as ISO text without milliseconds.
TEST_F(VaultCatalogStoreTest, WritesPrettyJsonWithPathsAndKeysSortedAndReadsDatesBackInWholeSeconds)
{
    const QString dir = home() + "/Documents/";
    // b is written first and has a non-ASCII name, size 42 and a quarter second on its date, so
    // sorting, UTF-8 output and truncation to seconds all show.
    VaultItemRecord b = record(dir + "b ñ.pdf", 42, T.addMSecs(250));
    VaultItemRecord a = record(dir + "a.md");
    VaultCatalogStore::update(b);
    VaultCatalogStore::update(a);

    const QByteArray text = readFile(catalogFile());
    // A newline followed by two spaces and a quote appears only in indented output, never in
    // compact JSON.
    EXPECT_TRUE(text.contains("\n  \"")) << text.constData();
    // "a.md" comes before "b ñ.pdf" in the file although it was written second.
    EXPECT_LT(text.indexOf(a.path.toUtf8()), text.indexOf(b.path.toUtf8()));
    const QList<QByteArray> keys = {"chunkCount", "fileHash", "fileName", "fileSize",
                                    "indexedAt", "modificationDate", "path", "status"};
    // Searches forward from b's path, the last record, so each key must turn up after the previous
    // one; a key out of order is not found and indexOf gives -1.
    qsizetype last = text.indexOf(b.path.toUtf8());
    for (const QByteArray &key : keys) {
        const qsizetype at = text.indexOf("\"" + key + "\"", last);
        EXPECT_GT(at, last) << key.constData();
        last = at;
    }
    // Both records carry this exact line, since b's extra 250 ms are not written; the key and
    // value are separated by space, colon, space.
    EXPECT_TRUE(text.contains("\"modificationDate\" : \"2026-03-05T14:07:09Z\"")) << text.constData();

    const VaultCatalog loaded = VaultCatalogStore::load();
    EXPECT_EQ(loaded.value(a.path), a);
    EXPECT_EQ(loaded.value(b.path).modificationDate, T);   // the quarter second is gone
    b.modificationDate = T;
    EXPECT_EQ(loaded.value(b.path), b);
    // ...and the same file, unchanged, still counts as up to date.
    EXPECT_TRUE(VaultCatalogStore::isUpToDate(b.path, 42, T.addMSecs(250)));
}

// remove always writes: on a missing file it creates an empty catalog, and for a path with no
// record it writes the same bytes back.
TEST_F(VaultCatalogStoreTest, RemoveRewritesTheFileInEveryCase)
{
    VaultCatalogStore::remove(home() + "/Documents/none.pdf");
    ASSERT_TRUE(QFileInfo::exists(catalogFile()));
    EXPECT_TRUE(VaultCatalogStore::load().isEmpty());

    const VaultItemRecord a = record(home() + "/Documents/a.pdf");
    const VaultItemRecord b = record(home() + "/Documents/b.pdf");
    VaultCatalogStore::update(a);
    VaultCatalogStore::update(b);
    const QByteArray before = readFile(catalogFile());
    VaultCatalogStore::remove(home() + "/Documents/none.pdf");
    EXPECT_EQ(readFile(catalogFile()), before);

    VaultCatalogStore::remove(a.path);
    // A real removal leaves only b.
    EXPECT_EQ(VaultCatalogStore::load().keys(), QStringList{b.path});
}

// isUpToDate needs a record for the path whose status is exactly "indexed", whose size matches,
// and whose date lies less than one second away in either direction. The bound is strict: 999 ms
// passes, 1000 ms fails.
TEST_F(VaultCatalogStoreTest, UpToDateNeedsIndexedStatusSameSizeAndLessThanOneSecond)
{
    const QString path = home() + "/Documents/a.pdf";
    const struct
    {
        const char *name;
        QString status;
        qint64 size;
        QDateTime modified;
        bool upToDate;
    } cases[] = {
        {"same", "indexed", 1000, T, true},
        {"0.999 s later", "indexed", 1000, T.addMSecs(999), true},
        {"0.999 s earlier", "indexed", 1000, T.addMSecs(-999), true},
        {"1.0 s later", "indexed", 1000, T.addMSecs(1000), false},
        {"1.0 s earlier", "indexed", 1000, T.addMSecs(-1000), false},
        {"other size", "indexed", 1001, T, false},
        {"other status", "failed", 1000, T, false},
        {"status case", "Indexed", 1000, T, false},
    };
    for (const auto &c : cases) {
        // The record is rewritten each round, so each case sees only its own status.
        VaultCatalogStore::update(record(path, 1000, T, c.status));
        EXPECT_EQ(VaultCatalogStore::isUpToDate(path, c.size, c.modified), c.upToDate) << c.name;
    }
    // A path with no record is never up to date.
    EXPECT_FALSE(VaultCatalogStore::isUpToDate(home() + "/Documents/b.pdf", 1000, T));
}

// Equality compares every field: two records built alike are equal, and changing any single one of
// the eight makes a copy unequal.
TEST_F(VaultCatalogStoreTest, RecordsAreEqualExactlyWhenAllEightFieldsAre)
{
    const VaultItemRecord base = record(home() + "/a.pdf");
    EXPECT_EQ(base, record(home() + "/a.pdf"));
    const std::function<void(VaultItemRecord &)> changes[] = {
        [](VaultItemRecord &r) { r.path += "x"; },
        [](VaultItemRecord &r) { r.fileName += "x"; },
        [](VaultItemRecord &r) { ++r.fileSize; },
        [](VaultItemRecord &r) { r.modificationDate = r.modificationDate.addSecs(1); },
        [](VaultItemRecord &r) { r.fileHash.clear(); },
        [](VaultItemRecord &r) { ++r.chunkCount; },
        [](VaultItemRecord &r) { r.indexedAt = r.indexedAt.addSecs(1); },
        [](VaultItemRecord &r) { r.status = "failed"; },
    };
    for (const auto &change : changes) {
        VaultItemRecord other = base;
        change(other);
        EXPECT_NE(other, base);
    }
}

// A damaged catalog reads as empty, as it always has, but the damaged file is kept aside
// before the next write replaces it.
TEST_F(VaultCatalogStoreTest, ADamagedCatalogIsSetAsideReadsAsEmptyAndIsNotOverwritten)
{
    // A well-formed one-record catalog in the encoder's compact form; each damaged case below is
    // made from it by one textual change that relies on that compact spelling.
    const QString good = QString::fromUtf8(Json::encode(VaultCatalog{{"/p.pdf", record("/p.pdf")}}));
    const struct
    {
        const char *name;
        QByteArray text;
    } cases[] = {
        {"not JSON", "{\"/p.pdf\": {"},
        {"empty file", ""},
        {"top level array", "[]"},
        {"record without status", good.toUtf8().replace(",\"status\":\"indexed\"", "")},
        {"size as text", good.toUtf8().replace("\"fileSize\":1000", "\"fileSize\":\"1000\"")},
        {"date in another form", good.toUtf8().replace("2026-03-05T14:07:09Z", "2026-03-05 14:07:09")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the whole folder also clears set-aside copies from the previous case, so
        // exactly one is expected each round.
        QDir(QFileInfo(catalogFile()).absolutePath()).removeRecursively();
        // Catches a replace pattern that matched nothing, which would leave good text and make the
        // case pass for the wrong reason.
        ASSERT_NE(c.text, good.toUtf8());
        writeFile(catalogFile(), c.text);

        // The load itself moves the damaged file away, so the catalog path is gone right after it.
        EXPECT_TRUE(VaultCatalogStore::load().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(catalogFile()));
        const QStringList aside = setAsideFiles();
        ASSERT_EQ(aside.size(), 1);
        // The set-aside copy keeps the damaged bytes unchanged.
        EXPECT_EQ(readFile(QFileInfo(catalogFile()).absolutePath() + "/" + aside.first()), c.text);

        const VaultItemRecord fresh = record(home() + "/Documents/new.pdf");
        // The next write starts a fresh catalog and neither replaces nor adds a set-aside copy.
        VaultCatalogStore::update(fresh);
        EXPECT_EQ(VaultCatalogStore::load(), (VaultCatalog{{fresh.path, fresh}}));
        EXPECT_EQ(setAsideFiles(), aside);
    }
    // Good text still loads: the damage above really was damage.
    writeFile(catalogFile(), good.toUtf8());
    // The undamaged text, written after the loop, loads with its one record.
    EXPECT_EQ(VaultCatalogStore::load().size(), 1);
}

// update and remove both check for damage before writing: the garbage is moved aside in each, then
// update leaves its one new record and remove leaves an empty catalog.
TEST_F(VaultCatalogStoreTest, ADamagedCatalogIsSetAsideBeforeUpdateOrRemoveWrites)
{
    for (const bool viaRemove : {false, true}) {
        QDir(QFileInfo(catalogFile()).absolutePath()).removeRecursively();
        writeFile(catalogFile(), "garbage");
        if (viaRemove)
            VaultCatalogStore::remove("/x.pdf");
        else
            VaultCatalogStore::update(record("/x.pdf"));
        EXPECT_EQ(setAsideFiles().size(), 1) << viaRemove;
        EXPECT_EQ(VaultCatalogStore::load().size(), viaRemove ? 0 : 1);
    }
}

// A path argument redirects both writing and reading; the default catalog never gets the record,
// so isUpToDate against it is false.
TEST_F(VaultCatalogStoreTest, ACatalogFileOfItsOwnIsUsedWhenGiven)
{
    const QString own = TestHome::root() + "/elsewhere/catalog.json";
    VaultCatalogStore::update(record("/a.pdf"), own);
    EXPECT_TRUE(QFileInfo::exists(own));
    EXPECT_TRUE(VaultCatalogStore::isUpToDate("/a.pdf", 1000, T, own));
    EXPECT_FALSE(VaultCatalogStore::isUpToDate("/a.pdf", 1000, T));
}

// Readers on another thread see either the old or the new file, never a part of one, and so
// never mistake a catalog being written for a damaged one.
TEST_F(VaultCatalogStoreTest, ReadersOnAnotherThreadNeverSeeAHalfWrittenCatalog)
{
    // Stays true while the main thread writes; the reader keeps loading until it turns false.
    std::atomic<bool> writing{true};
    auto reader = QtConcurrent::run([&writing] {
        int reads = 0;
        qsizetype largest = 0;
        bool shrank = false;
        // Loops until writing ends and at least one load has run, so the check happens even if
        // every write finishes first.
        while (writing.load() || reads == 0) {
            const qsizetype size = VaultCatalogStore::load().size();
            // Each update only adds a record, so the count can only grow; a count below one
            // already seen means a load caught the file mid-write.
            shrank = shrank || size < largest;
            largest = std::max(largest, size);
            ++reads;
        }
        return !shrank;
    });
    // Sixty distinct paths, so the final catalog must hold 60 records.
    for (int i = 0; i < 60; ++i)
        VaultCatalogStore::update(record(QStringLiteral("/docs/%1.pdf").arg(i)));
    writing = false;
    EXPECT_TRUE(reader.result());
    EXPECT_EQ(VaultCatalogStore::load().size(), 60);
    // No load during the writes mistook the file for damage.
    EXPECT_TRUE(setAsideFiles().isEmpty());
}

// Only the first 1024 * 1024 bytes are hashed: files sharing that prefix hash alike whatever
// follows, while changing its last byte changes the hash.
TEST_F(VaultCatalogStoreTest, HashCoversTheFirstMebibyteOnly)
{
    const QString dir = home() + "/Documents/";
    const QByteArray head(1024 * 1024, 'x');
    writeFile(dir + "a.bin", head + "tail one");
    writeFile(dir + "b.bin", head + "another tail");
    writeFile(dir + "c.bin", QByteArray(1024 * 1024 - 1, 'x') + "y" + "tail one");
    writeFile(dir + "abc.txt", "abc");
    writeFile(dir + "empty.txt", "");

    const QString a = VaultCatalogStore::computeFileHash(dir + "a.bin");
    // The hash is 64 hexadecimal characters in lower case.
    EXPECT_EQ(a.size(), 64);
    EXPECT_EQ(a, a.toLower());
    EXPECT_EQ(a, VaultCatalogStore::computeFileHash(dir + "b.bin"));
    EXPECT_NE(a, VaultCatalogStore::computeFileHash(dir + "c.bin"));
    // Fixed expected digests for the three-byte and empty files pin down the algorithm and the
    // text form.
    EXPECT_EQ(VaultCatalogStore::computeFileHash(dir + "abc.txt"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(VaultCatalogStore::computeFileHash(dir + "empty.txt"),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // A missing file gives an empty string rather than a hash.
    EXPECT_EQ(VaultCatalogStore::computeFileHash(dir + "missing.txt"), QString());
}

} // namespace

namespace {

// After an update the catalog file is readable and writable by its owner only (0600), and its
// folder is open to its owner only (0700).
TEST_F(VaultCatalogStoreTest, TheCatalogAndItsFolderAreTheUsersAlone)
{
    VaultCatalogStore::update(record("/a.pdf"));
    EXPECT_EQ(modeOf(catalogFile()), 0600);
    EXPECT_EQ(modeOf(QFileInfo(catalogFile()).absolutePath()), 0700);
}

// The modification time of a file that has just gone is an invalid date; a record holding one
// cannot be written, and the catalog stays as it was rather than becoming unreadable.
TEST_F(VaultCatalogStoreTest, ARecordWithoutAValidDateLeavesTheCatalogAsItWas)
{
    VaultCatalogStore::update(record("/a.pdf"));
    const QByteArray before = readFile(catalogFile());
    const QString gone = home() + "/Documents/gone.pdf";
    // QFileInfo on a path that does not exist gives an invalid QDateTime, which this record
    // carries.
    VaultCatalogStore::update(record(gone, 10, QFileInfo(gone).lastModified()));
    EXPECT_EQ(readFile(catalogFile()), before);
    EXPECT_EQ(VaultCatalogStore::load().size(), 1);
    EXPECT_TRUE(setAsideFiles().isEmpty());
}

// A FIFO in place of the catalog must not block a reader: isUpToDate returns false within the time
// limit, the FIFO is moved aside like damaged text, and an update then writes a regular catalog in
// its place.
TEST_F(VaultCatalogStoreTest, AFifoAtItsPathIsSetAsideWithoutWaiting)
{
    VaultCatalogStore::load();   // makes the folder
    ASSERT_EQ(::mkfifo(QFile::encodeName(catalogFile()).constData(), 0600), 0);
    bool upToDate = true;
    ASSERT_TRUE(finishesWithin([&] { upToDate = VaultCatalogStore::isUpToDate("/a.pdf", 1000, T); }));
    EXPECT_FALSE(upToDate);
    // Queried with QDir::System because a FIFO is not a regular file, so setAsideFiles would miss
    // it.
    EXPECT_EQ(QDir(QFileInfo(catalogFile()).absolutePath())
                  .entryList({QStringLiteral("vault_catalog.json.corrupt-*")}, QDir::System)
                  .size(),
              1);
    VaultCatalogStore::update(record("/a.pdf"));
    EXPECT_TRUE(VaultCatalogStore::isUpToDate("/a.pdf", 1000, T));
}

} // namespace
