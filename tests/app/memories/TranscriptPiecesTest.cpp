// The pieces a memory's transcript is shown in: whole short turns, long turns cut at their own
// line breaks, long lines cut roughly and then where their layout starts a line, so that the
// pieces shown one under the other look exactly like the whole.
#include "TranscriptLineLayout.h"
#include "TranscriptPieces.h"

#include "OrvantaTest.h"

#include "platform/Graphemes.h"

#include <QFont>
#include <QSet>

#include <gtest/gtest.h>

using namespace orvanta;

namespace {

using Piece = TranscriptPieces::Piece;
constexpr qsizetype limit = TranscriptPieces::pieceLimit;

// Words of both languages, a long word without spaces now and then; line breaks when `lines`.
QString prose(qsizetype length, bool lines)
{
    static const QStringList words = {QStringLiteral("configuración"), QStringLiteral("the"), QStringLiteral("engine"),
                                      QStringLiteral("memoria"), QStringLiteral("a"), QStringLiteral("búsqueda"),
                                      QStringLiteral("Kavrin"), QStringLiteral("índice"), QStringLiteral("of")};
    QString text;
    for (int i = 0; text.size() < length; ++i) {
        if (!text.isEmpty())
            text += lines && i % 9 == 0 ? QLatin1Char('\n') : QLatin1Char(' ');
        text += i % 97 == 50 ? QString(300, QLatin1Char('w')) : words.at(i % words.size());
    }
    text.truncate(length);
    return text.trimmed();
}

QList<DialogTurn> turnsOf(const QStringList &texts)
{
    QList<DialogTurn> turns;
    for (const QString &text : texts)
        turns.append({QUuid::createUuid(), QStringLiteral("Orvanta"), text});
    return turns;
}

// What every cut keeps: each turn's pieces in order, from its start to its end, each no longer
// than a piece, the next starting where the last ended or just after the line break it ended at,
// never inside a character.
void expectCovers(const QList<DialogTurn> &turns, const std::vector<Piece> &pieces)
{
    std::size_t p = 0;
    for (int turn = 0; turn < turns.size(); ++turn) {
        const QString &text = turns.at(turn).text;
        GraphemeBoundaries graphemes(text);
        int at = 0;
        bool first = true;
        for (; p < pieces.size() && pieces[p].turn == turn; ++p) {
            const Piece &piece = pieces[p];
            if (!first && piece.start == at + 1) {
                EXPECT_EQ(text.at(at), QLatin1Char('\n')) << "turn " << turn << " piece at " << piece.start;
            } else {
                EXPECT_EQ(piece.start, at) << "turn " << turn;
            }
            EXPECT_LE(piece.end - piece.start, limit);
            EXPECT_GE(piece.end, piece.start);
            EXPECT_TRUE(graphemes.isBoundary(piece.end)) << "turn " << turn << " piece end " << piece.end;
            at = piece.end;
            first = false;
        }
        EXPECT_FALSE(first) << "turn " << turn << " has no piece";
        EXPECT_EQ(at, text.size()) << "turn " << turn;
    }
    EXPECT_EQ(p, pieces.size());
}

QString joined(const QString &text, const std::vector<Piece> &pieces)
{
    QString whole;
    for (const Piece &piece : pieces) {
        if (piece.start > 0 && text.at(piece.start - 1) == QLatin1Char('\n'))
            whole += QLatin1Char('\n');
        whole += text.sliced(piece.start, piece.end - piece.start);
    }
    return whole;
}

QFont rowFont()
{
    QFont font;
    font.setPixelSize(13);
    return font;
}

TEST(TranscriptPiecesTest, TurnsAreCutAtTheirOwnLineBreaksAndLongLinesNearAPiecesLength)
{
    const QString family = QStringLiteral("👨‍👩‍👧‍👦");
    const QString longLine = prose(10000, false);
    struct Case
    {
        const char *name;
        QString text;
        std::size_t pieces;
        std::size_t longLines;
        // Every piece but the last of a long line ends after a space.
        bool endsAfterSpaces;
    };
    const Case cases[] = {
        {"short", QStringLiteral("¿Qué es **RAG**?\n- uno"), 1, 0, false},
        {"exactly a piece", QString(limit, QLatin1Char('x')), 1, 0, false},
        {"empty", QString(), 1, 0, false},
        {"many short lines", prose(20000, true), 0, 0, false},
        {"one long line", longLine, 3, 1, true},
        {"a long line of emoji", family.repeated(1000), 3, 1, false},
        {"lines around a long line", QStringLiteral("Antes\n\n") + longLine + QStringLiteral("\n\nDespués\nfin"), 5, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<DialogTurn> turns = turnsOf({QStringLiteral("hola"), c.text});
        const TranscriptPieces::Cut cut = TranscriptPieces::roughCut(turns);
        expectCovers(turns, cut.pieces);
        const std::vector<Piece> mine(cut.pieces.begin() + 1, cut.pieces.end());
        EXPECT_EQ(joined(c.text, mine), c.text);
        if (c.pieces > 0) {
            EXPECT_EQ(mine.size(), c.pieces);
        }
        ASSERT_EQ(cut.longLines.size(), c.longLines);
        for (const TranscriptPieces::LongLine &line : cut.longLines) {
            EXPECT_EQ(line.turn, 1);
            EXPECT_GT(line.end - line.start, limit);
            EXPECT_TRUE(line.start == 0 || c.text.at(line.start - 1) == QLatin1Char('\n'));
            EXPECT_TRUE(line.end == c.text.size() || c.text.at(line.end) == QLatin1Char('\n'));
        }
        for (const Piece &piece : mine) {
            const auto line = std::find_if(cut.longLines.begin(), cut.longLines.end(), [&](const auto &l) {
                return piece.start >= l.start && piece.end <= l.end;
            });
            // Outside long lines, a piece is whole lines: it starts and ends at line ends.
            if (line == cut.longLines.end()) {
                EXPECT_TRUE(piece.start == 0 || c.text.at(piece.start - 1) == QLatin1Char('\n')) << piece.start;
                EXPECT_TRUE(piece.end == c.text.size() || c.text.at(piece.end) == QLatin1Char('\n')) << piece.end;
            } else if (c.endsAfterSpaces && piece.end < line->end) {
                EXPECT_EQ(c.text.at(piece.end - 1), QLatin1Char(' ')) << piece.end;
                EXPECT_GT(piece.end - piece.start, limit - limit / 8);
            }
        }
    }
}

// Cut by layout, the pieces of a long line start where the whole line's layout starts a line,
// and each laid out alone has the whole's lines: shown one under the other they look exactly
// like it, at every width.
TEST(TranscriptPiecesTest, ExactCutsFallWhereTheWholeLinesLayoutStartsALine)
{
    const QString line = prose(14000, false);
    for (const qreal width : {180.0, 333.5, 575.0}) {
        SCOPED_TRACE(width);
        const TranscriptLineLayout layout(rowFont(), width);
        const std::vector<qsizetype> whole = layout.lineStarts(line);
        const QSet<qsizetype> starts(whole.begin(), whole.end());
        ASSERT_GT(whole.size(), std::size_t(20));

        GraphemeBoundaries graphemes(line);
        qsizetype from = 0;
        int pieces = 0;
        while (from < line.size()) {
            const qsizetype end = TranscriptPieces::exactEnd(line, from, graphemes, layout);
            ASSERT_GT(end, from);
            EXPECT_LE(end - from, limit);
            EXPECT_TRUE(end == line.size() || starts.contains(end)) << "cut at " << end;
            // The piece alone: the whole's lines from its start to its end.
            std::vector<qsizetype> expected;
            for (const qsizetype start : whole) {
                if (start >= from && start < end)
                    expected.push_back(start - from);
            }
            EXPECT_EQ(layout.lineStarts(QStringView(line).sliced(from, end - from)), expected) << "piece at " << from;
            from = end;
            ++pieces;
        }
        EXPECT_GE(pieces, 4);
    }
}

// A stretch that lays out as one line (far wider than a piece's text) is cut as it would be
// without layout.
TEST(TranscriptPiecesTest, AStretchOnOneLineIsCutRoughly)
{
    const QString line = prose(9000, false);
    const TranscriptLineLayout layout(rowFont(), 1e7);
    GraphemeBoundaries graphemes(line);
    const qsizetype end = TranscriptPieces::exactEnd(line, 0, graphemes, layout);
    EXPECT_EQ(end, TranscriptPieces::roughEnd(line, 0));
    EXPECT_EQ(line.at(end - 1), QLatin1Char(' '));
}

} // namespace
