// The vault tab as a user sees it: a fixture vault with catalog states in the test home, the
// rows with their badges, the metric cards, the search, Retry against the test engine, delete
// with its confirmation, the file manager button, both languages and the picture; and the
// browser under it, which scans on a worker.
#include "DesktopOpener.h"
#include "OrvantaL10n.h"
#include "OrvantaTheme.h"
#include "VaultBrowser.h"

#include "QtPrinters.h"
#include "ReadinessTesting.h"
#include "ViewHarness.h"

#include "async/LongWait.h"
#include "vault/FileSecurityGuard.h"
#include "vault/VaultCatalogStore.h"
#include "vault/VaultItemRecord.h"
#include "vault/VaultScanner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QQuickItem>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>

using namespace orvanta;
using orvanta::test::ViewHarness;

namespace {

// Tests for the vault tab, driven through a fixture that builds real files and catalog records in
// the test home and then loads the view against an AppModel. Each test writes files with put,
// optionally gives them catalog records with record, and then calls loadView. loadView builds the
// model lazily, so a test that calls makeOnline or sets model first keeps its own, and it returns
// only once the VaultBrowser's first scan has finished. Assertions locate visible items by
// objectName through shownWithin, which orders them top to bottom. BusyWorkers occupies the
// long-wait pool so that scans queue behind it, and RecordingOpener replaces the shared desktop
// opener while it lives.
const QSize windowSize(900, 760);
// Requests recorded by the test engine are looked up under this endpoint: requestedPaths reads
// their bodies, and AFailedRetryStaysARetry routes a 503 reply to it.
const QString fileEndpoint = QStringLiteral("/api/ingest/file");

// While alive, it is the shared DesktopOpener; it records each requested URL and reports success
// without opening anything. Its destructor clears the shared pointer, so nothing keeps a pointer
// to the destroyed opener after the test.
class RecordingOpener final : public DesktopOpener
{
public:
    RecordingOpener() { DesktopOpener::setShared(this); }
    ~RecordingOpener() override { DesktopOpener::setShared(nullptr); }
    bool openUrl(const QUrl &url) override
    {
        opened.append(url);
        return true;
    }
    QList<QUrl> opened;
};

// Every worker of the long-wait pool held until release(): a walk asked for meanwhile waits its
// turn, while the test's thread goes on.
class BusyWorkers
{
public:
    // Queues one task per pool thread, each blocking on the semaphore, so every worker is busy and
    // any LongWait::run queued afterwards stays queued until release(). This relies on the pool's
    // thread count not changing while the object lives.
    BusyWorkers()
        : m_count(LongWait::pool()->maxThreadCount())
    {
        for (int i = 0; i < m_count; ++i)
            LongWait::run([this] { m_gate.acquire(); });
    }
    // The tasks capture this, so waitForDone must return before m_gate is destroyed; otherwise a
    // task could still be waiting on a semaphore that no longer exists.
    ~BusyWorkers()
    {
        release();
        LongWait::pool()->waitForDone();
    }
    // Releases one permit per blocked task. Zeroing m_count makes a later call, such as the one in
    // the destructor after an explicit release(), hand out no extra permits.
    void release()
    {
        m_gate.release(m_count);
        m_count = 0;
    }

private:
    QSemaphore m_gate;
    int m_count;
};

// Returns noon, unless an hour is given, on the given day of one fixed month in UTC, so file times
// do not depend on the machine's time zone; a larger day is a newer file.
QDateTime march(int day, int hour = 12)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, 0), QTimeZone::utc());
}

class VaultViewTest : public test::ReadinessTest
{
protected:
    // Forces English, so the expected texts in most tests are the English ones;
    // EveryTextInBothLanguages switches the language afterwards.
    void SetUp() override
    {
        ReadinessTest::SetUp();
        OrvantaL10n::shared().setManual(QStringLiteral("en"));
    }

    QString documents() const { return home() + QStringLiteral("/Documents"); }
    // The vault as the catalog keys it.
    QString vault() const
    {
        const QString folder = documents() + QStringLiteral("/Orvanta Vault");
        QDir().mkpath(folder);
        // Makes the folder on every call, so files can be written before any scan. Resolving links
        // means that when "Orvanta Vault" is itself a link, the returned path starts with the real
        // folder, which is the form rows and catalog records carry.
        return FileSecurityGuard::resolveLinks(folder);
    }

    // A file of `size` bytes at `relative` in the vault, last changed at `modified`.
    QString put(const QString &relative, qint64 size, const QDateTime &modified) const
    {
        const QString path = vault() + QLatin1Char('/') + relative;
        // The size is narrowed to int; the largest fixture size, 2'500'000, fits.
        writeFile(path, QByteArray(int(size), 'x'));
        QFile file(path);
        // Writing sets the modification time to now, so it is set again afterwards; the
        // newest-first order of rows depends on this. Failure is only an EXPECT, so the path is
        // still returned.
        EXPECT_TRUE(file.open(QIODevice::ReadWrite) && file.setFileTime(modified, QFileDevice::FileModificationTime));
        return path;
    }

    static void record(const QString &path, const QString &status)
    {
        // Stores a catalog record keyed by the full path, with the file name and the given status;
        // the other fields are fixed. In ListsTheVaults... only "indexed" gives the badge, while
        // "failed" or no record gives Retry.
        VaultCatalogStore::update(VaultItemRecord{path, QFileInfo(path).fileName(), 1, march(1), {}, 3, march(1), status});
    }

