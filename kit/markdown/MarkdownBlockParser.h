#pragma once

#include "markdown/ParsedMarkdownBlock.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <functional>

namespace orvanta {

// Turns a reply's prose into blocks, one line at a time, in a single pass. Headings of three
// levels, bullet and numbered items, quotes, dividers and paragraphs; no nesting, no tables and
// no fenced code (the bubble cuts code out before; a "```" line reaching here is paragraph text).
// Inline marks (emphasis, code, links) are left in the block texts for MarkdownInlineRenderer.
class MarkdownBlockParser
{
public:
    MarkdownBlockParser() = delete;

    // Pure and total: any text parses, text matching no rule becomes paragraphs.
    static QList<ParsedMarkdownBlock> parse(const QString &markdown);

    // One block as found in the text: where its lines are, and where its text and a numbered
    // item's marker are in them.
    struct Found
    {
        ParsedMarkdownBlock::Kind kind = ParsedMarkdownBlock::Kind::paragraph;
        qsizetype start = 0;       // its first line
        qsizetype end = 0;         // the end of its last line (before the line feed)
        qsizetype textStart = 0;
        qsizetype textEnd = 0;
        qsizetype markerStart = 0;
        qsizetype markerEnd = 0;

        bool operator==(const Found &) const = default;
        ParsedMarkdownBlock block(QStringView markdown) const;
    };

    // The same parse begun at `from`, the start of a line, handing over each block found. When
    // the lines before `from` end with paragraph lines, `openParagraph` is where the first of
    // them starts (-1 otherwise): the paragraph goes on or ends at `from` as the whole parse
    // would have it. Blocks that end before `from` are as parse() makes them: nothing after a
    // line changes what it is. The first line has no line feed before `lineFeedFrom`, where it
    // is looked for (a growing last line is not walked again). Returns where the last line
    // starts.
    using Deliver = std::function<void(const Found &found)>;
    static qsizetype parseFrom(QStringView markdown, qsizetype from, qsizetype openParagraph, qsizetype lineFeedFrom,
                               const Deliver &deliver);
};

} // namespace orvanta
