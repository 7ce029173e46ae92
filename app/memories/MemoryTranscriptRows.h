#pragma once

#include "TranscriptPieces.h"

#include "memories/DialogTurn.h"
#include "memories/MemoryNoteItem.h"

#include <QCoro/QCoroTask>

#include <QAbstractListModel>
#include <QByteArray>
#include <QFont>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace orvanta {

// The transcript of the memory in the detail pane, as the rows of its list: each turn in note
// order, cut into pieces (TranscriptPieces), a row each, so that the list makes only the rows on
// screen whatever the number of turns or the length of one. A turn's rows, stacked, draw its
// bubble whole: the first with who spoke, the last with the bubble's end and the space before
// the next turn.
//
// The transcript is read from the note's text when the note is shown: at once for a short note,
// on a worker for a longer one (while `reading`, there are no rows), and handed over whole. A
// line too long for a piece is cut roughly at first and then where its lines start at
// `textWidth`, on a worker a slice of time at a time (while `cutting`); the rows change as the
// cuts come in, and again after a change of width. The same note shown again (the same text)
// changes nothing. GUI thread only.
class MemoryTranscriptRows : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The transcript belongs to a MemoriesBrowser.")

    Q_PROPERTY(bool reading READ reading NOTIFY readingChanged)
    Q_PROPERTY(bool cutting READ cutting NOTIFY cuttingChanged)
    // The width of a row's text, which long lines are cut at; 0 until the list knows it.
    Q_PROPERTY(qreal textWidth READ textWidth WRITE setTextWidth NOTIFY textWidthChanged)
    // The font of a row's text, which long lines are cut with.
    Q_PROPERTY(QFont textFont READ textFont CONSTANT)

public:
    enum Roles {
        TurnIndexRole = Qt::UserRole + 1,   // "turnIndex": the turn's place in the note
        IsUserRole,                         // "isUser"
        SpeakerLabelRole,                   // "speakerLabel": "Usuario" / "User", or "Orvanta"
        SymbolRole,                         // "symbol": "person.fill" or "sparkles"
        TextRole,                           // "text": the row's piece of the turn's text
        FirstPieceRole,                     // "firstPiece": the turn's first row, with who spoke
        LastPieceRole,                      // "lastPiece": its last, where the bubble ends
        StartsLineRole,                     // "startsLine": the piece begins a line of the turn
        LastTurnRole,                       // "lastTurn": the note's last turn (no space after it)
    };
    Q_ENUM(Roles)

    // Notes up to this size are read at once: well under a millisecond.
    static constexpr qsizetype readAtOnceBytes = 64 * 1024;

    explicit MemoryTranscriptRows(QObject *parent = nullptr);
    ~MemoryTranscriptRows() override;

    bool reading() const { return m_reading; }
    bool cutting() const { return m_cutting; }
    qreal textWidth() const { return m_textWidth; }
    void setTextWidth(qreal width);
    QFont textFont() const { return m_font; }

    // Shows the transcript of `note` (its `dialogTurns`, or those read from its `rawContent`);
    // none without a note.
    void show(const std::optional<MemoryNoteItem> &note);
    // The interface language of the speakers' labels.
    void setSpanish(bool isSpanish);

    const QList<DialogTurn> &turns() const { return m_turns; }
    const std::vector<TranscriptPieces::Piece> &pieces() const { return m_pieces; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void readingChanged();
    void cuttingChanged();
    void textWidthChanged();

private:
    struct Transcript
    {
        QList<DialogTurn> turns;
        TranscriptPieces::Cut cut;
    };
    struct ExactCut
    {
        int turn = 0;
        int from = 0;            // where the first piece starts
        std::vector<int> ends;   // where each piece ends, in order
    };
    struct CutBatch
    {
        std::vector<ExactCut> cuts;
        bool done = false;
    };
    class CutJob;
    // What an exact cut changes in the rows: `count` rows from `row` become `made`.
    struct Recut
    {
        int row = 0;
        int count = 0;
        std::vector<TranscriptPieces::Piece> made;
    };

    static Transcript readTranscript(const QByteArray &text, const QDateTime &created, const QList<DialogTurn> &given);
    // Cuts the long lines of a transcript not shown yet as far as a first slice of time goes.
    static void cutFirstSlice(Transcript &transcript, const QString &font, qreal width);
    static std::optional<Recut> recut(const std::vector<TranscriptPieces::Piece> &pieces, const ExactCut &cut);
    static void recutInPlace(std::vector<TranscriptPieces::Piece> &pieces, const CutBatch &batch);
    QCoro::Task<> readLater(quint64 generation, QByteArray text, QDateTime created, QList<DialogTurn> given);
    QCoro::Task<> cutExactly(quint64 generation);
    // Replaces the whole transcript; what it held is let go of off the GUI thread when large.
    void replace(Transcript transcript);
    void applyCut(const ExactCut &cut);
    void startCutting();
    void setReading(bool reading);
    void setCutting(bool cutting);
    bool sameText(const QByteArray &text) const;

    QFont m_font;
    qreal m_textWidth = 0;
    bool m_isSpanish = false;
    bool m_reading = false;
    bool m_cutting = false;
    // The note shown: its id and text, and a new generation for each note and each width, which
    // drops what a worker brings for an older one.
    std::optional<QString> m_noteId;
    QByteArray m_text;
    quint64 m_generation = 0;
    quint64 m_cutGeneration = 0;
    QList<DialogTurn> m_turns;
    std::vector<TranscriptPieces::Piece> m_pieces;
    std::vector<TranscriptPieces::LongLine> m_longLines;
};

} // namespace orvanta
