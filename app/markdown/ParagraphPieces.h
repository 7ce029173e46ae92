#pragma once

#include "markdown/ParsedMarkdownBlock.h"

#include <QDeadlineTimer>
#include <QString>
#include <QStringView>

#include <vector>

namespace orvanta {

class LineCut;

// The pieces a long Markdown block is shown in, a row each: its rich text (MarkdownInlineRenderer's)
// cut where its own layout at the list's width starts a line, so that the pieces, shown one under
// the other, look exactly like the whole block. No piece shows more than `pieceLimit` characters
// (UTF-16 units): Qt 6.4 splits a text's shaping runs at 4,096, and an emoji across the split
// falls apart. Cuts fall between characters as a reader sees them.
//
// The cut follows the greedy line breaking of Qt's layout: from a line start, a stretch of the
// block is laid out as its row would lay it out (LineCut) and all its lines but the last are
// kept, the last perhaps cut short by the stretch's end; where they end, the next piece starts.
// Those are the whole block's own line starts. Cut at another width, every piece is cut again,
// a slice of time at a time (pending(), advance()); until then a piece keeps the cut it had.
//
// A block that grows is rendered again only from the last place where nothing waits for what
// follows (MarkdownInlineRenderer::renderBody), and cut again from the piece holding it: a
// streamed paragraph costs its last piece, whatever its length. Pieces laid out from text that
// is rendered for good are final; those after them are cut again with the next change.
class ParagraphPieces
{
public:
    // The most characters a piece shows.
    static constexpr qsizetype pieceLimit = 4000;

    ParagraphPieces(ParsedMarkdownBlock::Kind kind, QString marker);

    // Makes the pieces those of `text`, the block's text, whose first `kept` characters are those
    // of the text last given. Cut by `cut` as far as `deadline` lets it (at least the first
    // stretch that needs it); the rest roughly, for advance(). Returns the first piece that may
    // differ.
    qsizetype update(QStringView text, qsizetype kept, const LineCut &cut, QDeadlineTimer deadline);
    // The width changed: every piece is cut again by advance().
    void widthChanged();
    bool pending(const LineCut &cut) const;
    // Cuts further, as update() does; the first piece that may differ (count() when none).
    qsizetype advance(const LineCut &cut, QDeadlineTimer deadline);

    qsizetype count() const { return qsizetype(m_pieces.size()); }
    const QString &piece(qsizetype index) const { return m_pieces[size_t(index)].text; }
    // How many lines the piece has before any wrapping (its line breaks and one).
    int hardLines(qsizetype index) const { return m_pieces[size_t(index)].hardLines; }
    // The block's direction as its whole text tells it (the first letter that has one); every
    // piece is laid out in it.
    Qt::LayoutDirection direction() const { return m_direction; }

private:
    struct Piece
    {
        QString text;           // RichTextPieces::piece()
        qsizetype bodyFrom = 0; // its stretch of the block's body in `text`
        qsizetype bodyTo = 0;
        qsizetype shownStart = 0;   // the characters of the block before it
        qsizetype shown = 0;        // and its own, a line break it ends at included
        bool endBreak = false;      // it ends where a line break was: the break is the cut
        int hardLines = 1;
    };

    static Piece makePiece(QStringView openTags, QStringView body, qsizetype shownStart);
    QStringView openTagsOf(const Piece &piece) const;
    QString blockBodyOf(const Piece &piece) const;
    // Roughly cut pieces of `body` (begun with `openTags` open, its first character the block's
    // `shownStart`-th), inserted at `at`.
    void insertRough(size_t at, const QString &openTags, QStringView body, qsizetype shownStart);
    qsizetype layOut(const LineCut &cut, QDeadlineTimer deadline);
    void findDirection(QStringView shown);

    ParsedMarkdownBlock::Kind m_kind;
    QString m_marker;
    std::vector<Piece> m_pieces;
    // Pieces cut by layout at the current width, from the first: [0, m_final) from text rendered
    // for good, [m_final, m_laid) from text the next change may render again.
    size_t m_final = 0;
    size_t m_laid = 0;
    // Where rendering starts again: in the block's text, and in the characters it shows.
    qsizetype m_resumeAt = 0;
    qsizetype m_resumeShown = 0;
    Qt::LayoutDirection m_direction = Qt::LayoutDirectionAuto;
    bool m_directionFound = false;
};

} // namespace orvanta