    // The fixture: six documents of the vault's own, newest first as listed, and what must
    // never be listed beside them.
    void putFixtureVault()
    {
        // Days 6, 5, 4, 3, 2 and 1 give exactly the order in fixtureNames. report.pdf also gets
        // the hour 10, which the date check reads back.
        record(put(QStringLiteral("sub/deep.txt"), 4, march(6)), QStringLiteral("indexed"));
        record(put(QStringLiteral("report.pdf"), 1500, march(5, 10)), QStringLiteral("indexed"));
        record(put(QStringLiteral("notes.MD"), 2'500'000, march(4)), QStringLiteral("failed"));
        put(QStringLiteral("data.csv"), 10, march(3));
        put(QStringLiteral("OldMemories/w.pdf"), 3, march(2));
        put(QStringLiteral("noext"), 2, march(1));

        // Every excluded file gets day 7, newer than all fixture files, so one that leaked into
        // the list would head it and break the equality check at once.
        for (const char *skipped : {"Memories.pdf", "Memories/x.md", "a/Memories/y.txt", ".hidden.txt", ".secret/z.txt",
                                    ".DS_Store"})
            put(QString::fromLatin1(skipped), 5, march(7));
        writeFile(documents() + QStringLiteral("/outside.pdf"), "the user's own");
        writeFile(documents() + QStringLiteral("/Elsewhere/inside.txt"), "not the vault's");
        // One link to a file and one to a folder, both outside the vault; neither the link nor
        // what it reaches may appear.
        EXPECT_TRUE(QFile::link(documents() + QStringLiteral("/outside.pdf"), vault() + QStringLiteral("/link.pdf")));
        EXPECT_TRUE(QFile::link(documents() + QStringLiteral("/Elsewhere"), vault() + QStringLiteral("/linked")));
    }
    // Two small documents: the newer one indexed, the older one not.
    void putIndexedAndPending(const QString &indexed, const QString &pending) const
    {
        // The indexed file is a day newer, so it is always the first row and the pending one the
        // second.
        record(put(indexed, 3, march(3)), QStringLiteral("indexed"));
        put(pending, 3, march(2));
    }
    static QStringList fixtureNames()
    {
        return {QStringLiteral("deep.txt"), QStringLiteral("report.pdf"), QStringLiteral("notes.MD"),
                QStringLiteral("data.csv"), QStringLiteral("w.pdf"),      QStringLiteral("noext")};
    }
    // 4 + 1500 + 2500000 + 10 + 3 + 2 = 2501519 bytes. Only the six listed files count; the 5-byte
    // excluded files are not included.
    static constexpr qint64 fixtureBytes = 4 + 1500 + 2'500'000 + 10 + 3 + 2;

    // The vault tab built as the chat screen builds it, once its first scan is in.
    QObject *loadView(ViewHarness &view)
    {
        // Keeps a model made earlier by makeOnline or set by the test; only a missing one is
        // replaced by a ready model.
        if (!model)
            model = makeReadyModel();
        view.setBackground(OrvantaTheme::bg());
        QObject *root = view.loadType(QStringLiteral("VaultView"), {{QStringLiteral("model"), QVariant::fromValue(model.get())}});
        // A null return lets callers stop with ASSERT_TRUE(loadView(view)) when the type fails to
        // load.
        if (!root)
            return nullptr;
        EXPECT_TRUE(waitForScan(view));
        return root;
    }
    // A model whose engine answers and is known online, with the memory model on disk.
    void makeOnline()
    {
        // The engine and the model file are in place before the model is built, so refreshHealth
        // already sees it online; any earlier model is replaced.
        engineUp();
        putModelFile(QStringLiteral("embed.gguf"));
        model = makeReadyModel();
        test::runTask(model->refreshHealth());
        EXPECT_TRUE(model->kavrinOnline());
    }

    static VaultBrowser *browserOf(ViewHarness &view)
    {
        return qobject_cast<VaultBrowser *>(view.find(QStringLiteral("vaultBrowser")));
    }
    static bool waitForScan(ViewHarness &view)
    {
        VaultBrowser *browser = browserOf(view);
        // Requiring both hasScanned and !scanning means a rescan still running is not mistaken for
        // a finished one. Without a browser the result is false.
        return browser && test::waitUntil([browser] { return browser->hasScanned() && !browser->scanning(); })
            && view.settle();
    }

