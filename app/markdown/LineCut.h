#pragma once

#include "markdown/ParsedMarkdownBlock.h"

#include <QString>
#include <QTextDocument>

#include <vector>

namespace orvanta {

// Where the lines of a piece of a block's rich text start when its row shows it: laid out as the
// row's TextEdit lays it out (MarkdownText.qml: the block's font and line spacing, wrapping at
// word boundaries or anywhere, Qt's own rendering metrics), at the width the conversation's list
// gives a block's text (ConversationRows' bubbleRoom, less the block's offset), in a document of
// its own.
class LineCut
{
public:
    LineCut();

    // The widest a bubble's content can be; 0 or less: not known yet (nothing is laid out).
    void setRoom(qreal room) { m_room = room; }
    qreal room() const { return m_room; }
    bool known() const { return m_room > 0; }

    struct Lines
    {
        QString text;                   // what is laid out (a line break as U+2028)
        std::vector<qsizetype> starts;  // where each line starts in it, the first at 0
    };
    // `piece` (RichTextPieces') of a block of `kind`, laid out with `direction` (the block's, as
    // its whole text gives it; Qt::LayoutDirectionAuto: the piece's own).
    Lines lines(ParsedMarkdownBlock::Kind kind, const QString &marker, const QString &piece,
                Qt::LayoutDirection direction) const;

private:
    qreal m_room = 0;
    mutable QTextDocument m_document;
};

} // namespace orvanta
