#include "markdown/CodePieceSplit.h"

#include "markdown/TextTrim.h"

#include <QStringView>

#include <algorithm>

namespace orvanta {

namespace {

// Not between the halves of a surrogate pair, nor before a mark that belongs to the character
// before it.
bool mayCutBefore(QStringView text, qsizetype at)
{
    const QChar c = text.at(at);
    if (c.isLowSurrogate())
        return false;
    if (c.unicode() < 0x300)
        return true;
    const QChar::Category category = c.category();
    return c != QChar(0x200D) && category != QChar::Mark_NonSpacing && category != QChar::Mark_SpacingCombining
        && category != QChar::Mark_Enclosing;
}

} // namespace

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
    const qsizetype forced = m_limits.characters + m_limits.characters / 8;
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
        } else if (at - lineStart >= forced && mayCutBefore(text, at)) {
            m_starts.push_back(start);
            m_pieces.append(text.sliced(start, at - start).toString());
            start = at;
            lineStart = at;
            lines = 1;
        }
    }
    m_starts.push_back(start);
    m_pieces.append(text.sliced(start).toString());
    return kept;
}

} // namespace orvanta