    // The visible items called `objectName` under `root`, top to bottom.
    static QList<QQuickItem *> shownWithin(QQuickItem *root, const QString &objectName)
    {
        // Depth-first walk that skips an invisible item together with its whole subtree, so parts
        // of hidden rows or hidden badges are never found.
        QList<QQuickItem *> found;
        std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
            if (!item->isVisible())
                return;
            if (item->objectName() == objectName)
                found.append(item);
            for (QQuickItem *child : item->childItems())
                collect(child);
        };
        collect(root);
        // stable_sort by scene y keeps tree order for items at the same height; with that, first()
        // is the topmost match.
        std::stable_sort(found.begin(), found.end(), [](const QQuickItem *a, const QQuickItem *b) {
            return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y();
        });
        return found;
    }
    static QList<QQuickItem *> rows(ViewHarness &view)
    {
        return shownWithin(view.window()->contentItem(), QStringLiteral("vaultDocumentRow"));
    }
    // Returns null when no visible match exists, so part(...) != nullptr reads as "this part is
    // shown".
    static QQuickItem *part(QQuickItem *row, const QString &objectName)
    {
        const QList<QQuickItem *> parts = shownWithin(row, objectName);
        return parts.isEmpty() ? nullptr : parts.first();
    }
    static QString partText(QQuickItem *row, const QString &objectName)
    {
        QQuickItem *item = part(row, objectName);
        // A missing part gives an empty string rather than failing, so comparisons against it fail
        // with a readable diff.
        return item ? item->property("text").toString() : QString();
    }
    static QStringList rowNames(ViewHarness &view)
    {
        QStringList names;
        for (QQuickItem *row : rows(view))
            names.append(partText(row, QStringLiteral("vaultDocumentName")));
        return names;
    }
    static QQuickItem *rowNamed(ViewHarness &view, const QString &name)
    {
        for (QQuickItem *row : rows(view)) {
            if (partText(row, QStringLiteral("vaultDocumentName")) == name)
                return row;
        }
        // Records a failure but does not stop the test; callers ASSERT on the null result where
        // they go on to use the row.
        ADD_FAILURE() << "no row " << name.toStdString();
        return nullptr;
    }
    static void clickPart(ViewHarness &view, QQuickItem *row, const QString &objectName)
    {
        // A null row or a missing part fails the test and skips the click; the click lands at the
        // part's centre in scene coordinates.
        QQuickItem *target = row ? part(row, objectName) : nullptr;
        ASSERT_TRUE(target) << objectName.toStdString();
        view.clickAt(target->mapToScene(QPointF(target->width() / 2, target->height() / 2)));
    }
    // Whether some visible Text in the window (popups included) reads `text`.
    static bool showsText(ViewHarness &view, const QString &text)
    {
        // Only visible QQuickText items with exactly this text count; any_of stops at the first
        // match.
        std::function<bool(QQuickItem *)> search = [&](QQuickItem *item) {
            if (!item->isVisible())
                return false;
            if (item->inherits("QQuickText") && item->property("text").toString() == text)
                return true;
            const QList<QQuickItem *> children = item->childItems();
            return std::any_of(children.cbegin(), children.cend(), search);
        };
        return search(view.window()->contentItem());
    }
    static QString textOf(ViewHarness &view, const char *objectName)
    {
        return view.read(QString::fromLatin1(objectName), "text").toString();
    }
    static QString cardText(ViewHarness &view, const char *card, const char *part)
    {
        // Finds the card by its objectName and then its first visible part with the given name; an
        // empty string means either is missing.
        QQuickItem *item = VaultViewTest::part(view.item(QString::fromLatin1(card)), QString::fromLatin1(part));
        return item ? item->property("text").toString() : QString();
    }

    QStringList requestedPaths()
    {
        QStringList paths;
        // The "path" field of each recorded JSON body, in the order the engine recorded them.
        for (const test::RecordedRequest &request : engine().requests(fileEndpoint))
            paths.append(request.jsonObject().value(QStringLiteral("path")).toString());
        return paths;
    }

    // Kept across loadView calls, so several views in one test share one model.
    std::unique_ptr<AppModel> model;
};

// ---- What the tab shows ----------------------------------------------------------------------

TEST_F(VaultViewTest, ListsTheVaultsOwnDocumentsNewestFirstWithTheirStateAndTheCards)
{
    putFixtureVault();
    ViewHarness view(windowSize);
    ASSERT_TRUE(loadView(view));
    view.saveScreenshot(QStringLiteral("vault-documents.png"));

    // Nothing in a memories folder, hidden, linked or ".DS_Store"; "OldMemories" is a folder
    // like any other.
    EXPECT_EQ(rowNames(view), fixtureNames());
    // 6, not more: the excluded files and the links are not counted.
    EXPECT_EQ(cardText(view, "documentsCard", "metricValue"), QStringLiteral("6"));
    EXPECT_EQ(cardText(view, "vectorSearchCard", "metricValue"), QStringLiteral("HNSW Active"));
    // 2501519 bytes shown as "2.5 MB".
    EXPECT_EQ(cardText(view, "diskSpaceCard", "metricValue"), QStringLiteral("2.5 MB"));
    EXPECT_FALSE(view.isShown(QStringLiteral("vaultEmptyPlaceholder")));

    struct Expected
    {
        const char *name;
        bool indexed;
        const char *symbol;
        QColor colour;
    };
    // The icon follows the extension regardless of case: notes.MD and pending.md in
    // ThePictureHasTheThemesColours both get indigo. w.pdf, in a folder named OldMemories, is
    // treated like report.pdf, and a name without an extension gets the generic symbol in the dim
    // text colour.
    const Expected expected[] = {
        {"deep.txt", true, "doc.plaintext.fill", OrvantaTheme::systemBlue()},
        {"report.pdf", true, "doc.text.fill", OrvantaTheme::systemRed()},
        {"notes.MD", false, "square.text.square.fill", OrvantaTheme::systemIndigo()},   // a record, but "failed"
        {"data.csv", false, "tablecells.fill", OrvantaTheme::systemGreen()},             // no record
        {"w.pdf", false, "doc.text.fill", OrvantaTheme::systemRed()},
        {"noext", false, "doc.fill", OrvantaTheme::textDim()},
    };
    for (const Expected &e : expected) {
        QQuickItem *row = rowNamed(view, QString::fromLatin1(e.name));
        ASSERT_TRUE(row);
        // Each row shows exactly one of the badge or Retry.
        EXPECT_EQ(part(row, QStringLiteral("vaultIndexedBadge")) != nullptr, e.indexed) << e.name;
        EXPECT_EQ(part(row, QStringLiteral("vaultRetryButton")) != nullptr, !e.indexed) << e.name;
        if (e.indexed)
            EXPECT_EQ(partText(row, QStringLiteral("vaultIndexedText")), QStringLiteral("Indexed"));
        else
            EXPECT_EQ(partText(row, QStringLiteral("vaultRetryText")), QStringLiteral("Retry"));
        QQuickItem *icon = part(row, QStringLiteral("vaultFileIcon"));
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->property("symbol").toString(), QString::fromLatin1(e.symbol)) << e.name;
        EXPECT_EQ(icon->property("color").value<QColor>(), e.colour) << e.name;
    }

    // The detail line: size in the byte format, a dot, the date in the regional format.
    QQuickItem *report = rowNamed(view, QStringLiteral("report.pdf"));
    EXPECT_EQ(partText(report, QStringLiteral("vaultDocumentSize")), VaultScanner::byteText(1500));
    EXPECT_EQ(partText(report, QStringLiteral("vaultDocumentDate")), QStringLiteral("Mar 5, 2026 at 10:00 AM"));
    // documentId is the full path under the resolved vault.
    EXPECT_EQ(report->property("documentId").toString(), vault() + QStringLiteral("/report.pdf"));
}

