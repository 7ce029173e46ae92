/*
 * Table-driven checks of MarkdownBlockParser::parse, one test per family of line kinds: blank text
 * and paragraphs, headings, dividers, quotes and bullets, and numbered items. A last test parses a
 * mixed reply whose blocks must come back in source order. Each case pairs some markdown with the
 * exact list of blocks expected, and expectParses runs the parser once and compares the result
 * block by block. The cases fix which white space counts as a separator after a marker, and which
 * white space is trimmed from the ends of a line. A final test checks that block equality looks at
 * the kind and at every string.
 */
#include "MarkdownPrinters.h"

#include "markdown/MarkdownBlockParser.h"

#include <gtest/gtest.h>

using orvanta::MarkdownBlockParser;
using Block = orvanta::ParsedMarkdownBlock;
using Blocks = QList<Block>;

namespace {

// One table row: a label printed with any failure, the input, and the blocks it must parse to, in
// order.
struct Case
{
    const char *name;
    QString markdown;
    Blocks expected;
};

// Reports a count mismatch once, then compares blocks pairwise, so an extra or missing block still
// shows which blocks before it differ.
void expectParses(const Case &c)
{
    const Blocks blocks = MarkdownBlockParser::parse(c.markdown);
    EXPECT_EQ(blocks.size(), c.expected.size()) << c.name;
    // Stops at the shorter list so neither side is indexed past its end when the counts differ.
    for (qsizetype i = 0; i < std::min(blocks.size(), c.expected.size()); ++i)
        EXPECT_EQ(blocks.at(i), c.expected.at(i)) << c.name << ", block " << i;
}

} // namespace

// Lines are split at line feeds only. Lines that trim to nothing (spaces, tab, no-break space) end
// a paragraph and yield no block. Consecutive plain lines join with their line feeds kept.
TEST(MarkdownBlockParser, BlankTextAndParagraphs)
{
    const Case cases[] = {
        {"empty", QString(), {}},
        {"only blank lines", QStringLiteral("\n  \n\t\n\u00A0\n"), {}},
        {"one line feed joins", QStringLiteral("one\ntwo"), {Block::paragraph(QStringLiteral("one\ntwo"))}},
        {"blank line splits", QStringLiteral("one\n\ntwo"),
         {Block::paragraph(QStringLiteral("one")), Block::paragraph(QStringLiteral("two"))}},
        {"heading between plain lines", QStringLiteral("plain\n# Title\nmore"),
         {Block::paragraph(QStringLiteral("plain")), Block::h1(QStringLiteral("Title")),
          Block::paragraph(QStringLiteral("more"))}},
        {"continuation keeps its indentation", QStringLiteral("first\n   second"),
         {Block::paragraph(QStringLiteral("first\n   second"))}},
        {"joined paragraph is trimmed at both ends only", QStringLiteral("  a  \n  b  \n"),
         {Block::paragraph(QStringLiteral("a  \n  b"))}},
        {"double asterisks are not a bullet", QStringLiteral("**Bold** start"),
         {Block::paragraph(QStringLiteral("**Bold** start"))}},
        {"a fence reaching the parser is text", QStringLiteral("```\ncode"),
         {Block::paragraph(QStringLiteral("```\ncode"))}},
        {"plain line after an item starts a paragraph", QStringLiteral("- item\nplain"),
         {Block::bullet(QStringLiteral("item")), Block::paragraph(QStringLiteral("plain"))}},
        {"divider ends a paragraph", QStringLiteral("text\n---\nmore"),
         {Block::paragraph(QStringLiteral("text")), Block::divider(), Block::paragraph(QStringLiteral("more"))}},
        // Only a line feed separates lines; a carriage return is part of its line and is not
        // trimmed, so a line of just "\r" is not blank.
        {"carriage return stays in the line", QStringLiteral("# Title\r\nbody\r\n\r\nend"),
         {Block::h1(QStringLiteral("Title\r")), Block::paragraph(QStringLiteral("body\r\n\r\nend"))}},
    };
    // Every row is checked even after a failure, since expectParses uses EXPECT rather than
    // ASSERT.
    for (const Case &c : cases)
        expectParses(c);
}

