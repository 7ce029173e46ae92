#include "platform/Graphemes.h"

#include <gtest/gtest.h>

using orvanta::Graphemes;

TEST(Graphemes, CountsAndCutsWholeCharacters)
{
    const struct
    {
        QString text;
        qsizetype count;
        QString prefix2;
    } cases[] = {
        {QString(), 0, QString()},
        {QStringLiteral("café"), 4, QStringLiteral("ca")},
        {QStringLiteral("e\u0301a"), 2, QStringLiteral("e\u0301a")},
        {QStringLiteral("🇪🇸🇲🇽x"), 3, QStringLiteral("🇪🇸🇲🇽")},
        {QStringLiteral("👩‍👩‍👧 hi"), 4, QStringLiteral("👩‍👩‍👧 ")},
        {QStringLiteral("a\r\nb"), 3, QStringLiteral("a\r\n")},
        {QStringLiteral("a\rb"), 3, QStringLiteral("a\r")},
        // Text of Latin letters alone is cut where it is asked; a mark just after the cut
        // belongs to the character before it.
        {QStringLiteral("¿Ñandú?"), 7, QStringLiteral("¿Ñ")},
        {QStringLiteral("ab\u0301c"), 3, QStringLiteral("ab\u0301")},
        {QStringLiteral("©\u200d😀x"), 2, QStringLiteral("©\u200d😀x")},
        // Scripts and emoji mixed: a family stays whole beside a flag or a Devanagari cluster.
        {QStringLiteral("👨‍👩‍👧‍👦🇪🇸"), 2, QStringLiteral("👨‍👩‍👧‍👦🇪🇸")},
        {QStringLiteral("क्षि👨‍👩‍👧‍👦"), 2, QStringLiteral("क्षि👨‍👩‍👧‍👦")},
        {QStringLiteral("क्षि👨‍👩‍👧‍👦x"), 3, QStringLiteral("क्षि👨‍👩‍👧‍👦")},
        {QStringLiteral("👍🏽e\u0301\u0300\r\n"), 3, QStringLiteral("👍🏽e\u0301\u0300")},
        // A character prepended to the next (Arabic number sign) and Hangul jamo.
        {QStringLiteral("\u0600a b"), 3, QStringLiteral("\u0600a ")},
        {QStringLiteral("\u1100\u1161\u11A8가"), 2, QStringLiteral("\u1100\u1161\u11A8가")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Graphemes::count(c.text), c.count) << c.text.toStdString();
        EXPECT_EQ(Graphemes::prefix(c.text, 2), c.prefix2) << c.text.toStdString();
    }
    EXPECT_EQ(Graphemes::prefix(QStringLiteral("abc"), 0), QString());
    EXPECT_EQ(Graphemes::prefix(QStringLiteral("abc"), 10), QStringLiteral("abc"));
}

// Whatever text a limit cuts, the part kept is whole characters: counting it gives the limit, and
// it never ends in half of a surrogate pair.
TEST(Graphemes, APrefixOfMixedTextIsAlwaysWholeCharacters)
{
    const QString unit = QStringLiteral("👨‍👩‍👧‍👦e\u0301\u0300🇲🇽\r\nक्षि👍🏽x ");
    constexpr qsizetype perUnit = 8;
    QString text;
    for (int i = 0; i < 300; ++i)
        text += unit;
    ASSERT_EQ(Graphemes::count(text), 300 * perUnit);
    const QString leadingPlain = QString(11998, u'x') + unit;
    ASSERT_EQ(Graphemes::count(leadingPlain), 11998 + perUnit);
    for (const QString &source : {text, leadingPlain}) {
        for (qsizetype n : {1, 2, 3, 7, 8, 9, 1000, 11999, 12000, 2399}) {
            const QString kept = Graphemes::prefix(source, n);
            EXPECT_EQ(Graphemes::count(kept), std::min(n, Graphemes::count(source))) << n;
            ASSERT_FALSE(kept.isEmpty());
            EXPECT_FALSE(kept.back().isHighSurrogate()) << n;
            EXPECT_TRUE(source.startsWith(kept));
        }
    }
}

TEST(GraphemeBoundaries, FindsTheCharactersAroundAPosition)
{
    // x | family | flag | y
    const QString text = QStringLiteral("x👨‍👩‍👧‍👦🇪🇸y");
    const qsizetype family = QStringLiteral("👨‍👩‍👧‍👦").size();
    const qsizetype flagAt = 1 + family;
    orvanta::GraphemeBoundaries boundaries(text);
    EXPECT_TRUE(boundaries.isBoundary(0));
    EXPECT_TRUE(boundaries.isBoundary(1));
    EXPECT_FALSE(boundaries.isBoundary(2));
    EXPECT_TRUE(boundaries.isBoundary(flagAt));
    EXPECT_FALSE(boundaries.isBoundary(flagAt + 2));
    EXPECT_EQ(boundaries.after(0), 1);
    EXPECT_EQ(boundaries.after(1), flagAt);
    EXPECT_EQ(boundaries.after(3), flagAt);
    EXPECT_EQ(boundaries.after(flagAt), flagAt + 4);
    EXPECT_EQ(boundaries.after(text.size() - 1), text.size());
    EXPECT_EQ(boundaries.before(flagAt), 1);
    EXPECT_EQ(boundaries.before(flagAt + 2), flagAt);
    EXPECT_EQ(boundaries.before(1), 0);
    EXPECT_EQ(boundaries.atOrBefore(flagAt + 3), flagAt);
    EXPECT_EQ(boundaries.atOrBefore(flagAt), flagAt);
    EXPECT_EQ(boundaries.atOrBefore(text.size() + 5), text.size());
}