TEST_F(VaultViewTest, AnEmptyVaultShowsThePlaceholderAndZeroes)
{
    ViewHarness view(windowSize);
    ASSERT_TRUE(loadView(view));
    view.saveScreenshot(QStringLiteral("vault-empty.png"));

    EXPECT_TRUE(rows(view).isEmpty());
    EXPECT_TRUE(view.isShown(QStringLiteral("vaultEmptyPlaceholder")));
    EXPECT_EQ(textOf(view, "vaultEmptyTitle"), QStringLiteral("No documents in vault"));
    EXPECT_EQ(cardText(view, "documentsCard", "metricValue"), QStringLiteral("0"));
    // Zero bytes read "0 KB", not a count of bytes.
    EXPECT_EQ(cardText(view, "diskSpaceCard", "metricValue"), QStringLiteral("0 KB"));
}

TEST_F(VaultViewTest, TheSearchFiltersNamesAndLeavesTheCardsAlone)
{
    putFixtureVault();
    // Hour 6 of day 1 is older than noext (day 1, noon), so this file is listed last, which is why
    // all appends it at the end.
    put(QStringLiteral("my report.txt"), 1, march(1, 6));
    ViewHarness view(windowSize);
    ASSERT_TRUE(loadView(view));
    const QStringList all = fixtureNames() << QStringLiteral("my report.txt");

    struct Case
    {
        const char *typed;
        QStringList shown;
    };
    // Blank input shows everything, yet a leading space in a real query is kept: " report" skips
    // report.pdf. "sub" finds nothing although deep.txt lies in sub/.
    const Case cases[] = {
        {"   ", all},                                                                // blank: everything
        {"PDF", {QStringLiteral("report.pdf"), QStringLiteral("w.pdf")}},              // any case
        {" report", {QStringLiteral("my report.txt")}},                                // the space counts
        {"sub", {}},                                                                   // names only, not folders
        {"zzz", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(view.typeText(QStringLiteral("vaultSearchField"), QString::fromUtf8(c.typed)));
        ASSERT_TRUE(view.settle());
        EXPECT_EQ(rowNames(view), c.shown);
        // The clear button shows even for a query of spaces only.
        EXPECT_TRUE(view.isShown(QStringLiteral("vaultClearSearch")));
        EXPECT_EQ(view.isShown(QStringLiteral("vaultEmptyPlaceholder")), c.shown.isEmpty());
        // The cards count the whole vault: 7 documents and 2501519 + 1 bytes, whatever is
        // filtered.
        EXPECT_EQ(cardText(view, "documentsCard", "metricValue"), QStringLiteral("7"));
        EXPECT_EQ(cardText(view, "diskSpaceCard", "metricValue"), VaultScanner::byteText(fixtureBytes + 1));
        if (c.shown.isEmpty())
            view.saveScreenshot(QStringLiteral("vault-no-match.png"));

        // Clearing after each case starts the next case from the full list.
        ASSERT_TRUE(view.click(QStringLiteral("vaultClearSearch")));
        ASSERT_TRUE(view.settle());
        EXPECT_EQ(textOf(view, "vaultSearchField"), QString());
        EXPECT_FALSE(view.isShown(QStringLiteral("vaultClearSearch")));
        EXPECT_EQ(rowNames(view), all);
    }
}

TEST_F(VaultViewTest, ALongVaultScrollsAsOnePageAndBuildsOnlyTheRowsInView)
{
    // file00 to file59, each a minute newer than the one before, so file59 heads the list.
    for (int i = 0; i < 60; ++i)
        put(QStringLiteral("file%1.txt").arg(i, 2, 10, QLatin1Char('0')), 3, march(1).addSecs(60 * i));
    ViewHarness view(windowSize);
    ASSERT_TRUE(loadView(view));
    EXPECT_EQ(cardText(view, "documentsCard", "metricValue"), QStringLiteral("60"));
    EXPECT_EQ(rowNames(view).first(), QStringLiteral("file59.txt"));
    // Fewer than 60 visible rows are found, so rows outside the view are not built or not shown.
    EXPECT_LT(rows(view).size(), 60);

    // Wheel down to the end: the header scrolls away and the oldest file comes into view.
    QQuickItem *page = view.item(QStringLiteral("vaultPage"));
    const QPoint centre = page->mapToScene(QPointF(page->width() / 2, page->height() / 2)).toPoint();
    ulong timestamp = 1000;
    // Each call sends one notch down with a timestamp 100 later than the one before, and reports
    // whether the page has reached its end; waitUntil keeps turning until it has.
    const auto turnWheel = [&] {
        QWheelEvent wheel(centre, view.window()->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        wheel.setTimestamp(timestamp += 100);
        QCoreApplication::sendEvent(view.window(), &wheel);
        return page->property("atYEnd").toBool();
    };
    ASSERT_TRUE(test::waitUntil(turnWheel));
    // Waits for any flick motion to stop before settling and reading rows, so the last row read is
    // where the page rests.
    ASSERT_TRUE(test::waitUntil([page] { return !page->property("moving").toBool(); }));
    ASSERT_TRUE(view.settle());
    view.saveScreenshot(QStringLiteral("vault-scrolled.png"));
    EXPECT_EQ(rowNames(view).last(), QStringLiteral("file00.txt"));
    EXPECT_FALSE(view.isShown(QStringLiteral("vaultTitle")));
}

// ---- Actions ----------------------------------------------------------------------------------

TEST_F(VaultViewTest, RetryIndexesTheRowsResolvedPathWithNoticesThenShowsItIndexed)
{
    // The vault folder is itself a link: rows, requests and records all carry the real path.
    const QString real = documents() + QStringLiteral("/Real Vault");
    QDir().mkpath(real);
    // The link is made before the model and the first put, so the vault is reached through it from
    // the start.
    ASSERT_TRUE(QFile::link(real, documents() + QStringLiteral("/Orvanta Vault")));
    makeOnline();
    const QString file = put(QStringLiteral("notes.txt"), 12, march(3));
    // put goes through vault(), which resolves links, so the file's path begins with the real
    // folder.
    ASSERT_TRUE(file.startsWith(real));
    ViewHarness view(windowSize);
    ASSERT_TRUE(loadView(view));
    QQuickItem *row = rowNamed(view, QStringLiteral("notes.txt"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->property("documentId").toString(), file);

    clickPart(view, row, QStringLiteral("vaultRetryButton"));

    ASSERT_TRUE(test::waitUntil([&] { return !engine().requests(fileEndpoint).isEmpty(); }));
    // Exactly one request, carrying the resolved path.
    EXPECT_EQ(requestedPaths(), QStringList{file});
    // There is only one row, so the first row is the retried one; its badge appears once the
    // catalog says indexed.
    ASSERT_TRUE(test::waitUntil([&] {
        QQuickItem *now = rows(view).value(0);
        return now && part(now, QStringLiteral("vaultIndexedBadge")) != nullptr;
    }));
    EXPECT_EQ(part(rows(view).first(), QStringLiteral("vaultRetryButton")), nullptr);
    EXPECT_EQ(VaultCatalogStore::load().value(file).status, QStringLiteral("indexed"));
    // The chat was told.
    ASSERT_EQ(model->messages()->messages().size(), 1);
    EXPECT_EQ(model->messages()->messages().first().text,
              QStringLiteral("Document indexed: 'notes.txt' (3 chunks). You can now ask questions about it."));
}

TEST_F(VaultViewTest, AFailedRetryStaysARetry)
{
    makeOnline();
    // Every ingestion request is answered with a 503.
    engine().route("POST", fileEndpoint, test::ScriptedReply::text("engine busy", 503));
    put(QStringLiteral("notes.txt"), 12, march(3));
    ViewHarness view(windowSize);
    ASSERT_TRUE(loadView(view));
    VaultBrowser *browser = browserOf(view);
    // The spy starts after the first scan, so it counts only the rescan that follows the Retry.
    QSignalSpy scanned(browser, &VaultBrowser::scanned);

    clickPart(view, rowNamed(view, QStringLiteral("notes.txt")), QStringLiteral("vaultRetryButton"));

    // The rescan after the ingestion ended.
    ASSERT_TRUE(test::waitUntil([&] { return scanned.size() == 1; }));
    ASSERT_TRUE(view.settle());
    EXPECT_EQ(engine().requests(fileEndpoint).size(), 1);
    EXPECT_TRUE(part(rowNamed(view, QStringLiteral("notes.txt")), QStringLiteral("vaultRetryButton")));
    // A failed ingestion leaves no record at all.
    EXPECT_TRUE(VaultCatalogStore::load().isEmpty());
}

TEST_F(VaultViewTest, DeleteConfirmedRemovesTheFileItsRecordAndTheRow)
{
    putFixtureVault();
    ViewHarness view(windowSize);
    ASSERT_TRUE(loadView(view));
    const QString report = vault() + QStringLiteral("/report.pdf");
    EXPECT_FALSE(view.isShown(QStringLiteral("vaultDeleteTitle")));

    clickPart(view, rowNamed(view, QStringLiteral("report.pdf")), QStringLiteral("vaultDeleteButton"));
    ASSERT_TRUE(test::waitUntil([&] { return view.isShown(QStringLiteral("vaultDeleteConfirm")); }));
    ASSERT_TRUE(view.settle());
    view.saveScreenshot(QStringLiteral("vault-delete-alert.png"));
    EXPECT_EQ(textOf(view, "vaultDeleteTitle"), QStringLiteral("Remove from Vault?"));
    EXPECT_EQ(textOf(view, "vaultDeleteMessage"),
              QStringLiteral("The file 'report.pdf' will be removed from your local vault and search memory."));
    EXPECT_EQ(textOf(view, "vaultDeleteCancelText"), QStringLiteral("Cancel"));
    EXPECT_EQ(textOf(view, "vaultDeleteConfirmText"), QStringLiteral("Delete File"));
    EXPECT_TRUE(QFile::exists(report)) << "nothing happens before the confirmation";

    ASSERT_TRUE(view.click(QStringLiteral("vaultDeleteConfirm")));

    // Checked right after the click without waiting, so the file and its record are gone by the
    // time the click returns; only the rows wait for the rescan.
    EXPECT_FALSE(QFile::exists(report));
    EXPECT_FALSE(VaultCatalogStore::load().contains(report));
    ASSERT_TRUE(test::waitUntil([&] { return rowNames(view).size() == 5; }));
    QStringList left = fixtureNames();
    left.removeOne(QStringLiteral("report.pdf"));
    EXPECT_EQ(rowNames(view), left);
    EXPECT_EQ(cardText(view, "documentsCard", "metricValue"), QStringLiteral("5"));
    EXPECT_TRUE(test::waitUntil([&] { return !view.isShown(QStringLiteral("vaultDeleteConfirm")); }));
    // The other records and everything outside the vault stay.
    EXPECT_TRUE(VaultCatalogStore::load().contains(vault() + QStringLiteral("/sub/deep.txt")));
    EXPECT_EQ(readFile(documents() + QStringLiteral("/outside.pdf")), "the user's own");
}

TEST_F(VaultViewTest, DeleteCancelledOrDismissedChangesNothing)
{
    putFixtureVault();
    ViewHarness view(windowSize);
    ASSERT_TRUE(loadView(view));
    const QString report = vault() + QStringLiteral("/report.pdf");
    // A whole snapshot of the catalog, compared after both ways out of the dialog.
    const VaultCatalog before = VaultCatalogStore::load();

    clickPart(view, rowNamed(view, QStringLiteral("report.pdf")), QStringLiteral("vaultDeleteButton"));
    ASSERT_TRUE(test::waitUntil([&] { return view.isShown(QStringLiteral("vaultDeleteCancel")); }));
    ASSERT_TRUE(view.click(QStringLiteral("vaultDeleteCancel")));
    ASSERT_TRUE(test::waitUntil([&] { return !view.isShown(QStringLiteral("vaultDeleteCancel")); }));

    clickPart(view, rowNamed(view, QStringLiteral("report.pdf")), QStringLiteral("vaultDeleteButton"));
    ASSERT_TRUE(test::waitUntil([&] { return view.isShown(QStringLiteral("vaultDeleteCancel")); }));
    // Escape closes the dialog the same way Cancel does.
    view.keyClick(Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return !view.isShown(QStringLiteral("vaultDeleteCancel")); }));
    ASSERT_TRUE(view.settle());

    EXPECT_TRUE(QFile::exists(report));
    EXPECT_EQ(VaultCatalogStore::load(), before);
    EXPECT_EQ(rowNames(view), fixtureNames());
}

TEST_F(VaultViewTest, ALinkInTheVaultIsNeitherListedNorReachableByRetryOrDelete)
{
    makeOnline();
    const QString outside = documents() + QStringLiteral("/outside.pdf");
    writeFile(outside, "the user's own");
    const QString link = vault() + QStringLiteral("/link.pdf");
    ASSERT_TRUE(QFile::link(outside, link));
    // A record for the link exists, with a failed status, so Retry would otherwise have something
    // to act on.
    record(link, QStringLiteral("failed"));
    put(QStringLiteral("real.txt"), 3, march(2));
    ViewHarness view(windowSize);
    ASSERT_TRUE(loadView(view));
    EXPECT_EQ(rowNames(view), QStringList{QStringLiteral("real.txt")});

    // Only documents of the scan are acted on: a path from anywhere else does nothing.
    VaultBrowser *browser = browserOf(view);
    QSignalSpy scanned(browser, &VaultBrowser::scanned);
    // Both the link path and the target path are refused, since neither is among the scanned
    // documents.
    for (const QString &path : {link, outside}) {
        browser->retry(path);
        browser->deleteDocument(path);
    }

    EXPECT_EQ(readFile(outside), "the user's own");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(VaultCatalogStore::load().contains(link));
    // No ingestion began (its notice would be in the chat by now) and no rescan either.
    EXPECT_TRUE(model->messages()->messages().isEmpty());
    EXPECT_FALSE(model->isIngestingDocument());
    EXPECT_FALSE(browser->scanning());
    EXPECT_TRUE(scanned.isEmpty());
    EXPECT_TRUE(engine().requests(fileEndpoint).isEmpty());
}

TEST_F(VaultViewTest, OpensTheModelsVaultFolderInTheFileManager)
{
    // Installed before the view loads and removed at the end of the test.
    RecordingOpener opener;
    ViewHarness view(windowSize);
    ASSERT_TRUE(loadView(view));
    // The folder is removed after the scan, so the click has to make it again before opening it.
    QDir(vault()).removeRecursively();

    ASSERT_TRUE(view.click(QStringLiteral("openVaultFolderButton")));

    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened.first(), QUrl::fromLocalFile(model->vaultFolder()));
    EXPECT_TRUE(QFileInfo(model->vaultFolder()).isDir()) << "made again first";
}

