#pragma once

#include <QFont>
#include <QStringView>
#include <QTextDocument>

#include <vector>

namespace orvanta {

// Where the lines of one line of a turn's text start when a row of the memory transcript shows
// it: laid out as the row's text item lays out plain text (its font, wrapping at word boundaries
// or anywhere, Qt's own rendering metrics, no margin) at the width of that item, in a document
// of its own.
//
// Text layout is reentrant in Qt (QTextDocument and the classes around it), so a worker may lay
// out long lines with one of these while the window goes on. One object belongs to the thread
// that made it: its document is a QObject whose own connections would otherwise be queued.
class TranscriptLineLayout
{
public:
    TranscriptLineLayout(const QFont &font, qreal width);

    // The start of every line `text` (no line break in it) is laid out in, the first at 0.
    std::vector<qsizetype> lineStarts(QStringView text) const;

private:
    mutable QTextDocument m_document;
};

} // namespace orvanta
