#include "MemoryTranscriptRows.h"

#include "TranscriptLineLayout.h"

#include "async/LongWait.h"
#include "async/OffThread.h"
#include "async/Spawn.h"
#include "memories/MemoryNoteParser.h"
#include "memories/MemoryNoteTexts.h"
#include "platform/Graphemes.h"

#include <QDeadlineTimer>
#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <chrono>
#include <memory>

namespace orvanta {

namespace {

// The pixel size of a row's text.
constexpr int textPixelSize = 13;
// How long a worker cuts before the rows are told of what it found: briefly at first, so that
// the top of a long line is soon cut as it is shown, then longer and longer, so that a line of
// megabytes changes the rows a few dozen times, not thousands.
constexpr std::chrono::milliseconds firstCutSlice{20};
constexpr std::chrono::milliseconds longestCutSlice{320};
// A transcript this large (turns and rows together) is let go of on a worker: freeing millions of
// small texts takes the window's thread a visible while.
constexpr qsizetype largeTranscript = 4096;

} // namespace

// Cuts the long lines of a transcript where their lines start, from the first line's start on, a
// slice of time at a time (advance()); each slice runs on some worker, one after the other. It
// holds the texts of those lines only, so the rest of the transcript can go meanwhile.
class MemoryTranscriptRows::CutJob
{
public:
    CutJob(const QList<DialogTurn> &turns, std::vector<TranscriptPieces::LongLine> lines, QString font, qreal width)
        : m_lines(std::move(lines))
        , m_font(std::move(font))
        , m_width(width)
    {
        m_texts.reserve(m_lines.size());
        for (const TranscriptPieces::LongLine &line : m_lines)
            m_texts.push_back(turns.at(line.turn).text);
    }