// ---- Visits and language ---------------------------------------------------------------------

TEST_F(VaultViewTest, EveryVisitStartsAfreshAndShowingTheTabAgainRescans)
{
    put(QStringLiteral("first.txt"), 3, march(2));
    // Set here so both views below share one model.
    model = makeReadyModel();
    {
        ViewHarness view(windowSize);
        ASSERT_TRUE(loadView(view));
        ASSERT_TRUE(view.typeText(QStringLiteral("vaultSearchField"), QStringLiteral("zzz")));
        ASSERT_TRUE(view.settle());
        EXPECT_TRUE(rowNames(view).isEmpty());
    }
    // A second view of the same model does not keep the first view's search.
    ViewHarness view(windowSize);
    ASSERT_TRUE(loadView(view));
    EXPECT_EQ(textOf(view, "vaultSearchField"), QString());
    EXPECT_EQ(rowNames(view), QStringList{QStringLiteral("first.txt")});

    // Files that arrive while the tab is hidden show when it is shown again.
    QQuickItem *root = view.rootItem();
    // Hiding and showing the root again makes the browser rescan; second.txt is newer (day 4), so
    // it comes first.
    root->setVisible(false);
    put(QStringLiteral("second.txt"), 3, march(4));
    root->setVisible(true);
    ASSERT_TRUE(test::waitUntil([&] { return rowNames(view).size() == 2; }));
    EXPECT_EQ(rowNames(view), (QStringList{QStringLiteral("second.txt"), QStringLiteral("first.txt")}));
}

