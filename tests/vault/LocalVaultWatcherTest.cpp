#include "vault/LocalVaultWatcher.h"

#include "OrvantaTest.h"
#include "platform/Paths.h"
#include "vault/VaultCatalogStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace orvanta;
using namespace std::chrono_literals;
using orvanta::test::OrvantaTest;
using orvanta::test::runTask;
using orvanta::test::TestHome;
using orvanta::test::waitUntil;

namespace {

// What the owner saw: every offer, in order, and how it answered.
struct Owner
{
    QStringList offered;
    int returned = 0;
    int inFlight = 0;
    int mostInFlight = 0;
    std::chrono::milliseconds delay{0};                       // how long each offer takes
    std::function<bool(const QString &)> answer = [](const QString &) { return true; };
    std::function<void(const QString &)> during;              // runs while the offer is in flight
};

QCoro::Task<bool> offerTo(std::shared_ptr<Owner> owner, QString path)
{
    owner->offered.append(path);
    owner->mostInFlight = std::max(owner->mostInFlight, ++owner->inFlight);
    if (owner->during)
        owner->during(path);
    if (owner->delay > 0ms) {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(owner->delay);
        co_await timer;
    }
    --owner->inFlight;
    ++owner->returned;
    co_return owner->answer(path);
}

LocalVaultWatcher::OfferCallback callbackFor(std::shared_ptr<Owner> owner)
{
    return [owner](QString path) { return offerTo(owner, path); };
}

class LocalVaultWatcherTest : public OrvantaTest
{
protected:
    void SetUp() override
    {
        vault = Paths::vaultDir();
        owner = std::make_shared<Owner>();
    }

    std::unique_ptr<LocalVaultWatcher> makeWatcher(std::chrono::milliseconds debounce = LocalVaultWatcher::defaultDebounce)
    {
        return std::make_unique<LocalVaultWatcher>(vault, callbackFor(owner), VaultCatalogStore::catalogURL(), debounce);
    }

    QString put(const QString &relative, const QByteArray &content = "content")
    {
        const QString path = vault + "/" + relative;
        writeFile(path, content);
        return path;
    }

    static void setModified(const QString &path, const QDateTime &when)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
    }

    QStringList offeredRelative() const
    {
        QStringList relative;
        for (const QString &path : owner->offered)
            relative.append(path.mid(vault.size() + 1));
        relative.sort();
        return relative;
    }

    QStringList rescan(LocalVaultWatcher &watcher)
    {
        owner->offered.clear();
        runTask(watcher.rescan());
        return offeredRelative();
    }

    QString vault;
    std::shared_ptr<Owner> owner;
};

TEST_F(LocalVaultWatcherTest, CreatesTheVaultFolderAndDefaultVaultURLRecreatesIt)
{
    EXPECT_EQ(LocalVaultWatcher::defaultVaultURL(), home() + "/Documents/Orvanta Vault");
    ASSERT_TRUE(QDir(vault).removeRecursively());
    auto watcher = makeWatcher();
    EXPECT_TRUE(QFileInfo(vault).isDir());
    EXPECT_EQ(watcher->vaultURL(), vault);
    ASSERT_TRUE(QDir(vault).removeRecursively());
    EXPECT_EQ(LocalVaultWatcher::defaultVaultURL(), vault);
    EXPECT_TRUE(QFileInfo(vault).isDir());
    EXPECT_EQ(LocalVaultWatcher::defaultDebounce, 500ms);
}

TEST_F(LocalVaultWatcherTest, OffersEachNewDocumentOnceWithTheGuardsPath)
{
    put("a.pdf");
    put("sub/deeper/b.md");
    auto watcher = makeWatcher();
    EXPECT_EQ(rescan(*watcher), (QStringList{"a.pdf", "sub/deeper/b.md"}));
    EXPECT_EQ(owner->offered.first(), vault + "/a.pdf");
    EXPECT_EQ(rescan(*watcher), QStringList());
    put("c.txt");
    EXPECT_EQ(rescan(*watcher), QStringList{"c.txt"});
}

TEST_F(LocalVaultWatcherTest, SkipsMemoriesHiddenItemsLinksAndWhatTheGuardRejects)
{
    const QString outside = home() + "/Documents/outside";
    writeFile(outside + "/linked.pdf", "x");
    for (const char *name : {"Memories/note.md", "Memories.pdf", "Memories 2/a.pdf", "a/Memories/b.pdf",
                             ".hidden.pdf", ".hiddenfolder/x.pdf", "a/.git/y.md", "program.exe", "noextension",
                             "a..b.pdf", "a/Memories.pdf", "plain.pdf", "x/Memoriesque/c.txt"})
        put(name);
    ASSERT_TRUE(QFile::link(outside, vault + "/linkedfolder"));
    ASSERT_TRUE(QFile::link(outside + "/linked.pdf", vault + "/linkedfile.pdf"));
    ASSERT_EQ(mkfifo(QFile::encodeName(vault + "/pipe.txt").constData(), 0600), 0);

    auto watcher = makeWatcher();
    EXPECT_EQ(rescan(*watcher), (QStringList{"a/Memories.pdf", "plain.pdf", "x/Memoriesque/c.txt"}));
}