    CutBatch advance(QDeadlineTimer deadline)
    {
        // A font and a document of this thread's own (see TranscriptLineLayout).
        QFont font;
        font.fromString(m_font);
        const TranscriptLineLayout layout(font, m_width);
        CutBatch batch;
        while (m_line < m_lines.size()) {
            const TranscriptPieces::LongLine &longLine = m_lines[m_line];
            const QStringView line = QStringView(m_texts[m_line]).sliced(longLine.start, longLine.end - longLine.start);
            GraphemeBoundaries graphemes(line);
            ExactCut cut{longLine.turn, longLine.start + int(m_at), {}};
            do {
                m_at = TranscriptPieces::exactEnd(line, m_at, graphemes, layout);
                cut.ends.push_back(longLine.start + int(m_at));
            } while (m_at < line.size() && !deadline.hasExpired());
            batch.cuts.push_back(std::move(cut));
            if (m_at == line.size()) {
                ++m_line;
                m_at = 0;
            }
            if (deadline.hasExpired())
                break;
        }
        batch.done = m_line == m_lines.size();
        return batch;
    }

private:
    std::vector<TranscriptPieces::LongLine> m_lines;
    std::vector<QString> m_texts;   // each line's turn's text
    QString m_font;
    qreal m_width;
    std::size_t m_line = 0;
    qsizetype m_at = 0;             // where the next piece starts in the line
};

namespace {

template<typename T>
void letGo(T held, qsizetype size)
{
    if (size < largeTranscript)
        return;
    [[maybe_unused]] auto dropping = QtConcurrent::run([held = std::move(held)]() mutable { held = T(); });
}

} // namespace

MemoryTranscriptRows::MemoryTranscriptRows(QObject *parent)
    : QAbstractListModel(parent)
{
    m_font.setPixelSize(textPixelSize);
}

MemoryTranscriptRows::~MemoryTranscriptRows()
{
    const qsizetype size = m_turns.size() + qsizetype(m_pieces.size());
    letGo(Transcript{std::move(m_turns), {std::move(m_pieces), std::move(m_longLines)}}, size);
}

void MemoryTranscriptRows::setTextWidth(qreal width)
{
    if (width == m_textWidth)
        return;
    m_textWidth = width;
    Q_EMIT textWidthChanged();
    startCutting();
}

void MemoryTranscriptRows::setSpanish(bool isSpanish)
{
    if (isSpanish == m_isSpanish)
        return;
    m_isSpanish = isSpanish;
    if (!m_pieces.empty())
        Q_EMIT dataChanged(index(0), index(rowCount() - 1), {SpeakerLabelRole});
}

bool MemoryTranscriptRows::sameText(const QByteArray &text) const
{
    return (text.constData() == m_text.constData() && text.size() == m_text.size()) || text == m_text;
}

void MemoryTranscriptRows::show(const std::optional<MemoryNoteItem> &note)
{
    if (!note) {
        if (!m_noteId)
            return;
        ++m_generation;
        m_noteId.reset();
        m_text = QByteArray();
        replace({});
        setReading(false);
        return;
    }
    if (m_noteId == note->id && sameText(note->rawContent)) {
        // The same text read again: share it, so the next comparison is a glance.
        m_text = note->rawContent;
        return;
    }
    const quint64 generation = ++m_generation;
    m_noteId = note->id;
    m_text = note->rawContent;
    if (note->rawContent.size() <= readAtOnceBytes && note->dialogTurns.size() < largeTranscript) {
        replace(readTranscript(note->rawContent, note->created, note->dialogTurns));
        setReading(false);
        startCutting();
        return;
    }
    // The last note's turns go at once; this one's come when read.
    replace({});
    setReading(true);
    spawn(this, readLater(generation, note->rawContent, note->created, note->dialogTurns));
}

MemoryTranscriptRows::Transcript MemoryTranscriptRows::readTranscript(const QByteArray &text, const QDateTime &created,
                                                                      const QList<DialogTurn> &given)
{
    Transcript transcript;
    transcript.turns = !given.isEmpty() || text.isEmpty()
        ? given
        : MemoryNoteParser::parseMemoryContent(QString::fromUtf8(text), created).dialogTurns;
    transcript.cut = TranscriptPieces::roughCut(transcript.turns);
    return transcript;
}

void MemoryTranscriptRows::cutFirstSlice(Transcript &transcript, const QString &font, qreal width)
{
    if (width <= 0 || transcript.cut.longLines.empty())
        return;
    CutJob job(transcript.turns, transcript.cut.longLines, font, width);
    recutInPlace(transcript.cut.pieces, job.advance(QDeadlineTimer(firstCutSlice)));
}

QCoro::Task<> MemoryTranscriptRows::readLater(quint64 generation, QByteArray text, QDateTime created,
                                              QList<DialogTurn> given)
{
    QPointer<MemoryTranscriptRows> self(this);
    // Seconds for the largest note: not on Qt's global pool, whose end at quitting would wait
    // for it. The transcript is moved out, never copied.
    const auto read = std::make_shared<Transcript>();
    // Where the width is known already, the first rows come cut as they will stay: the top of a
    // long line is not laid out twice.
    auto reading = LongWait::run([read, text, created, given, font = m_font.toString(), width = m_textWidth] {
        *read = readTranscript(text, created, given);
        cutFirstSlice(*read, font, width);
    });
    co_await reading;
    Transcript transcript = std::move(*read);
    // Another note (or none) is shown now.
    if (!self || generation != m_generation) {
        const qsizetype size = transcript.turns.size() + qsizetype(transcript.cut.pieces.size());
        letGo(std::move(transcript), size);
        co_return;
    }
    replace(std::move(transcript));
    setReading(false);
    startCutting();
}

void MemoryTranscriptRows::replace(Transcript transcript)
{
    // Cuts for the transcript being replaced are of no use any more.
    ++m_cutGeneration;
    setCutting(false);
    beginResetModel();
    std::swap(m_turns, transcript.turns);
    std::swap(m_pieces, transcript.cut.pieces);
    std::swap(m_longLines, transcript.cut.longLines);
    endResetModel();
    const qsizetype size = transcript.turns.size() + qsizetype(transcript.cut.pieces.size());
    letGo(std::move(transcript), size);
}

void MemoryTranscriptRows::startCutting()
{
    const quint64 generation = ++m_cutGeneration;
    if (m_longLines.empty() || m_textWidth <= 0 || m_reading) {
        setCutting(false);
        return;
    }
    setCutting(true);
    spawn(this, cutExactly(generation));
}

QCoro::Task<> MemoryTranscriptRows::cutExactly(quint64 generation)
{
    QPointer<MemoryTranscriptRows> self(this);
    auto job = std::make_shared<CutJob>(m_turns, m_longLines, m_font.toString(), m_textWidth);
    for (std::chrono::milliseconds time = firstCutSlice;; time = std::min(2 * time, longestCutSlice)) {
        auto slice = OffThread::compute<CutBatch>([job, time] { return job->advance(QDeadlineTimer(time)); });
        const CutBatch batch = co_await slice;
        // Another transcript, or another width, is being cut now.
        if (!self || generation != m_cutGeneration)
            co_return;
        for (const ExactCut &cut : batch.cuts)
            applyCut(cut);
        if (batch.done)
            break;
    }
    setCutting(false);
}

std::optional<MemoryTranscriptRows::Recut> MemoryTranscriptRows::recut(const std::vector<TranscriptPieces::Piece> &pieces,
                                                                       const ExactCut &cut)
{
    using Piece = TranscriptPieces::Piece;
    // The rows from the one that starts at the cut's start to the last that begins before its
    // end: all of one long line, made of its rough pieces or those of another width.
    const auto first = std::lower_bound(pieces.begin(), pieces.end(), cut, [](const Piece &piece, const ExactCut &c) {
        return piece.turn != c.turn ? piece.turn < c.turn : piece.start < c.from;
    });
    if (first == pieces.end() || first->turn != cut.turn || first->start != cut.from || cut.ends.empty())
        return std::nullopt;
    const int to = cut.ends.back();
    auto last = first;
    while (std::next(last) != pieces.end() && std::next(last)->turn == cut.turn && std::next(last)->start < to)
        ++last;
    // The cut's pieces, then what is left of the last row after its end, which the next cut of
    // the line starts from.
    Recut recut{int(first - pieces.begin()), int(last - first) + 1, {}};
    recut.made.reserve(cut.ends.size() + 1);
    int start = cut.from;
    for (const int end : cut.ends) {
        recut.made.push_back({cut.turn, start, end});
        start = end;
    }
    if (last->end > to)
        recut.made.push_back({cut.turn, to, last->end});
    return recut;
}

void MemoryTranscriptRows::recutInPlace(std::vector<TranscriptPieces::Piece> &pieces, const CutBatch &batch)
{
    for (const ExactCut &cut : batch.cuts) {
        if (const std::optional<Recut> recut = MemoryTranscriptRows::recut(pieces, cut)) {
            const auto at = pieces.begin() + recut->row;
            pieces.erase(at, at + recut->count);
            pieces.insert(pieces.begin() + recut->row, recut->made.begin(), recut->made.end());
        }
    }
}

void MemoryTranscriptRows::applyCut(const ExactCut &cut)
{
    const std::optional<Recut> recut = MemoryTranscriptRows::recut(m_pieces, cut);
    if (!recut)
        return;
    const int row = recut->row;
    const int before = recut->count;
    const int after = int(recut->made.size());
    // Rows beyond those there were come after them; rows fewer go from the end. Then the rows
    // that stay are told what changed in them.
    if (after > before) {
        beginInsertRows({}, row + before, row + after - 1);
        m_pieces.insert(m_pieces.begin() + row + before, recut->made.begin() + before, recut->made.end());
        endInsertRows();
    } else if (after < before) {
        beginRemoveRows({}, row + after, row + before - 1);
        m_pieces.erase(m_pieces.begin() + row + after, m_pieces.begin() + row + before);
        endRemoveRows();
    }
    int firstChanged = -1;
    int lastChanged = -1;
    for (int i = 0; i < std::min(before, after); ++i) {
        TranscriptPieces::Piece &piece = m_pieces[std::size_t(row + i)];
        if (piece == recut->made[std::size_t(i)])
            continue;
        piece = recut->made[std::size_t(i)];
        if (firstChanged < 0)
            firstChanged = row + i;
        lastChanged = row + i;
    }
    if (firstChanged >= 0)
        Q_EMIT dataChanged(index(firstChanged), index(lastChanged), {TextRole, FirstPieceRole, LastPieceRole, StartsLineRole});
}

void MemoryTranscriptRows::setReading(bool reading)
{
    if (reading == m_reading)
        return;
    m_reading = reading;
    Q_EMIT readingChanged();
}

void MemoryTranscriptRows::setCutting(bool cutting)
{
    if (cutting == m_cutting)
        return;
    m_cutting = cutting;
    Q_EMIT cuttingChanged();
}

int MemoryTranscriptRows::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_pieces.size());
}

