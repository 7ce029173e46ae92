/*
 * Checks how MarkdownInlineRenderer turns reply text into Qt rich text. Table-driven cases compare
 * toRichText with exact markup wrapped by rich(), and RecordingDocument loads that markup into a
 * QTextDocument to check what a reader sees and that no resource is requested. Other tests call
 * isOpenableLink directly and compare the renderer with ReferenceInlineRenderer on long repeated
 * shapes and on TrickyText strings. The last tests use renderBody's resume places, from which a
 * growing text is rendered again and appended to the rich text saved so far.
 */
#include "MarkdownPrinters.h"
#include "ReferenceInlineRenderer.h"
#include "TrickyText.h"

#include "markdown/MarkdownInlineRenderer.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <gtest/gtest.h>

#include <algorithm>

using orvanta::MarkdownInlineRenderer;
using orvanta::test::ReferenceInlineRenderer;
using orvanta::test::TrickyText;

namespace {

// Wraps an expected body in the pre-wrap span that toRichText puts around any non-empty result, so
// each case spells out only the inner markup.
QString rich(const QString &body)
{
    return QStringLiteral("<span style=\"white-space:pre-wrap\">") + body + QStringLiteral("</span>");
}

// One table row: a name printed on failure, the markdown input and the expected inner markup.
struct Case
{
    const char *name;
    QString markdown;
    QString body; // inside the white-space wrapper
};

// EXPECT_EQ rather than ASSERT_EQ, so one run of a table reports every failing row, each tagged
// with its name.
void expectRenders(const Case &c)
{
    EXPECT_EQ(MarkdownInlineRenderer::toRichText(c.markdown), rich(c.body)) << c.name;
}

// The rich-text document a Text item builds, recording every resource (picture, style sheet)
// it would fetch.
class RecordingDocument : public QTextDocument
{
public:
    // Every URL that loadResource was asked for, in call order; a document that fetched nothing
    // leaves it empty.
    QList<QUrl> requested;

protected:
    // Records the name before delegating, so a request counts even when the base class returns
    // nothing for it.
    QVariant loadResource(int type, const QUrl &name) override
    {
        requested.append(name);
        return QTextDocument::loadResource(type, name);
    }
};

// One fragment of a block: a stretch of text that shares one character format.
struct StyledRun
{
    QString text;
    QTextCharFormat format;
};

// The styled runs a reader sees, laid out as the view would.
QList<StyledRun> shown(RecordingDocument &document, const QString &markdown)
{
    document.setHtml(MarkdownInlineRenderer::toRichText(markdown));
    // A fixed width plus the documentSize query force a full layout, so resources that are
    // requested only while laying out are requested here too.
    document.setTextWidth(400);
    document.documentLayout()->documentSize();
    QList<StyledRun> runs;
    // Walks every block and every fragment in document order, so concatenating the run texts gives
    // the shown characters in sequence.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it)
            runs.append({it.fragment().text(), it.fragment().charFormat()});
    }
    return runs;
}

} // namespace

// Text made only of line endings has nothing left once trailing line endings are dropped, so it
// gives an empty string, not an empty span.
TEST(MarkdownInlineRenderer, EmptyTextGivesNothing)
{
    EXPECT_EQ(MarkdownInlineRenderer::toRichText(QString()), QString());
    EXPECT_EQ(MarkdownInlineRenderer::toRichText(QStringLiteral("\n\r\n")), QString());
}

