#include "markdown/MarkdownBlockSplit.h"

#include "markdown/MarkdownBlockParser.h"
#include "markdown/TextTrim.h"

#include <algorithm>

namespace orvanta {

qsizetype MarkdownBlockSplit::update(const QString &markdown)
{
    if (m_parsed && markdown.size() == m_text.size() && markdown == m_text)
        return m_blocks.size();
    const qsizetype changed = m_parsed ? TextTrim::commonPrefixLength(m_text, markdown) : 0;
    m_text = markdown;
    m_parsed = true;

    // The changed line may end the paragraph above it or carry it on, so the parse starts again
    // at the last block that begins on an earlier line. Whatever ended before that block's first
    // line ended there whatever follows.
    const qsizetype changedLine = changed == 0 ? 0 : m_text.lastIndexOf(u'\n', changed - 1) + 1;
    const auto from = std::lower_bound(m_starts.begin(), m_starts.end(), changedLine);
    const qsizetype kept = from == m_starts.begin() ? 0 : (from - m_starts.begin()) - 1;
    const qsizetype start = kept < qsizetype(m_starts.size()) ? m_starts[size_t(kept)] : 0;
    m_starts.resize(size_t(kept));
    m_blocks.remove(kept, m_blocks.size() - kept);

    MarkdownBlockParser::parseFrom(m_text, kept == 0 ? 0 : start, [this](ParsedMarkdownBlock block, qsizetype at) {
        m_blocks.append(std::move(block));
        m_starts.push_back(at);
    });
    return kept;
}

} // namespace orvanta
