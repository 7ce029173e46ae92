#include "markdown/MarkdownBlockSplit.h"

#include <algorithm>

namespace orvanta {

qsizetype MarkdownBlockSplit::update(QStringView markdown, qsizetype kept)
{
    if (m_length >= 0 && kept >= m_length && markdown.size() == m_length)
        return m_blocks.size();
    const qsizetype changed = m_length < 0 ? 0 : std::clamp<qsizetype>(kept, 0, std::min(m_length, markdown.size()));
    // The line the change begins on: the old last line when the change is on it (it has no line
    // feed before the change), else found back from the change.
    const qsizetype changedLine = m_length >= 0 && changed >= m_lastLine ? m_lastLine
                                  : changed == 0                         ? 0
                                                                         : markdown.lastIndexOf(u'\n', changed - 1) + 1;
    m_length = markdown.size();

    // Blocks on earlier lines stay as they were, but for a paragraph whose lines reach the
    // changed line: the change may carry it on or end it, so it is parsed again from there with
    // the paragraph open.
    qsizetype keptBlocks = std::lower_bound(m_blocks.begin(), m_blocks.end(), changedLine,
                                            [](const Block &block, qsizetype at) { return block.start < at; })
        - m_blocks.begin();
    qsizetype openParagraph = -1;
    if (keptBlocks > 0) {
        const Block &last = m_blocks.at(keptBlocks - 1);
        if (last.kind == ParsedMarkdownBlock::Kind::paragraph && last.end >= changedLine - 1) {
            openParagraph = last.start;
            --keptBlocks;
        }
    }
    m_blocks.resize(keptBlocks);
    m_lastLine = MarkdownBlockParser::parseFrom(markdown, changedLine, openParagraph, changed,
                                                [this](const Block &block) { m_blocks.append(block); });
    return keptBlocks;
}

QList<ParsedMarkdownBlock> MarkdownBlockSplit::parsed(QStringView markdown) const
{
    QList<ParsedMarkdownBlock> blocks;
    for (const Block &block : m_blocks)
        blocks.append(block.block(markdown));
    return blocks;
}

} // namespace orvanta