TEST_F(VaultViewTest, EveryTextInBothLanguages)
{
    // indexed.txt is the first row and pending.txt the second; the dialog message below names
    // pending.txt because that is the row deleted.
    putIndexedAndPending(QStringLiteral("indexed.txt"), QStringLiteral("pending.txt"));
    ViewHarness view(windowSize);
    ASSERT_TRUE(loadView(view));

    struct Texts
    {
        const char *code;
        QStringList header;   // title, subtitle
        QStringList cards;    // three titles, then the fixed value
        QString search;
        QString open;
        QString indexed;
        QString retry;
        QString deleteHelp;
        QStringList alert;    // title, message, cancel, confirm
        QStringList empty;    // title, message
    };
    const Texts languages[] = {
        {"es",
         {QStringLiteral("Bóveda de Documentos"),
          QStringLiteral("Tus documentos privados indexados en la memoria de este equipo mediante búsqueda vectorial HNSW.")},
         {QStringLiteral("Documentos"), QStringLiteral("Búsqueda Vectorial"), QStringLiteral("Espacio en Disco"),
          QStringLiteral("HNSW Activo")},
         QStringLiteral("Buscar documento…"),
         QStringLiteral("Abrir en el gestor de archivos"),
         QStringLiteral("Indexado"),
         QStringLiteral("Reintentar"),
         QStringLiteral("Eliminar de la Bóveda"),
         {QStringLiteral("¿Eliminar de la Bóveda?"),
          QStringLiteral("El archivo 'pending.txt' será eliminado de tu carpeta local y de la memoria de búsqueda."),
          QStringLiteral("Cancelar"), QStringLiteral("Eliminar archivo")},
         {QStringLiteral("No hay documentos en la bóveda"),
          QStringLiteral("Arrastra archivos PDF, Word, Markdown o datos aquí para indexarlos en la memoria local.")}},
        {"en",
         {QStringLiteral("Document Vault"),
          QStringLiteral("Your private documents indexed in this computer's memory via HNSW vector search.")},
         {QStringLiteral("Documents"), QStringLiteral("Vector Search"), QStringLiteral("Disk Space"),
          QStringLiteral("HNSW Active")},
         QStringLiteral("Search documents…"),
         QStringLiteral("Open in the file manager"),
         QStringLiteral("Indexed"),
         QStringLiteral("Retry"),
         QStringLiteral("Delete from Vault"),
         {QStringLiteral("Remove from Vault?"),
          QStringLiteral("The file 'pending.txt' will be removed from your local vault and search memory."),
          QStringLiteral("Cancel"), QStringLiteral("Delete File")},
         {QStringLiteral("No documents in vault"),
          QStringLiteral("Drag PDF, Word, Markdown, or data files here to index them into local memory.")}},
    };
    for (const Texts &t : languages) {
        SCOPED_TRACE(t.code);
        // The language changes while the tab is on screen.
        OrvantaL10n::shared().setManual(QString::fromLatin1(t.code));
        ASSERT_TRUE(view.settle());
        EXPECT_EQ((QStringList{textOf(view, "vaultTitle"), textOf(view, "vaultSubtitle")}), t.header);
        EXPECT_EQ((QStringList{cardText(view, "documentsCard", "metricTitle"), cardText(view, "vectorSearchCard", "metricTitle"),
                               cardText(view, "diskSpaceCard", "metricTitle"), cardText(view, "vectorSearchCard", "metricValue")}),
                  t.cards);
        EXPECT_EQ(view.read(QStringLiteral("vaultSearchField"), "placeholderText").toString(), t.search);
        EXPECT_EQ(textOf(view, "openVaultFolderText"), t.open);
        QQuickItem *indexed = rowNamed(view, QStringLiteral("indexed.txt"));
        QQuickItem *pending = rowNamed(view, QStringLiteral("pending.txt"));
        EXPECT_EQ(partText(indexed, QStringLiteral("vaultIndexedText")), t.indexed);
        EXPECT_EQ(partText(pending, QStringLiteral("vaultRetryText")), t.retry);

        // The delete button's help appears on hover.
        QQuickItem *deleteButton = part(pending, QStringLiteral("vaultDeleteButton"));
        ASSERT_TRUE(deleteButton);
        EXPECT_EQ(deleteButton->property("helpText").toString(), t.deleteHelp);
        // Hovering inside the delete button brings up its help; moving the pointer to the corner
        // afterwards closes it before the next step.
        QTest::mouseMove(view.window(), deleteButton->mapToScene(QPointF(12, 12)).toPoint());
        EXPECT_TRUE(test::waitUntil([&] { return showsText(view, t.deleteHelp); }));
        QTest::mouseMove(view.window(), QPoint(5, 5));

        clickPart(view, pending, QStringLiteral("vaultDeleteButton"));
        ASSERT_TRUE(test::waitUntil([&] { return view.isShown(QStringLiteral("vaultDeleteCancel")); }));
        EXPECT_EQ((QStringList{textOf(view, "vaultDeleteTitle"), textOf(view, "vaultDeleteMessage"),
                               textOf(view, "vaultDeleteCancelText"), textOf(view, "vaultDeleteConfirmText")}),
                  t.alert);
        ASSERT_TRUE(view.click(QStringLiteral("vaultDeleteCancel")));
        ASSERT_TRUE(test::waitUntil([&] { return !view.isShown(QStringLiteral("vaultDeleteCancel")); }));

        // "zzz" matches nothing, so the empty-state texts show; the search is cleared before the
        // next language.
        ASSERT_TRUE(view.typeText(QStringLiteral("vaultSearchField"), QStringLiteral("zzz")));
        ASSERT_TRUE(view.settle());
        EXPECT_EQ((QStringList{textOf(view, "vaultEmptyTitle"), textOf(view, "vaultEmptyMessage")}), t.empty);
        view.saveScreenshot(QStringLiteral("vault-empty-") + QString::fromLatin1(t.code) + QStringLiteral(".png"));
        ASSERT_TRUE(view.click(QStringLiteral("vaultClearSearch")));
    }
    OrvantaL10n::shared().setManual(QStringLiteral("es"));
    ASSERT_TRUE(view.settle());
    view.saveScreenshot(QStringLiteral("vault-es.png"));
}