TEST(MarkdownInlineRenderer, EmphasisStrongStrikeAndCode)
{
    // Notes on the rows. In "rule of three" the middle ** can both open and close, and 1+2 is a
    // multiple of 3, so it pairs with neither star. Tildes pair only runs of equal length, and
    // runs of three or more never mark. Underscores inside a word neither open nor close, but
    // asterisks do. Asterisks with spaces on both sides flank nothing. Only ASCII punctuation can
    // be escaped, so "\a" keeps its backslash.
    const Case cases[] = {
        {"plain", QStringLiteral("plain words"), QStringLiteral("plain words")},
        {"strong", QStringLiteral("a **bold** b"), QStringLiteral("a <b>bold</b> b")},
        {"strong underscores", QStringLiteral("__bold__"), QStringLiteral("<b>bold</b>")},
        {"emphasis", QStringLiteral("*it* and _it_"), QStringLiteral("<i>it</i> and <i>it</i>")},
        {"both", QStringLiteral("***both***"), QStringLiteral("<i><b>both</b></i>")},
        {"nested", QStringLiteral("*a **b** c*"), QStringLiteral("<i>a <b>b</b> c</i>")},
        {"rule of three", QStringLiteral("*foo**bar*"), QStringLiteral("<i>foo**bar</i>")},
        {"strike", QStringLiteral("~~gone~~ and ~one~"), QStringLiteral("<s>gone</s> and <s>one</s>")},
        {"three tildes are text", QStringLiteral("~~~x~~~"), QStringLiteral("~~~x~~~")},
        {"tildes of different runs", QStringLiteral("~~x~"), QStringLiteral("~~x~")},
        {"code", QStringLiteral("run `make all` now"), QStringLiteral("run <code>make all</code> now")},
        {"code is not marked up", QStringLiteral("`**x** [a](https://e.com)`"),
         QStringLiteral("<code>**x** [a](https://e.com)</code>")},
        {"double backticks", QStringLiteral("`` a`b ``"), QStringLiteral("<code>a`b</code>")},
        {"unclosed backtick", QStringLiteral("`open"), QStringLiteral("`open")},
        {"runs of other lengths inside", QStringLiteral("` `` x ``` `` `"), QStringLiteral("<code>`` x ``` ``</code>")},
        {"strong inside strike", QStringLiteral("~~**x**~~"), QStringLiteral("<s><b>x</b></s>")},
        {"emphasis across a line feed", QStringLiteral("*a\nb*"), QStringLiteral("<i>a<br />b</i>")},
        {"unclosed strong", QStringLiteral("**open"), QStringLiteral("**open")},
        {"intraword underscores", QStringLiteral("snake_case_name"), QStringLiteral("snake_case_name")},
        {"intraword asterisks", QStringLiteral("un*frigging*believable"),
         QStringLiteral("un<i>frigging</i>believable")},
        {"spaced asterisks", QStringLiteral("2 * 3 * 4"), QStringLiteral("2 * 3 * 4")},
        {"backslash escapes", QStringLiteral("\\*not\\* \\_this\\_ \\`x\\` \\a"),
         QStringLiteral("*not* _this_ `x` \\a")},
    };
    for (const Case &c : cases)
        expectRenders(c);
}

TEST(MarkdownInlineRenderer, LineFeedsAndBlockSyntaxStayAsWritten)
{
    // Block syntax is never interpreted: heading hashes, list marks and fences stay literal, and >
    // is only entity-escaped. Every kind of line ending becomes <br />, only trailing line endings
    // are dropped, and NUL becomes U+FFFD.
    const Case cases[] = {
        {"line feed", QStringLiteral("one\ntwo"), QStringLiteral("one<br />two")},
        {"crlf and cr", QStringLiteral("a\r\nb\rc"), QStringLiteral("a<br />b<br />c")},
        {"trailing line ending dropped", QStringLiteral("Title\r"), QStringLiteral("Title")},
        {"empty line kept", QStringLiteral("a\n\nb"), QStringLiteral("a<br /><br />b")},
        {"indentation kept", QStringLiteral("a\n   b"), QStringLiteral("a<br />   b")},
        {"hashes", QStringLiteral("#### not a heading"), QStringLiteral("#### not a heading")},
        {"list and quote marks", QStringLiteral("x\n- y\n1. z\n> q"), QStringLiteral("x<br />- y<br />1. z<br />&gt; q")},
        {"fence", QStringLiteral("```"), QStringLiteral("```")},
        {"nul", QStringLiteral("a") + QChar(0) + QStringLiteral("b"), QStringLiteral("a\uFFFDb")},
    };
    for (const Case &c : cases)
        expectRenders(c);
}