TEST_F(LocalVaultWatcherTest, ARefusedDocumentComesBackAtTheNextScanAndAnAcceptedOneOnlyWhenItChanges)
{
    const QString refused = put("refused.pdf");
    const QString accepted = put("accepted.pdf");
    const QDateTime t0 = QDateTime::currentDateTimeUtc().addSecs(-100);
    setModified(refused, t0);
    setModified(accepted, t0);
    owner->answer = [refused](const QString &path) { return path != refused; };

    auto watcher = makeWatcher();
    EXPECT_EQ(rescan(*watcher), (QStringList{"accepted.pdf", "refused.pdf"}));
    EXPECT_EQ(rescan(*watcher), QStringList{"refused.pdf"});

    setModified(accepted, t0.addSecs(-10));   // backwards: not a change for this watcher
    EXPECT_EQ(rescan(*watcher), QStringList{"refused.pdf"});
    setModified(accepted, t0.addSecs(10));
    EXPECT_EQ(rescan(*watcher), (QStringList{"accepted.pdf", "refused.pdf"}));

    // A new watcher remembers nothing: what the catalog does not list is offered again.
    owner->answer = [](const QString &) { return true; };
    auto another = makeWatcher();
    EXPECT_EQ(rescan(*another), (QStringList{"accepted.pdf", "refused.pdf"}));
}

TEST_F(LocalVaultWatcherTest, AFileTheCatalogListsAsIndexedAndUnchangedIsNotOffered)
{
    const QDateTime t = QDateTime::fromString("2026-03-05T14:07:09Z", Qt::ISODate);
    const struct
    {
        const char *name;
        qint64 msAway;
        QString status;
        qint64 sizeDelta;
        bool offered;
    } cases[] = {
        {"same", 0, "indexed", 0, false},
        {"0.9 s away", 900, "indexed", 0, false},
        {"1.0 s away", 1000, "indexed", 0, true},
        {"other status", 0, "failed", 0, true},
        {"other size", 0, "indexed", 1, true},
    };
    for (const auto &c : cases) {
        const QString path = put(QString::fromLatin1(c.name) + ".txt", "twelve bytes");
        setModified(path, t.addMSecs(c.msAway));
        VaultCatalogStore::update(
            VaultItemRecord{path, QFileInfo(path).fileName(), 12 + c.sizeDelta, t, "", 3, t, c.status});
    }
    auto watcher = makeWatcher();
    QStringList expected;
    for (const auto &c : cases) {
        if (c.offered)
            expected.append(QString::fromLatin1(c.name) + ".txt");
    }
    expected.sort();
    EXPECT_EQ(rescan(*watcher), expected);
}

TEST_F(LocalVaultWatcherTest, ADamagedCatalogIsSetAsideAndEveryDocumentIsOffered)
{
    put("a.pdf");
    writeFile(VaultCatalogStore::catalogURL(), "{ not json");
    auto watcher = makeWatcher();
    EXPECT_EQ(rescan(*watcher), QStringList{"a.pdf"});
    EXPECT_FALSE(QFileInfo::exists(VaultCatalogStore::catalogURL()));
    EXPECT_EQ(QDir(Paths::bundleSupportDir()).entryList({"vault_catalog.json.corrupt-*"}, QDir::Files).size(), 1);
}

// Offers are awaited one at a time, and rescan() returns only when the last one has.
TEST_F(LocalVaultWatcherTest, RescanFinishesAfterEveryOfferHasReturnedOneAtATime)
{
    for (const char *name : {"1.txt", "2.txt", "3.txt"})
        put(name);
    owner->delay = 30ms;
    auto watcher = makeWatcher();
    runTask(watcher->rescan());
    EXPECT_EQ(owner->offered.size(), 3);
    EXPECT_EQ(owner->returned, 3);
    EXPECT_EQ(owner->mostInFlight, 1);
}