// ---- Picture ----------------------------------------------------------------------------------

TEST_F(VaultViewTest, ThePictureHasTheThemesColours)
{
    putIndexedAndPending(QStringLiteral("indexed.pdf"), QStringLiteral("pending.md"));
    ViewHarness view(windowSize);
    ASSERT_TRUE(loadView(view));
    const QImage shot = view.saveScreenshot(QStringLiteral("vault-picture.png"));

    // The page on the theme's background, below the list.
    EXPECT_TRUE(ViewHarness::sameColor(ViewHarness::pixel(shot, QPointF(windowSize.width() - 8, windowSize.height() - 8)),
                                       OrvantaTheme::bg(), 2));

    QQuickItem *indexed = rowNamed(view, QStringLiteral("indexed.pdf"));
    QQuickItem *pending = rowNamed(view, QStringLiteral("pending.md"));
    ASSERT_TRUE(indexed && pending);
    const auto area = [](QQuickItem *item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); };
    // The badge's dot and text in the system green; Retry in the system orange; the icons tinted.
    QQuickItem *badge = part(indexed, QStringLiteral("vaultIndexedBadge"));
    ASSERT_TRUE(badge);
    // More than 20 pixels within 24 of the colour count as present. The badge also has no orange
    // at all, so the two states' colours do not mix.
    EXPECT_GT(ViewHarness::countPixels(shot, area(badge), OrvantaTheme::systemGreen(), 24), 20);
    QQuickItem *retry = part(pending, QStringLiteral("vaultRetryButton"));
    ASSERT_TRUE(retry);
    EXPECT_GT(ViewHarness::countPixels(shot, area(retry), OrvantaTheme::systemOrange(), 24), 20);
    EXPECT_EQ(ViewHarness::countPixels(shot, area(badge), OrvantaTheme::systemOrange(), 24), 0);
    // The .pdf icon is red and the .md icon is indigo.
    EXPECT_GT(ViewHarness::countPixels(shot, area(part(indexed, QStringLiteral("vaultFileIcon"))), OrvantaTheme::systemRed(), 24), 20);
    EXPECT_GT(ViewHarness::countPixels(shot, area(part(pending, QStringLiteral("vaultFileIcon"))), OrvantaTheme::systemIndigo(), 24),
              20);

    // Each card's symbol in the card's colour.
    const struct
    {
        const char *card;
        QColor colour;
    } cards[] = {{"documentsCard", OrvantaTheme::ice()},
                 {"vectorSearchCard", OrvantaTheme::systemPurple()},
                 {"diskSpaceCard", OrvantaTheme::systemTeal()}};
    for (const auto &c : cards)
        EXPECT_GT(ViewHarness::countPixels(shot, area(part(view.item(QString::fromLatin1(c.card)), QStringLiteral("metricSymbol"))),
                                           c.colour, 24),
                  20)
            << c.card;
}