QVariant MemoryTranscriptRows::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const TranscriptPieces::Piece &piece = m_pieces[std::size_t(index.row())];
    const DialogTurn &turn = m_turns.at(piece.turn);
    switch (role) {
    case TurnIndexRole:
        return piece.turn;
    case IsUserRole:
        return MemoryNoteTexts::isUserTurn(turn);
    case SpeakerLabelRole:
        return MemoryNoteTexts::speakerLabel(turn, m_isSpanish);
    case SymbolRole:
        return MemoryNoteTexts::speakerSymbol(turn);
    case TextRole:
        // A turn of one piece is its text itself, shared rather than copied.
        return piece.start == 0 && piece.end == turn.text.size() ? turn.text
                                                                  : turn.text.sliced(piece.start, piece.end - piece.start);
    case FirstPieceRole:
        return piece.start == 0;
    case LastPieceRole:
        return piece.end == turn.text.size();
    case StartsLineRole:
        return piece.start == 0 || turn.text.at(piece.start - 1) == QLatin1Char('\n');
    case LastTurnRole:
        return piece.turn == m_turns.size() - 1;
    default:
        return {};
    }
}

QHash<int, QByteArray> MemoryTranscriptRows::roleNames() const
{
    return {
        {TurnIndexRole, "turnIndex"},
        {IsUserRole, "isUser"},
        {SpeakerLabelRole, "speakerLabel"},
        {SymbolRole, "symbol"},
        {TextRole, "text"},
        {FirstPieceRole, "firstPiece"},
        {LastPieceRole, "lastPiece"},
        {StartsLineRole, "startsLine"},
        {LastTurnRole, "lastTurn"},
    };
}

} // namespace orvanta
