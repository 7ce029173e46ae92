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
#include "markdown/TextTrim.h"
#include "platform/Graphemes.h"

#include <QTextDocument>

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// Only the parts of a segment that both splitters must agree on. Identity fields are left out, so
// lists from an incremental split and from a one-shot parse can be compared with the defaulted
// equality.
struct SegmentView
{
    bool isCode;
    std::optional<QString> language;
    QString content;
    bool operator==(const SegmentView &) const = default;
};

// Keeps the input order, so comparing two views checks both the segments and their sequence.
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
    // Qt's own reading of the markup stands in for what a reader sees in a text item.
    QTextDocument document;
    document.setHtml(richText);
    // A line break reached through the markup comes back as U+2028. Mapping it to a line feed lets
    // pieces and the whole be compared as plain text.
    return document.toPlainText().replace(QChar::LineSeparator, QLatin1Char('\n'));
}

} // namespace

// For every cut from 0 to the full length, a fresh split first sees only the prefix, then the
// whole text with the first cut units unchanged. Both results must equal a one-shot parse of the
// same text.
TEST(IncrementalSplit, SegmentsOfAReplyCutAnywhereEqualThoseOfTheWhole)
{
    const QList<SegmentView> whole = viewOf(ChatBubbleText::parseSegments(reply));
    for (qsizetype cut = 0; cut <= reply.size(); ++cut) {
        MessageSegmentSplit split;
        const QString first = reply.left(cut);
        // The second argument is how many leading units are unchanged since the last update. Zero
        // means all of the text is new.
        split.update(first, 0);
        ASSERT_EQ(viewOf(split.parsed(first)), viewOf(ChatBubbleText::parseSegments(first))) << "first part " << cut;
        split.update(reply, cut);
        ASSERT_EQ(viewOf(split.parsed(reply)), whole) << "cut at " << cut;
    }
}

// Three thousand pseudo-random edits of one growing, shrinking and changing text. After every
// edit, the segments must match a full parse of that text.
TEST(IncrementalSplit, SegmentsFollowATextThatGrowsShrinksAndChangesInTheMiddle)
{
    TrickyText edits({QStringLiteral("```"), QStringLiteral("``"), QStringLiteral("`"), QStringLiteral("\n"),
                      QStringLiteral("json\n"), QStringLiteral("a b\n"), QStringLiteral("word"), QStringLiteral(" ")});
    MessageSegmentSplit split;
    QString text;
    for (int step = 0; step < 3000; ++step) {
        const QString before = text;
        // Multiplying by the prime 7919 spreads the edit positions. Taking the remainder by size +
        // 1 keeps the position in [0, size], so an insert can also land at the end.
        const qsizetype at = text.isEmpty() ? 0 : qsizetype(step * 7919 % (text.size() + 1));
        // Steps 4, 9, 14… remove three units. QString::remove clamps at the end, so fewer may go.
        // Other multiples of 3 insert three fragments; the remaining steps append four.
        if (step % 5 == 4)
            text.remove(at, 3);
        else if (step % 3 == 0)
            text.insert(at, edits.next(3));
        else
            text += edits.next(4);
        // commonPrefixLength tells the split how much of the text is unchanged. The result is the
        // index of the first segment split again, which may equal the count when none is.
        const qsizetype first = split.update(text, TextTrim::commonPrefixLength(before, text));
        // Copied before the checks so the first segment's id can be compared after the repeat
        // update below.
        const QList<MessageSegmentSplit::Segment> kept = split.segments();
        ASSERT_EQ(viewOf(split.parsed(text)), viewOf(ChatBubbleText::parseSegments(text))) << TrickyText::printable(text);
        ASSERT_LE(first, split.segments().size());
        // The same text again splits nothing.
        EXPECT_EQ(split.update(text, text.size()), split.segments().size());
        // Updating with unchanged text must keep the first segment's identity.
        EXPECT_EQ(split.segments().constFirst().id, kept.constFirst().id);
    }
}

