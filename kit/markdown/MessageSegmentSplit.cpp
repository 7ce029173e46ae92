#include "markdown/MessageSegmentSplit.h"

#include "markdown/ChatBubbleText.h"

#include <algorithm>

namespace orvanta {

namespace {

constexpr QStringView fence = u"```";

} // namespace

qsizetype MessageSegmentSplit::update(QStringView whole, qsizetype kept)
{
    if (m_length >= 0 && kept >= m_length && whole.size() == m_length)
        return m_segments.size();
    const qsizetype changed = m_length < 0 ? 0 : std::clamp<qsizetype>(kept, 0, std::min(m_length, whole.size()));
    m_length = whole.size();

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
    const qsizetype keptSegments = part == 0 ? 0 : m_parts[part].segmentsBefore;
    m_parts.resize(part);
    m_segments.resize(keptSegments);

    qsizetype at = start;
    // In that piece no fence begins before two characters ahead of the change: the search for
    // its end starts there, so a piece that grows is not searched again from its start.
    qsizetype searchFrom = std::max(start, changed - 2);
    for (size_t index = part;; ++index) {
        const qsizetype fenceAt = whole.indexOf(fence, searchFrom);
        const qsizetype end = fenceAt < 0 ? whole.size() : fenceAt;
        m_parts.push_back({at, m_segments.size()});
        const QStringView piece = whole.sliced(at, end - at);
        // An empty piece makes no segment, but its index still counts, so prose and code stay
        // in step.
        if (!piece.isEmpty()) {
            Segment segment;
            segment.id = QUuid::createUuid();
            segment.isCode = index % 2 == 1;
            const auto [from, to] = segment.isCode ? ChatBubbleText::codeContent(piece, &segment.language)
                                                   : ChatBubbleText::proseContent(piece);
            segment.start = at + from;
            segment.end = at + to;
            m_segments.append(std::move(segment));
        }
        if (fenceAt < 0)
            break;
        at = fenceAt + fence.size();
        searchFrom = at;
    }
    // Without any fence the text is one prose segment, unchanged.
    if (m_parts.size() == 1) {
        if (m_segments.isEmpty())
            m_segments.append(Segment{QUuid::createUuid(), false, std::nullopt, 0, 0});
        m_segments.first().start = 0;
        m_segments.first().end = whole.size();
    }
    return keptSegments;
}

QList<MessageSegment> MessageSegmentSplit::parsed(QStringView text) const
{
    QList<MessageSegment> segments;
    for (const Segment &segment : m_segments)
        segments.append({segment.id, segment.isCode, segment.language, segment.content(text).toString()});
    return segments;
}

} // namespace orvanta
