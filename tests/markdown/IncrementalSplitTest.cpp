// The splits a streamed reply goes through as it grows (into prose and code, into blocks, into
// pieces of rich text) against the same splits of the whole text at once.
#include "MarkdownPrinters.h"
#include "TrickyText.h"

#include "markdown/ChatBubbleText.h"
#include "markdown/MarkdownBlockParser.h"
#include "markdown/MarkdownBlockSplit.h"
#include "markdown/MarkdownInlineRenderer.h"
#include "markdown/MessageSegmentSplit.h"
#include "markdown/RichTextPieces.h"

#include <QTextBoundaryFinder>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace orvanta;
using orvanta::test::TrickyText;

namespace {

// A reply with every kind of block, fences with and without a language, an unclosed fence,
// backtick runs of other lengths, CR LF line ends and characters beyond U+FFFF.
const QString reply = QStringLiteral(
    "# Título 🙂\r\n"
    "Intro with **bold**, `code` and a [link](https://e.com).\n"
    "second line\n\n"
    "- one\n* two\n• three\n1. first\n10) tenth\n> quoted\n---\n"
    "```python\ndef f():\n    return \"``\"\n```\n"
    "Between ```` four and `` two\n"
    "```\nno language\n```\n\n"
    "### Tail\nlast words ```json\n{\"open\": true}\n");

struct SegmentView
{
    bool isCode;
    std::optional<QString> language;
    QString content;
    bool operator==(const SegmentView &) const = default;
};

QList<SegmentView> viewOf(const QList<MessageSegment> &segments)
{
    QList<SegmentView> views;
    for (const MessageSegment &segment : segments)
        views.append({segment.isCode, segment.language, segment.content});
    return views;
}

// The text as a reader sees it in a text item.
QString plainText(const QString &richText)
{
    QTextDocument document;
    document.setHtml(richText);
    return document.toPlainText().replace(QChar::LineSeparator, QLatin1Char('\n'));
}

} // namespace

TEST(IncrementalSplit, SegmentsOfAReplyCutAnywhereEqualThoseOfTheWhole)
{
    const QList<SegmentView> whole = viewOf(ChatBubbleText::parseSegments(reply));
    for (qsizetype cut = 0; cut <= reply.size(); ++cut) {
        MessageSegmentSplit split;
        split.update(reply.left(cut));
        ASSERT_EQ(viewOf(split.segments()), viewOf(ChatBubbleText::parseSegments(reply.left(cut)))) << "first part " << cut;
        split.update(reply);
        ASSERT_EQ(viewOf(split.segments()), whole) << "cut at " << cut;
    }
}

TEST(IncrementalSplit, SegmentsFollowATextThatGrowsShrinksAndChangesInTheMiddle)
{
    TrickyText edits({QStringLiteral("```"), QStringLiteral("``"), QStringLiteral("`"), QStringLiteral("\n"),
                      QStringLiteral("json\n"), QStringLiteral("a b\n"), QStringLiteral("word"), QStringLiteral(" ")});
    MessageSegmentSplit split;
    QString text;
    for (int step = 0; step < 3000; ++step) {
        const qsizetype at = text.isEmpty() ? 0 : qsizetype(step * 7919 % (text.size() + 1));
        if (step % 5 == 4)
            text.remove(at, 3);
        else if (step % 3 == 0)
            text.insert(at, edits.next(3));
        else
            text += edits.next(4);
        const qsizetype first = split.update(text);
        const QList<MessageSegment> kept = split.segments();
        ASSERT_EQ(viewOf(split.segments()), viewOf(ChatBubbleText::parseSegments(text))) << TrickyText::printable(text);
        ASSERT_LE(first, split.segments().size());
        // The same text again splits nothing.
        EXPECT_EQ(split.update(text), split.segments().size());
        EXPECT_EQ(split.segments().constFirst().id, kept.constFirst().id);
    }
}

TEST(IncrementalSplit, AGrowingReplyKeepsItsEarlierSegments)
{
    MessageSegmentSplit split;
    split.update(QStringLiteral("Intro\n```py\nx = 1\n```\nThen"));
    ASSERT_EQ(split.segments().size(), 3);
    const QUuid intro = split.segments().at(0).id;
    const QUuid code = split.segments().at(1).id;
    EXPECT_EQ(split.update(QStringLiteral("Intro\n```py\nx = 1\n```\nThen more")), 2);
    EXPECT_EQ(split.segments().at(0).id, intro);
    EXPECT_EQ(split.segments().at(1).id, code);
    EXPECT_EQ(split.segments().at(2).content, QStringLiteral("Then more"));
}