// A growing text must keep the identities of its finished segments: prose "Intro\n", the py code
// block, and prose "Then".
TEST(IncrementalSplit, AGrowingReplyKeepsItsEarlierSegments)
{
    MessageSegmentSplit split;
    const QString before = QStringLiteral("Intro\n```py\nx = 1\n```\nThen");
    split.update(before, 0);
    ASSERT_EQ(split.segments().size(), 3);
    const QUuid intro = split.segments().at(0).id;
    const QUuid code = split.segments().at(1).id;
    const QString after = before + QStringLiteral(" more");
    // Only the last segment, index 2, is redone when text is appended after it.
    EXPECT_EQ(split.update(after, before.size()), 2);
    EXPECT_EQ(split.segments().at(0).id, intro);
    EXPECT_EQ(split.segments().at(1).id, code);
    // The segment's content is read out of the text passed in, here the longer one.
    EXPECT_EQ(split.segments().at(2).content(after), QStringLiteral("Then more"));
}

// The same cut-anywhere check as for segments, applied to markdown blocks.
TEST(IncrementalSplit, BlocksOfAReplyCutAnywhereEqualThoseOfTheWhole)
{
    const QList<ParsedMarkdownBlock> whole = MarkdownBlockParser::parse(reply);
    for (qsizetype cut = 0; cut <= reply.size(); ++cut) {
        MarkdownBlockSplit split;
        const QString first = reply.left(cut);
        split.update(first, 0);
        ASSERT_EQ(split.parsed(first), MarkdownBlockParser::parse(first)) << "first part " << cut;
        split.update(reply, cut);
        ASSERT_EQ(split.parsed(reply), whole) << "cut at " << cut;
    }
}

// Fragments include block markers, carriage returns and U+3000, which the parser trims as a space.
// Edits can therefore turn lines into other kinds of blocks, or merge and split paragraphs.
TEST(IncrementalSplit, BlocksFollowATextThatGrowsShrinksAndChangesInTheMiddle)
{
    TrickyText edits({QStringLiteral("\n"), QStringLiteral("\n\n"), QStringLiteral("# "), QStringLiteral("## "),
                      QStringLiteral("- "), QStringLiteral("> "), QStringLiteral("1. "), QStringLiteral("---"),
                      QStringLiteral("word"), QStringLiteral(" "), QStringLiteral("  "), QStringLiteral("\r"),
                      QStringLiteral("12)"), QStringLiteral("\u3000")});
    MarkdownBlockSplit split;
    QString text;
    for (int step = 0; step < 3000; ++step) {
        const QString before = text;
        const qsizetype at = text.isEmpty() ? 0 : qsizetype(step * 7919 % (text.size() + 1));
        if (step % 5 == 4)
            text.remove(at, 4);
        else if (step % 3 == 0)
            text.insert(at, edits.next(3));
        else
            text += edits.next(4);
        // The returned index is not checked here, only that the parse agrees.
        split.update(text, TextTrim::commonPrefixLength(before, text));
        ASSERT_EQ(split.parsed(text), MarkdownBlockParser::parse(text)) << TrickyText::printable(text);
    }
}

// The returned index of the first block parsed again must point at the block that holds the
// change, not at the start.
TEST(IncrementalSplit, AGrowingParagraphIsParsedFromItsChangedLine)
{
    MarkdownBlockSplit split;
    QString text = QStringLiteral("# One\n\nfirst para\n\n- item\nlast");
    split.update(text, 0);
    // Four blocks: the heading, "first para", the bullet and "last".
    ASSERT_EQ(split.blocks().size(), 4);
    // The last paragraph grows: only it is parsed again, carried on from the line it is on.
    QString grown = text + QStringLiteral(" words");
    // Appending to "last" re-parses only block 3.
    EXPECT_EQ(split.update(grown, text.size()), 3);
    text = grown;
    // A line that ends the item's paragraph above it goes back to that paragraph.
    grown = QStringLiteral("# One\n\nfirst para\nmore\n\n- item\nlast words");
    // The texts agree up to the line feed after "first para". The changed line joins block 1, so
    // parsing restarts there.
    EXPECT_EQ(split.update(grown, TextTrim::commonPrefixLength(text, grown)), 1);
    EXPECT_EQ(split.parsed(grown).at(1), ParsedMarkdownBlock::paragraph(QStringLiteral("first para\nmore")));
    // A paragraph of many lines that grows by a line: the lines before the change are not
    // delivered again, the paragraph is.
    text = QStringLiteral("line\n").repeated(50);
    split.update(text, 0);
    grown = text + QStringLiteral("and more");
    EXPECT_EQ(split.update(grown, text.size()), 0);
    EXPECT_EQ(split.parsed(grown), MarkdownBlockParser::parse(grown));
}

