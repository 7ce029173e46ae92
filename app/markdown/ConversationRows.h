#pragma once

#include "ChatMessageList.h"
#include "LineCut.h"
#include "MessageRows.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>
#include <QTextDocument>
#include <QTimer>
#include <QUuid>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace orvanta {

// The conversation as the chat's list shows it: the rows of every message (MessageRows), one
// after the other, so that the list makes only the rows on screen, whatever the number of
// messages, of blocks in a message or of pieces in a block. A row is a piece of a Markdown block,
// a code block's header or a piece of its lines, a picture, a footer or a system badge; stacked
// without spacing, a message's rows draw its bubble whole.
//
// It follows a ChatMessageList (`messages`) with the smallest changes: a streamed token that
// changes a reply's text changes the rows its last block makes, and those only in the roles that
// changed.
//
// A block too long for one text item is cut into pieces where its lines start at the width of
// `bubbleRoom` (ParagraphPieces), and cut again, a slice of time at a time, when that width
// changes.
//
// A bubble is as wide as its widest line: the rows give that width ("contentWidth", within
// `bubbleRoom`), measured here without making the rows' items (MarkdownStyle), and measured only
// as far as it takes: a reply whose first rows already fill the room measures nothing further.
// The same holds for a code block's widest line ("codeWidth"). A code block's sideways scroll is
// kept here too, so that its pieces, separate rows, scroll together.
class ConversationRows : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(orvanta::ChatMessageList *messages READ messages WRITE setMessages NOTIFY messagesChanged)
    // The widest a bubble's content can be.
    Q_PROPERTY(qreal bubbleRoom READ bubbleRoom WRITE setBubbleRoom NOTIFY bubbleRoomChanged)
    // How long a message shows "¡Copiado!" after a copy, in milliseconds.
    Q_PROPERTY(int copiedDuration READ copiedDuration WRITE setCopiedDuration NOTIFY copiedDurationChanged)
    // True while the rows of some message are still being made, or measured for its bubble's
    // width: a message whose text came at once is made into rows a slice of time at a time,
    // newest messages first, so that frames and input go on in between. A conversation that
    // comes whole (a restored history) gets only the rows of its newest messages at once, a
    // screen's worth; the older messages get theirs in the slices after.
    Q_PROPERTY(bool building READ building NOTIFY buildingChanged)

public:
    enum Roles {
        MessageIdRole = Qt::UserRole + 1,   // "messageId"
        SenderRole,                         // "sender": "user", "robot" or "system"
        KindRole,                           // "kind": "picture", "prose", "codeHeader", "code", "blank", "footer", "badge"
        GapRole,                            // "gap": transparent space above the row (12 between messages)
        AboveRole,                          // "above": inside the bubble, above what the row shows
        BelowRole,                          // "below": inside the bubble, below it
        BubbleFirstRole,                    // "bubbleFirst": the bubble's first row (rounded above)
        BubbleLastRole,                     // "bubbleLast": its last (rounded below)
        MessageFirstRole,                   // "messageFirst": the message's first row, beside its avatar
        BlockKindRole,                      // "blockKind": "h1" … "divider" (MarkdownStyle::kindName)
        MarkerRole,                         // "marker": a numbered item's marker
        RichTextRole,                       // "richText": a prose row's piece of its block
        HardLinesRole,                      // "hardLines": its lines before any wrapping
        BlockIndexRole,                     // "blockIndex": the block within its prose
        PieceIndexRole,                     // "pieceIndex": the piece within its block or code
        LastPieceRole,                      // "lastPiece": the block's or the code's last piece
        TextXRole,                          // "textX": where a block's text starts
        TextFontRole,                       // "textFont": a block's text font
        CodeRole,                           // "code": a code row's lines
        LanguageLabelRole,                  // "languageLabel": a code block's label ("CODE", "PY")
        CodeWidthRole,                      // "codeWidth": the code block's widest line
        CodeScrollXRole,                    // "codeScrollX": how far the code block is scrolled sideways
        SegmentWidthRole,                   // "segmentWidth": a divider's prose, its widest row (the divider's length)
        ContentWidthRole,                   // "contentWidth": the bubble's content width
        TextRole,                           // "text": a system message's text (badge rows only)
        HasTextRole,                        // "hasText": the message's text is not empty
        LatencyMsRole,                      // "latencyMs", "sources", "imageData": the message's
        SourcesRole,
        ImageDataRole,
        CopiedRole,                         // "copied": the message was just copied
        TextDirectionRole,                  // "textDirection": a prose row's text's direction (Qt.LayoutDirection)
    };
    Q_ENUM(Roles)

    explicit ConversationRows(QObject *parent = nullptr);
    ~ConversationRows() override;

    ChatMessageList *messages() const { return m_messages; }
    void setMessages(ChatMessageList *messages);
    qreal bubbleRoom() const { return m_bubbleRoom; }
    void setBubbleRoom(qreal room);
    int copiedDuration() const { return m_copiedDuration; }
    void setCopiedDuration(int milliseconds);
    bool building() const { return m_building; }
    // The time a change or a slice of building may take before the rest waits (8 ms: half a
    // frame); for tests.
    void setTimeSlice(std::chrono::milliseconds slice)
    {
        m_timeSlice = slice;
        m_measureSlice = slice;
    }
    // How many rows a conversation that comes whole gets at once, from its newest message up
    // (more than a tall screen holds: no row is less than a line high); for tests.
    void setFirstRows(qsizetype rows) { m_firstRows = rows; }

    // The whole raw text of the row's message (its fences included), for a copy.
    Q_INVOKABLE QString messageText(int row) const;
    // The whole code of the code block a row belongs to, for its copy button.
    Q_INVOKABLE QString codeText(int row) const;
    // The row's message was copied: "copied" holds for `copiedDuration`. Every copy schedules
    // its own end and the first to come ends it.
    Q_INVOKABLE void markCopied(int row);
    Q_INVOKABLE bool isCopied(const QString &messageId) const;
    // Scrolls the code block a row belongs to sideways, all its pieces together.
    Q_INVOKABLE void setCodeScrollX(int row, qreal x);
    // The rows that belong to message `messageRow` of the list: its first and how many.
    Q_INVOKABLE int firstRowOf(int messageRow) const;
    Q_INVOKABLE int rowCountOf(int messageRow) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void messagesChanged();
    void bubbleRoomChanged();
    void copiedDurationChanged();
    void buildingChanged();
    void copiedChanged(const QString &messageId, bool copied);

