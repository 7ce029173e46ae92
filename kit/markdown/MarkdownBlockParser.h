#pragma once

#include "markdown/ParsedMarkdownBlock.h"

#include <QList>
#include <QString>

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
};

} // namespace orvanta
