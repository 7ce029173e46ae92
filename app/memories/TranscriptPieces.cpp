/*
 * Splits the texts of the turns into the pieces the transcript shows as rows. roughCut makes one
 * piece of a turn that fits, and otherwise gathers whole lines into pieces. Each line longer than
 * a piece is recorded as a long line and cut roughly with RichTextPieces::roughCuts. exactEnd
 * later ends such a piece at a line start that TranscriptLineLayout lays out at the width of the
 * row, and falls back to roughEnd where no line start fits.
 */
#include "TranscriptPieces.h"

#include "TranscriptLineLayout.h"

#include "markdown/RichTextPieces.h"
#include "platform/Graphemes.h"

#include <algorithm>

namespace orvanta {

TranscriptPieces::Cut TranscriptPieces::roughCut(const QList<DialogTurn> &turns)
{
    Cut cut;
    cut.pieces.reserve(std::size_t(turns.size()));
    for (int turn = 0; turn < int(turns.size()); ++turn) {
        const QString &text = turns.at(turn).text;
        const int length = int(text.size());
        // A short turn is one piece even when it has line breaks.
        if (length <= pieceLimit) {
            cut.pieces.push_back({turn, 0, length});
            continue;
        }
        // Whole lines gathered while they fit in a piece; a line too long for one gets pieces
        // of its own.
        int pieceStart = -1;
        // A pieceStart of -1 means no gathered piece is open; pieceEnd is where the open one
        // stops, before the break after it.
        int pieceEnd = 0;
        int lineStart = 0;
        // The loop runs while lineStart is at most length so that a text ending in a break still
        // visits the empty line after it. For "ab\n" the loop visits 0..2 and then 3..3, and
        // lineStart becomes 4, which ends the loop.
        while (lineStart <= length) {
            const qsizetype breakAt = text.indexOf(QLatin1Char('\n'), lineStart);
            const int lineEnd = breakAt < 0 ? length : int(breakAt);
            // An open piece is closed before the long line, so pieces stay in text order.
            if (lineEnd - lineStart > pieceLimit) {
                if (pieceStart >= 0)
                    cut.pieces.push_back({turn, pieceStart, pieceEnd});
                pieceStart = -1;
                cut.longLines.push_back({turn, lineStart, lineEnd});
                const QStringView line = QStringView(text).sliced(lineStart, lineEnd - lineStart);
                int from = lineStart;
                for (const qsizetype end : RichTextPieces::roughCuts(line, pieceLimit)) {
                    cut.pieces.push_back({turn, from, lineStart + int(end)});
                    from = lineStart + int(end);
                }
            } else if (pieceStart >= 0 && lineEnd - pieceStart <= pieceLimit) {
                pieceEnd = lineEnd;
            } else {
                if (pieceStart >= 0)
                    cut.pieces.push_back({turn, pieceStart, pieceEnd});
                pieceStart = lineStart;
                pieceEnd = lineEnd;
            }
            // Skips the break itself.
            lineStart = lineEnd + 1;
        }
        if (pieceStart >= 0)
            cut.pieces.push_back({turn, pieceStart, pieceEnd});
    }
    return cut;
}

qsizetype TranscriptPieces::roughEnd(QStringView line, qsizetype from)
{
    // Only as much as one piece can reach is looked at: a line of megabytes costs a piece.
    const QStringView rest = line.sliced(from, std::min(line.size() - from, pieceLimit + 1));
    return from + RichTextPieces::roughCuts(rest, pieceLimit).front();
}

qsizetype TranscriptPieces::exactEnd(QStringView line, qsizetype from, GraphemeBoundaries &graphemes,
                                     const TranscriptLineLayout &layout)
{
    // The rest fits in one piece, so the line ends the piece.
    if (line.size() - from <= pieceLimit)
        return line.size();
    // If the grapheme boundary at or before from + pieceLimit is from itself, no whole grapheme
    // fits, and the rough end is taken.
    qsizetype stretch = graphemes.atOrBefore(from + pieceLimit);
    if (stretch <= from)
        return roughEnd(line, from);
    const std::vector<qsizetype> starts = layout.lineStarts(line.sliced(from, stretch - from));
    // The latest line start inside the window that is also on a grapheme boundary ends the piece.
    // For from 1000 with starts {0, 80, 160} and stretch 1190, the piece ends at 1160.
    for (std::size_t i = starts.size(); i-- > 1;) {
        const qsizetype at = from + starts[i];
        if (at > from && at < stretch && graphemes.isBoundary(at))
            return at;
    }
    // No laid-out line start fits, for example when the window lays out as one line.
    return roughEnd(line, from);
}

} // namespace orvanta
