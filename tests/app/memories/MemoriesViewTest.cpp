// The memories tab as a user sees it: notes saved by the application and written by hand in the
// test home's vault, the list with its header, search and concept strip, and the detail pane.
#include "MemoriesBrowser.h"
#include "MemoryTranscriptRows.h"
#include "OrvantaL10n.h"
#include "OrvantaTheme.h"

#include "MemoriesTesting.h"

#include "async/LongWait.h"
#include "conversation/ObsidianMemoryVault.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSemaphore>
#include <QSet>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace orvanta;
using orvanta::test::ViewHarness;

namespace {

// Shows the memories tab as a user sees it, in a 960 by 640 ViewHarness window. Notes are written
// into the test vault by hand or saved through the application; the tests then read texts,
// geometry and screenshot pixels and drive clicks, typing, wheel turns and drags. BusyLongWait
// occupies every LongWait thread so the tab can be caught while still reading notes or a
// transcript. Helpers find cards and chips by object name, check that a strip chip is wholly on
// screen, send timed wheel notches and wait for a transcript to be read and cut. Each test sets
// the shared interface language first.
const QSize windowSize(960, 640);

// Blends `top` over `below` channel by channel, with alpha left at 1. With opacity 0.85 the result
// is 85% of the top colour and 15% of the one below, which is what a fill of that opacity shows
// over the theme's background.
QColor over(const QColor &top, qreal opacity, const QColor &below)
{
    return QColor::fromRgbF(top.redF() * opacity + below.redF() * (1 - opacity),
                            top.greenF() * opacity + below.greenF() * (1 - opacity),
                            top.blueF() * opacity + below.blueF() * (1 - opacity));
}

// Every thread of the pool for long work (LongWait), where the tab reads its notes and a long
// note's transcript, kept busy: a reading started meanwhile waits until release().
class BusyLongWait
{
public:
    // Queues one task per pool thread; each task releases m_started and then blocks on m_gate. The
    // constructor waits up to ten seconds for all of them to start, so when it returns the pool's
    // threads are all held.
    BusyLongWait()
        : m_count(LongWait::pool()->maxThreadCount())
    {
        for (int i = 0; i < m_count; ++i)
            LongWait::run([this] {
                m_started.release();
                m_gate.acquire();
            });
        EXPECT_TRUE(m_started.tryAcquire(m_count, 10000));
    }
    ~BusyLongWait() { release(); }
    // Opens the gate for every blocked task, then zeroes m_count. A second call, such as the
    // destructor's after an early release(), then releases nothing.
    void release()
    {
        m_gate.release(m_count);
        m_count = 0;
    }

private:
    QSemaphore m_started;
    QSemaphore m_gate;
    int m_count;
};

class MemoriesViewTest : public test::MemoriesTest
{
protected:
    void SetUp() override
    {
        MemoriesTest::SetUp();
        OrvantaL10n::shared().setManual(QStringLiteral("en"));
    }

    // Three notes by hand, newest first: five concepts, three concepts, none.
    void putThreeNotes()
    {
        // Dated 4, 3 and 2 March. Docker appears in two notes, so the distinct concepts are seven:
        // Docker, Kavrin, RAG, MCP, SQLite, Python and Go, the "7 concepts" the headers show.
        putNote(QStringLiteral("five.md"),
                noteText(QStringLiteral("Five concepts"), march(4),
                         {QStringLiteral("Docker"), QStringLiteral("Kavrin"), QStringLiteral("RAG"), QStringLiteral("MCP"),
                          QStringLiteral("SQLite")},
                         {{QStringLiteral("User"), QStringLiteral("¿Qué es **RAG**? `[[link]]`")},
                          {QStringLiteral("Orvanta"), QStringLiteral("- Recuperación\n- Generación")}}));
        putNote(QStringLiteral("three.md"),
                noteText(QStringLiteral("Three concepts"), march(3),
                         {QStringLiteral("Docker"), QStringLiteral("Python"), QStringLiteral("Go")},
                         {{QStringLiteral("User"), QStringLiteral("Hola")}}));
        putNote(QStringLiteral("nested/none.md"),
                noteText(QStringLiteral("No concepts"), march(2), {}, {{QStringLiteral("User"), QStringLiteral("Sin nada")}}));
    }

    static QString textOf(ViewHarness &view, const char *objectName)
    {
        return view.read(QString::fromLatin1(objectName), "text").toString();
    }

    static QList<QQuickItem *> cards(ViewHarness &view) { return shown(view, QStringLiteral("memoryCard")); }
    static QStringList cardTitles(ViewHarness &view) { return texts(cards(view), "title"); }

    // Matches the text of each chip's contentItem. With no match it records a failure and returns
    // null.
    static QQuickItem *chipLabelled(const QList<QQuickItem *> &chips, const QString &label)
    {
        for (QQuickItem *chip : chips) {
            if (chip->property("contentItem").value<QQuickItem *>()->property("text").toString() == label)
                return chip;
        }
        ADD_FAILURE() << "no chip " << label.toStdString();
        return nullptr;
    }

    // The strip's chip with this label, when a user can see it whole.
    static bool stripShows(ViewHarness &view, const QString &label)
    {
        QQuickItem *strip = view.item(QStringLiteral("conceptFilterStrip"));
        QQuickItem *chip = chipLabelled(shown(view, QStringLiteral("conceptChip")), label);
        if (!strip || !chip)
            return false;
        // Both rectangles are taken in scene coordinates, so a chip scrolled even partly past the
        // strip's edge is not counted as shown.
        const QRectF visible = strip->mapRectToScene(QRectF(0, 0, strip->width(), strip->height()));
        return visible.contains(chip->mapRectToScene(QRectF(0, 0, chip->width(), chip->height())));
    }

    static QQuickItem *stripChip(ViewHarness &view, const QString &label)
    {
        EXPECT_TRUE(stripShows(view, label)) << label.toStdString();
        return chipLabelled(shown(view, QStringLiteral("conceptChip")), label);
    }

