#pragma once

#include "memories/DialogTurn.h"

#include <QList>
#include <QStringView>

#include <vector>

namespace orvanta {

class GraphemeBoundaries;
class TranscriptLineLayout;

// The pieces a memory's transcript is shown in, a row of the detail pane's list each, so that the
// list makes only the rows on screen whatever the number of turns or the length of one.
//
// A turn of up to `pieceLimit` characters (UTF-16 units) is one piece. A longer one is cut at its
// own line breaks into pieces of whole lines: shown one under the other, they look exactly like
// the whole. A single line longer than a piece has pieces of its own, cut where its layout at the
// row's width starts a line (exactEnd(), a stretch at a time from the line's start, on a worker),
// and until then roughly: after a space in the last eighth of a piece's length, else between two
// characters as a reader sees them. No piece reaches 4,096 units: Qt 6.4 splits a text's shaping
// runs there, and an emoji across the split falls apart.
class TranscriptPieces
{
public:
    TranscriptPieces() = delete;

    // The most characters a piece shows.
    static constexpr qsizetype pieceLimit = 4000;

    // One row: characters [start, end) of turn `turn`'s text. A piece that ends where a line
    // break was leaves it out: the next piece starts the next line. (A note is at most 64 MiB.)
    struct Piece
    {
        int turn = 0;
        int start = 0;
        int end = 0;

        friend bool operator==(const Piece &, const Piece &) = default;
    };
    // A line longer than a piece: characters [start, end) of turn `turn`'s text.
    struct LongLine
    {
        int turn = 0;
        int start = 0;
        int end = 0;

        friend bool operator==(const LongLine &, const LongLine &) = default;
    };
    struct Cut
    {
        std::vector<Piece> pieces;         // every turn's, in order
        std::vector<LongLine> longLines;   // cut roughly, in order
    };

    // The pieces of every turn, long lines cut roughly.
    static Cut roughCut(const QList<DialogTurn> &turns);

    // Where the piece of `line` (a line with no line break) that starts at `from` ends, when
    // `from` is where its layout starts a line: where the layout of a piece's length from there
    // starts its last line, which that length may have cut short (or the line before it, when
    // that place is inside a character). The lines before it are the whole line's own, so the
    // next piece starts one of them. The line's end when the rest fits in a piece; a rough cut
    // when the stretch lays out as one line. `graphemes` are those of `line`.
    static qsizetype exactEnd(QStringView line, qsizetype from, GraphemeBoundaries &graphemes,
                              const TranscriptLineLayout &layout);
    // Where the first rough piece of `line` from `from` ends.
    static qsizetype roughEnd(QStringView line, qsizetype from);
};

} // namespace orvanta
