#include "platform/GrowingText.h"

#include <gtest/gtest.h>

using orvanta::GrowingText;

// A text growing a piece at a time gets room for the most it may grow to once it is long, and is
// then never moved again; a short one grows as any other; what it holds is what was appended.
TEST(GrowingText, ALongTextGetsItsRoomOnceAndKeepsIt)
{
    const qsizetype most = 3 * GrowingText::longText;
    const QString piece = QStringLiteral("0123456789abcdef").repeated(4) + QStringLiteral("ñ");
    QString text;
    QString expected;
    const QChar *roomAt = nullptr;
    while (text.size() < 2 * GrowingText::longText) {
        GrowingText::append(text, piece, most);
        expected += piece;
        if (!roomAt && text.capacity() >= most)
            roomAt = text.constData();
        ASSERT_TRUE(!roomAt || text.constData() == roomAt) << "moved at " << text.size();
    }
    EXPECT_EQ(text, expected);
    EXPECT_NE(roomAt, nullptr);

    QString shortText = QStringLiteral("hola");
    GrowingText::append(shortText, QStringLiteral(" mundo"), most);
    EXPECT_EQ(shortText, QStringLiteral("hola mundo"));
    EXPECT_LT(shortText.capacity(), GrowingText::longText);

    // Past the most it was said to reach, it still takes every piece.
    QString over(most, u'x');
    GrowingText::append(over, QStringLiteral("yz"), most);
    EXPECT_EQ(over.size(), most + 2);
    EXPECT_TRUE(over.endsWith(QStringLiteral("xyz")));
}