    // One notch of a mouse wheel over the middle of `item`: up for a positive `delta`. A tenth
    // of a second after the last, as a hand turns it (a list goes by how fast it turns).
    void turnWheel(ViewHarness &view, QQuickItem *item, int delta)
    {
        const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        // The event carries only an angle delta, where 120 is one notch, at the item's centre. It
        // is sent to the window so it reaches whatever lies under that point.
        QWheelEvent wheel(at, view.window()->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // Timestamps start at 1100 and rise by 100 per notch across every call in a test.
        wheel.setTimestamp(m_wheelTime += 100);
        QCoreApplication::sendEvent(view.window(), &wheel);
    }
    ulong m_wheelTime = 1000;

    // The transcript of the note in the pane, once read and cut at the pane's width.
    static MemoryTranscriptRows *transcriptOf(ViewHarness &view)
    {
        MemoryTranscriptRows *rows = browserOf(view)->transcript();
        // Waits until the rows are read, no longer being cut, and have been given a text width by
        // the pane.
        EXPECT_TRUE(test::waitUntil([rows] { return !rows->reading() && !rows->cutting() && rows->textWidth() > 0; }));
        EXPECT_TRUE(view.settle());
        return rows;
    }

    static QStringList chipLabels(const QList<QQuickItem *> &chips)
    {
        QStringList labels;
        for (QQuickItem *chip : chips)
            labels.append(chip->property("contentItem").value<QQuickItem *>()->property("text").toString());
        return labels;
    }
};

TEST_F(MemoriesViewTest, AnEmptyVaultShowsZeroCountsTheEmptyMessageAndThePlaceholder)
{
    ViewHarness view(windowSize);
    view.setBackground(OrvantaTheme::bg());
    ASSERT_TRUE(loadView(view));
    const QImage shot = view.saveScreenshot(QStringLiteral("memories-empty.png"));

    EXPECT_EQ(textOf(view, "memoriesTitle"), QStringLiteral("Memory Graph"));
    EXPECT_EQ(textOf(view, "memoriesCounts"), QStringLiteral("0 sessions · 0 concepts"));
    EXPECT_FALSE(view.isShown(QStringLiteral("conceptFilterStrip")));
    EXPECT_FALSE(view.isShown(QStringLiteral("memoriesClearSearch")));
    EXPECT_TRUE(view.isShown(QStringLiteral("memoriesEmptyText")));
    EXPECT_EQ(textOf(view, "memoriesEmptyText"), QStringLiteral("No memories saved"));
    EXPECT_TRUE(cards(view).isEmpty());
    EXPECT_TRUE(view.isShown(QStringLiteral("memoryDetailPlaceholder")));
    EXPECT_EQ(textOf(view, "memoryPlaceholderTitle"), QStringLiteral("Select a memory"));
    EXPECT_EQ(textOf(view, "memoryPlaceholderText"),
              QStringLiteral("Conversations are automatically synthesized into Obsidian notes with knowledge graphs."));

    // The detail column on the theme's background; the list on the surface, slightly see-through.
    const QRectF master = view.sceneRect(QStringLiteral("memoriesMaster"));
    const QRectF detail = view.sceneRect(QStringLiteral("memoriesDetail"));
    // The list column starts 320 wide.
    EXPECT_EQ(master.width(), 320);
    // Pixels are sampled six in from the corners, away from the column edges. The list's expected
    // colour comes from over() at opacity 0.85, matched within 2.
    EXPECT_TRUE(ViewHarness::sameColor(ViewHarness::pixel(shot, detail.bottomRight() - QPointF(6, 6)), OrvantaTheme::bg(), 2));
    EXPECT_TRUE(ViewHarness::sameColor(ViewHarness::pixel(shot, master.bottomLeft() + QPointF(6, -6)),
                                       over(OrvantaTheme::surface(), 0.85, OrvantaTheme::bg()), 2));
}

// While the notes are read the tab says nothing about them: no counts, no "No memories saved",
// no "Select a memory", only a spinner where the cards will be; once they are in, the truth.
TEST_F(MemoriesViewTest, WhileTheNotesAreReadTheTabClaimsNothingAboutThem)
{
    struct Case
    {
        const char *language;
        bool notes;
        QString title;
        QString countsAfter;
    };
    // The English case writes three notes. The Spanish case runs second and removes the notes
    // folder, so its load ends with zero counts; the order of the cases matters.
    const Case cases[] = {
        {"en", true, QStringLiteral("Memory Graph"), QStringLiteral("3 sessions · 7 concepts")},
        {"es", false, QStringLiteral("Grafo de Memorias"), QStringLiteral("0 sesiones · 0 conceptos")},
    };
    model = makeModel();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        if (c.notes)
            putThreeNotes();
        else
            ASSERT_TRUE(QDir(notesFolder()).removeRecursively());
        OrvantaL10n::shared().setManual(QString::fromLatin1(c.language));
        // While busy holds the pool the browser cannot finish reading, so loading() stays true for
        // the checks below.
        BusyLongWait busy;
        ViewHarness view(windowSize);
        view.setBackground(OrvantaTheme::bg());
        ASSERT_TRUE(view.loadType(QStringLiteral("MemoriesView"), {{QStringLiteral("model"), QVariant::fromValue(model.get())}}));
        MemoriesBrowser *browser = browserOf(view);
        ASSERT_TRUE(browser);
        ASSERT_TRUE(browser->loading());

        QQuickItem *spinner = view.item(QStringLiteral("memoriesLoadingSpinner"));
        // The spinner fades in, so the checks wait for full opacity before the screenshot.
        ASSERT_TRUE(test::waitUntil([&] { return spinner->opacity() == 1; }));
        const QImage shot = view.saveScreenshot(QStringLiteral("memories-loading-%1.png").arg(QLatin1String(c.language)));
        EXPECT_EQ(textOf(view, "memoriesTitle"), c.title);
        EXPECT_EQ(textOf(view, "memoriesCounts"), QString());
        EXPECT_FALSE(view.isShown(QStringLiteral("memoriesEmptyText")));
        EXPECT_FALSE(view.exists(QStringLiteral("memoryDetailPlaceholder")));
        EXPECT_FALSE(view.exists(QStringLiteral("memoryDetail")));
        EXPECT_TRUE(view.isShown(QStringLiteral("memoriesLoadingSpinner")));
        EXPECT_TRUE(spinner->property("turning").toBool());
        // The ring is drawn in the list, and nothing else is: the detail column is bare.
        const QRectF ring = spinner->mapRectToScene(QRectF(0, 0, spinner->width(), spinner->height()));
        // More than ten pixels near textDim, within 40, inside the spinner's rectangle show that
        // the ring is drawn.
        EXPECT_GT(ViewHarness::countPixels(shot, ring, OrvantaTheme::textDim(), 40), 10);
        // The column is clipped to the shot so only pixels in the image are counted, and every one
        // of them must be background.
        const QRect detail = view.sceneRect(QStringLiteral("memoriesDetail")).toAlignedRect() & shot.rect();
        EXPECT_EQ(ViewHarness::countPixels(shot, detail, OrvantaTheme::bg(), 2), detail.width() * detail.height());

        // release() lets the read run; the destructor at the end of the iteration releases nothing
        // more.
        busy.release();
        ASSERT_TRUE(test::waitUntil([&] { return !browser->loading(); }));
        ASSERT_TRUE(view.settle());
        view.saveScreenshot(QStringLiteral("memories-loaded-%1.png").arg(QLatin1String(c.language)));
        EXPECT_EQ(textOf(view, "memoriesCounts"), c.countsAfter);
        EXPECT_FALSE(view.isShown(QStringLiteral("memoriesLoadingSpinner")));
        EXPECT_EQ(view.isShown(QStringLiteral("memoriesEmptyText")), !c.notes);
        EXPECT_EQ(view.exists(QStringLiteral("memoryDetailPlaceholder")), !c.notes);
        if (c.notes) {
            EXPECT_EQ(textOf(view, "memoryDetailTitle"), QStringLiteral("Five concepts"));
        }
    }
}

TEST_F(MemoriesViewTest, NotesSavedByTheAppAndByHandFillTheListNewestFirst)
{
    const QStringList conversation = {QStringLiteral("How do I run Docker with Kavrin on my laptop?"),
                                      QStringLiteral("Start the Kavrin engine, then run the Docker image.")};
    // Saved through the application at 9:00 on 5 March, newer than the three notes written by
    // hand.
    saveConversation(conversation, march(5, 9));
    putThreeNotes();
    // The concepts the vault writes for this conversation come from the same function and cap,
    // merged with the seven hand-written ones. The set drops repeats, so the header count is
    // computed here, not fixed.
    const QStringList written = ObsidianMemoryVault::extractEntities(conversation.join(QLatin1Char('\n')))
                                    .mid(0, ObsidianMemoryVault::maxConcepts);
    QSet<QString> concepts(written.cbegin(), written.cend());
    for (const char *term : {"Docker", "Kavrin", "RAG", "MCP", "SQLite", "Python", "Go"})
        concepts.insert(QString::fromLatin1(term));

    ViewHarness view(windowSize);
    ASSERT_TRUE(loadView(view));
    view.saveScreenshot(QStringLiteral("memories-list.png"));

    EXPECT_EQ(textOf(view, "memoriesCounts"),
              QStringLiteral("4 sessions · %1 concepts").arg(concepts.size()));
    // The note saved by the application takes the user's first line as its title.
    EXPECT_EQ(cardTitles(view), QStringList({QStringLiteral("How do I run Docker with Kavrin on my laptop?"),
                                             QStringLiteral("Five concepts"), QStringLiteral("Three concepts"),
                                             QStringLiteral("No concepts")}));
    const QList<QQuickItem *> list = cards(view);
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(texts(shownWithin(list[0], QStringLiteral("memoryCardDate"))), QStringList({QStringLiteral("Mar 5, 2026 at 9:00 AM")}));
    EXPECT_EQ(texts(shownWithin(list[0], QStringLiteral("memoryCardTurns"))), QStringList({QStringLiteral("2 turns")}));

    // Three tags and the count of the rest; three tags alone; nothing without concepts.
    auto tags = [](QQuickItem *card) {
        QStringList result;
        // Each tag's text is its delegate's modelData.
        for (QQuickItem *tag : shownWithin(card, QStringLiteral("memoryCardTag")))
            result.append(tag->property("modelData").toString());
        return result;
    };
    EXPECT_EQ(tags(list[1]), QStringList({QStringLiteral("[[Docker]]"), QStringLiteral("[[Kavrin]]"), QStringLiteral("[[RAG]]")}));
    EXPECT_EQ(texts(shownWithin(list[1], QStringLiteral("memoryCardOverflow"))), QStringList({QStringLiteral("+2")}));
    EXPECT_EQ(tags(list[2]), QStringList({QStringLiteral("[[Docker]]"), QStringLiteral("[[Python]]"), QStringLiteral("[[Go]]")}));
    EXPECT_TRUE(shownWithin(list[2], QStringLiteral("memoryCardOverflow")).isEmpty());
    EXPECT_TRUE(tags(list[3]).isEmpty());

    // The strip: every concept, sorted, while there are fewer than 20; no filter, no "All".
    EXPECT_TRUE(view.isShown(QStringLiteral("conceptFilterStrip")));
    // The expected strip: every concept sorted and wrapped in [[ ]], at most 20 of them.
    QStringList sorted = concepts.values();
    std::sort(sorted.begin(), sorted.end());
    QStringList labels;
    for (const QString &term : std::as_const(sorted))
        labels.append(QStringLiteral("[[") + term + QStringLiteral("]]"));
    EXPECT_EQ(chipLabels(shown(view, QStringLiteral("conceptChip"))), labels.mid(0, 20));
    EXPECT_FALSE(view.isShown(QStringLiteral("clearConceptFilterChip")));
    EXPECT_FALSE(view.isShown(QStringLiteral("memoriesEmptyText")));

    // The newest note is selected: its card is drawn selected, and the pane shows it.
    EXPECT_TRUE(list[0]->property("selected").toBool());
    EXPECT_FALSE(list[1]->property("selected").toBool());
    EXPECT_EQ(textOf(view, "memoryDetailTitle"), list[0]->property("title").toString());
    const QImage shot = view.grab();
    const QRectF selected = list[0]->mapRectToScene(QRectF(0, 0, list[0]->width(), list[0]->height()));
    const QRectF other = list[3]->mapRectToScene(QRectF(0, 0, list[3]->width(), list[3]->height()));
    // Eight pixels in from the bottom-right corner, surface2 marks the selected card; the fourth
    // card must show something else there.
    EXPECT_TRUE(ViewHarness::sameColor(ViewHarness::pixel(shot, selected.bottomRight() - QPointF(8, 8)), OrvantaTheme::surface2(), 2));
    EXPECT_FALSE(ViewHarness::sameColor(ViewHarness::pixel(shot, other.bottomRight() - QPointF(8, 8)), OrvantaTheme::surface2(), 2));
}

TEST_F(MemoriesViewTest, TheStripHasChipsForTheFirstTwentyConceptsOnly)
{
    QStringList many;
    // Two-digit numbers make the topics sort as strings in numeric order.
    for (int i = 1; i <= 25; ++i)
        many.append(QStringLiteral("Topic %1").arg(i, 2, 10, QLatin1Char('0')));
    putNote(QStringLiteral("many.md"), noteText(QStringLiteral("Many"), march(5), many, {{QStringLiteral("User"), QStringLiteral("hola")}}));
    putThreeNotes();

    ViewHarness view(windowSize);
    ASSERT_TRUE(loadView(view));
    // 25 topics plus the seven concepts of putThreeNotes make 32.
    EXPECT_EQ(textOf(view, "memoriesCounts"), QStringLiteral("4 sessions · 32 concepts"));
    const QStringList labels = chipLabels(shown(view, QStringLiteral("conceptChip")));
    ASSERT_EQ(labels.size(), 20);
    // Capitals first: "Docker" … "SQLite", then "Topic 01" … "Topic 13".
    EXPECT_EQ(labels.first(), QStringLiteral("[[Docker]]"));
    // Indexes 0 to 6 hold the seven hand-written concepts, so index 6 is SQLite, and indexes 7 to
    // 19 hold Topic 01 to 13.
    EXPECT_EQ(labels.at(6), QStringLiteral("[[SQLite]]"));
    EXPECT_EQ(labels.last(), QStringLiteral("[[Topic 13]]"));
}

TEST_F(MemoriesViewTest, TheSearchFiltersAndItsClearButtonEmptiesIt)
{
    putThreeNotes();
    ViewHarness view(windowSize);
    ASSERT_TRUE(loadView(view));

    // "python" matches only the note with the Python concept.
    ASSERT_TRUE(view.typeText(QStringLiteral("memoriesSearchField"), QStringLiteral("python")));
    EXPECT_EQ(cardTitles(view), QStringList({QStringLiteral("Three concepts")}));
    EXPECT_TRUE(view.isShown(QStringLiteral("memoriesClearSearch")));
    view.saveScreenshot(QStringLiteral("memories-search.png"));
    // The clear button empties the field itself, not just the filter.
    ASSERT_TRUE(view.click(QStringLiteral("memoriesClearSearch")));
    EXPECT_EQ(textOf(view, "memoriesSearchField"), QString());
    EXPECT_EQ(cardTitles(view).size(), 3);
    EXPECT_FALSE(view.isShown(QStringLiteral("memoriesClearSearch")));

    // Spaces alone show the button and filter nothing.
    ASSERT_TRUE(view.typeText(QStringLiteral("memoriesSearchField"), QStringLiteral("  ")));
    EXPECT_TRUE(view.isShown(QStringLiteral("memoriesClearSearch")));
    EXPECT_EQ(cardTitles(view).size(), 3);

    // Nothing found: the empty message, the same counts, the selected note still in the pane.
    view.typeText(QStringLiteral("zzz"));
    ASSERT_TRUE(view.settle());
    EXPECT_TRUE(cards(view).isEmpty());
    EXPECT_TRUE(view.isShown(QStringLiteral("memoriesEmptyText")));
    // The counts still describe all three notes.
    EXPECT_EQ(textOf(view, "memoriesCounts"), QStringLiteral("3 sessions · 7 concepts"));
    EXPECT_EQ(textOf(view, "memoryDetailTitle"), QStringLiteral("Five concepts"));
}

TEST_F(MemoriesViewTest, StripChipsToggleTheConceptFilter)
{
    putThreeNotes();
    ViewHarness view(windowSize);
    ASSERT_TRUE(loadView(view));

    clickItem(view, stripChip(view, QStringLiteral("[[Go]]")));
    ASSERT_TRUE(view.settle());
    EXPECT_EQ(cardTitles(view), QStringList({QStringLiteral("Three concepts")}));
    EXPECT_TRUE(view.isShown(QStringLiteral("clearConceptFilterChip")));
    EXPECT_EQ(textOf(view, "clearConceptFilterLabel"), QStringLiteral("All"));
    // Looked up again after the click, so the chosen state is read from the strip as it is now.
    QQuickItem *go = stripChip(view, QStringLiteral("[[Go]]"));
    ASSERT_TRUE(go);
    EXPECT_TRUE(go->property("chosen").toBool());
    // The chosen chip is white on ice.
    const QImage shot = view.saveScreenshot(QStringLiteral("memories-filter.png"));
    const QRectF chip = go->mapRectToScene(QRectF(0, 0, go->width(), go->height()));
    // Two pixels below the chip's top centre the fill is ice; more than ten near-white pixels are
    // its label.
    EXPECT_TRUE(ViewHarness::sameColor(ViewHarness::pixel(shot, QPointF(chip.center().x(), chip.top() + 2)), OrvantaTheme::ice(), 2));
    EXPECT_GT(ViewHarness::countPixels(shot, chip, Qt::white, 40), 10);

    // Another chip replaces it; the chosen one clears it; so does "All".
    clickItem(view, stripChip(view, QStringLiteral("[[Docker]]")));
    ASSERT_TRUE(view.settle());
    // Docker is in both the five-concept and the three-concept notes.
    EXPECT_EQ(cardTitles(view), QStringList({QStringLiteral("Five concepts"), QStringLiteral("Three concepts")}));
    // Clicking the chosen chip clears the filter and hides the "All" chip.
    clickItem(view, stripChip(view, QStringLiteral("[[Docker]]")));
    ASSERT_TRUE(view.settle());
    EXPECT_EQ(cardTitles(view).size(), 3);
    EXPECT_FALSE(view.isShown(QStringLiteral("clearConceptFilterChip")));
    clickItem(view, stripChip(view, QStringLiteral("[[Kavrin]]")));
    ASSERT_TRUE(view.settle());
    EXPECT_EQ(cardTitles(view), QStringList({QStringLiteral("Five concepts")}));
    ASSERT_TRUE(view.click(QStringLiteral("clearConceptFilterChip")));
    ASSERT_TRUE(view.settle());
    EXPECT_EQ(cardTitles(view).size(), 3);
    EXPECT_FALSE(view.isShown(QStringLiteral("clearConceptFilterChip")));
}

TEST_F(MemoriesViewTest, TheStripScrollsSidewaysWithTheWheel)
{
    putThreeNotes();
    ViewHarness view(windowSize);
    ASSERT_TRUE(loadView(view));
    QQuickItem *strip = view.item(QStringLiteral("conceptFilterStrip"));
    // The strip's content is wider than the strip, so it can scroll, and SQLite starts out of
    // view.
    ASSERT_GT(strip->property("contentWidth").toReal(), strip->width());
    EXPECT_FALSE(stripShows(view, QStringLiteral("[[SQLite]]")));

    // Ten downward notches, 100 ms apart, turned over the strip, which must move sideways.
    for (int i = 0; i < 10; ++i)
        turnWheel(view, strip, -120);
    // Waits rather than checking at once, because the strip's scrolling takes time.
    ASSERT_TRUE(test::waitUntil([&] { return stripShows(view, QStringLiteral("[[SQLite]]")); }));
    clickItem(view, stripChip(view, QStringLiteral("[[SQLite]]")));
    ASSERT_TRUE(view.settle());
    EXPECT_EQ(cardTitles(view), QStringList({QStringLiteral("Five concepts")}));
}

TEST_F(MemoriesViewTest, AConceptInTheDetailPaneFiltersTheList)
{
    QStringList many;
    for (int i = 1; i <= 34; ++i)
        many.append(QStringLiteral("Topic %1").arg(i, 2, 10, QLatin1Char('0')));
    // A name long enough to take a row of its own, so the chips must wrap inside the panel.
    many.append(QStringLiteral("A rather long concept name that takes a whole row"));
    putNote(QStringLiteral("many.md"), noteText(QStringLiteral("Thirty-five concepts"), march(5), many,
                                                {{QStringLiteral("User"), QStringLiteral("hola")}}));
    putNote(QStringLiteral("also.md"), noteText(QStringLiteral("Also topic 30"), march(1), {QStringLiteral("Topic 30")},
                                                {{QStringLiteral("User"), QStringLiteral("otra")}}));
    putThreeNotes();
    ViewHarness view(windowSize);
    ASSERT_TRUE(loadView(view));
    view.saveScreenshot(QStringLiteral("memories-concepts.png"));

    // Every concept of the note, in note order, wrapped inside the panel.
    const QList<QQuickItem *> chips = shown(view, QStringLiteral("memoryConceptChip"));
    // The 34 topics plus the long name.
    ASSERT_EQ(chips.size(), 35);
    // Every chip must lie inside the flow's rectangle, and at least three distinct top edges show
    // that it wrapped.
    const QRectF flow = view.sceneRect(QStringLiteral("memoryConceptFlow"));
    QSet<qreal> rows;
    for (QQuickItem *chip : chips) {
        const QRectF area = chip->mapRectToScene(QRectF(0, 0, chip->width(), chip->height()));
        EXPECT_TRUE(flow.contains(area)) << chip->property("contentItem").value<QQuickItem *>()->property("text").toString().toStdString();
        rows.insert(area.top());
    }
    EXPECT_GE(rows.size(), 3);

    // "Topic 30" has no chip in the strip, yet filters from here: "All" shows, no strip chip is lit.
    EXPECT_EQ(shown(view, QStringLiteral("conceptChip")).size(), 20);
    // Sorted, the strip's 20 chips are the long name, the seven hand-written concepts and Topic 01
    // to 12, so Topic 30 has no strip chip. Its cards come in date order: many.md on 5 March, then
    // also.md on 1 March.
    clickItem(view, chipLabelled(chips, QStringLiteral("[[Topic 30]]")));
    ASSERT_TRUE(view.settle());
    EXPECT_EQ(cardTitles(view), QStringList({QStringLiteral("Thirty-five concepts"), QStringLiteral("Also topic 30")}));
    EXPECT_TRUE(view.isShown(QStringLiteral("clearConceptFilterChip")));
    for (QQuickItem *chip : shown(view, QStringLiteral("conceptChip")))
        EXPECT_FALSE(chip->property("chosen").toBool());
    // Clicking it again keeps the filter.
    clickItem(view, chipLabelled(shown(view, QStringLiteral("memoryConceptChip")), QStringLiteral("[[Topic 30]]")));
    // A second click on the same detail chip sets the filter again instead of toggling it off.
    ASSERT_TRUE(view.settle());
    EXPECT_EQ(cardTitles(view).size(), 2);
}

TEST_F(MemoriesViewTest, ClickingACardShowsItsTranscript)
{
    putThreeNotes();
    ViewHarness view(windowSize);
    ASSERT_TRUE(loadView(view));
    EXPECT_EQ(textOf(view, "memoryDetailTitle"), QStringLiteral("Five concepts"));

    // Card 1 is the three-concept note of 3 March.
    clickItem(view, cards(view).at(1));
    ASSERT_TRUE(view.settle());
    EXPECT_TRUE(cards(view).at(1)->property("selected").toBool());
    EXPECT_FALSE(cards(view).at(0)->property("selected").toBool());
    EXPECT_EQ(textOf(view, "memoryDetailTitle"), QStringLiteral("Three concepts"));
    // march() without an hour gives 12:00 PM. "1 turns" shows that one plural form is used for
    // every count.
    EXPECT_EQ(textOf(view, "memoryDetailSubtitle"), QStringLiteral("Mar 3, 2026 at 12:00 PM • 1 turns"));
    EXPECT_EQ(texts(shown(view, QStringLiteral("memoryTurnText"))), QStringList({QStringLiteral("Hola")}));

    clickItem(view, cards(view).at(0));
    ASSERT_TRUE(view.settle());
    view.saveScreenshot(QStringLiteral("memories-detail.png"));
    EXPECT_EQ(textOf(view, "memoryConceptHeading"), QStringLiteral("Key Knowledge Graph Concepts"));
    EXPECT_EQ(textOf(view, "memoryTranscriptHeading"), QStringLiteral("Conversation Transcript"));
    EXPECT_EQ(texts(shown(view, QStringLiteral("memoryTurnSpeaker"))), QStringList({QStringLiteral("User"), QStringLiteral("Orvanta")}));
    EXPECT_EQ(texts(shown(view, QStringLiteral("memoryTurnSymbol")), "symbol"),
              QStringList({QStringLiteral("person.fill"), QStringLiteral("sparkles")}));
    // Markdown stays as written.
    EXPECT_EQ(texts(shown(view, QStringLiteral("memoryTurnText"))),
              QStringList({QStringLiteral("¿Qué es **RAG**? `[[link]]`"), QStringLiteral("- Recuperación\n- Generación")}));

    // The text can be selected for copying.
    QQuickItem *first = shown(view, QStringLiteral("memoryTurnText")).first();
    // A double click selects a word of the first turn, showing the text can be selected, while its
    // text stays unchanged.
    QTest::mouseDClick(view.window(), Qt::LeftButton, Qt::NoModifier,
                       first->mapToScene(QPointF(20, first->height() / 2)).toPoint());
    EXPECT_FALSE(first->property("selectedText").toString().isEmpty());
    EXPECT_EQ(first->property("text").toString(), QStringLiteral("¿Qué es **RAG**? `[[link]]`"));
}

// Words of both languages with an emoji now and then, on one line.
QString longLine(qsizetype length)
{
    // Ten words cycled in order, including one multi-code-point emoji.
    static const QStringList words = {QStringLiteral("la"), QStringLiteral("configuración"), QStringLiteral("mínima"),
                                      QStringLiteral("del"), QStringLiteral("engine"), QStringLiteral("👩🏽‍💻"),
                                      QStringLiteral("keeps"), QStringLiteral("índices"), QStringLiteral("y"),
                                      QStringLiteral("notas")};
    QString text;
    // Words are appended with single spaces until the size reaches `length`. The last word can
    // push it past that, and the emoji counts as several UTF-16 units.
    for (int i = 0; text.size() < length; ++i)
        text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + words.at(i % words.size());
    return text;
}

// A conversation of a thousand turns whose last turn is a line of 20,000 characters and a short
// paragraph: the list makes only the rows near what is on screen, its end is reached with the
// scroll bar and the wheel, and the last turn, its pieces read together, is exactly as saved.
TEST_F(MemoriesViewTest, TheEndOfALongConversationIsReachedByScrollingAndReadsAsSaved)
{
    QList<Turn> turns;
    // Turns 1 to 999 alternate speakers, odd ones User. Each is a short first line plus a line of
    // about 1500 characters, far more than fits on screen.
    for (int i = 1; i < 1000; ++i)
        turns.append({i % 2 ? QStringLiteral("User") : QStringLiteral("Orvanta"),
                      QStringLiteral("Turno %1.\n").arg(i) + longLine(1500)});
    // The thousandth turn: a line of at least 20,000 characters, a blank line and a short
    // paragraph with an emoji.
    const QString last = longLine(20000) + QStringLiteral("\n\nY así termina: 👨‍👩‍👧‍👦 fin.");
    turns.append({QStringLiteral("Orvanta"), last});
    putNote(QStringLiteral("long.md"), noteText(QStringLiteral("A thousand turns"), march(5), {}, turns));

    ViewHarness view(windowSize);
    ASSERT_TRUE(loadView(view));
    MemoryTranscriptRows *rows = transcriptOf(view);
    // More rows than turns, because long turns are split into several rows.
    ASSERT_GT(rows->rowCount(), 1000);
    // Rows are made for what is on screen and a margin, never for the whole conversation.
    constexpr int madeAtMost = 30;
    // Counts the rows that exist as items, whether on screen or not.
    auto made = [&] { return int(view.findAll(QStringLiteral("memoryTurnRow")).size()); };
    EXPECT_LE(made(), madeAtMost);

    // The scroll bar's handle dragged to the bottom, then the wheel as far as it goes.
    QQuickItem *list = view.item(QStringLiteral("memoryDetailScroll"));
    QQuickItem *bar = view.item(QStringLiteral("memoryDetailScrollBar"));
    // The handle's centre. position and size are fractions of the bar, so (position + size/2) ×
    // height is its y; for example, position 0 and size 0.1 on a 600-pixel bar give y = 30.
    const qreal grip = (bar->property("position").toReal() + bar->property("size").toReal() / 2) * bar->height();
    const QPointF from = bar->mapToScene(QPointF(bar->width() / 2, grip));
    const QPointF to = bar->mapToScene(QPointF(bar->width() / 2, bar->height() - 1));
    QTest::mousePress(view.window(), Qt::LeftButton, Qt::NoModifier, from.toPoint());
    // Ten moves from the handle to the bar's last pixel before release.
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(view.window(), (from + (to - from) * step / 10).toPoint());
    QTest::mouseRelease(view.window(), Qt::LeftButton, Qt::NoModifier, to.toPoint());
    ASSERT_TRUE(view.settle());
    // Up to 200 downward notches, stopping once the list is at its end.
    for (int i = 0; i < 200 && !list->property("atYEnd").toBool(); ++i) {
        turnWheel(view, list, -120);
        ASSERT_TRUE(view.settle());
    }
    // Waits for the list to stop moving as well as to be at its end.
    ASSERT_TRUE(test::waitUntil([&] { return list->property("atYEnd").toBool() && !list->property("moving").toBool(); }));
    ASSERT_TRUE(view.settle());
    view.saveScreenshot(QStringLiteral("memories-long-end.png"));

    // Back up through the last turn, reading each of its rows as it comes on screen.
    struct Piece
    {
        QString text;
        bool startsLine;
    };
    QMap<int, Piece> read;
    bool sawFirst = false;
    // Gathers, by row index, the pieces of the last turn that meet the visible area. For each it
    // keeps the text and whether it starts a line, and it notes whether the turn's first piece has
    // been seen.
    auto readRows = [&] {
        const QRectF shownArea = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
        for (QQuickItem *row : shown(view, QStringLiteral("memoryTurnRow"))) {
            if (row->property("turnIndex").toInt() != int(turns.size()) - 1
                || !shownArea.intersects(row->mapRectToScene(QRectF(0, 0, row->width(), row->height()))))
                continue;
            const QString text = shownWithin(row, QStringLiteral("memoryTurnText")).value(0)->property("text").toString();
            // A piece holds at most 4000 characters, so the line of at least 20,000 needs at least
            // five pieces.
            EXPECT_LE(text.size(), 4000);
            read.insert(row->property("index").toInt(), {text, row->property("startsLine").toBool()});
            sawFirst = sawFirst || row->property("firstPiece").toBool();
        }
        EXPECT_LE(made(), madeAtMost);
    };
    readRows();
    ASSERT_TRUE(read.contains(rows->rowCount() - 1)) << "the last row is on screen at the end";
    // Two notches up at a time, at most 400 steps, until the first piece of the turn has been on
    // screen.
    for (int i = 0; i < 400 && !sawFirst; ++i) {
        turnWheel(view, list, 240);
        ASSERT_TRUE(view.settle());
        readRows();
    }
    ASSERT_TRUE(sawFirst);
    QString whole;
    // The indexes must run without gaps. A line break goes before each later piece that starts a
    // line, and the joined text must equal the saved turn exactly.
    int expected = read.firstKey();
    for (auto it = read.cbegin(); it != read.cend(); ++it) {
        EXPECT_EQ(it.key(), expected++) << "a row of the turn was never on screen";
        if (it != read.cbegin() && it->startsLine)
            whole += QLatin1Char('\n');
        whole += it->text;
    }
    EXPECT_GE(read.size(), 6);
    EXPECT_EQ(whole, last);
}

// The slices of a long turn draw one bubble: no seam where one ends and the next begins, the
// text going on at its line spacing; the corners are round only where the bubble begins.
TEST_F(MemoriesViewTest, TheSlicesOfALongTurnDrawOneBubble)
{
    putNote(QStringLiteral("long.md"), noteText(QStringLiteral("One long reply"), march(5), {},
                                                {{QStringLiteral("User"), QStringLiteral("¿Y?")},
                                                 {QStringLiteral("Orvanta"), longLine(12000)}}));
    // A tall window, so the first two slices of the long reply fit on screen together.
    ViewHarness view(QSize(960, 1900));
    view.setBackground(OrvantaTheme::bg());
    ASSERT_TRUE(loadView(view));
    transcriptOf(view);
    const QImage shot = view.saveScreenshot(QStringLiteral("memories-long-turn.png"));

    QList<QQuickItem *> slices;
    for (QQuickItem *row : shown(view, QStringLiteral("memoryTurnRow"))) {
        if (row->property("turnIndex").toInt() == 1)
            slices.append(row);
    }
    ASSERT_GE(slices.size(), 2);
    ASSERT_TRUE(slices[0]->property("firstPiece").toBool());
    const QRectF first = slices[0]->mapRectToScene(QRectF(0, 0, slices[0]->width(), slices[0]->height()));
    const QRectF second = slices[1]->mapRectToScene(QRectF(0, 0, slices[1]->width(), slices[1]->height()));
    // The second slice must lie inside the window, so its pixels are in the shot.
    ASSERT_LT(second.bottom(), view.window()->height());
    // The slices touch, with no gap between them.
    EXPECT_EQ(second.top(), first.bottom());
    // The bubble's colour is the surface at 0.4 over the background.
    const QColor bubble = over(OrvantaTheme::surface(), 0.4, OrvantaTheme::bg());
    // Nine rows across the join, 4 pixels in from the right edge and half a pixel in from the
    // left, must all show the bubble: no seam and no rounded corners at the join.
    for (qreal dy = -4; dy <= 4; ++dy) {
        EXPECT_TRUE(ViewHarness::sameColor(ViewHarness::pixel(shot, QPointF(second.right() - 4, second.top() + dy)), bubble, 2)) << dy;
        EXPECT_TRUE(ViewHarness::sameColor(ViewHarness::pixel(shot, QPointF(second.left() + 0.5, second.top() + dy)), bubble, 2)) << dy;
    }
    // The first slice's top-left pixel is not bubble colour, so the bubble is rounded where it
    // begins.
    EXPECT_FALSE(ViewHarness::sameColor(ViewHarness::pixel(shot, first.topLeft() + QPointF(0.5, 0.5)), bubble, 2));
    // The first piece's text ends within a pixel of where the second's begins.
    QQuickItem *text = shownWithin(slices[0], QStringLiteral("memoryTurnText")).value(0);
    QQuickItem *next = shownWithin(slices[1], QStringLiteral("memoryTurnText")).value(0);
    ASSERT_TRUE(text && next);
    // From the bottom of the first piece's text to the top of the next one's, which must fall in
    // [0, 1).
    const qreal gap = next->mapToScene(QPointF()).y() - text->mapToScene(QPointF(0, text->height())).y();
    EXPECT_GE(gap, 0);
    EXPECT_LT(gap, 1);
}

// A long note's transcript is read off the window's thread: meanwhile the pane shows the note's
// header and its transcript's heading with a spinner, never the turns of the note before.
TEST_F(MemoriesViewTest, WhileALongTranscriptIsReadThePaneShowsNoOtherTurns)
{
    // Dated 6 March, later than the long note, so this note is selected first and its turn is what
    // the pane shows before the click.
    putNote(QStringLiteral("short.md"), noteText(QStringLiteral("Short"), march(6), {},
                                                 {{QStringLiteral("User"), QStringLiteral("Hola")}}));
    QList<Turn> turns;
    for (int i = 0; i < 100; ++i)
        turns.append({QStringLiteral("User"), QStringLiteral("Pregunta %1: ").arg(i) + longLine(1000)});
    putNote(QStringLiteral("long.md"), noteText(QStringLiteral("Long"), march(5), {}, turns));
    ViewHarness view(windowSize);
    view.setBackground(OrvantaTheme::bg());
    ASSERT_TRUE(loadView(view));
    ASSERT_EQ(texts(shown(view, QStringLiteral("memoryTurnText"))), QStringList({QStringLiteral("Hola")}));

    {
        // While busy holds the pool the long transcript cannot be read; leaving the block releases
        // it.
        BusyLongWait busy;
        // Card 1 is long.md, dated 5 March.
        clickItem(view, cards(view).at(1));
        QQuickItem *spinner = view.item(QStringLiteral("memoryTranscriptSpinner"));
        ASSERT_TRUE(test::waitUntil([&] { return spinner->opacity() == 1; }));
        view.saveScreenshot(QStringLiteral("memories-reading-transcript.png"));
        EXPECT_EQ(textOf(view, "memoryDetailTitle"), QStringLiteral("Long"));
        EXPECT_TRUE(view.isShown(QStringLiteral("memoryTranscriptHeading")));
        EXPECT_TRUE(view.isShown(QStringLiteral("memoryTranscriptSpinner")));
        // No turn rows at all: the short note's "Hola" must not stay on screen.
        EXPECT_TRUE(shown(view, QStringLiteral("memoryTurnRow")).isEmpty());
    }
    ASSERT_TRUE(test::waitUntil([&] { return !browserOf(view)->transcript()->reading(); }));
    ASSERT_TRUE(view.settle());
    EXPECT_FALSE(view.isShown(QStringLiteral("memoryTranscriptSpinner")));
    const QStringList shownTexts = texts(shown(view, QStringLiteral("memoryTurnText")));
    ASSERT_FALSE(shownTexts.isEmpty());
    // Once read, the transcript starts with the long note's first turn.
    EXPECT_EQ(shownTexts.first(), turns.first().text);
}

TEST_F(MemoriesViewTest, ALongTitleTakesTwoLinesOnItsCard)
{
    const QString title = QStringLiteral("A very long title about containers, engines, vector search and everything "
                                         "else that came up in a long afternoon conversation");
    putNote(QStringLiteral("long.md"), noteText(title, march(5), {}, {{QStringLiteral("User"), QStringLiteral("hola")}}));
    ViewHarness view(windowSize);
    ASSERT_TRUE(loadView(view));
    QQuickItem *card = cards(view).value(0);
    ASSERT_TRUE(card);
    QQuickItem *text = shownWithin(card, QStringLiteral("memoryCardTitle")).value(0);
    ASSERT_TRUE(text);
    // The title stops at two lines and marks itself truncated.
    EXPECT_EQ(text->property("lineCount").toInt(), 2);
    EXPECT_TRUE(text->property("truncated").toBool());
}

TEST_F(MemoriesViewTest, EveryTextInBothLanguages)
{
    putThreeNotes();
    OrvantaL10n::shared().setManual(QStringLiteral("es"));
    ViewHarness view(windowSize);
    ASSERT_TRUE(loadView(view));
    // A Docker filter makes the "All" chip shown, so its label can be read.
    clickItem(view, stripChip(view, QStringLiteral("[[Docker]]")));
    ASSERT_TRUE(view.settle());
    view.saveScreenshot(QStringLiteral("memories-spanish.png"));

    struct Text
    {
        const char *objectName;
        QString spanish;
        QString english;
    };
    const QList<Text> table = {
        {"memoriesTitle", QStringLiteral("Grafo de Memorias"), QStringLiteral("Memory Graph")},
        {"memoriesCounts", QStringLiteral("3 sesiones · 7 conceptos"), QStringLiteral("3 sessions · 7 concepts")},
        {"memoriesSearchField", QStringLiteral("Buscar en memorias o conceptos…"), QStringLiteral("Search memories or concepts…")},
        {"clearConceptFilterLabel", QStringLiteral("Todos"), QStringLiteral("All")},
        {"memoriesEmptyText", QStringLiteral("Sin memorias registradas"), QStringLiteral("No memories saved")},
        {"memoryDetailSubtitle", QStringLiteral("Mar 4, 2026 at 12:00 PM • 2 interacciones"),
         QStringLiteral("Mar 4, 2026 at 12:00 PM • 2 turns")},
        {"memoryConceptHeading", QStringLiteral("Conceptos Clave del Grafo"), QStringLiteral("Key Knowledge Graph Concepts")},
        {"memoryTranscriptHeading", QStringLiteral("Registro de la Conversación"), QStringLiteral("Conversation Transcript")},
    };
    auto check = [&](bool spanish) {
        for (const Text &t : table) {
            // The search field is checked by its placeholder, every other item by its text. In
            // both languages the subtitle's date keeps the US regional format.
            const char *property = QByteArray(t.objectName) == "memoriesSearchField" ? "placeholderText" : "text";
            EXPECT_EQ(view.read(QString::fromLatin1(t.objectName), property).toString(), spanish ? t.spanish : t.english)
                << t.objectName;
        }
        EXPECT_EQ(texts(shownWithin(cards(view).value(0), QStringLiteral("memoryCardTurns"))),
                  QStringList({spanish ? QStringLiteral("2 turnos") : QStringLiteral("2 turns")}));
        EXPECT_EQ(texts(shown(view, QStringLiteral("memoryTurnSpeaker"))),
                  QStringList({spanish ? QStringLiteral("Usuario") : QStringLiteral("User"), QStringLiteral("Orvanta")}));
    };
    check(true);

    // A language change redraws everything in place.
    OrvantaL10n::shared().setManual(QStringLiteral("en"));
    ASSERT_TRUE(view.settle());
    check(false);

    // The placeholder, in a vault with nothing to select.
    OrvantaL10n::shared().setManual(QStringLiteral("es"));
    // This harness is made before the folder is removed and loaded after, so its tab reads an
    // empty vault.
    ViewHarness empty(windowSize);
    ASSERT_TRUE(QDir(notesFolder()).removeRecursively());
    ASSERT_TRUE(loadView(empty));
    EXPECT_EQ(textOf(empty, "memoryPlaceholderTitle"), QStringLiteral("Selecciona una memoria"));
    EXPECT_EQ(textOf(empty, "memoryPlaceholderText"),
              QStringLiteral("Las conversaciones se sintetizan automáticamente en notas de Obsidian con grafos de conocimiento."));
    EXPECT_EQ(textOf(empty, "memoriesCounts"), QStringLiteral("0 sesiones · 0 conceptos"));
}

TEST_F(MemoriesViewTest, EveryVisitStartsAfreshWithTheNotesOfThatMoment)
{
    putThreeNotes();
    {
        ViewHarness view(windowSize);
        ASSERT_TRUE(loadView(view));
        // The first visit leaves behind a selection, a search and a concept filter.
        clickItem(view, cards(view).at(2));
        ASSERT_TRUE(view.typeText(QStringLiteral("memoriesSearchField"), QStringLiteral("concepts")));
        clickItem(view, stripChip(view, QStringLiteral("[[Go]]")));
        ASSERT_TRUE(view.settle());
        EXPECT_EQ(cardTitles(view), QStringList({QStringLiteral("Three concepts")}));
    }
    // Dated 6 March, newer than the three notes, with no concepts.
    putNote(QStringLiteral("fresh.md"), noteText(QStringLiteral("Fresh"), march(6), {}, {{QStringLiteral("User"), QStringLiteral("nueva")}}));

    ViewHarness view(windowSize);
    ASSERT_TRUE(loadView(view));
    // A new view starts with no search and no filter. Fresh is selected as the newest, and the
    // count stays at 7 because Fresh adds no concept.
    EXPECT_EQ(textOf(view, "memoriesSearchField"), QString());
    EXPECT_FALSE(view.isShown(QStringLiteral("clearConceptFilterChip")));
    EXPECT_EQ(cardTitles(view).size(), 4);
    EXPECT_EQ(textOf(view, "memoryDetailTitle"), QStringLiteral("Fresh"));
    EXPECT_EQ(textOf(view, "memoriesCounts"), QStringLiteral("4 sessions · 7 concepts"));

    // Coming back on screen reads the folder again.
    putNote(QStringLiteral("fresher.md"), noteText(QStringLiteral("Fresher"), march(7), {}, {{QStringLiteral("User"), QStringLiteral("otra")}}));
    // Hiding and showing the tab reloads the notes. Fresher, dated 7 March, is newer, yet the
    // selection stays on Fresh, which still exists.
    view.rootItem()->setVisible(false);
    view.rootItem()->setVisible(true);
    ASSERT_TRUE(test::waitUntil([&] { return cardTitles(view).size() == 5; }));
    EXPECT_EQ(textOf(view, "memoriesCounts"), QStringLiteral("5 sessions · 7 concepts"));
    EXPECT_EQ(textOf(view, "memoryDetailTitle"), QStringLiteral("Fresh"));
}

TEST_F(MemoriesViewTest, WhenEveryNoteIsGoneThePlaceholderReturns)
{
    const QString path = putNote(QStringLiteral("only.md"), noteText(QStringLiteral("Only"), march(5), {QStringLiteral("Go")},
                                                                     {{QStringLiteral("User"), QStringLiteral("hola")}}));
    ViewHarness view(windowSize);
    ASSERT_TRUE(loadView(view));
    ASSERT_TRUE(view.isShown(QStringLiteral("memoryDetail")));

    // The only note is removed, and the reload on showing the tab again finds nothing. With
    // nothing to select the placeholder replaces the detail, and the strip hides.
    ASSERT_TRUE(QFile::remove(path));
    view.rootItem()->setVisible(false);
    view.rootItem()->setVisible(true);
    ASSERT_TRUE(test::waitUntil([&] { return cards(view).isEmpty(); }));
    ASSERT_TRUE(view.settle());
    EXPECT_TRUE(view.isShown(QStringLiteral("memoryDetailPlaceholder")));
    EXPECT_FALSE(view.isShown(QStringLiteral("conceptFilterStrip")));
    EXPECT_EQ(textOf(view, "memoriesCounts"), QStringLiteral("0 sessions · 0 concepts"));
}

// A note file far too large to hold (100 GB, sparse: no disk used) is left out; the note
// beside it is listed and shown.
TEST_F(MemoriesViewTest, AFileTooLargeToReadLeavesOutOnlyItself)
{
    putNote(QStringLiteral("normal.md"), noteText(QStringLiteral("Normal"), march(5), {QStringLiteral("Go")},
                                                  {{QStringLiteral("User"), QStringLiteral("hola")}}));
    QFile huge(putNote(QStringLiteral("huge.md"), noteText(QStringLiteral("Huge"), march(6), {}, {})));
    // 100 << 30 is 107,374,182,400 bytes, 100 GiB, set by resizing the note file.
    ASSERT_TRUE(huge.resize(qint64(100) << 30)) << huge.errorString().toStdString();

    ViewHarness view(windowSize);
    view.setBackground(OrvantaTheme::bg());
    ASSERT_TRUE(loadView(view));
    view.saveScreenshot(QStringLiteral("memories-huge-file.png"));
    // Huge is dated 6 March and would be the newest, but it is left out. Only Normal counts, with
    // its one concept Go, and it is selected.
    EXPECT_EQ(textOf(view, "memoriesCounts"), QStringLiteral("1 sessions · 1 concepts"));
    EXPECT_EQ(cardTitles(view), QStringList{QStringLiteral("Normal")});
    EXPECT_FALSE(view.isShown(QStringLiteral("memoriesEmptyText")));
    EXPECT_EQ(textOf(view, "memoryDetailTitle"), QStringLiteral("Normal"));
}

TEST_F(MemoriesViewTest, TheDividerDragsBetweenTheColumnsLimits)
{
    putThreeNotes();
    ViewHarness view(windowSize);
    ASSERT_TRUE(loadView(view));
    QQuickItem *master = view.item(QStringLiteral("memoriesMaster"));
    // Presses at half the window's height, moves in ten steps and releases at the target.
    auto drag = [&](qreal from, qreal to) {
        const int y = windowSize.height() / 2;
        QTest::mousePress(view.window(), Qt::LeftButton, Qt::NoModifier, QPoint(int(from), y));
        for (int step = 1; step <= 10; ++step)
            QTest::mouseMove(view.window(), QPoint(int(from + (to - from) * step / 10), y));
        QTest::mouseRelease(view.window(), Qt::LeftButton, Qt::NoModifier, QPoint(int(to), y));
        EXPECT_TRUE(view.settle());
    };
    ASSERT_EQ(master->width(), 320);
    // The hairline is caught a few pixels beside it too.
    drag(323, 383);
    // The press at 323 is three pixels right of the 320 edge, and moving 60 gives about 380,
    // within 2.
    EXPECT_NEAR(master->width(), 380, 2);
    // A drag far to the right stops at 420.
    drag(master->width() + 1, 700);
    EXPECT_EQ(master->width(), 420);
    // A drag far to the left stops at 280.
    drag(master->width() + 1, 100);
    EXPECT_EQ(master->width(), 280);
}

} // namespace
