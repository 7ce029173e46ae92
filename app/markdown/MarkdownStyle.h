#pragma once

#include "markdown/ParsedMarkdownBlock.h"

#include <QFont>
#include <QString>

class QTextDocument;

namespace orvanta {

// How a reply's blocks and code are set, in one place: the fonts and offsets the views draw with,
// and the widths they take, worked out the same way without making the views. The conversation's
// list makes only the rows on screen, but a bubble is as wide as its widest line, on screen or
// not: these measures give it.
class MarkdownStyle
{
public:
    MarkdownStyle() = delete;

    // A block's kind as the views name it: "h1", "h2", "h3", "bullet", "numbered", "quote",
    // "paragraph" or "divider".
    static QString kindName(ParsedMarkdownBlock::Kind kind);

    // A block's text: 16 bold (h1), 15 semibold (h2), 14 semibold (h3), 13.5 italic (quote,
    // drawn at 14: Qt sets text at whole pixel sizes), 14 otherwise, in the application's font.
    static QFont textFont(ParsedMarkdownBlock::Kind kind);
    // The extra space between a block's lines: none for headings, 3 otherwise.
    static qreal lineSpacing(ParsedMarkdownBlock::Kind kind);
    // A numbered item's marker: 13 bold.
    static QFont markerFont();
    // Where a block's text starts from the block's left edge: after a bullet's dot, a numbered
    // item's marker (at least 18 wide, markers lining up on their right edge) or a quote's bar.
    static qreal textX(ParsedMarkdownBlock::Kind kind, const QString &marker);
    // The room a numbered item's marker takes.
    static qreal markerRoom(const QString &marker);
    // A code block's lines: 12, in the theme's monospaced family.
    static QFont codeFont();

    // The width a piece of a block's rich text (MarkdownInlineRenderer's) takes unwrapped, as
    // the block's text item lays it out: its widest line. `scratch` is a document the caller
    // keeps for measuring (it is refilled).
    static qreal naturalTextWidth(ParsedMarkdownBlock::Kind kind, const QString &richText, QTextDocument *scratch);
    // The width a block's row needs to show its piece on one line per line break: the text's
    // offset, its width rounded up and one more (the block views' own rule); 0 for a divider.
    static qreal naturalRowWidth(ParsedMarkdownBlock::Kind kind, const QString &marker, const QString &richText,
                                 QTextDocument *scratch);
    // The widest line of a piece of code, as its text item lays it out.
    static qreal codeWidth(const QString &code);
};

} // namespace orvanta
