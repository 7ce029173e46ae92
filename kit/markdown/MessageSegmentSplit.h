#pragma once

#include "markdown/MessageSegment.h"

#include <QList>
#include <QString>

#include <vector>

namespace orvanta {

// ChatBubbleText::parseSegments() for a text that changes a little at a time, as a streamed
// reply does: update() splits only from the last place the change can reach (the piece holding
// it, or the fence it may have begun or broken), so a reply that grows by a token costs the
// piece being written, not the reply. segments() always equals parseSegments(text()); pieces
// before the change keep their ids.
class MessageSegmentSplit
{
public:
    // Makes segments() those of `text`. Returns the index of the first segment that was split
    // again (segments().size() when none was, as for the same text).
    qsizetype update(const QString &text);

    const QString &text() const { return m_text; }
    const QList<MessageSegment> &segments() const { return m_segments; }

private:
    // One piece between fences: where it starts in the text, and the number of segments made
    // before it (an empty piece makes none).
    struct Part
    {
        qsizetype start;
        qsizetype segmentsBefore;
    };

    QString m_text;
    QList<MessageSegment> m_segments;
    std::vector<Part> m_parts;   // empty while the text has no fence
};

} // namespace orvanta
