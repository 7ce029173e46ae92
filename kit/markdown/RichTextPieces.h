#pragma once

#include <QString>
#include <QStringList>

namespace orvanta {

// Cuts the rich text of one block (MarkdownInlineRenderer's output) into pieces that each lay
// out on their own, so that no single text item holds more than a few thousand characters: the
// layout of a very long paragraph then costs its pieces, and a paragraph that grows lays out
// again only its last piece.
//
// A piece ends at a line break once it holds `lineBreakAfter` characters: shown one under the
// other without spacing, the pieces look exactly like the whole. A line longer than `within`
// characters is cut after the first space past it; one that reaches `within` plus an eighth of
// it without such a space is cut after its last space, or, with none in the piece, at that
// length. A cut never falls inside a grapheme (an emoji family, a flag, a letter and its accents),
// an entity or a tag: there the next piece starts a new line. Marks that
// span a cut are closed at its end and opened again after it, so every piece is well formed and
// styled as the whole was.
//
// Cuts depend only on what comes before them, so a text that grows keeps its earlier pieces.
class RichTextPieces
{
public:
    RichTextPieces() = delete;

    struct Limits
    {
        qsizetype lineBreakAfter = 2048;
        qsizetype within = 4096;
    };

    // One piece or more; an empty text gives one empty piece.
    static QStringList split(const QString &richText, Limits limits);
    static QStringList split(const QString &richText) { return split(richText, Limits()); }
};

} // namespace orvanta