// A long block's rich text cut anywhere into pieces: each well formed, styled as the whole, and
// together the whole.
TEST(RichTextPieces, PiecesCutAnywhereAreWellFormedAndReadAsTheWhole)
{
    // Bold across line breaks, links whose address holds ampersands, text needing entities, and an
    // accent with nothing to sit on. Also inline code over many lines, and long runs without any
    // mark.
    const QString markdowns[] = {
        QStringLiteral("**") + QStringLiteral("bold line\n").repeated(20) + QStringLiteral("bold line**"),
        QStringLiteral("words *in* a `line` ").repeated(20) + QStringLiteral("[a link](https://e.com/x?a=1&b=2)"),
        QStringLiteral("<&> é 😀 \u0301 ").repeated(15),
        QStringLiteral("`") + QStringLiteral("code line\n").repeated(10) + QStringLiteral("end`"),
        // Thousands of characters without a mark between marks and entities.
        QStringLiteral("**a** ") + QStringLiteral("sin marcas ").repeated(250) + QStringLiteral("& *b* ")
            + QStringLiteral("x").repeated(2100) + QStringLiteral(" `c` <"),
    };
    for (const QString &markdown : markdowns) {
        // The rendered markup is wrapped in RichTextPieces::opening and closing. Only what lies
        // between them is cut.
        const QString rich = MarkdownInlineRenderer::toRichText(markdown);
        const QStringView body = QStringView(rich).sliced(RichTextPieces::opening.size(),
                                                          rich.size() - RichTextPieces::opening.size() - RichTextPieces::closing.size());
        // shownLength counts characters as a reader sees them: an entity or a line break counts
        // once, and a tag counts zero.
        const qsizetype shown = RichTextPieces::shownLength(body);
        ASSERT_EQ(RichTextPieces::shownText(body), plainText(rich).replace(u'\n', QChar(QChar::LineSeparator)));
        // Each step is the number of shown characters per piece. A step of 1 puts a cut after
        // every character.
        for (qsizetype step : {1, 7, 23, 60}) {
            QString tags;
            QString joined;
            qsizetype from = 0;
            for (qsizetype cut = step; from < body.size(); cut += step) {
                // Once the cut passes the last shown character, the piece takes the rest of the
                // body, so trailing closing tags go into the final piece.
                const qsizetype to = cut >= shown ? body.size() : RichTextPieces::offsetAfter(body, cut);
                // offsetAfter must stop just after the cut-th shown character and no later.
                ASSERT_EQ(RichTextPieces::shownLength(body.first(to)), std::min(cut, shown));
                const QStringView slice = body.sliced(from, to - from);
                // The tags open at the slice's start are reopened before it, and whatever is still
                // open at its end is closed.
                const QString piece = RichTextPieces::piece(tags, slice);
                for (const char *tag : {"b", "i", "s", "code", "a"}) {
                    const QString name = QString::fromLatin1(tag);
                    // Counts opening and closing forms of each mark. A link opens with "<a "
                    // because it carries an href.
                    EXPECT_EQ(piece.count(QStringLiteral("<") + name + (name == u"a" ? QStringLiteral(" ") : QStringLiteral(">"))),
                              piece.count(QStringLiteral("</") + name + QStringLiteral(">")))
                        << TrickyText::printable(piece);
                }
                joined += plainText(piece);
                // The open tags after this slice become the ones the next piece reopens.
                tags = RichTextPieces::openTagsAfter(tags, slice);
                from = to;
            }
            EXPECT_EQ(joined, plainText(rich)) << TrickyText::printable(markdown) << " every " << step;
        }
    }
}

