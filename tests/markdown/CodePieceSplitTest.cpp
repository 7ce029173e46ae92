// A code block's pieces: whole lines up to their limits, a line too long for one text item cut
// between characters and under the length where Qt breaks an emoji's shaping, and a growing
// block that always ends with the pieces of the whole.
#include "markdown/CodePieceSplit.h"
#include "platform/Graphemes.h"

#include <QStringList>

#include <gtest/gtest.h>

using orvanta::CodePieceSplit;
using orvanta::GraphemeBoundaries;

namespace {

// The pieces joined as the list shows them: a cut at a line feed leaves it out, a cut inside a
// line does not.
QString joined(const QString &code, const CodePieceSplit &split)
{
    QString whole;
    qsizetype at = 0;
    for (const QString &piece : split.pieces()) {
        if (at > 0 && at < code.size() && code.at(at) == u'\n') {
            whole += u'\n';
            ++at;
        }
        whole += piece;
        at += piece.size();
    }
    return whole;
}

QString family()
{
    return QStringLiteral("👨‍👩‍👧‍👦");
}

} // namespace

TEST(CodePieceSplit, PiecesHoldWholeLinesUpToTheirLimits)
{
    const struct
    {
        const char *name;
        QString code;
        CodePieceSplit::Limits limits;
        qsizetype pieces;
    } cases[] = {
        {"one short piece", QStringLiteral("a\nb\nc"), {}, 1},
        {"three lines a piece", QStringLiteral("1\n2\n3\n4\n5\n6\n7"), {3, 4096, 4000}, 3},
        {"characters end a piece at its next line feed", QString(10, u'x') + u'\n' + QString(10, u'y') + u'\n' + u'z', {100, 8, 4000}, 3},
        {"a long line goes on in the next piece", QString(9000, u'x'), {}, 3},
    };
    for (const auto &c : cases) {
        CodePieceSplit split(c.limits);
        split.update(c.code);
        EXPECT_EQ(split.pieces().size(), c.pieces) << c.name;
        EXPECT_EQ(joined(c.code, split), c.code) << c.name;
    }
}

TEST(CodePieceSplit, ALongLineOfEmojiIsCutBetweenCharactersUnderQtsShapingRun)
{
    // Families (11 units), flags (4), skin tones (4) and accents (3): no cut may fall inside one.
    QString line;
    const QString units[] = {family(), QStringLiteral("🇪🇸"), QStringLiteral("👋🏽"), QStringLiteral("e\u0301\u0300"), QStringLiteral(" ")};
    for (int i = 0; line.size() < 30000; ++i)
        line += units[i % std::size(units)];
    const QString code = QStringLiteral("let s = \"") + line + QStringLiteral("\"\nnext()");
    CodePieceSplit split;
    split.update(code);
    ASSERT_GT(split.pieces().size(), 7);
    EXPECT_EQ(joined(code, split), code);
    GraphemeBoundaries boundaries(code);
    qsizetype at = 0;
    for (const QString &piece : split.pieces()) {
        for (const QStringView pieceLine : QStringView(piece).split(u'\n'))
            EXPECT_LT(pieceLine.size(), 4000);
        if (at > 0 && code.at(at) == u'\n')
            ++at;
        EXPECT_TRUE(boundaries.isBoundary(at)) << at;
        at += piece.size();
    }
}

TEST(CodePieceSplit, AGrowingBlockEndsWithThePiecesOfTheWhole)
{
    QString code;
    for (int i = 0; i < 600; ++i)
        code += i % 7 == 6 ? QString(5000, u'x') + family() + u'\n' : QStringLiteral("linea %1 👋🏽\n").arg(i);
    CodePieceSplit whole;
    whole.update(code);

    CodePieceSplit growing;
    for (qsizetype end = 0; end < code.size(); end += 997) {
        const qsizetype firstAgain = growing.update(code.left(end));
        EXPECT_LE(firstAgain, growing.pieces().size());
    }
    growing.update(code);
    EXPECT_EQ(growing.pieces(), whole.pieces());
}
