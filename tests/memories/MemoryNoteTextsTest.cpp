/*
 * Checks the display texts built from a memory note: card tags and their overflow counter, concept
 * labels, turn counts, dates, the detail subtitle, and speaker labels and symbols. Each
 * MemoryNoteTexts function is called directly on hand-built items, with locale and time zone
 * passed in, so results do not depend on the machine's settings.
 */
#include "memories/MemoryNoteTexts.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace orvanta;

namespace {

// Returns an item whose concepts are C1 through C<count>; a count of zero gives none.
MemoryNoteItem withConcepts(int count)
{
    MemoryNoteItem item;
    for (int i = 1; i <= count; ++i)
        item.concepts.append(QStringLiteral("C%1").arg(i));
    return item;
}

TEST(MemoryNoteTextsTest, CardTagsAndTheCounterAfterThem)
{
    // Cards show the first three concepts and a +N counter for the rest: fifteen concepts give C1
    // to C3 and +12, while three or fewer give no counter.
    const struct
    {
        int concepts;
        QStringList tags;
        QString overflow;
    } cases[] = {
        {0, {}, QString()},
        {1, {"C1"}, QString()},
        {3, {"C1", "C2", "C3"}, QString()},
        {4, {"C1", "C2", "C3"}, QStringLiteral("+1")},
        {5, {"C1", "C2", "C3"}, QStringLiteral("+2")},
        {15, {"C1", "C2", "C3"}, QStringLiteral("+12")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(MemoryNoteTexts::cardTags(withConcepts(c.concepts)), c.tags) << c.concepts;
        EXPECT_EQ(MemoryNoteTexts::cardOverflowText(withConcepts(c.concepts)), c.overflow) << c.concepts;
    }
    // The label wraps the concept in double brackets and keeps its outer spaces.
    EXPECT_EQ(MemoryNoteTexts::conceptLabel(QStringLiteral(" Apple Silicon ")), QStringLiteral("[[ Apple Silicon ]]"));
}

TEST(MemoryNoteTextsTest, TurnsDateAndHeaderLine)
{
    MemoryNoteItem item;
    item.turns = 4;
    item.created = QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9), QTimeZone::utc());
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale spanish(QLocale::Spanish, QLocale::Spain);
    const QTimeZone madrid(QByteArrayLiteral("Europe/Madrid"));

    // The card's word for turns depends only on the Spanish flag.
    EXPECT_EQ(MemoryNoteTexts::cardTurnsText(item, true), QStringLiteral("4 turnos"));
    EXPECT_EQ(MemoryNoteTexts::cardTurnsText(item, false), QStringLiteral("4 turns"));
    EXPECT_EQ(MemoryNoteTexts::dateText(item, english, QTimeZone::utc()), QStringLiteral("Mar 5, 2026 at 2:07 PM"));
    // The date follows the regional locale, whatever the interface language.
    EXPECT_EQ(MemoryNoteTexts::detailSubtitle(item, false, spanish, madrid), QStringLiteral("5 mar 2026, 15:07 • 4 turns"));
    // In the subtitle the Spanish word is interacciones, not the card's turnos.
    EXPECT_EQ(MemoryNoteTexts::detailSubtitle(item, true, english, QTimeZone::utc()),
              QStringLiteral("Mar 5, 2026 at 2:07 PM • 4 interacciones"));
}

TEST(MemoryNoteTextsTest, SpeakersOfTheTranscriptBubbles)
{
    const DialogTurn user{QUuid::createUuid(), QStringLiteral("User"), QStringLiteral("hola")};
    const DialogTurn assistant{QUuid::createUuid(), QStringLiteral("Orvanta"), QStringLiteral("**hola**")};
    const DialogTurn other{QUuid::createUuid(), QStringLiteral("Usuario"), QStringLiteral("x")};
    // Only the speaker User counts as a user turn. Usuario does not, and it is labelled as the
    // assistant.
    EXPECT_TRUE(MemoryNoteTexts::isUserTurn(user));
    EXPECT_FALSE(MemoryNoteTexts::isUserTurn(assistant));
    EXPECT_FALSE(MemoryNoteTexts::isUserTurn(other));
    EXPECT_EQ(MemoryNoteTexts::speakerLabel(user, true), QStringLiteral("Usuario"));
    EXPECT_EQ(MemoryNoteTexts::speakerLabel(user, false), QStringLiteral("User"));
    EXPECT_EQ(MemoryNoteTexts::speakerLabel(assistant, true), QStringLiteral("Orvanta"));
    EXPECT_EQ(MemoryNoteTexts::speakerLabel(assistant, false), QStringLiteral("Orvanta"));
    EXPECT_EQ(MemoryNoteTexts::speakerLabel(other, false), QStringLiteral("Orvanta"));
    EXPECT_EQ(MemoryNoteTexts::speakerSymbol(user), QStringLiteral("person.fill"));
    EXPECT_EQ(MemoryNoteTexts::speakerSymbol(assistant), QStringLiteral("sparkles"));
}

} // namespace