TEST(IncrementalSplit, BlocksOfAReplyCutAnywhereEqualThoseOfTheWhole)
{
    const QList<ParsedMarkdownBlock> whole = MarkdownBlockParser::parse(reply);
    for (qsizetype cut = 0; cut <= reply.size(); ++cut) {
        MarkdownBlockSplit split;
        split.update(reply.left(cut));
        ASSERT_EQ(split.blocks(), MarkdownBlockParser::parse(reply.left(cut))) << "first part " << cut;
        split.update(reply);
        ASSERT_EQ(split.blocks(), whole) << "cut at " << cut;
    }
}

TEST(IncrementalSplit, BlocksFollowATextThatGrowsShrinksAndChangesInTheMiddle)
{
    TrickyText edits({QStringLiteral("\n"), QStringLiteral("\n\n"), QStringLiteral("# "), QStringLiteral("## "),
                      QStringLiteral("- "), QStringLiteral("> "), QStringLiteral("1. "), QStringLiteral("---"),
                      QStringLiteral("word"), QStringLiteral(" "), QStringLiteral("  "), QStringLiteral("\r")});
    MarkdownBlockSplit split;
    QString text;
    for (int step = 0; step < 3000; ++step) {
        const qsizetype at = text.isEmpty() ? 0 : qsizetype(step * 7919 % (text.size() + 1));
        if (step % 5 == 4)
            text.remove(at, 4);
        else if (step % 3 == 0)
            text.insert(at, edits.next(3));
        else
            text += edits.next(4);
        split.update(text);
        ASSERT_EQ(split.blocks(), MarkdownBlockParser::parse(text)) << TrickyText::printable(text);
    }
}

TEST(IncrementalSplit, AGrowingParagraphIsParsedFromItsOwnStart)
{
    MarkdownBlockSplit split;
    split.update(QStringLiteral("# One\n\nfirst para\n\n- item\nlast"));
    ASSERT_EQ(split.blocks().size(), 4);
    // The last paragraph grows: it is parsed again from the block above it, which a line that
    // turned blank or plain could carry on.
    EXPECT_EQ(split.update(QStringLiteral("# One\n\nfirst para\n\n- item\nlast words")), 2);
    // A line that ends the item's paragraph above it goes back to the block before.
    EXPECT_EQ(split.update(QStringLiteral("# One\n\nfirst para\nmore\n\n- item\nlast words")), 1);
    EXPECT_EQ(split.blocks().at(1), ParsedMarkdownBlock::paragraph(QStringLiteral("first para\nmore")));
}

TEST(RichTextPieces, AShortBlockIsOnePieceUnchanged)
{
    for (const QString &markdown : {QStringLiteral("a **b** [c](https://e.com)\nd"), QString()}) {
        const QString rich = MarkdownInlineRenderer::toRichText(markdown);
        EXPECT_EQ(RichTextPieces::split(rich), QStringList{rich});
    }
}

TEST(RichTextPieces, LongBlocksAreCutIntoWellFormedPiecesThatReadAsTheWhole)
{
    const RichTextPieces::Limits limits{100, 200};
    struct Case
    {
        const char *name;
        QString markdown;
        QString joiner;   // what stands between two pieces' texts: the line break cut at, or nothing
        int minimumPieces;
    };
    const Case cases[] = {
        {"many lines", QStringLiteral("line with *some* words\n").repeated(40), QStringLiteral("\n"), 5},
        {"bold across the cuts", QStringLiteral("**") + QStringLiteral("bold line\n").repeated(59) + QStringLiteral("bold line**"),
         QStringLiteral("\n"), 4},
        {"one long line of words", QStringLiteral("words in a line ").repeated(80), QString(), 5},
        {"one unbroken word", QStringLiteral("aB3+/").repeated(300), QString(), 5},
        {"a link over a long word", QStringLiteral("[") + QStringLiteral("x").repeated(900) + QStringLiteral("](https://e.com)"),
         QString(), 3},
        {"code with line breaks", QStringLiteral("`") + QStringLiteral("code line\n").repeated(50) + QStringLiteral("end`"),
         QStringLiteral("\n"), 3},
        {"entities and wide characters", QStringLiteral("<&> é 😀 \u0301 ").repeated(150), QString(), 3},
    };
    for (const Case &c : cases) {
        const QString rich = MarkdownInlineRenderer::toRichText(c.markdown);
        const QStringList pieces = RichTextPieces::split(rich, limits);
        EXPECT_GE(pieces.size(), c.minimumPieces) << c.name;
        QStringList texts;
        for (const QString &piece : pieces) {
            EXPECT_TRUE(piece.startsWith(QStringLiteral("<span style=\"white-space:pre-wrap\">"))) << c.name;
            EXPECT_TRUE(piece.endsWith(QStringLiteral("</span>"))) << c.name;
            // Every mark closes within its piece.
            for (const char *tag : {"b", "i", "s", "code", "a"}) {
                const QString name = QString::fromLatin1(tag);
                EXPECT_EQ(piece.count(QStringLiteral("<") + name + (name == u"a" ? QStringLiteral(" ") : QStringLiteral(">"))),
                          piece.count(QStringLiteral("</") + name + QStringLiteral(">")))
                    << c.name << " " << tag;
            }
            const QString text = plainText(piece);
            EXPECT_FALSE(text.isEmpty()) << c.name;
            texts.append(text);
        }
        EXPECT_EQ(texts.join(c.joiner), plainText(rich)) << c.name;
    }
}

