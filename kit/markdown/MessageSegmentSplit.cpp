#include "markdown/MessageSegmentSplit.h"

#include "markdown/ChatBubbleText.h"
#include "markdown/TextTrim.h"

#include <QStringView>

#include <algorithm>

namespace orvanta {

namespace {

constexpr QStringView fence = u"```";

} // namespace

qsizetype MessageSegmentSplit::update(const QString &text)
{
    if (!m_parts.empty() && text.size() == m_text.size() && text == m_text)
        return m_segments.size();
    const qsizetype changed = TextTrim::commonPrefixLength(m_text, text);
    m_text = text;

    // Fences are found left to right, so every fence that ends before the change is found again
    // and the pieces it closes stay as they were. The first piece that may differ is the last
    // one starting at or before the change: the fence after it ends two characters or less
    // before the change, close enough to become part of another run of backticks.
    size_t part = 0;
    if (m_parts.size() > 1) {
        const auto after = std::upper_bound(m_parts.begin(), m_parts.end(), changed,
                                            [](qsizetype at, const Part &p) { return at < p.start; });
        part = size_t(after - m_parts.begin()) - 1;
    }
    const qsizetype start = part == 0 ? 0 : m_parts[part].start;
    const qsizetype kept = part == 0 ? 0 : m_parts[part].segmentsBefore;
    m_parts.resize(part);
    m_segments.resize(kept);

    const QStringView whole(m_text);
    qsizetype at = start;
    for (size_t index = part;; ++index) {
        const qsizetype fenceAt = whole.indexOf(fence, at);
        const qsizetype end = fenceAt < 0 ? whole.size() : fenceAt;
        m_parts.push_back({at, m_segments.size()});
        const QStringView piece = whole.sliced(at, end - at);
        // An empty piece makes no segment, but its index still counts, so prose and code stay
        // in step.
        if (!piece.isEmpty())
            m_segments.append(index % 2 == 0 ? ChatBubbleText::proseSegment(piece) : ChatBubbleText::codeSegment(piece));
        if (fenceAt < 0)
            break;
        at = fenceAt + fence.size();
    }
    // Without any fence the text is one prose segment, unchanged.
    if (m_parts.size() == 1)
        m_segments = {ChatBubbleText::wholeProseSegment(m_text)};
    return kept;
}

} // namespace orvanta
