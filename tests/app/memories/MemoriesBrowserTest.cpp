// The memories tab's state object: loading on a worker, what the header, the strip, the cards
// and the detail pane read, and the notifications the view follows.
#include "MemoriesBrowser.h"
#include "OrvantaL10n.h"

#include "MemoriesTesting.h"

#include "async/LongWait.h"

#include <QDir>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

using namespace orvanta;

namespace {

// Drives a MemoriesBrowser over the test vault's notes folder with no view attached. Each browser
// gets a clock for undated notes, a locale for dates and the UTC zone. load() reads the notes on a
// worker and signals loaded; the helpers wait for that signal, then read back card ids, concept
// chip maps and card roles. The tests cover which load's result is kept and a browser destroyed
// mid-read. They also cover the search and concept filters, the texts of the cards, the detail
// pane and the transcript, and the notifications fired on a change of language through the shared
// OrvantaL10n.
class MemoriesBrowserTest : public test::MemoriesTest
{
protected:
    void SetUp() override
    {
        MemoriesTest::SetUp();
        OrvantaL10n::shared().setManual(QStringLiteral("en"));
    }

    // A fixed clock in 2031, later than the 2026 dates the notes carry, so a note with no date of
    // its own sorts as the newest.
    static QDateTime later() { return QDateTime(QDate(2031, 1, 1), QTime(0, 0), QTimeZone::utc()); }

    // A browser over the test vault's notes folder; `now` dates the notes without a date.
    static std::unique_ptr<MemoriesBrowser> makeBrowser(MemoryNoteReader::Clock now = &later,
                                                        QLocale locale = QLocale(QLocale::English, QLocale::UnitedStates))
    {
        // Held in a unique_ptr so a test can destroy the browser while its worker is still
        // reading.
        return std::make_unique<MemoriesBrowser>(notesFolder(), std::move(now), std::move(locale), QTimeZone::utc());
    }

    static void loadAndWait(MemoriesBrowser &browser)
    {
        // The spy is made before load() because the signal can already fire inside load().
        QSignalSpy loaded(&browser, &MemoriesBrowser::loaded);
        browser.load();
        // A read that is over before the worker's result is awaited finishes within load().
        ASSERT_TRUE(!loaded.isEmpty() || loaded.wait(10000));
        // Once loaded has fired, loading() must be false; the reads that follow rely on that.
        ASSERT_FALSE(browser.loading());
    }

    static QStringList cardIds(MemoriesBrowser &browser)
    {
        QStringList ids;
        for (const MemoryNoteItem &memory : browser.cards()->memories())
            ids.append(memory.id);
        return ids;
    }

    static QStringList chipTerms(const MemoriesBrowser &browser, bool highlightedOnly = false)
    {
        QStringList terms;
        // Each chip is a map holding "term" and "highlighted"; with highlightedOnly set, only
        // chips marked highlighted count.
        for (const QVariant &chip : browser.conceptChips()) {
            const QVariantMap map = chip.toMap();
            if (!highlightedOnly || map.value(QStringLiteral("highlighted")).toBool())
                terms.append(map.value(QStringLiteral("term")).toString());
        }
        return terms;
    }