// A heading is one to three hashes and then one plain U+0020 space. Only that one space is
// consumed: "#  Title" gives " Title". The line is trimmed first, so "#   " becomes "#" and falls
// back to a paragraph.
TEST(MarkdownBlockParser, Headings)
{
    const Case cases[] = {
        {"h1", QStringLiteral("# One"), {Block::h1(QStringLiteral("One"))}},
        {"h2", QStringLiteral("## Two"), {Block::h2(QStringLiteral("Two"))}},
        {"h3", QStringLiteral("### Three"), {Block::h3(QStringLiteral("Three"))}},
        {"indented heading", QStringLiteral("   ## Two  "), {Block::h2(QStringLiteral("Two"))}},
        {"second space kept", QStringLiteral("#  Title"), {Block::h1(QStringLiteral(" Title"))}},
        {"second space kept, h3", QStringLiteral("###  Title"), {Block::h3(QStringLiteral(" Title"))}},
        {"hash glued to word", QStringLiteral("#word"), {Block::paragraph(QStringLiteral("#word"))}},
        {"four hashes", QStringLiteral("####  word"), {Block::paragraph(QStringLiteral("####  word"))}},
        {"lone hash", QStringLiteral("#"), {Block::paragraph(QStringLiteral("#"))}},
        {"hash and spaces", QStringLiteral("#   "), {Block::paragraph(QStringLiteral("#"))}},
        {"three hashes alone", QStringLiteral("###"), {Block::paragraph(QStringLiteral("###"))}},
        {"tab is not the separator", QStringLiteral("#\tTitle"), {Block::paragraph(QStringLiteral("#\tTitle"))}},
        {"no-break space is not the separator", QStringLiteral("#\u00A0Title"),
         {Block::paragraph(QStringLiteral("#\u00A0Title"))}},
        // A space carrying a combining accent is one character, not the plain space.
        {"space with a combining mark", QStringLiteral("# \u0301x"), {Block::paragraph(QStringLiteral("# \u0301x"))}},
    };
    // Each row is parsed on its own, so no case depends on the one before it.
    for (const Case &c : cases)
        expectParses(c);
}

// A divider is exactly three of one character after trimming, so "----" is text. A bullet marker
// (hyphen, asterisk or U+2022) needs a plain space, and the text after it is not trimmed again.
// Indentation is trimmed, which flattens nesting.
TEST(MarkdownBlockParser, DividersQuotesAndBullets)
{
    const Case cases[] = {
        {"hyphens", QStringLiteral("---"), {Block::divider()}},
        {"asterisks", QStringLiteral("***"), {Block::divider()}},
        {"underscores", QStringLiteral("___"), {Block::divider()}},
        {"indented divider", QStringLiteral("  ---\t"), {Block::divider()}},
        {"four hyphens", QStringLiteral("----"), {Block::paragraph(QStringLiteral("----"))}},
        {"spaced hyphens are a bullet", QStringLiteral("- - -"), {Block::bullet(QStringLiteral("- -"))}},
        {"spaced asterisks are a bullet", QStringLiteral("* * *"), {Block::bullet(QStringLiteral("* *"))}},
        {"quote", QStringLiteral("> word"), {Block::quote(QStringLiteral("word"))}},
        {"quote glued", QStringLiteral(">word"), {Block::paragraph(QStringLiteral(">word"))}},
        {"quote lines stay apart", QStringLiteral("> a\n> b"),
         {Block::quote(QStringLiteral("a")), Block::quote(QStringLiteral("b"))}},
        {"indented hyphen bullet", QStringLiteral("  - word"), {Block::bullet(QStringLiteral("word"))}},
        {"asterisk bullet", QStringLiteral("* word"), {Block::bullet(QStringLiteral("word"))}},
        {"bullet sign", QStringLiteral("\u2022 word"), {Block::bullet(QStringLiteral("word"))}},
        {"bullet sign glued", QStringLiteral("\u2022word"), {Block::paragraph(QStringLiteral("\u2022word"))}},
        {"hyphen glued", QStringLiteral("-word"), {Block::paragraph(QStringLiteral("-word"))}},
        {"single hyphen", QStringLiteral("-"), {Block::paragraph(QStringLiteral("-"))}},
        {"hyphen and trailing space", QStringLiteral("- "), {Block::paragraph(QStringLiteral("-"))}},
        {"text after marker not trimmed again", QStringLiteral("-  two"), {Block::bullet(QStringLiteral(" two"))}},
        {"nesting flattened", QStringLiteral("- a\n    - b"),
         {Block::bullet(QStringLiteral("a")), Block::bullet(QStringLiteral("b"))}},
        // Tab and every Unicode space separator (no-break, ideographic) are trimmed around the line.
        {"unicode spaces trimmed", QStringLiteral("\u00A0\u2003- item\u3000"), {Block::bullet(QStringLiteral("item"))}},
    };
    // Failures carry the row name, so one failing row does not hide the rest.
    for (const Case &c : cases)
        expectParses(c);
}

