// A long block in pieces: cut where the whole block's own lines start at the width, every piece
// within the length a text item shapes in one run, the same pieces however the block came (at
// once or a token at a time), pieces already final left as they were while it grows, and cut
// again at another width.
#include "OrvantaTest.h"

#include "LineCut.h"
#include "ParagraphPieces.h"
#include "RichTextDocument.h"

#include "markdown/MarkdownInlineRenderer.h"
#include "markdown/RichTextPieces.h"
#include "platform/Graphemes.h"

#include <QTextDocument>

#include <gtest/gtest.h>

#include <set>

namespace {

using orvanta::LineCut;
using orvanta::ParagraphPieces;
using orvanta::ParsedMarkdownBlock;
using orvanta::RichTextPieces;

class ParagraphPiecesTest : public orvanta::test::OrvantaTest
{
protected:
    static QStringList piecesOf(const ParagraphPieces &pieces)
    {
        QStringList all;
        for (qsizetype i = 0; i < pieces.count(); ++i)
            all.append(pieces.piece(i));
        return all;
    }

    // What a piece shows, as its row's document holds it.
    static QString shown(const QString &piece)
    {
        QTextDocument document;
        orvanta::RichTextDocument::fill(&document, piece, Qt::blue, 3);
        return document.toPlainText();
    }

    static QStringList wholeBlock(const QString &text, qreal room, ParsedMarkdownBlock::Kind kind = ParsedMarkdownBlock::Kind::paragraph)
    {
        LineCut cut;
        cut.setRoom(room);
        ParagraphPieces pieces(kind, QString());
        pieces.update(text, 0, cut, QDeadlineTimer(QDeadlineTimer::Forever));
        EXPECT_FALSE(pieces.pending(cut));
        return piecesOf(pieces);
    }
};

QString wordsParagraph(int words)
{
    static const QStringList shapes = {QStringLiteral("palabra"), QStringLiteral("**negrita**"), QStringLiteral("`código`"),
                                       QStringLiteral("x"), QStringLiteral("[enlace](https://e.com/a)"),
                                       QStringLiteral("*cursiva con espacios*"), QStringLiteral("larguísimas,"),
                                       QStringLiteral("<https://e.com/b>"), QStringLiteral("😀"), QStringLiteral("中文字")};
    QString text;
    for (int i = 0; i < words; ++i)
        text += (i ? QStringLiteral(" ") : QString()) + shapes.at((i * 7 + i / 3) % shapes.size());
    return text;
}

// Every piece starts where a line of the whole block starts at the width, shows less than the
// 4,096 units Qt shapes in one run, and together they show the whole block, the line breaks a
// cut falls on left out (the next piece starts the next line).
TEST_F(ParagraphPiecesTest, PiecesStartWhereTheWholeBlocksLinesStart)
{
    struct Case
    {
        const char *name;
        QString text;
    };
    const Case cases[] = {
        {"words with marks", wordsParagraph(2500)},
        {"lines", QStringLiteral("una línea del párrafo que sigue y sigue hasta el borde de la burbuja\n").repeated(150).trimmed()},
        {"one long word", QStringLiteral("QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo").repeated(300)},
        {"ideographs", QStringLiteral("中文字符没有空格的一段很长的文字。").repeated(500)},
    };
    for (const Case &c : cases) {
        for (const qreal room : {280.0, 608.0}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(int(room)));
            const QStringList pieces = wholeBlock(c.text, room);
            ASSERT_GE(pieces.size(), 3);
            // The whole block laid out in one document at the same width.
            LineCut cut;
            cut.setRoom(room);
            const LineCut::Lines lines = cut.lines(ParsedMarkdownBlock::Kind::paragraph, QString(),
                                                   orvanta::MarkdownInlineRenderer::toRichText(c.text), Qt::LayoutDirectionAuto);
            const std::set<qsizetype> starts(lines.starts.begin(), lines.starts.end());
            QString joined;
            for (qsizetype i = 0; i < pieces.size(); ++i) {
                QString text = shown(pieces.at(i));
                EXPECT_LE(text.size(), ParagraphPieces::pieceLimit) << "piece " << i;
                if (i > 0) {
                    // A cut on a line break leaves it out.
                    if (lines.text.at(joined.size()) == QChar(QChar::LineSeparator))
                        joined += QChar(QChar::LineSeparator);
                    EXPECT_TRUE(starts.count(joined.size())) << "piece " << i << " starts inside a line, at " << joined.size();
                }
                joined += text.replace(u'\n', QChar(QChar::LineSeparator));
            }
            EXPECT_EQ(joined, lines.text);
        }
    }
}