// The cut at 6 shown characters falls after "strong", inside the bold. The cut at 19 ("strong
// words and a ") falls inside the link, before "link".
TEST(RichTextPieces, MarksSpanningACutStyleBothSides)
{
    const QString rich = MarkdownInlineRenderer::toRichText(QStringLiteral("**strong words** and [a link](https://e.com/x)"));
    const QStringView body = QStringView(rich).sliced(RichTextPieces::opening.size(),
                                                      rich.size() - RichTextPieces::opening.size() - RichTextPieces::closing.size());
    const qsizetype inBold = RichTextPieces::offsetAfter(body, 6);
    // The first piece closes the bold it opened, so it is well formed on its own.
    EXPECT_EQ(RichTextPieces::piece(QString(), body.first(inBold)),
              RichTextPieces::opening.toString() + QStringLiteral("<b>strong</b>") + RichTextPieces::closing.toString());
    EXPECT_EQ(RichTextPieces::openTagsAfter(QString(), body.first(inBold)), QStringLiteral("<b>"));
    const qsizetype inLink = RichTextPieces::offsetAfter(body, 19);
    const QString tags = RichTextPieces::openTagsAfter(QString(), body.first(inLink));
    // An open link is carried with its attribute, so the next piece links to the same address.
    EXPECT_EQ(tags, QStringLiteral("<a href=\"https://e.com/x\">"));
    EXPECT_EQ(plainText(RichTextPieces::piece(tags, body.sliced(inLink))), QStringLiteral("link"));
    EXPECT_TRUE(RichTextPieces::piece(tags, body.sliced(inLink)).contains(QStringLiteral("<a href=\"https://e.com/x\">")));
}

// Escaped text: tags right after entities and entities right after tags or one another, alone
// and after runs of text of lengths about the 1,024 units a run is looked for at once, with
// every remainder of eight. Every walk ends a run at the first tag or entity and takes it whole.
TEST(RichTextPieces, TagsAndEntitiesRightAfterEachOtherAreTakenWhole)
{
    // One escaped body. Entry n of offsets is where the (n+1)th shown character ends, and entry n
    // of tags is what is open there.
    struct Case
    {
        QString body;
        QString shown;
        std::vector<qsizetype> offsets;  // offsetAfter(body, n) for n = 1, 2, …
        std::vector<QString> tags;       // openTagsAfter of the body up to each of those
    };
    // Example from the first row: after 2 shown characters "&lt;" ends at 5. After 4, "<b>c" ends
    // at 10 with "<b>" open. After 5, "</b>&amp;" is taken together, up to 19.
    const Case cases[] = {
        {QStringLiteral("a&lt;b<b>c</b>&amp;"), QStringLiteral("a<bc&"), {1, 5, 6, 10, 19}, {"", "", "", "<b>", ""}},
        {QStringLiteral("<i>&quot;</i>x&gt;<br />y"), QStringLiteral("\"x>\u2028y"), {9, 14, 18, 24, 25}, {"<i>", "", "", "", ""}},
        {QStringLiteral("&amp;&lt;&gt;&quot;"), QStringLiteral("&<>\""), {5, 9, 13, 19}, {"", "", "", ""}},
        {QStringLiteral("<b><i>&lt;</i>z</b>&gt;"), QStringLiteral("<z>"), {10, 15, 23}, {"<b><i>", "<b>", ""}},
        {QStringLiteral("x&lt;y x&lt;y "), QStringLiteral("x<y x<y "), {1, 5, 6, 7, 8, 12, 13, 14}, {"", "", "", "", "", "", "", ""}},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(c.offsets.size(), size_t(c.shown.size()));
        // Runs of x before the body shift every offset by the run length, which tests both sides
        // of the 1,024 and 2,048 lengths.
        for (const qsizetype run : {0, 1, 1018, 1019, 1020, 1021, 1022, 1023, 1024, 1025, 2047, 2048}) {
            const QString body = QString(run, u'x') + c.body;
            const QString shown = QString(run, u'x') + c.shown;
            const auto name = [&] { return TrickyText::printable(c.body) + " after " + std::to_string(run); };
            EXPECT_EQ(RichTextPieces::shownText(body), shown) << name();
            EXPECT_EQ(RichTextPieces::shownLength(body), shown.size()) << name();
            EXPECT_EQ(RichTextPieces::offsetAfter(body, 0), 0) << name();
            EXPECT_EQ(RichTextPieces::offsetAfter(body, run), run) << name();
            for (size_t n = 0; n < c.offsets.size(); ++n) {
                const qsizetype offset = RichTextPieces::offsetAfter(body, run + qsizetype(n) + 1);
                EXPECT_EQ(offset, run + c.offsets[n]) << name() << " shown " << n + 1;
                EXPECT_EQ(RichTextPieces::shownLength(QStringView(body).first(offset)), run + qsizetype(n) + 1) << name();
                EXPECT_EQ(RichTextPieces::openTagsAfter(QString(), QStringView(body).first(offset)), c.tags[n]) << name() << " shown " << n + 1;
            }
            // With nothing open, a piece of the whole body is the body wrapped unchanged.
            EXPECT_EQ(RichTextPieces::piece(QString(), body), RichTextPieces::opening.toString() + body + RichTextPieces::closing.toString())
                << name();
        }
    }
}