// ---- The browser -------------------------------------------------------------------------------

TEST_F(VaultViewTest, ScansOffTheGuiThreadAndTheLatestScanWins)
{
    model = makeReadyModel();
    put(QStringLiteral("a.txt"), 3, march(2));
    VaultBrowser browser;
    browser.setModel(model.get());
    QSignalSpy scanned(&browser, &VaultBrowser::scanned);
    // Created after the spy and before scan(), so neither scan can run until release().
    BusyWorkers busy;

    browser.scan();
    // Right after scan() the browser reports a scan in progress with no results and no finished
    // scan.
    EXPECT_TRUE(browser.scanning());
    EXPECT_FALSE(browser.hasScanned());
    EXPECT_TRUE(browser.documents().isEmpty());
    put(QStringLiteral("b.txt"), 3, march(3));
    // A second scan is asked for while the first is still queued.
    browser.scan();
    busy.release();

    ASSERT_TRUE(test::waitUntil([&] { return !scanned.isEmpty(); }));
    // Both walks are done and every result delivered: the superseded one was dropped.
    LongWait::pool()->waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(scanned.size(), 1);
    ASSERT_EQ(browser.documents().size(), 2);
    // b.txt (day 3) is newer than a.txt, so it comes first.
    EXPECT_EQ(browser.documents().first().name, QStringLiteral("b.txt"));
    EXPECT_FALSE(browser.scanning());
    EXPECT_TRUE(browser.hasScanned());
    EXPECT_EQ(browser.documentCountText(), QStringLiteral("2"));
}

TEST_F(VaultViewTest, ABrowserGoneBeforeItsScanEndsIsLeftAlone)
{
    model = makeReadyModel();
    // Fifty folders give the walk more to do after the browser is gone.
    for (int i = 0; i < 50; ++i)
        put(QStringLiteral("folder%1/file.txt").arg(i), 3, march(2));
    auto *browser = new VaultBrowser;
    browser->setModel(model.get());
    BusyWorkers busy;
    browser->scan();
    // Deleted while its walk waits in the queue; the walk then runs to completion after the
    // browser has been deleted.
    delete browser;
    busy.release();

    LongWait::pool()->waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // The test passes as long as finishing the walk and delivering events does not crash.
    SUCCEED();
}

TEST_F(VaultViewTest, AVaultThatCannotBeListedKeepsTheLastScan)
{
    const QString real = documents() + QStringLiteral("/Real Vault");
    const QString link = documents() + QStringLiteral("/Vault Link");
    QDir().mkpath(real);
    ASSERT_TRUE(QFile::link(real, link));
    AppModel::Options options = readinessOptions();
    // The vault folder is the link itself, so removing the real folder leaves it leading nowhere.
    options.vaultFolder = [link] { return link; };
    model = std::make_unique<AppModel>(options);
    writeFile(real + QStringLiteral("/kept.txt"), "x");
    VaultBrowser browser;
    browser.setModel(model.get());
    QSignalSpy scanned(&browser, &VaultBrowser::scanned);
    browser.scan();
    ASSERT_TRUE(test::waitUntil([&] { return scanned.size() == 1; }));
    ASSERT_EQ(browser.documents().size(), 1);

    // The link now leads nowhere: the folder cannot be listed.
    QDir(real).removeRecursively();
    browser.scan();
    // A scan that cannot list the folder still signals scanned but leaves the earlier document and
    // its row in place.
    ASSERT_TRUE(test::waitUntil([&] { return scanned.size() == 2; }));
    EXPECT_EQ(browser.documents().size(), 1);
    EXPECT_EQ(browser.rows()->count(), 1);
}

} // namespace
