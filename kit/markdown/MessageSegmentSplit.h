#pragma once

#include "markdown/MessageSegment.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <optional>
#include <vector>

namespace orvanta {

// ChatBubbleText::parseSegments() for a text that changes a little at a time, as a streamed
// reply does: update() splits only from the last place the change can reach (the piece holding
// it, or the fence it may have begun or broken), so a reply that grows by a token costs the
// piece being written, not the reply. Pieces before the change keep their ids.
//
// It holds no text, only where each segment lies in it: the caller gives the text at every
// update, with how much of its start is as it was. A reply held here as well as in the
// conversation would be copied whole at its next edit.
class MessageSegmentSplit
{
public:
    // One segment: what parseSegments() makes of it, its content left in the text.
    struct Segment
    {
        QUuid id;                        // new for every segment split again
        bool isCode = false;
        std::optional<QString> language; // only on code whose first line names one
        qsizetype start = 0;             // its content in the text
        qsizetype end = 0;

        QStringView content(QStringView text) const { return text.sliced(start, end - start); }
    };

    // Makes segments() those of `text`, whose first `kept` characters are those of the text of
    // the last update (any `kept` for the first). Returns the index of the first segment that
    // was split again (segments().size() when none was, as for the same text).
    qsizetype update(QStringView text, qsizetype kept);

    const QList<Segment> &segments() const { return m_segments; }
    // The segments as parseSegments(text) gives them, `text` being the one of the last update.
    QList<MessageSegment> parsed(QStringView text) const;

private:
    // One piece between fences: where it starts in the text, and the number of segments made
    // before it (an empty piece makes none).
    struct Part
    {
        qsizetype start;
        qsizetype segmentsBefore;
    };

    qsizetype m_length = -1;   // the text's length at the last update; -1 before the first
    QList<Segment> m_segments;
    std::vector<Part> m_parts;   // one part while the text has no fence
};

} // namespace orvanta