TEST(MarkdownInlineRenderer, LinksOnlyForWebAndMail)
{
    // Only http, https and mailto with something after the scheme become anchors; any other
    // destination keeps the link text and drops the brackets and address. The href is the encoded
    // URL, with the scheme and host lower-cased, a space percent-encoded and & written as &amp;.
    // After an inner link forms, the outer [ is text, and emphasis inside brackets is resolved on
    // its own.
    const Case cases[] = {
        {"https", QStringLiteral("[site](https://example.com/a?b=1&c=2)"),
         QStringLiteral("<a href=\"https://example.com/a?b=1&amp;c=2\">site</a>")},
        {"http with styled text", QStringLiteral("[**bold** link](http://example.org)"),
         QStringLiteral("<a href=\"http://example.org\"><b>bold</b> link</a>")},
        {"scheme case", QStringLiteral("[x](HTTPS://Example.com)"), QStringLiteral("<a href=\"https://example.com\">x</a>")},
        {"mailto", QStringLiteral("[mail](mailto:ana@example.com)"),
         QStringLiteral("<a href=\"mailto:ana@example.com\">mail</a>")},
        {"title dropped", QStringLiteral("[x](https://e.com \"Title\")"), QStringLiteral("<a href=\"https://e.com\">x</a>")},
        {"angle destination encoded", QStringLiteral("[x](<https://e.com/a b>)"),
         QStringLiteral("<a href=\"https://e.com/a%20b\">x</a>")},
        {"balanced parentheses", QStringLiteral("[w](https://e.org/A_(b))."),
         QStringLiteral("<a href=\"https://e.org/A_(b)\">w</a>.")},
        {"javascript", QStringLiteral("[x](javascript:alert(1))"), QStringLiteral("x")},
        {"file", QStringLiteral("[x](file:///etc/passwd)"), QStringLiteral("x")},
        {"ftp", QStringLiteral("[x](ftp://host/f)"), QStringLiteral("x")},
        {"no host", QStringLiteral("[x](https://)"), QStringLiteral("x")},
        {"relative", QStringLiteral("[x](/etc/passwd)"), QStringLiteral("x")},
        {"empty", QStringLiteral("[x]()"), QStringLiteral("x")},
        {"reference without definition", QStringLiteral("[x] and [y][z]"), QStringLiteral("[x] and [y][z]")},
        {"space before the address", QStringLiteral("[x] (https://e.com)"), QStringLiteral("[x] (https://e.com)")},
        {"unclosed address", QStringLiteral("[x](https://e.com"), QStringLiteral("[x](https://e.com")},
        {"no link inside a link", QStringLiteral("[a [b](https://b.com)](https://a.com)"),
         QStringLiteral("[a <a href=\"https://b.com\">b</a>](https://a.com)")},
        {"emphasis does not cross a link", QStringLiteral("*[a*](https://a.com)"),
         QStringLiteral("*<a href=\"https://a.com\">a*</a>")},
        {"autolink", QStringLiteral("see <https://example.com/x>"),
         QStringLiteral("see <a href=\"https://example.com/x\">https://example.com/x</a>")},
        {"email autolink", QStringLiteral("<ana@example.com>"),
         QStringLiteral("<a href=\"mailto:ana@example.com\">ana@example.com</a>")},
        {"other scheme autolink", QStringLiteral("<ftp://x.org/f>"), QStringLiteral("ftp://x.org/f")},
        {"bare address stays text", QStringLiteral("https://example.com"), QStringLiteral("https://example.com")},
    };
    for (const Case &c : cases)
        expectRenders(c);
}

