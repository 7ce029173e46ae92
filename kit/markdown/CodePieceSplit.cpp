#include "markdown/CodePieceSplit.h"

#include "markdown/TextTrim.h"
#include "platform/Graphemes.h"

#include <QStringView>

#include <algorithm>

namespace orvanta {


CodePieceSplit::CodePieceSplit()
    : CodePieceSplit(Limits())
{
}

CodePieceSplit::CodePieceSplit(Limits limits)
    : m_limits(limits)
{
}

qsizetype CodePieceSplit::update(const QString &code)
{
    if (m_split && code.size() == m_text.size() && code == m_text)
        return m_pieces.size();
    const qsizetype changed = m_split ? TextTrim::commonPrefixLength(m_text, code) : 0;
    m_text = code;
    m_split = true;

    // The last piece starting at or before the change: earlier cuts were made on text that has
    // not changed, the line feed they left out included.
    const auto after = std::upper_bound(m_starts.begin(), m_starts.end(), changed);
    const qsizetype kept = std::max<qsizetype>(0, (after - m_starts.begin()) - 1);
    const qsizetype restart = kept < qsizetype(m_starts.size()) ? m_starts[size_t(kept)] : 0;
    m_starts.resize(size_t(kept));
    m_pieces.resize(kept);

    const QStringView text(m_text);
    GraphemeBoundaries characters(text);
    qsizetype start = restart;
    qsizetype lines = 1;
    qsizetype lineStart = start;
    for (qsizetype at = start; at < text.size(); ++at) {
        if (text.at(at) == u'\n') {
            if (lines >= m_limits.lines || at - start >= m_limits.characters) {
                m_starts.push_back(start);
                m_pieces.append(text.sliced(start, at - start).toString());
                start = at + 1;
                lines = 1;
            } else {
                ++lines;
            }
            lineStart = at + 1;
        } else if (at + 1 - lineStart >= m_limits.lineLength) {
            // The line would reach its length with this unit: it goes on in the next piece from
            // the last character boundary (a character longer than the whole line stays whole).
            qsizetype cut = characters.atOrBefore(at);
            if (cut <= lineStart)
                cut = characters.after(at);
            if (cut >= text.size())
                break;
            m_starts.push_back(start);
            m_pieces.append(text.sliced(start, cut - start).toString());
            start = cut;
            lineStart = cut;
            lines = 1;
            at = cut - 1;
        }
    }
    m_starts.push_back(start);
    m_pieces.append(text.sliced(start).toString());
    return kept;
}

} // namespace orvanta