// Without a layout, a long text is cut near the end of each stretch after a line break or a
// space where there is one, else between two characters as a reader sees them: never inside an
// emoji family, a flag or a letter with its accents.
TEST(RichTextPieces, RoughCutsKeepStretchesWithinTheirLengthAndCharactersWhole)
{
    struct Case
    {
        const char *name;
        QString shown;
        bool atSpaces;
    };
    const Case cases[] = {
        {"words", QStringLiteral("palabra ").repeated(300), true},
        {"lines", (QStringLiteral("palabras en una línea") + QChar(QChar::LineSeparator)).repeated(100), true},
        {"emoji families", QStringLiteral("👨‍👩‍👧‍👦").repeated(400), false},
        {"skin tones", QStringLiteral("👋🏽").repeated(700), false},
        {"flags", QStringLiteral("x") + QStringLiteral("🇪🇸").repeated(700), false},
        {"accents", QStringLiteral("e\u0301\u0323").repeated(900), false},
        {"one long character", QStringLiteral("e") + QString(5000, QChar(0x0301)), false},
    };
    for (const Case &c : cases) {
        // roughCuts returns the end offset of each stretch of at most 1000 units. The last end is
        // the text's length.
        const std::vector<qsizetype> cuts = RichTextPieces::roughCuts(c.shown, 1000);
        ASSERT_GE(cuts.size(), 2u) << c.name;
        ASSERT_EQ(cuts.back(), c.shown.size()) << c.name;
        GraphemeBoundaries graphemes(c.shown);
        qsizetype from = 0;
        for (size_t i = 0; i < cuts.size(); ++i) {
            // Every stretch is non-empty and within the limit.
            EXPECT_GT(cuts[i], from) << c.name;
            EXPECT_LE(cuts[i] - from, 1000) << c.name;
            // This holds even for the long character: no cut splits a surrogate pair.
            EXPECT_FALSE(c.shown.at(cuts[i] - 1).isHighSurrogate()) << c.name;
            // The final cut is the end of the text. "One long character", 5001 units that form one
            // character, cannot be cut whole within 1000, so only its surrogate check applies.
            if (i + 1 < cuts.size() && QLatin1String(c.name) != QLatin1String("one long character")) {
                EXPECT_TRUE(graphemes.isBoundary(cuts[i])) << c.name << " cut " << i;
                // Texts with spaces or line separators must be cut right after one.
                if (c.atSpaces) {
                    const QChar before = c.shown.at(cuts[i] - 1);
                    EXPECT_TRUE(before == u' ' || before == QChar(QChar::LineSeparator)) << c.name << " cut " << i;
                }
            }
            from = cuts[i];
        }
    }
}
