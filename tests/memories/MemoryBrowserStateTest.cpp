/*
 * Checks MemoryBrowserState against the notes put by the fixture: the sorted set of concepts,
 * filtering by one concept and by a search string, which note is selected, the header counts and
 * the concept strip of chips. Each test changes the filter or selection of the loaded browser and
 * reads the derived answers back, calling loadMemories again after adding notes. Filtered ids are
 * bare file names, while selection ids are those names under folder().
 */
#include "memories/MemoryBrowserState.h"

#include "MemoryNotesTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using namespace orvanta;
using namespace orvanta::test;

namespace {

// The three tag lists hold 3, 2 and 7 concepts, and Docker is shared by docker.md and python.md,
// so the notes have 11 distinct concepts in all.
class MemoryBrowserStateTest : public MemoryNotesTest
{
protected:
    void SetUp() override
    {
        put(QStringLiteral("docker.md"), note(QStringLiteral("Contenedores con Docker"), utc(5), {"Docker", "Linux", "Go"},
                                              QStringLiteral("Cómo uso Docker")));
        put(QStringLiteral("python.md"), note(QStringLiteral("Scripts"), utc(4), {"Python", "Docker"}, QStringLiteral("Un código en Python")));
        put(QStringLiteral("plain.md"), note(QStringLiteral("Charla"), utc(3), {"Zeta", "alpha", "MCP", "Metal", "Éclair", "😀", "\uFF21"},
                                             QStringLiteral("hola  mundo")));
        // Reads the notes put above; tests that put more notes reload before reading.
        browser.loadMemories();
    }

