#pragma once

#include <QString>
#include <QStringView>

namespace orvanta {

// A text that grows a piece at a time to megabytes, as a streamed reply does. QString makes room
// by doubling, and each doubling copies the whole text into memory touched for the first time:
// for a reply of megabytes that is one long pause of the window every time the reply doubles,
// longer the longer the reply. Past `longText` characters the text is given room at once for the
// most it can grow to; the memory is taken as it is written, so the room costs nothing until it
// is used, and the text is copied no more.
class GrowingText
{
public:
    GrowingText() = delete;

    static constexpr qsizetype longText = qsizetype(1) << 20;

    // Appends `piece` to `text`, which may grow to `most` characters (a hint: a text that goes
    // past it grows as any other).
    static void append(QString &text, QStringView piece, qsizetype most);
};

} // namespace orvanta
