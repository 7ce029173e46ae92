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
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Graphemes::count(c.text), c.count) << c.text.toStdString();
        EXPECT_EQ(Graphemes::prefix(c.text, 2), c.prefix2) << c.text.toStdString();
    }
    EXPECT_EQ(Graphemes::prefix(QStringLiteral("abc"), 0), QString());
    EXPECT_EQ(Graphemes::prefix(QStringLiteral("abc"), 10), QStringLiteral("abc"));
}