TEST(MarkdownInlineRenderer, ReplyMarkupIsEscapedAsText)
{
    // Every angle bracket, ampersand and quote the reply wrote comes out as an entity, so entities
    // already present are escaped again (&amp; becomes &amp;amp;). Markdown pictures stay as their
    // source text, marks inside included, while marks after them still apply. A quote in an
    // address is percent-encoded in the href but entity-escaped in autolink text.
    const Case cases[] = {
        {"image tag", QStringLiteral("<img src=\"http://127.0.0.1:9/x.png\">"),
         QStringLiteral("&lt;img src=&quot;http://127.0.0.1:9/x.png&quot;&gt;")},
        {"anchor tag", QStringLiteral("<a href=\"https://e.com\">click</a>"),
         QStringLiteral("&lt;a href=&quot;https://e.com&quot;&gt;click&lt;/a&gt;")},
        {"entities", QStringLiteral("&amp; &lt;b&gt; &#60;"), QStringLiteral("&amp;amp; &amp;lt;b&amp;gt; &amp;#60;")},
        {"escaped angle", QStringLiteral("\\<b>"), QStringLiteral("&lt;b&gt;")},
        {"markdown picture", QStringLiteral("![logo](http://127.0.0.1:9/x.png)"),
         QStringLiteral("![logo](http://127.0.0.1:9/x.png)")},
        {"picture with marks in its text", QStringLiteral("![**a** [b](https://b.com)](https://x.com/p.png) *c*"),
         QStringLiteral("![**a** [b](https://b.com)](https://x.com/p.png) <i>c</i>")},
        {"quote in the address", QStringLiteral("[x](https://e.com/\"onclick=\"y)"),
         QStringLiteral("<a href=\"https://e.com/%22onclick=%22y\">x</a>")},
        {"quote in an autolink", QStringLiteral("<https://e.com/\"x>"),
         QStringLiteral("<a href=\"https://e.com/%22x\">https://e.com/&quot;x</a>")},
        {"markup in link text", QStringLiteral("[<b>x</b>](https://e.com)"),
         QStringLiteral("<a href=\"https://e.com\">&lt;b&gt;x&lt;/b&gt;</a>")},
        {"markup in code", QStringLiteral("`<script>`"), QStringLiteral("<code>&lt;script&gt;</code>")},
    };
    for (const Case &c : cases)
        expectRenders(c);
}

// What a RichText Text item makes of hostile replies: their characters, and nothing fetched.
TEST(MarkdownInlineRenderer, RichTextShowsHostileRepliesLiterallyAndLoadsNothing)
{
    const QString replies[] = {
        QStringLiteral("<img src=\"http://127.0.0.1:9/pixel.png\">"),
        QStringLiteral("<img src=\"file:///etc/hostname\"/> &amp; &#x3C;"),
        QStringLiteral("<style>@import url(http://127.0.0.1:9/s.css);</style><link rel=stylesheet href=x>"),
        QStringLiteral("![p](http://127.0.0.1:9/p.png)"),
        QStringLiteral("<table background=\"http://127.0.0.1:9/b.png\"><tr><td>x</td></tr></table>"),
    };
    // Each reply must show exactly its own characters, with no fragment formatted as an image or
    // anchor and no resource requested.
    for (const QString &reply : replies) {
        // A fresh document for each reply, so requested holds only that reply's loads.
        RecordingDocument document;
        const QList<StyledRun> runs = shown(document, reply);
        QString visible;
        for (const StyledRun &run : runs) {
            visible += run.text;
            EXPECT_FALSE(run.format.isImageFormat()) << reply.toStdString();
            EXPECT_FALSE(run.format.isAnchor()) << reply.toStdString();
        }
        EXPECT_EQ(visible, reply);
        EXPECT_TRUE(document.requested.isEmpty()) << reply.toStdString();
    }
}

TEST(MarkdownInlineRenderer, RichTextShowsStylesSpacesAndLineBreaks)
{
    RecordingDocument document;
    // Both the leading double space and the one before "end" must survive layout, and the line
    // feed must stay a break within the paragraph.
    const QList<StyledRun> runs = shown(document, QStringLiteral("  **b** *i* ~~s~~ `c`\n [l](https://e.com/x)  end"));
    ASSERT_EQ(document.blockCount(), 1); // line breaks inside one paragraph, not new paragraphs
    EXPECT_EQ(document.toPlainText(), QStringLiteral("  b i s c\n l  end"));

    // Returns the format of the first run whose text equals the given string. Each styled letter
    // stands alone in its fragment because its neighbours carry other formats. A missing run
    // records a failure and yields a default format, so the expectation that follows fails too,
    // without a crash.
    const auto runWith = [&](const QString &text) {
        for (const StyledRun &run : runs) {
            if (run.text == text)
                return run.format;
        }
        ADD_FAILURE() << "no run " << text.toStdString();
        return QTextCharFormat();
    };
    EXPECT_EQ(runWith(QStringLiteral("b")).fontWeight(), QFont::Bold);
    EXPECT_TRUE(runWith(QStringLiteral("i")).fontItalic());
    EXPECT_TRUE(runWith(QStringLiteral("s")).fontStrikeOut());
    EXPECT_TRUE(runWith(QStringLiteral("c")).fontFamilies().toStringList().contains(QStringLiteral("monospace")));
    EXPECT_EQ(runWith(QStringLiteral("l")).anchorHref(), QStringLiteral("https://e.com/x"));
}