// A numbered marker is decimal digits of any script, then one "." or ")", then white space of any
// kind. All of that white space is skipped: "1.   word" gives "word". The marker is kept exactly
// as written, so the numbers are never renumbered.
TEST(MarkdownBlockParser, NumberedItems)
{
    const Case cases[] = {
        {"dot", QStringLiteral("1. word"), {Block::numbered(QStringLiteral("1."), QStringLiteral("word"))}},
        {"parenthesis", QStringLiteral("1) word"), {Block::numbered(QStringLiteral("1)"), QStringLiteral("word"))}},
        {"three spaces", QStringLiteral("1.   word"), {Block::numbered(QStringLiteral("1."), QStringLiteral("word"))}},
        {"numbers kept as written", QStringLiteral("3. c\n12) l"),
         {Block::numbered(QStringLiteral("3."), QStringLiteral("c")),
          Block::numbered(QStringLiteral("12)"), QStringLiteral("l"))}},
        {"tab after marker", QStringLiteral("2.\tword"), {Block::numbered(QStringLiteral("2."), QStringLiteral("word"))}},
        {"no-break space after marker", QStringLiteral("4.\u00A0word"),
         {Block::numbered(QStringLiteral("4."), QStringLiteral("word"))}},
        {"em space after marker", QStringLiteral("5)\u2003word"),
         {Block::numbered(QStringLiteral("5)"), QStringLiteral("word"))}},
        {"decimal digits of another script", QStringLiteral("\u0661\u0662. word"),
         {Block::numbered(QStringLiteral("\u0661\u0662."), QStringLiteral("word"))}},
        {"indented item", QStringLiteral("   7. word"), {Block::numbered(QStringLiteral("7."), QStringLiteral("word"))}},
        {"glued", QStringLiteral("1.word"), {Block::paragraph(QStringLiteral("1.word"))}},
        {"alone", QStringLiteral("1."), {Block::paragraph(QStringLiteral("1."))}},
        {"alone with trailing space", QStringLiteral("1. "), {Block::paragraph(QStringLiteral("1."))}},
        {"no punctuation", QStringLiteral("1 word"), {Block::paragraph(QStringLiteral("1 word"))}},
        {"two punctuation marks", QStringLiteral("1.) word"), {Block::paragraph(QStringLiteral("1.) word"))}},
        {"ends a paragraph", QStringLiteral("intro\n1. one"),
         {Block::paragraph(QStringLiteral("intro")), Block::numbered(QStringLiteral("1."), QStringLiteral("one"))}},
        // The only white space after the marker carries a combining accent: no plain space left.
        {"space with a combining mark", QStringLiteral("1. \u0301x"), {Block::paragraph(QStringLiteral("1. \u0301x"))}},
        {"second space with a combining mark", QStringLiteral("1.  \u0301x"),
         {Block::numbered(QStringLiteral("1."), QStringLiteral(" \u0301x"))}},
    };
    // Same driver as the other tables.
    for (const Case &c : cases)
        expectParses(c);
}

// Covers, in one text, the heading, paragraph, both numbered styles, an indented bullet, a quote,
// a blank line and an asterisk divider. The blank line only separates blocks and adds none.
TEST(MarkdownBlockParser, MixedReplyInSourceOrder)
{
    const QString reply = QStringLiteral("## Plan\n"
                                         "Here is **the** plan:\n"
                                         "1. Read\n"
                                         "2) Write\n"
                                         "  * extra\n"
                                         "> Note one\n"
                                         "\n"
                                         "***\n"
                                         "Done.\n");
    // Eight blocks: the trailing line feed after "Done." adds no empty paragraph.
    const Blocks expected = {
        Block::h2(QStringLiteral("Plan")),
        Block::paragraph(QStringLiteral("Here is **the** plan:")),
        Block::numbered(QStringLiteral("1."), QStringLiteral("Read")),
        Block::numbered(QStringLiteral("2)"), QStringLiteral("Write")),
        Block::bullet(QStringLiteral("extra")),
        Block::quote(QStringLiteral("Note one")),
        Block::divider(),
        Block::paragraph(QStringLiteral("Done.")),
    };
    // Compares the whole list at once, relying on the printers from MarkdownPrinters.h for
    // readable failure output.
    EXPECT_EQ(MarkdownBlockParser::parse(reply), expected);
}

// Blocks that differ only in heading level, in kind, in the numbered marker or in the text must
// compare unequal. Two dividers, which carry no text, compare equal.
TEST(ParsedMarkdownBlock, EqualityComparesKindAndEveryString)
{
    EXPECT_EQ(Block::h1(QStringLiteral("a")), Block::h1(QStringLiteral("a")));
    EXPECT_NE(Block::h1(QStringLiteral("a")), Block::h2(QStringLiteral("a")));
    EXPECT_NE(Block::bullet(QStringLiteral("a")), Block::paragraph(QStringLiteral("a")));
    EXPECT_NE(Block::numbered(QStringLiteral("1."), QStringLiteral("a")),
              Block::numbered(QStringLiteral("1)"), QStringLiteral("a")));
    EXPECT_NE(Block::numbered(QStringLiteral("1."), QStringLiteral("a")),
              Block::numbered(QStringLiteral("1."), QStringLiteral("b")));
    EXPECT_EQ(Block::divider(), Block::divider());
}