private:
    struct Entry;

    void follow(ChatMessageList *messages);
    void rebuildAll();
    std::unique_ptr<Entry> makeEntry(int messageRow, QDeadlineTimer deadline) const;
    // Entries for messages `first` to `last`, the newest first: made into rows while fewer than
    // `m_firstRows` rows are made and the deadline has not passed (the newest few always), the
    // rest left for the slices after.
    std::vector<std::unique_ptr<Entry>> makeEntries(int first, int last);
    // Makes the rows of an entry left for later, and tells the list of them.
    void makeLater(qsizetype entry, QDeadlineTimer deadline);
    // Tells the rows of the widths a row's asking for one measured further (after the row has
    // been given its own): each row of a bubble shows the same width.
    void tellWidths();
    MessageRows::Content contentOf(int messageRow) const;
    void insertMessages(int first, int last);
    void removeMessages(int first, int last);
    void changeMessage(int messageRow, const QList<int> &roles);
    // Tells the list of an entry's rows changed from `from` (the rows that were there from it
    // on are `replaced`, `oldCount` in all).
    void publish(qsizetype messageRow, qsizetype from, qsizetype oldCount, const QList<MessageRow> &replaced, bool all);
    void scheduleBuild();
    void buildMore();
    void restart(qsizetype fromEntry);
    // The entry holding flat row `row`, and the row's place in it.
    std::pair<qsizetype, qsizetype> locate(qsizetype row) const;
    // The entry that holds the list's first row, or -1.
    qsizetype firstShownEntry() const;
    void gapsChanged(qsizetype before);

    qreal contentWidth(const Entry &entry, QDeadlineTimer deadline) const;
    qreal codeWidth(const Entry &entry, int segment) const;
    qreal proseWidth(const Entry &entry, int segment, QDeadlineTimer deadline) const;
    // Tells the rows of a prose segment its width again when it changed.
    void proseWidthChanged(qsizetype entry, int segment, QDeadlineTimer deadline);
    qreal rowWidth(const Entry &entry, qsizetype row) const;
    std::pair<qsizetype, qsizetype> segmentRows(const Entry &entry, int segment) const;
    void widthsChanged(qsizetype entry, qsizetype from);

    QPointer<ChatMessageList> m_messages;
    std::vector<std::unique_ptr<Entry>> m_entries;
    std::vector<qsizetype> m_starts;   // each entry's first flat row
    qsizetype m_total = 0;
    qreal m_bubbleRoom = 0;
    int m_copiedDuration = 1800;
    bool m_building = false;
    std::chrono::milliseconds m_timeSlice{8};
    // What a row's asking for its bubble's width may measure at once.
    std::chrono::milliseconds m_measureSlice{2};
    qsizetype m_firstRows = 60;
    mutable QTimer m_buildTimer;
    QHash<QUuid, QHash<int, qreal>> m_codeScroll;
    // Measures lay text out in it.
    mutable QTextDocument m_scratch;
    // Where long blocks are cut: their lines at the bubbles' width.
    LineCut m_cut;
};

} // namespace orvanta