TEST_F(LocalVaultWatcherTest, StartScansOnceEvenWhenCalledTwice)
{
    put("a.pdf");
    auto watcher = makeWatcher();
    QSignalSpy scans(watcher.get(), &LocalVaultWatcher::scanFinished);
    watcher->start();
    watcher->start();
    EXPECT_TRUE(owner->offered.isEmpty());   // the initial scan runs after start() returns
    ASSERT_TRUE(scans.wait(5000));
    EXPECT_EQ(offeredRelative(), QStringList{"a.pdf"});
    EXPECT_FALSE(scans.wait(1500));
    EXPECT_EQ(scans.size(), 1);
}

TEST_F(LocalVaultWatcherTest, ABurstOfChangesYieldsOneScanAfterTheLastOfThem)
{
    const auto debounce = 800ms;   // wide enough that the burst below always fits inside it
    auto watcher = makeWatcher(debounce);
    QSignalSpy scans(watcher.get(), &LocalVaultWatcher::scanFinished);
    watcher->start();
    ASSERT_TRUE(scans.wait(5000));
    scans.clear();

    QElapsedTimer sinceLastChange;
    for (int i = 0; i < 10; ++i) {
        put(QStringLiteral("burst-%1.txt").arg(i));
        sinceLastChange.start();
    }
    ASSERT_TRUE(scans.wait(5000));
    EXPECT_GE(sinceLastChange.elapsed(), debounce.count());
    EXPECT_EQ(owner->offered.size(), 10);
    EXPECT_FALSE(scans.wait(int(debounce.count()) * 2));
    EXPECT_EQ(scans.size(), 1);
}

TEST_F(LocalVaultWatcherTest, AFileInASubfolderWaitsForTheNextScan)
{
    QDir().mkpath(vault + "/sub");
    auto watcher = makeWatcher(200ms);
    QSignalSpy scans(watcher.get(), &LocalVaultWatcher::scanFinished);
    watcher->start();
    ASSERT_TRUE(scans.wait(5000));
    put("sub/new.pdf");
    EXPECT_FALSE(scans.wait(1000));
    EXPECT_EQ(rescan(*watcher), QStringList{"sub/new.pdf"});
}

TEST_F(LocalVaultWatcherTest, AFileThatGoesAwayDuringTheScanIsSkippedAndOfferedWhenItIsBack)
{
    const QStringList names = {"1.txt", "2.txt", "3.txt"};
    for (const QString &name : names)
        put(name);
    // While the owner works on the first offer, the other files are taken away.
    QStringList taken;
    owner->during = [&](const QString &offered) {
        if (owner->offered.size() > 1)
            return;
        for (const QString &name : names) {
            if (vault + "/" + name != offered && QFile::remove(vault + "/" + name))
                taken.append(name);
        }
    };
    auto watcher = makeWatcher();
    EXPECT_EQ(rescan(*watcher).size(), 1);
    ASSERT_EQ(taken.size(), 2);

    owner->during = nullptr;
    for (const QString &name : taken)
        put(name);
    EXPECT_EQ(rescan(*watcher), taken);
}

TEST_F(LocalVaultWatcherTest, AnUnreadableFileIsSkippedUntilItCanBeRead)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    const QString locked = put("locked.pdf");
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::WriteOwner));
    auto watcher = makeWatcher();
    EXPECT_EQ(rescan(*watcher), QStringList());
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_EQ(rescan(*watcher), QStringList{"locked.pdf"});
}

// A name that is not valid UTF-8 (copied from an old archive or another system) cannot reach
// the engine, which is handed documents by path as JSON text: such a document, and every one
// below a folder with such a name, is never offered, and the log names it once per watcher with
// the bytes that are not text escaped. Its decoded form never stands in for it, not even where
// a file of that very name exists. Files the guard refuses are not mentioned.
TEST_F(LocalVaultWatcherTest, ADocumentWhoseNameIsNotTextIsLoggedOnceAndNeverOffered)
{
    const auto createRaw = [this](const QByteArray &relative) {
        const QByteArray path = QFile::encodeName(vault) + '/' + relative;
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << path.toStdString();
        ASSERT_EQ(::write(fd, "content", 7), 7);
        ::close(fd);
    };
    put("ok.txt");
    put(QStringLiteral("caf\uFFFD.txt"));   // what the name below decodes to, as a name of its own
    createRaw("caf\xE9.txt");
    ASSERT_EQ(::mkdir((QFile::encodeName(vault) + "/Informes \xFF").constData(), 0755), 0);
    createRaw("Informes \xFF/a.pdf");
    createRaw("programa\xE9.exe");
    const auto skipped = [] {
        QStringList lines;
        for (const QString &line : logLines()) {
            if (line.contains(QLatin1String("vault.skip.name_not_utf8")))
                lines.append(line.mid(line.indexOf(QLatin1String("vault.skip"))));
        }
        lines.sort();
        return lines;
    };
    const QStringList once{QStringLiteral("vault.skip.name_not_utf8 [Informes \\xFF/a.pdf]"),
                           QStringLiteral("vault.skip.name_not_utf8 [caf\\xE9.txt]")};

    auto watcher = makeWatcher();
    EXPECT_EQ(rescan(*watcher), (QStringList{QStringLiteral("caf\uFFFD.txt"), QStringLiteral("ok.txt")}));
    EXPECT_EQ(skipped(), once);
    EXPECT_EQ(rescan(*watcher), QStringList());
    EXPECT_EQ(skipped(), once);

    // A new watcher (the app's next start) says it again.
    auto next = makeWatcher();
    owner->offered.clear();
    runTask(next->rescan());
    EXPECT_EQ(skipped().size(), 4);
}