// A long line is cut where a reader sees a break between two characters: never inside an emoji
// family, a flag or a letter with its modifier or accent, and after a space where the line has one.
TEST(RichTextPieces, LongLinesAreCutBetweenGraphemesAndAtSpacesWhereThereAreAny)
{
    const RichTextPieces::Limits limits{100, 200};
    struct Case
    {
        const char *name;
        QString markdown;
        bool atSpaces;   // every cut follows a space
    };
    const Case cases[] = {
        {"emoji families", QStringLiteral("👨‍👩‍👧‍👦").repeated(120), false},
        {"skin tones", QStringLiteral("👍🏽").repeated(300), false},
        {"flags", QStringLiteral("x") + QStringLiteral("🇪🇸").repeated(300), false},
        {"accents", QStringLiteral("e\u0301\u0323").repeated(300), false},
        {"bold families", QStringLiteral("**") + QStringLiteral("👩🏾‍💻").repeated(120) + QStringLiteral("**"), false},
        {"words then one long word", QStringLiteral("palabra ").repeated(20) + QStringLiteral("y").repeated(150) + QStringLiteral(" fin"), true},
        {"families between spaces", (QStringLiteral("👨‍👩‍👧‍👦").repeated(9) + u' ').repeated(30), true},
    };
    for (const Case &c : cases) {
        const QString rich = MarkdownInlineRenderer::toRichText(c.markdown);
        const QStringList pieces = RichTextPieces::split(rich, limits);
        EXPECT_GE(pieces.size(), 2) << c.name;
        const QString whole = plainText(rich);
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, whole);
        qsizetype at = 0;
        for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
            const QString text = plainText(pieces.at(i));
            ASSERT_EQ(whole.mid(at, text.size()), text) << c.name << " piece " << i;
            at += text.size();
            graphemes.setPosition(int(at));
            EXPECT_TRUE(graphemes.isAtBoundary()) << c.name << " cut " << i << " inside a grapheme";
            if (c.atSpaces) {
                EXPECT_TRUE(text.endsWith(u' ')) << c.name << " cut " << i;
            }
        }
        EXPECT_EQ(whole.mid(at), plainText(pieces.constLast())) << c.name;
    }
}

TEST(RichTextPieces, MarksSpanningACutStyleBothSides)
{
    const QString rich = MarkdownInlineRenderer::toRichText(
        QStringLiteral("**") + QStringLiteral("strong words\n").repeated(19) + QStringLiteral("strong words** [a link](https://e.com/x)"));
    const QStringList pieces = RichTextPieces::split(rich, {50, 100});
    ASSERT_GE(pieces.size(), 3);
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i)
        EXPECT_TRUE(pieces.at(i).contains(QStringLiteral("<b>"))) << i;
    EXPECT_TRUE(pieces.constLast().contains(QStringLiteral("<a href=\"https://e.com/x\">a link</a>")));
}

TEST(RichTextPieces, AGrowingBlockKeepsItsEarlierPieces)
{
    const RichTextPieces::Limits limits{100, 200};
    QString markdown;
    QStringList before;
    for (int line = 0; line < 60; ++line) {
        markdown += QStringLiteral("line %1 with *marks* and words\n").arg(line);
        const QStringList pieces = RichTextPieces::split(MarkdownInlineRenderer::toRichText(markdown), limits);
        // Every piece but the last is final.
        for (qsizetype i = 0; i + 1 < before.size(); ++i)
            ASSERT_EQ(pieces.at(i), before.at(i)) << "line " << line << " piece " << i;
        before = pieces;
    }
    EXPECT_GE(before.size(), 10);
}
