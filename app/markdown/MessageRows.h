#pragma once

#include "markdown/MarkdownBlockSplit.h"
#include "markdown/MessageSegmentSplit.h"
#include "markdown/ParsedMarkdownBlock.h"

#include <QDeadlineTimer>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace orvanta {

// One row of a message as the conversation's list shows it: a piece small enough that the list
// makes only the rows on screen, however long the message. Stacked without spacing, a message's
// rows draw what its bubble drew whole: the picture, the bubble (a slice of it per row, the first
// and last rounded), the footer; a system message is one row, its badge.
struct MessageRow
{
    enum class Kind : quint8 {
        picture,      // the message's picture
        prose,        // one piece of one Markdown block (most blocks are one piece)
        codeHeader,   // a code block's label and copy button
        code,         // one piece of a code block's lines (most blocks are one piece)
        blank,        // a bubble whose text has nothing to show (only white space)
        footer,       // sources, latency and the copy button
        badge,        // a system message
    };

    Kind kind = Kind::prose;
    // Transparent space above the row: the column's 6 between picture, bubble and footer (the
    // list adds the 12 between messages).
    int gap = 0;
    // Inside the bubble, above and below what the row shows: its 10 of padding on the first and
    // last row, 8 between a message's pieces of prose and code, 6 between Markdown blocks.
    int above = 0;
    int below = 0;
    bool bubbleFirst = false;
    bool bubbleLast = false;

    // Prose and code rows: the segment (prose or code block) of the message, counted from 0.
    int segment = -1;
    // Prose: the block within its segment, and the piece within its block; code: the piece.
    int block = -1;
    int piece = 0;
    bool lastPiece = true;
    ParsedMarkdownBlock::Kind blockKind = ParsedMarkdownBlock::Kind::paragraph;
    QString marker;   // a numbered item's marker
    int hardLines = 1;
    // Prose: the direction its text is laid out in: a piece of a long block takes the block's,
    // so that it looks as it does in the whole; Qt::LayoutDirectionAuto: its own.
    Qt::LayoutDirection direction = Qt::LayoutDirectionAuto;
    // Prose: the piece's rich text (MarkdownInlineRenderer); code: the piece's lines; a code
    // header: the label ("CODE", "JSON").
    QString text;

    bool operator==(const MessageRow &) const = default;
};

} // namespace orvanta

// Its parts move as bytes (numbers and Qt's implicitly shared strings): a growing list of rows
// moves them so rather than copying each.
Q_DECLARE_TYPEINFO(orvanta::MessageRow, Q_RELOCATABLE_TYPE);

namespace orvanta {

class LineCut;

// Turns one message into its rows, and follows its text as it changes a little at a time, as a
// streamed reply does: the split at fences, the Markdown blocks and the code pieces are worked out
// again only from where the change reaches (MessageSegmentSplit, MarkdownBlockSplit,
// CodePieceSplit), and only blocks that changed are rendered again, a long block only from its
// last piece (ParagraphPieces), so a reply that grows by a token costs about that token. Plain
// data; the conversation's list model flattens the rows of all messages.
//
// It keeps no copy of the text: every update gets it, with how much of its start is as it was
// at the last update. A long block is cut where its lines start at the width `cut` gives
// (pieces cut roughly until that width is known).
class MessageRows
{
public:
    enum class Sender : quint8 { user, robot, system };

    struct Content
    {
        Sender sender = Sender::robot;
        QString text;           // the text as shown
        bool image = false;     // it carries picture data
        bool picture = false;   // and that data is a picture that can be shown
        bool footer = false;    // it has sources or a latency to show
    };

    explicit MessageRows(const LineCut *cut = nullptr);
    ~MessageRows();
    MessageRows(MessageRows &&) noexcept;
    MessageRows &operator=(MessageRows &&) noexcept;

    // Makes rows() those of `content`, whose text's first `kept` characters are those of the
    // text of the last update (0 when not known), as far as `deadline` lets it (at least one
    // more piece of the text; the rest is pending(), for advance()). Returns the first row that
    // may differ from before; rows before it are as they were, and `replaced` (when given) gets
    // the rows that were there from it on.
    qsizetype update(const Content &content, qsizetype kept = 0, QList<MessageRow> *replaced = nullptr,
                     QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));
    // The width the cut lays lines out at changed: long blocks are cut again by advance().
    void widthChanged();
    // Whether pieces of the text still wait to be made into rows or cut at the width, and
    // making more of them, as update() does, from `text`, the text of the last update.
    bool pending() const;
    qsizetype advance(const QString &text, QList<MessageRow> *replaced = nullptr,
                      QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));

    const QList<MessageRow> &rows() const { return m_rows; }
    // The whole code of the code block that is segment `segment` ("" for none).
    QString code(int segment) const;
    // Every segment's first row, and whether it is code, in order (for tests and measures).
    int segmentCount() const { return int(m_segments.size()); }
    bool isCode(int segment) const;

private:
    struct Code;
    struct Block;
    struct Prose;
    // One segment of the message: where its rows are, and what it was worked out from.
    struct Segment
    {
        Segment();
        ~Segment();
        Segment(Segment &&) noexcept;
        Segment &operator=(Segment &&) noexcept;
        // Starts afresh as code or prose.
        void reset(bool isCode);

        bool isCode = false;
        qsizetype rowCount = 0;
        qsizetype firstRow = 0;   // in the message's rows
        // Where its content was in the text it was last worked out from (start -1: never).
        qsizetype start = -1;
        qsizetype end = -1;
        std::unique_ptr<Code> code;
        std::unique_ptr<Prose> prose;
    };

    static bool hasFooter(const Content &content);
    const LineCut &cut() const;
    // All rows anew.
    qsizetype rebuild(const Content &content, QList<MessageRow> *replaced, QDeadlineTimer deadline);
    // Keeps the rows before `from` and makes the rest again.
    qsizetype rebuildFrom(qsizetype from, QStringView text, QList<MessageRow> *replaced, QDeadlineTimer deadline);
    // Works out segment `index` anew from `text`, whose first `kept` characters are those the
    // segment was last worked out from; the first of its rows that may differ.
    qsizetype updateSegment(size_t index, QStringView text, qsizetype kept, QDeadlineTimer deadline);
    // Renders a prose segment's blocks again from block `from` on (a long block's pieces cut at
    // the width as far as `deadline` lets it).
    void renderBlocks(Prose &prose, QStringView content, qsizetype from, QDeadlineTimer deadline);
    // Sets where each of a prose segment's blocks begins among its rows, and its row count.
    static void countRows(Segment &segment);
    // Makes the rows after those kept: the rest of the segments worked out (m_built), then more
    // segments until `deadline`; the bubble's frame and the footer follow.
    void build(QStringView text, QDeadlineTimer deadline);
    // Appends the rows of segment `index` from its row `from` (its own count).
    void appendRows(size_t index, qsizetype from);

    const LineCut *m_cut = nullptr;
    Content m_content;   // its text is " " or empty: whether there is one
    bool m_hasContent = false;
    bool m_showsNothing = true;
    size_t m_built = 0;   // segments worked out, with their rows in m_rows
    // How much of the text the segments not worked out yet were last worked out from is still
    // its start.
    qsizetype m_unbuiltKept = 0;
    // A long block may wait to be cut at the width; there has been one.
    bool m_layoutPending = false;
    bool m_hasLongBlocks = false;
    MessageSegmentSplit m_split;
    std::vector<Segment> m_segments;
    QList<MessageRow> m_rows;
};

} // namespace orvanta
