#pragma once

#include "markdown/ParsedMarkdownBlock.h"

#include <QList>
#include <QString>

#include <vector>

namespace orvanta {

// MarkdownBlockParser::parse() for a text that changes a little at a time, as a streamed reply
// does: update() parses again only from the last block that begins before the changed line, so
// a reply that grows by a token costs its last block, not the reply. blocks() always equals
// parse(text()).
class MarkdownBlockSplit
{
public:
    // Makes blocks() those of `markdown`. Returns the index of the first block that was parsed
    // again (blocks().size() when none was, as for the same text).
    qsizetype update(const QString &markdown);

    const QString &text() const { return m_text; }
    const QList<ParsedMarkdownBlock> &blocks() const { return m_blocks; }

private:
    QString m_text;
    QList<ParsedMarkdownBlock> m_blocks;
    std::vector<qsizetype> m_starts;   // where each block's first line starts
    bool m_parsed = false;
};

} // namespace orvanta