// A block that comes a token at a time ends in the pieces it has when it comes whole, and its
// final pieces are left as they are while it grows: the same strings, not made again.
TEST_F(ParagraphPiecesTest, AGrowingBlockKeepsItsFinalPiecesAndEndsAsTheWhole)
{
    // Marks, links and code that close, emoji, and line breaks, in shapes that vary; the stream
    // cuts them anywhere.
    const QStringList shapes = {QStringLiteral("palabra "), QStringLiteral("**negrita** "), QStringLiteral("*cursiva* "),
                                QStringLiteral("`código` "), QStringLiteral("[enlace](https://e.com) "), QStringLiteral("😀 "),
                                QStringLiteral("<https://e.com/x> "), QStringLiteral("larga "), QStringLiteral("línea\n"),
                                QStringLiteral("~~tachado~~ "), QStringLiteral("de "), QStringLiteral("texto ")};
    LineCut cut;
    cut.setRoom(420);
    for (int round = 0; round < 6; ++round) {
        QString text;
        for (int i = 0; text.size() < 30000; ++i)
            text += shapes.at((i * (5 + round) + i / 11) % shapes.size());
        text = text.trimmed();
        ParagraphPieces growing(ParsedMarkdownBlock::Kind::paragraph, QString());
        QStringList before;
        qsizetype kept = 0;
        int compared = 0;
        int reused = 0;
        for (qsizetype end = 0; end < text.size();) {
            end = std::min(text.size(), end + 1 + (end * 31 + round) % 97);
            // As a stream brings text: whole characters (a lone surrogate at the end would stop
            // the autolinks before it).
            if (text.at(end - 1).isHighSurrogate())
                ++end;
            growing.update(QStringView(text).first(end), kept, cut, QDeadlineTimer(QDeadlineTimer::Forever));
            kept = end;
            const QStringList now = piecesOf(growing);
            // Pieces before the last few stay as they were, nearly all the very strings they were.
            for (qsizetype i = 0; i + 3 < before.size(); ++i) {
                ASSERT_LT(i, now.size());
                ASSERT_EQ(now.at(i), before.at(i)) << "piece " << i << " at " << end;
                ++compared;
                reused += now.at(i).constData() == before.at(i).constData();
            }
            for (const QString &piece : now)
                ASSERT_LE(shown(piece).size(), ParagraphPieces::pieceLimit);
            before = now;
        }
        EXPECT_EQ(piecesOf(growing), wholeBlock(text, 420)) << "round " << round;
        EXPECT_GT(compared, 300) << "round " << round;
        EXPECT_GT(reused, compared * 9 / 10) << "round " << round;
    }
}

// Cut at one width and then at another, a slice at a time, a block ends in the pieces it has when
// cut at the second width from the start; until it is cut again it keeps the pieces it had. Before
// any width is known it is cut without layout, within the same length.
TEST_F(ParagraphPiecesTest, AnotherWidthCutsTheBlockAgainASliceAtATime)
{
    const QString text = wordsParagraph(6000);
    LineCut cut;
    ParagraphPieces pieces(ParsedMarkdownBlock::Kind::bullet, QString());
    pieces.update(text, 0, cut, QDeadlineTimer(QDeadlineTimer::Forever));
    EXPECT_FALSE(pieces.pending(cut));
    ASSERT_GE(pieces.count(), 5);
    for (const QString &piece : piecesOf(pieces))
        EXPECT_LE(shown(piece).size(), ParagraphPieces::pieceLimit);

    for (const qreal room : {600.0, 300.0}) {
        cut.setRoom(room);
        pieces.widthChanged();
        ASSERT_TRUE(pieces.pending(cut));
        int slices = 0;
        while (pieces.pending(cut)) {
            pieces.advance(cut, QDeadlineTimer(0));
            ++slices;
        }
        EXPECT_GT(slices, 3);
        EXPECT_EQ(piecesOf(pieces), wholeBlock(text, room, ParsedMarkdownBlock::Kind::bullet)) << room;
    }
}

// Every cut falls between two characters as a reader sees them, even where the layout would
// start a line inside one, and no piece shows 4,096 units or more: a long paragraph of emoji
// families and skin tones.
TEST_F(ParagraphPiecesTest, PiecesOfEmojiKeepEveryCharacterWhole)
{
    const QString unit = QStringLiteral("👨‍👩‍👧‍👦👋🏽");
    for (const QString &text : {unit.repeated(2000), (unit + QStringLiteral(" ")).repeated(1500), QStringLiteral("🇪🇸").repeated(3000)}) {
        for (const qreal room : {0.0, 90.0, 608.0}) {
            LineCut cut;
            cut.setRoom(room);
            ParagraphPieces pieces(ParsedMarkdownBlock::Kind::paragraph, QString());
            pieces.update(text, 0, cut, QDeadlineTimer(QDeadlineTimer::Forever));
            ASSERT_GE(pieces.count(), 3);
            QString joined;
            orvanta::GraphemeBoundaries graphemes(text);
            for (qsizetype i = 0; i < pieces.count(); ++i) {
                const QString piece = shown(pieces.piece(i));
                EXPECT_LT(piece.size(), 4096);
                joined += piece;
                EXPECT_TRUE(graphemes.isBoundary(joined.size())) << "room " << room << " piece " << i;
            }
            EXPECT_EQ(joined, text);
        }
    }
}

} // namespace
