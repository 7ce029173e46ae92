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

    // The same parse begun at `from`, the start of a line that opens a block, handing over each
    // block with the start of its first line. Blocks before `from` are as parse() makes them:
    // nothing before a block's first line can change it, and a paragraph open at that line has
    // already ended there.
    using Deliver = std::function<void(ParsedMarkdownBlock block, qsizetype start)>;
    static void parseFrom(QStringView markdown, qsizetype from, const Deliver &deliver);
};

} // namespace orvanta