TEST_F(LocalVaultWatcherTest, AnOfferThatThrowsCountsAsRefusedAndTheScanGoesOn)
{
    put("a.pdf");
    put("b.pdf");
    owner->answer = [this](const QString &path) -> bool {
        if (path.endsWith("a.pdf"))
            throw std::runtime_error("ingestion blew up");
        return true;
    };
    auto watcher = makeWatcher();
    EXPECT_EQ(rescan(*watcher), (QStringList{"a.pdf", "b.pdf"}));
    owner->answer = [](const QString &) { return true; };
    EXPECT_EQ(rescan(*watcher), QStringList{"a.pdf"});
}

TEST_F(LocalVaultWatcherTest, AWatcherReleasedDuringAnOfferEndsItsScanQuietly)
{
    put("a.pdf");
    put("b.pdf");
    owner->delay = 20ms;
    auto watcher = makeWatcher();
    LocalVaultWatcher *raw = watcher.release();
    owner->during = [raw](const QString &) { raw->deleteLater(); };
    QPointer<LocalVaultWatcher> guard(raw);
    runTask(raw->rescan());
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(owner->offered.size(), 1);
    EXPECT_EQ(owner->returned, 1);
}

TEST_F(LocalVaultWatcherTest, KeepsWatchingAVaultFolderThatWasDeletedAndRecreated)
{
    auto watcher = makeWatcher(200ms);
    QSignalSpy scans(watcher.get(), &LocalVaultWatcher::scanFinished);
    watcher->start();
    ASSERT_TRUE(scans.wait(5000));
    ASSERT_TRUE(QDir(vault).removeRecursively());
    // The scan that follows makes a new, empty folder at the vault's path.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(vault).isDir(); }));
    ASSERT_TRUE(waitUntil([&] { return scans.size() >= 2; }));
    put("after.pdf");
    ASSERT_TRUE(waitUntil([&] { return !owner->offered.isEmpty(); }));
    EXPECT_EQ(offeredRelative(), QStringList{"after.pdf"});
}

TEST_F(LocalVaultWatcherTest, UsesTheCatalogFileItIsGiven)
{
    const QString path = put("a.pdf");
    const QString catalog = TestHome::root() + "/own/catalog.json";
    const QFileInfo info(path);
    VaultCatalogStore::update(VaultItemRecord{path, "a.pdf", info.size(), info.lastModified().toUTC(), "", 1,
                                              QDateTime::currentDateTimeUtc(), "indexed"},
                              catalog);
    LocalVaultWatcher watcher(vault, callbackFor(owner), catalog);
    EXPECT_EQ(rescan(watcher), QStringList());
    EXPECT_EQ(rescan(*makeWatcher()), QStringList{"a.pdf"});
}

// The owner's ingestion records each document in the catalog before it answers; every later
// scan, and every new watcher, then finds it up to date.
TEST_F(LocalVaultWatcherTest, ADocumentTheOwnerRecordsInTheCatalogIsNotOfferedAgainByAnyWatcher)
{
    put("a.pdf");
    put("b.pdf");
    owner->during = [](const QString &path) {
        const QFileInfo info(path);
        VaultCatalogStore::update(VaultItemRecord{path, info.fileName(), info.size(), info.lastModified().toUTC(),
                                                  VaultCatalogStore::computeFileHash(path), 2,
                                                  QDateTime::currentDateTimeUtc(), "indexed"});
    };
    owner->answer = [](const QString &) { return false; };   // the catalog alone must keep them out
    auto watcher = makeWatcher();
    EXPECT_EQ(rescan(*watcher), (QStringList{"a.pdf", "b.pdf"}));
    EXPECT_EQ(rescan(*watcher), QStringList());
    EXPECT_EQ(rescan(*makeWatcher()), QStringList());
    put("b.pdf", "changed and longer");
    EXPECT_EQ(rescan(*watcher), QStringList{"b.pdf"});
}

} // namespace
