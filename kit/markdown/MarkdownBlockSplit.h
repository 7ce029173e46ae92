#pragma once

#include "markdown/MarkdownBlockParser.h"
#include "markdown/ParsedMarkdownBlock.h"

#include <QList>
#include <QStringView>

namespace orvanta {

// MarkdownBlockParser::parse() for a text that changes a little at a time, as a streamed reply
// does: update() parses again only from the line the change begins on, carrying on a paragraph
// open there, so a reply that grows by a token costs that token, not the reply, nor its last
// block.
//
// It holds no text, only where each block lies in it: the caller gives the text at every update,
// with how much of its start is as it was.
class MarkdownBlockSplit
{
public:
    using Block = MarkdownBlockParser::Found;

    // Makes blocks() those of `markdown`, whose first `kept` characters are those of the text of
    // the last update (any `kept` for the first). Returns the index of the first block that was
    // parsed again (blocks().size() when none was, as for the same text).
    qsizetype update(QStringView markdown, qsizetype kept);

    const QList<Block> &blocks() const { return m_blocks; }
    // The blocks as parse(markdown) gives them, `markdown` being the text of the last update.
    QList<ParsedMarkdownBlock> parsed(QStringView markdown) const;

private:
    QList<Block> m_blocks;
    qsizetype m_length = -1;    // the text's length at the last update; -1 before the first
    qsizetype m_lastLine = 0;   // where its last line starts
};

} // namespace orvanta