    MemoryBrowserState browser = state();
};

TEST_F(MemoryBrowserStateTest, AllUniqueConceptsAreSortedByCodePoint)
{
    // The order follows Unicode code points: upper case before lower, É after alpha, and U+FF21
    // before the emoji. Comparing UTF-16 code units would reverse that last pair, since the emoji
    // is stored as a surrogate pair starting at 0xD83D.
    EXPECT_EQ(browser.allUniqueConcepts(),
              (QStringList{"Docker", "Go", "Linux", "MCP", "Metal", "Python", "Zeta", "alpha", "Éclair", "\uFF21", "😀"}));
}

TEST_F(MemoryBrowserStateTest, CanonicallyEquivalentConceptsCountOnce)
{
    put(QStringLiteral("e-composed.md"), note(QStringLiteral("One"), utc(2), {"Caf\u00e9"}));
    put(QStringLiteral("f-decomposed.md"), note(QStringLiteral("Two"), utc(1), {"Cafe\u0301"}));
    browser.loadMemories();
    // The composed and decomposed spellings of Café give a single entry, the precomposed one, and
    // filtering by it matches both notes.
    EXPECT_EQ(browser.allUniqueConcepts().filter(QStringLiteral("Caf")), QStringList{"Caf\u00e9"});
    browser.setSelectedConceptFilter(QStringLiteral("Caf\u00e9"));
    EXPECT_EQ(filteredIds(browser), (QStringList{"e-composed.md", "f-decomposed.md"}));
}

TEST_F(MemoryBrowserStateTest, FilteredMemories)
{
    const struct
    {
        const char *name;
        std::optional<QString> conceptFilter;
        QString query;
        QStringList ids;
    } cases[] = {
        {"nothing set", std::nullopt, QString(), {"docker.md", "python.md", "plain.md"}},
        {"only spaces", std::nullopt, QStringLiteral("   "), {"docker.md", "python.md", "plain.md"}},
        {"newline and tab", std::nullopt, QStringLiteral("\n\t"), {"docker.md", "python.md", "plain.md"}},
        {"title, any case", std::nullopt, QStringLiteral("CONTENEDORES"), {"docker.md"}},
        {"concept", std::nullopt, QStringLiteral("linux"), {"docker.md"}},
        {"text of the note", std::nullopt, QStringLiteral("código en"), {"python.md"}},
        {"accents count", std::nullopt, QStringLiteral("codigo"), {}},
        {"leading space must match too", std::nullopt, QStringLiteral(" mundo"), {"plain.md"}},
        {"without the space", std::nullopt, QStringLiteral("ONTENEDORES"), {"docker.md"}},
        {"leading space that is not there", std::nullopt, QStringLiteral(" ontenedores"), {}},
        {"trailing space", std::nullopt, QStringLiteral("hola  "), {"plain.md"}},
        {"concept filter", QStringLiteral("Docker"), QString(), {"docker.md", "python.md"}},
        {"concept filter is exact", QStringLiteral("Dock"), QString(), {}},
        {"concept filter is case-sensitive", QStringLiteral("docker"), QString(), {}},
        {"filter and search", QStringLiteral("Docker"), QStringLiteral("python"), {"python.md"}},
        {"filter and blank search", QStringLiteral("Python"), QStringLiteral("  "), {"python.md"}},
    };
    // One browser runs every case in turn; each case sets both the concept filter and the query,
    // so nothing carries over. A query of whitespace alone searches nothing. Any other query is
    // matched as typed, leading and trailing spaces included, ignoring case but not accents,
    // against title, concepts and note text. The expected ids follow the utc() arguments from
    // highest to lowest.
    for (const auto &c : cases) {
        browser.setSelectedConceptFilter(c.conceptFilter);
        browser.setFilterQuery(c.query);
        EXPECT_EQ(filteredIds(browser), c.ids) << c.name;
        // The header counts every note whatever the list shows.
        EXPECT_EQ(browser.countsText(false), QStringLiteral("3 sessions · 11 concepts")) << c.name;
    }
}

TEST_F(MemoryBrowserStateTest, TheSelectedNoteSurvivesTheSearchAndWithoutSelectionTheFirstFilteredIsShown)
{
    // With no note chosen, the first listed note, docker.md, is the selection.
    EXPECT_EQ(browser.selectedMemoryId(), folder() + QStringLiteral("/docker.md"));
    browser.setSelectedMemoryId(folder() + QStringLiteral("/plain.md"));
    // This search matches only python.md, yet the chosen plain.md stays selected although the list
    // no longer shows it.
    browser.setFilterQuery(QStringLiteral("python"));
    ASSERT_TRUE(browser.selectedMemory());
    EXPECT_EQ(browser.selectedMemory()->title, QStringLiteral("Charla"));
    EXPECT_TRUE(browser.isSelected(folder() + QStringLiteral("/plain.md")));
    EXPECT_FALSE(browser.isSelected(folder() + QStringLiteral("/python.md")));

    // Clearing the choice falls back to the first filtered note; a search that matches nothing
    // leaves no selection at all.
    browser.setSelectedMemoryId(std::nullopt);
    ASSERT_TRUE(browser.selectedMemory());
    EXPECT_EQ(browser.selectedMemory()->title, QStringLiteral("Scripts"));
    EXPECT_TRUE(browser.isSelected(folder() + QStringLiteral("/python.md")));
    browser.setFilterQuery(QStringLiteral("nada de esto"));
    EXPECT_FALSE(browser.selectedMemory());
    EXPECT_FALSE(browser.isSelected(folder() + QStringLiteral("/python.md")));
}

TEST_F(MemoryBrowserStateTest, CountsText)
{
    EXPECT_EQ(browser.countsText(true), QStringLiteral("3 sesiones · 11 conceptos"));
    EXPECT_EQ(browser.countsText(false), QStringLiteral("3 sessions · 11 concepts"));
    // A fresh state whose notes were never loaded answers zero for both counts and hides the
    // strip.
    MemoryBrowserState empty = state();
    EXPECT_EQ(empty.countsText(true), QStringLiteral("0 sesiones · 0 conceptos"));
    EXPECT_EQ(empty.countsText(false), QStringLiteral("0 sessions · 0 concepts"));
    EXPECT_FALSE(empty.showsConceptStrip());
    EXPECT_TRUE(browser.showsConceptStrip());
}

TEST_F(MemoryBrowserStateTest, TheStripHasChipsForTheFirstTwentyConceptsAndToggles)
{
    QStringList many;
    for (int i = 0; i < 25; ++i)
        many.append(QStringLiteral("C%1").arg(i, 2, 10, QLatin1Char('0')));
    put(QStringLiteral("many.md"), note(QStringLiteral("Many"), utc(1), many));
    browser.loadMemories();
    const QStringList strip = browser.conceptStripConcepts();
    ASSERT_EQ(strip.size(), 20);
    EXPECT_EQ(strip, browser.allUniqueConcepts().mid(0, 20));
    EXPECT_FALSE(strip.contains(QStringLiteral("Zeta")));

    EXPECT_FALSE(browser.showsClearFilterChip());
    // Toggling a concept selects it, toggling another replaces it, and toggling the selected one
    // again clears the filter.
    browser.toggleConceptFilter(QStringLiteral("C03"));
    EXPECT_EQ(browser.selectedConceptFilter(), QStringLiteral("C03"));
    EXPECT_TRUE(browser.isConceptFilterChip(QStringLiteral("C03")));
    EXPECT_TRUE(browser.showsClearFilterChip());
    browser.toggleConceptFilter(QStringLiteral("C04"));
    EXPECT_EQ(browser.selectedConceptFilter(), QStringLiteral("C04"));
    browser.toggleConceptFilter(QStringLiteral("C04"));
    EXPECT_FALSE(browser.selectedConceptFilter());

    // A concept beyond the strip, chosen in the detail pane, still filters; no chip lights up.
    browser.setSelectedConceptFilter(QStringLiteral("Zeta"));
    EXPECT_EQ(filteredIds(browser), QStringList{"plain.md"});
    EXPECT_TRUE(browser.showsClearFilterChip());
    EXPECT_TRUE(std::none_of(strip.cbegin(), strip.cend(), [this](const QString &c) { return browser.isConceptFilterChip(c); }));
}

TEST_F(MemoryBrowserStateTest, TheClearButtonShowsForAnySearchText)
{
    EXPECT_FALSE(browser.showsClearSearch());
    // Whitespace alone shows the clear button, but as a blank query it still lists all three
    // notes.
    browser.setFilterQuery(QStringLiteral("  "));
    EXPECT_TRUE(browser.showsClearSearch());
    EXPECT_EQ(browser.filteredMemories().size(), 3);
    browser.setFilterQuery(QString());
    EXPECT_FALSE(browser.showsClearSearch());
}

} // namespace