TEST(MarkdownInlineRenderer, OpenableLinks)
{
    // Openable means http, https or mailto in any letter case with something after the scheme. An
    // empty host or empty mail address is refused, as are other schemes, relative paths and the
    // empty address.
    const struct
    {
        const char *address;
        bool openable;
    } cases[] = {
        {"https://example.com", true},
        {"http://127.0.0.1:8080/x", true},
        {"mailto:ana@example.com", true},
        {"HTTPS://EXAMPLE.COM", true},
        {"https://", false},
        {"mailto:", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"data:text/html,<b>x</b>", false},
        {"ftp://example.com", false},
        {"/relative/path", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MarkdownInlineRenderer::isOpenableLink(QUrl(QString::fromUtf8(c.address))), c.openable) << c.address;
}

// Shapes on which the renderer once rescanned the rest of the text for every mark: each of them
// repeated until it is long, rendered as before (the unchanged reference) and as expected.
TEST(MarkdownInlineRenderer, LongRepeatedShapesRenderAsBefore)
{
    // Each unit is repeated thousands of times, so every shape is checked on inputs holding
    // thousands of unmatched or interleaved marks; only correctness is compared, not time.
    struct Shape
    {
        const char *name;
        QString unit;
        int times;
        QString unitBody; // one unit as rendered; empty: only compared with the reference
    };
    const Shape shapes[] = {
        {"unclosed link addresses", QStringLiteral("[a]("), 4000, QStringLiteral("[a](")},
        {"unclosed picture addresses", QStringLiteral("![x]("), 4000, QStringLiteral("![x](")},
        {"angle addresses", QStringLiteral("[a](<"), 4000, QStringLiteral("[a](&lt;")},
        {"open autolinks", QStringLiteral("<a"), 4000, QStringLiteral("&lt;a")},
        {"autolink schemes", QStringLiteral("<http:"), 3000, QStringLiteral("&lt;http:")},
        {"email starts", QStringLiteral("<a@b"), 3000, QStringLiteral("&lt;a@b")},
        {"titles never closed", QStringLiteral("[a](b \""), 3000, QStringLiteral("[a](b &quot;")},
        {"parenthesised titles", QStringLiteral("[a](b ("), 3000, QStringLiteral("[a](b (")},
        {"addresses sharing a stop", QStringLiteral("[a]()("), 3000, QStringLiteral("")},
        {"opening brackets", QStringLiteral("["), 8000, QStringLiteral("[")},
        {"closing brackets", QStringLiteral("]"), 8000, QStringLiteral("]")},
        {"backtick runs of growing length", QStringLiteral("`a``"), 3000, QStringLiteral("")},
        {"unmatched single backticks", QStringLiteral("` x"), 4000, QStringLiteral("")},
        {"openers without closers", QStringLiteral("*a "), 4000, QStringLiteral("*a ")},
        {"mixed emphasis runs", QStringLiteral("*a_"), 4000, QStringLiteral("*a_")},
        {"strong runs", QStringLiteral("**a"), 4000, QStringLiteral("")},
        {"strike runs", QStringLiteral("~a~~"), 3000, QStringLiteral("")},
        {"escapes", QStringLiteral("\\["), 4000, QStringLiteral("[")},
    };
    // Every shape is held to the reference, and shapes with a unit body also to exact markup,
    // which pins both renderers at once.
    for (const Shape &shape : shapes) {
        const QString text = shape.unit.repeated(shape.times);
        const QString rendered = MarkdownInlineRenderer::toRichText(text);
        EXPECT_EQ(rendered, ReferenceInlineRenderer::toRichText(text)) << shape.name;
        if (!shape.unitBody.isEmpty()) {
            EXPECT_EQ(rendered, rich(shape.unitBody.repeated(shape.times))) << shape.name;
        }
    }

    // Links and pictures nested deep, and links after many open brackets.
    const Case nested[] = {
        {"pictures in pictures", QStringLiteral("![").repeated(500) + QStringLiteral("x") + QStringLiteral("](p)").repeated(500),
         QStringLiteral("![").repeated(500) + QStringLiteral("x") + QStringLiteral("](p)").repeated(500)},
        {"links after open brackets",
         QStringLiteral("[").repeated(500) + QStringLiteral("[a](https://e.com)").repeated(500),
         QStringLiteral("[").repeated(500) + QStringLiteral("<a href=\"https://e.com\">a</a>").repeated(500)},
        {"balanced parentheses in addresses", QStringLiteral("[a](https://e.org/") + QStringLiteral("(").repeated(300)
                                                  + QStringLiteral(")").repeated(300) + QStringLiteral(")"),
         QStringLiteral("<a href=\"https://e.org/") + QStringLiteral("(").repeated(300) + QStringLiteral(")").repeated(300)
             + QStringLiteral("\">a</a>")},
    };
    // With 500 nested pictures, every "](p)" closes the innermost one and the whole source stays
    // text. With 500 open brackets before 500 links, each link closes its own bracket and
    // deactivates the earlier ones, which stay as "[". 300 nested parentheses count up and back
    // down, so only the last ")" ends the address.
    for (const Case &c : nested) {
        expectRenders(c);
        EXPECT_EQ(MarkdownInlineRenderer::toRichText(c.markdown), ReferenceInlineRenderer::toRichText(c.markdown)) << c.name;
    }
}

// The renderer against the reference on generated texts made of the pieces every mark is built
// from, plus the characters text engines disagree on (lone surrogates among them, which used to
// stop the autolink patterns).
TEST(MarkdownInlineRenderer, GeneratedTextsRenderAsBefore)
{
    // Pieces that each mark is built from, line endings of every kind, whole and partial link
    // tails, NUL and DEL.
    TrickyText texts({QStringLiteral("["), QStringLiteral("]"), QStringLiteral("!["), QStringLiteral("("),
                      QStringLiteral(")"), QStringLiteral("<"), QStringLiteral(">"), QStringLiteral("`"),
                      QStringLiteral("``"), QStringLiteral("*"), QStringLiteral("**"), QStringLiteral("_"),
                      QStringLiteral("~"), QStringLiteral("~~"), QStringLiteral("\\"), QStringLiteral(" "),
                      QStringLiteral("  "), QStringLiteral("\n"), QStringLiteral("\r\n"), QStringLiteral("\r"),
                      QStringLiteral("\t"), QStringLiteral("\""), QStringLiteral("'"), QStringLiteral("a"),
                      QStringLiteral("word"), QStringLiteral("https://e.com/x"), QStringLiteral("http:"),
                      QStringLiteral("mailto:ana@e.com"), QStringLiteral("ana@e.com"), QStringLiteral("@"),
                      QStringLiteral("."), QStringLiteral("-"), QStringLiteral(":"), QStringLiteral("&"),
                      QStringLiteral("](https://e.com)"), QStringLiteral("](<https://e.com/a b>)"),
                      QStringLiteral(" \"t\")"), QStringLiteral(" (t))"), QString(QChar(0)), QStringLiteral("\x7f")});
    // One text in four is made with the larger argument. The test stops at the first mismatch and
    // prints the input and both outputs in printable form, so one bug gives one message.
    for (int i = 0; i < 40000; ++i) {
        const QString text = texts.next(i % 4 == 0 ? 120 : 30);
        const QString rendered = MarkdownInlineRenderer::toRichText(text);
        const QString expected = ReferenceInlineRenderer::toRichText(text);
        if (rendered != expected) {
            ADD_FAILURE() << "text " << TrickyText::printable(text) << "\n rendered " << TrickyText::printable(rendered)
                          << "\n expected " << TrickyText::printable(expected);
            return;
        }
    }
}

// A text that grows is rendered again only from the last place where rendering may start again:
// the rich text up to that place and the rendering from it make the rich text of the whole,
// however the text grew. A lone surrogate brought by the text starts it again from the start,
// as the callers do.
TEST(MarkdownInlineRenderer, RenderingAgainFromAResumePlaceGivesTheWhole)
{
    TrickyText texts({QStringLiteral("**"), QStringLiteral("*"), QStringLiteral("_"), QStringLiteral("__"),
                      QStringLiteral("~~"), QStringLiteral("~"), QStringLiteral("`"), QStringLiteral("``"),
                      QStringLiteral("[a](https://e.com/?a=1)"), QStringLiteral("[b]("), QStringLiteral(")"),
                      QStringLiteral("]"), QStringLiteral("["), QStringLiteral("<https://e.com/x>"), QStringLiteral("<ana@e.com>"),
                      QStringLiteral("<"), QStringLiteral(">"), QStringLiteral("&"), QStringLiteral("\""),
                      QStringLiteral("\\*"), QStringLiteral("\n"), QStringLiteral(" "), QStringLiteral("  "),
                      QStringLiteral("word"), QStringLiteral("palabra "), QStringLiteral("![p](x)"), QStringLiteral("\r\n"),
                      QStringLiteral("x y "), QStringLiteral("a*b"), QStringLiteral("(c)")});
    // Counts resumptions, so the final check shows the resume path actually ran rather than every
    // render starting from zero.
    int resumed = 0;
    for (int i = 0; i < 1500; ++i) {
        const QString text = texts.next(80);
        QString before;       // the rich text up to the place
        qsizetype from = 0;   // the place
        qsizetype end = 0;
        while (end < text.size()) {
            // The text grows by 1 to 9 characters per step. For i = 0, end goes 1, 3, 7, …, capped
            // at the text size.
            end = std::min(text.size(), end + 1 + (i + end) % 9);
            const QString now = text.left(end);
            if (MarkdownInlineRenderer::lastStraySurrogate(now, from) >= 0) {
                before.clear();
                from = 0;
            }
            const MarkdownInlineRenderer::Body body = MarkdownInlineRenderer::renderBody(now, from);
            const QString whole = MarkdownInlineRenderer::toRichText(now);
            // The rule under test: the saved prefix plus the body rendered from the place,
            // wrapped, equals the full rendering; an empty full rendering must match an empty
            // string.
            ASSERT_EQ(whole.isEmpty() ? QString() : rich(before + body.text), whole)
                << TrickyText::printable(now) << " from " << from;
            // A resume place lies beyond the current one and right after a space. The prefix grows
            // by body.text up to resumeOffset, the output that belongs to the source before
            // resumeAt.
            if (body.resumeAt >= 0) {
                ASSERT_GT(body.resumeAt, from);
                ASSERT_EQ(now.at(body.resumeAt - 1), u' ');
                before += body.text.first(body.resumeOffset);
                from = body.resumeAt;
                ++resumed;
            }
        }
    }
    // Over 1500 texts, more than a thousand resumptions show the path is exercised widely, not by
    // chance.
    EXPECT_GT(resumed, 1000);
}

// Where rendering may start again: after a space, once every mark before it is closed or never
// will be, and not after anything that waits for what follows (an emphasis, a bracket, a code
// span or a link's address still open).
TEST(MarkdownInlineRenderer, ResumePlacesComeWhereNothingWaitsForWhatFollows)
{
    struct Case
    {
        const char *name;
        QString text;
        qsizetype resumeAt;   // -1: none
    };
    // In closed every mark is closed before " end", so the place is just after the last space:
    // closed.size() - 3. In "plain words and more" that place is 16, the length of "plain words
    // and ". With a mark still open, the place stays at 2, just before the mark.
    const QString closed = QStringLiteral("**b** and *i* and `c` and [l](https://e.com) and <https://e.com> end");
    const Case cases[] = {
        {"plain words", QStringLiteral("plain words and more"), 16},
        {"marks all closed", closed, closed.size() - 3},
        {"an emphasis open", QStringLiteral("a *open words and more"), 2},
        {"a bracket open", QStringLiteral("a [link words and more"), 2},
        {"a code span open", QStringLiteral("a `code words and more"), 2},
        {"a link's address open", QStringLiteral("a [t](https://e.com and more"), 2},
        {"no space", QStringLiteral("palabra"), -1},
    };
    for (const Case &c : cases) {
        const MarkdownInlineRenderer::Body body = MarkdownInlineRenderer::renderBody(c.text, 0);
        EXPECT_EQ(body.resumeAt, c.resumeAt) << c.name;
    }
}