    static QString cardText(MemoriesBrowser &browser, int row, MemoryCardList::Roles role)
    {
        return browser.cards()->data(browser.cards()->index(row), role).toString();
    }
};

TEST_F(MemoriesBrowserTest, TheDefaultFolderIsTheVaultsMemoriesFolder)
{
    MemoriesBrowser browser;
    EXPECT_EQ(browser.notesFolder(), notesFolder());
    EXPECT_EQ(browser.memoryCount(), 0);
    EXPECT_EQ(browser.selectedMemory(), QVariant());
    EXPECT_EQ(browser.countsText(), QStringLiteral("0 sessions · 0 concepts"));
}

TEST_F(MemoriesBrowserTest, ReadsTheNotesOnAWorkerAndSelectsTheNewest)
{
    putNote(QStringLiteral("older.md"), noteText(QStringLiteral("Older"), march(3), {QStringLiteral("Docker")},
                                                 {{QStringLiteral("User"), QStringLiteral("Hola")}}));
    putNote(QStringLiteral("sub/newer.md"), noteText(QStringLiteral("Newer"), march(5), {QStringLiteral("Kavrin")},
                                                     {{QStringLiteral("User"), QStringLiteral("Hey")}}));
    QThread *const gui = QThread::currentThread();
    // A shared list because the clock lambda is copied into the browser and runs on worker
    // threads, while the test reads the same list afterwards.
    auto readingThreads = std::make_shared<QList<QThread *>>();
    putNote(QStringLiteral("undated.md"), QStringLiteral("### **User**\nsin fecha\n"));
    // The clock is read before every parse: it tells where the reading runs.
    auto browser = makeBrowser([readingThreads] {
        readingThreads->append(QThread::currentThread());
        return later();
    });

    loadAndWait(*browser);
    // The clock runs once per parsed note. Three notes therefore give three entries, and none of
    // them may be the GUI thread.
    ASSERT_EQ(readingThreads->size(), 3);
    EXPECT_FALSE(readingThreads->contains(gui));

    EXPECT_EQ(browser->memoryCount(), 3);
    EXPECT_EQ(browser->conceptCount(), 2);
    EXPECT_EQ(browser->countsText(), QStringLiteral("3 sessions · 2 concepts"));
    // Newest first. The undated note takes 2031 from later(), ahead of 5 March and 3 March.
    // "sub/newer.md" shows that subfolders are read too.
    EXPECT_EQ(cardIds(*browser), QStringList({notesFolder() + QStringLiteral("/undated.md"),
                                              notesFolder() + QStringLiteral("/sub/newer.md"),
                                              notesFolder() + QStringLiteral("/older.md")}));
    // A load selects the first card.
    EXPECT_EQ(browser->selectedMemoryId(), notesFolder() + QStringLiteral("/undated.md"));
    // The undated note has no title line, so its title comes from the note reader, and it stays in
    // Spanish although the interface is English.
    EXPECT_EQ(browser->selectedMemory().toMap().value(QStringLiteral("title")).toString(),
              QStringLiteral("Sesión de Diálogo"));
}

TEST_F(MemoriesBrowserTest, TheLastLoadStartedWinsAndAFolderThatCannotBeListedChangesNothing)
{
    putNote(QStringLiteral("a.md"), noteText(QStringLiteral("A"), march(3), {}, {{QStringLiteral("User"), QStringLiteral("a")}}));
    auto browser = makeBrowser();
    QSignalSpy loaded(browser.get(), &MemoriesBrowser::loaded);
    // b.md is written between the two loads, so only the second load can see both notes.
    browser->load();
    putNote(QStringLiteral("b.md"), noteText(QStringLiteral("B"), march(4), {}, {{QStringLiteral("User"), QStringLiteral("b")}}));
    browser->load();
    ASSERT_TRUE(test::waitUntil([&] { return !browser->loading(); }));
    // The first load's notes, read before "b.md" existed or not, never replace the second's.
    EXPECT_EQ(loaded.size(), 1);
    EXPECT_EQ(browser->memoryCount(), 2);
    // a.md is not the newest note, so selecting it shows whether a later load keeps a chosen
    // selection.
    browser->select(notesFolder() + QStringLiteral("/a.md"));

    // With the folder gone the listing fails. The load still finishes and signals loaded, but the
    // memories, the selection and the counts stay as they were, and neither change signal fires.
    ASSERT_TRUE(QDir(notesFolder()).removeRecursively());
    QSignalSpy counts(browser.get(), &MemoriesBrowser::countsChanged);
    QSignalSpy selection(browser.get(), &MemoriesBrowser::selectedMemoryChanged);
    loadAndWait(*browser);
    EXPECT_EQ(browser->memoryCount(), 2);
    EXPECT_EQ(browser->selectedMemoryId(), notesFolder() + QStringLiteral("/a.md"));
    EXPECT_EQ(counts.size(), 0);
    EXPECT_EQ(selection.size(), 0);
}

TEST_F(MemoriesBrowserTest, ABrowserGoneBeforeItsNotesArriveIsLeftAlone)
{
    putNote(QStringLiteral("undated.md"), QStringLiteral("### **User**\nhola\n"));
    // The clock blocks the worker. It releases `entered` when a parse starts and then waits on
    // `release`, so the browser can be destroyed mid-parse. Both semaphores sit in shared_ptrs so
    // they outlive the browser that holds the lambda.
    auto entered = std::make_shared<QSemaphore>();
    auto release = std::make_shared<QSemaphore>();
    auto browser = makeBrowser([entered, release] {
        entered->release();
        release->acquire();
        return later();
    });
    browser->load();
    ASSERT_TRUE(entered->tryAcquire(1, 10000));
    browser.reset();
    release->release();
    // The worker is let finish, then pending events are processed; a result posted for the
    // destroyed browser would arrive there, and the test expects no failure.
    EXPECT_TRUE(LongWait::pool()->waitForDone(10000));
    QCoreApplication::processEvents();
}

TEST_F(MemoriesBrowserTest, SearchConceptFilterAndStripChips)
{
    QStringList many;
    // The 25 concepts "Concept A" to "Concept Y", plus Docker from the other note, make the 26
    // checked below. Sorted, the strip's 20 chips end at "Concept T".
    for (char c = 'A'; c <= 'Y'; ++c)
        many.append(QStringLiteral("Concept ") + QLatin1Char(c));   // 25, sorted as written
    const QString all = putNote(QStringLiteral("many.md"), noteText(QStringLiteral("Many"), march(5), many,
                                                                    {{QStringLiteral("User"), QStringLiteral("hola")}}));
    const QString docker = putNote(QStringLiteral("docker.md"),
                                   noteText(QStringLiteral("Containers"), march(4), {QStringLiteral("Docker")},
                                            {{QStringLiteral("User"), QStringLiteral("¿Cómo uso contenedores?")}}));
    auto browser = makeBrowser();
    loadAndWait(*browser);
    ASSERT_EQ(browser->conceptCount(), 26);
    EXPECT_TRUE(browser->showsConceptStrip());
    EXPECT_EQ(chipTerms(*browser), many.mid(0, 20));   // "Concept …" sorts before "Docker"
    EXPECT_FALSE(browser->showsClearFilterChip());

    // The strip toggles; the "All" chip shows while a filter is set.
    QSignalSpy filterChanges(browser.get(), &MemoriesBrowser::conceptFilterChanged);
    // Toggling a term sets the filter, lights its chip, shows the "All" chip and keeps only the
    // notes that carry the concept.
    browser->toggleConceptFilter(QStringLiteral("Concept B"));
    EXPECT_EQ(browser->conceptFilter(), QVariant(QStringLiteral("Concept B")));
    EXPECT_EQ(chipTerms(*browser, true), QStringList({QStringLiteral("Concept B")}));
    EXPECT_TRUE(browser->showsClearFilterChip());
    EXPECT_EQ(cardIds(*browser), QStringList({all}));
    browser->toggleConceptFilter(QStringLiteral("Concept B"));
    EXPECT_EQ(browser->conceptFilter(), QVariant());
    EXPECT_EQ(cardIds(*browser), QStringList({all, docker}));

    // A detail chip beyond the strip filters, sets only, and highlights no strip chip.
    browser->filterByConcept(QStringLiteral("Docker"));
    // Docker sorts 26th, past the 20 chips, so it has no strip chip to light. filterByConcept sets
    // rather than toggles, so this second call changes nothing.
    browser->filterByConcept(QStringLiteral("Docker"));
    EXPECT_EQ(browser->conceptFilter(), QVariant(QStringLiteral("Docker")));
    EXPECT_EQ(chipTerms(*browser, true), QStringList());
    EXPECT_EQ(cardIds(*browser), QStringList({docker}));
    browser->clearConceptFilter();
    // Four notifications: toggle on, toggle off, the first filterByConcept and the clear. The
    // repeated filterByConcept adds none.
    EXPECT_EQ(filterChanges.size(), 4);

    // A blank search shows the clear button and filters nothing; a leading space must match.
    browser->setFilterQuery(QStringLiteral("   "));
    EXPECT_TRUE(browser->showsClearSearch());
    EXPECT_EQ(cardIds(*browser), QStringList({all, docker}));
    // The match ignores case: "CONTENEDORES" finds "contenedores" in the user's turn.
    browser->setFilterQuery(QStringLiteral("CONTENEDORES"));
    EXPECT_EQ(cardIds(*browser), QStringList({docker}));
    // The query is not trimmed: the leading space must be matched too, and " Containers" is found
    // after the "#" of the title line.
    browser->setFilterQuery(QStringLiteral(" Containers"));
    EXPECT_EQ(cardIds(*browser), QStringList({docker}));   // "# Containers" in the text
    browser->setFilterQuery(QStringLiteral("nothing like this"));
    EXPECT_EQ(browser->cards()->count(), 0);
    // The counts describe every loaded note, not the filtered cards.
    EXPECT_EQ(browser->countsText(), QStringLiteral("2 sessions · 26 concepts"));
    // The search hides the selected note; the detail pane keeps it.
    EXPECT_EQ(browser->selectedMemoryId(), all);
    browser->setFilterQuery(QString());
    EXPECT_FALSE(browser->showsClearSearch());
}

TEST_F(MemoriesBrowserTest, CardsAndDetailCarryTheirTexts)
{
    const QString path = putNote(
        QStringLiteral("note.md"),
        noteText(QStringLiteral("Docker y Kavrin"), march(5, 14),
                 {QStringLiteral("Docker"), QStringLiteral("Kavrin"), QStringLiteral("RAG"), QStringLiteral("MCP"),
                  QStringLiteral("SQLite")},
                 {{QStringLiteral("Usuario"), QStringLiteral("**hola** `code`")}, {QStringLiteral("Orvanta"), QStringLiteral("- lista")}}));
    auto browser = makeBrowser();
    loadAndWait(*browser);

    EXPECT_EQ(cardText(*browser, 0, MemoryCardList::MemoryIdRole), path);
    EXPECT_EQ(cardText(*browser, 0, MemoryCardList::TitleRole), QStringLiteral("Docker y Kavrin"));
    // march(5, 14) at 14:00 UTC, in the en-US locale given to makeBrowser, reads as "2:00 PM".
    EXPECT_EQ(cardText(*browser, 0, MemoryCardList::DateTextRole), QStringLiteral("Mar 5, 2026 at 2:00 PM"));
    EXPECT_EQ(cardText(*browser, 0, MemoryCardList::TurnsTextRole), QStringLiteral("2 turns"));
    // Only the first three concepts become tags, each wrapped in [[ ]]; the other two show as
    // "+2".
    EXPECT_EQ(browser->cards()->data(browser->cards()->index(0), MemoryCardList::TagsRole).toStringList(),
              QStringList({QStringLiteral("[[Docker]]"), QStringLiteral("[[Kavrin]]"), QStringLiteral("[[RAG]]")}));
    EXPECT_EQ(cardText(*browser, 0, MemoryCardList::OverflowTextRole), QStringLiteral("+2"));

    const QVariantMap detail = browser->selectedMemory().toMap();
    EXPECT_EQ(detail.value(QStringLiteral("subtitle")).toString(), QStringLiteral("Mar 5, 2026 at 2:00 PM • 2 turns"));
    EXPECT_EQ(detail.value(QStringLiteral("concepts")).toList().size(), 5);
    // The transcript is the rows of the browser's `transcript`, read from the note's text.
    const MemoryTranscriptRows &rows = *browser->transcript();
    auto turn = [&rows](int row, MemoryTranscriptRows::Roles role) { return rows.data(rows.index(row), role); };
    ASSERT_EQ(rows.rowCount(), 2);
    // The speaker written "Usuario" in the note reads "User" in English, while "Orvanta" stays as
    // written.
    EXPECT_EQ(turn(0, MemoryTranscriptRows::SpeakerLabelRole).toString(), QStringLiteral("User"));
    EXPECT_EQ(turn(0, MemoryTranscriptRows::SymbolRole).toString(), QStringLiteral("person.fill"));
    EXPECT_TRUE(turn(0, MemoryTranscriptRows::IsUserRole).toBool());
    EXPECT_EQ(turn(0, MemoryTranscriptRows::TextRole).toString(), QStringLiteral("**hola** `code`"));
    EXPECT_EQ(turn(1, MemoryTranscriptRows::SpeakerLabelRole).toString(), QStringLiteral("Orvanta"));
    EXPECT_EQ(turn(1, MemoryTranscriptRows::SymbolRole).toString(), QStringLiteral("sparkles"));
    EXPECT_EQ(turn(1, MemoryTranscriptRows::TextRole).toString(), QStringLiteral("- lista"));

    // A language change rewrites the texts that have words, and notifies them.
    QSignalSpy countsText(browser.get(), &MemoriesBrowser::countsTextChanged);
    QSignalSpy selection(browser.get(), &MemoriesBrowser::selectedMemoryChanged);
    QSignalSpy cardsChanged(browser->cards(), &QAbstractItemModel::dataChanged);
    QSignalSpy rowsChanged(browser->transcript(), &QAbstractItemModel::dataChanged);
    // Switching to Spanish must fire each of the four notifications exactly once.
    OrvantaL10n::shared().setManual(QStringLiteral("es"));
    EXPECT_EQ(countsText.size(), 1);
    EXPECT_EQ(selection.size(), 1);
    EXPECT_EQ(cardsChanged.size(), 1);
    EXPECT_EQ(rowsChanged.size(), 1);
    // "1 sesiones": the counts text uses one plural form whatever the number.
    EXPECT_EQ(browser->countsText(), QStringLiteral("1 sesiones · 5 conceptos"));
    EXPECT_EQ(cardText(*browser, 0, MemoryCardList::TurnsTextRole), QStringLiteral("2 turnos"));
    const QVariantMap spanish = browser->selectedMemory().toMap();
    // The date keeps the browser's US format; only the word for turns changes.
    EXPECT_EQ(spanish.value(QStringLiteral("subtitle")).toString(), QStringLiteral("Mar 5, 2026 at 2:00 PM • 2 interacciones"));
    EXPECT_EQ(turn(0, MemoryTranscriptRows::SpeakerLabelRole).toString(), QStringLiteral("Usuario"));
    EXPECT_EQ(turn(1, MemoryTranscriptRows::SpeakerLabelRole).toString(), QStringLiteral("Orvanta"));
}

TEST_F(MemoriesBrowserTest, DatesFollowTheRegionalFormatNotTheInterfaceLanguage)
{
    putNote(QStringLiteral("note.md"), noteText(QStringLiteral("Nota"), march(5, 14), {}, {}));
    // A Spanish regional format with an English interface: the date comes out in the Spanish style
    // while "turns" stays English.
    auto browser = makeBrowser(&later, QLocale(QLocale::Spanish, QLocale::Spain));
    loadAndWait(*browser);
    EXPECT_EQ(cardText(*browser, 0, MemoryCardList::DateTextRole), QStringLiteral("5 mar 2026, 14:00"));
    EXPECT_EQ(browser->selectedMemory().toMap().value(QStringLiteral("subtitle")).toString(),
              QStringLiteral("5 mar 2026, 14:00 • 0 turns"));
}

TEST_F(MemoriesBrowserTest, ChangesThatLeaveTheListAsItWasKeepTheCards)
{
    putNote(QStringLiteral("a.md"), noteText(QStringLiteral("A"), march(3), {}, {{QStringLiteral("User"), QStringLiteral("uno")}}));
    putNote(QStringLiteral("b.md"), noteText(QStringLiteral("B"), march(4), {}, {{QStringLiteral("User"), QStringLiteral("dos")}}));
    auto browser = makeBrowser();
    loadAndWait(*browser);
    QSignalSpy resets(browser->cards(), &QAbstractItemModel::modelReset);
    QSignalSpy selection(browser.get(), &MemoriesBrowser::selectedMemoryChanged);
    QSignalSpy query(browser.get(), &MemoriesBrowser::filterQueryChanged);

    // The load selected b.md, the newest, so the first select is a change and the repeated one is
    // not.
    browser->select(notesFolder() + QStringLiteral("/a.md"));
    browser->select(notesFolder() + QStringLiteral("/a.md"));
    // A blank query changes the query property once but filters nothing, so the card model is not
    // reset.
    browser->setFilterQuery(QStringLiteral("  "));
    browser->setFilterQuery(QStringLiteral("  "));
    EXPECT_EQ(resets.size(), 0);
    EXPECT_EQ(selection.size(), 1);
    EXPECT_EQ(query.size(), 1);
    EXPECT_EQ(browser->selectedMemoryId(), notesFolder() + QStringLiteral("/a.md"));

    browser->setFilterQuery(QStringLiteral("uno"));
    // A real query resets the card model once, leaving only a.md.
    EXPECT_EQ(resets.size(), 1);
    EXPECT_EQ(browser->cards()->count(), 1);
}

} // namespace
