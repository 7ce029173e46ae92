/*
 * Flattens a ChatMessageList into one list model of display rows. Each message has an Entry whose
 * MessageRows cuts it into rows, and m_starts holds each entry's first flat row, so that locate
 * can bisect a flat row back to its message. Inserts, removals and changes in the message list
 * become row inserts, removals and per-role dataChanged; a reset, layout change or move rebuilds
 * everything. Slow work is done in time slices by a zero-interval single-shot timer that
 * scheduleBuild arms while any entry has work left: making older messages' rows, finishing pending
 * rows, and measuring bubble and divider widths. Widths are measured lazily when data() reads them
 * and cached per entry; a later value that differs from what rows were shown is emitted in the
 * next slice.
 */
#include "ConversationRows.h"

#include "ChatMessageList.h"
#include "MarkdownStyle.h"

#include <QBuffer>
#include <QImageReader>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvanta {

namespace {

// The space between two messages.
constexpr int messageSpacing = 12;
// How many of the newest messages of a conversation that comes whole are made at once, however
// long they are.
constexpr int firstMessages = 8;
// What a code row or header asks of a bubble: all its room.
constexpr qreal fullWidth = std::numeric_limits<qreal>::infinity();

// Gives QML a row's kind as a string; the final return only covers values outside the enum.
QString kindName(MessageRow::Kind kind)
{
    switch (kind) {
    case MessageRow::Kind::picture: return QStringLiteral("picture");
    case MessageRow::Kind::prose: return QStringLiteral("prose");
    case MessageRow::Kind::codeHeader: return QStringLiteral("codeHeader");
    case MessageRow::Kind::code: return QStringLiteral("code");
    case MessageRow::Kind::blank: return QStringLiteral("blank");
    case MessageRow::Kind::footer: return QStringLiteral("footer");
    case MessageRow::Kind::badge: return QStringLiteral("badge");
    }
    return {};
}

QString senderName(MessageRows::Sender sender)
{
    switch (sender) {
    case MessageRows::Sender::user: return QStringLiteral("user");
    case MessageRows::Sender::robot: return QStringLiteral("robot");
    case MessageRows::Sender::system: return QStringLiteral("system");
    }
    return {};
}

// Maps a message role to the sender the rows are built for; a value outside the enum is treated as
// a system message.
MessageRows::Sender senderOf(ChatMessage::Role role)
{
    switch (role) {
    case ChatMessage::Role::user: return MessageRows::Sender::user;
    case ChatMessage::Role::robot: return MessageRows::Sender::robot;
    case ChatMessage::Role::system: return MessageRows::Sender::system;
    }
    return MessageRows::Sender::system;
}

// Whether the bytes are a picture this machine can show (the header is enough to tell).
bool canShow(const QByteArray &bytes)
{
    // The reader reads from the bytes in memory; canRead looks at the header only, without
    // decoding the picture.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return reader.canRead();
}

// The roles in which two rows at the same place differ.
QList<int> changedRoles(const MessageRow &a, const MessageRow &b)
{
    using R = ConversationRows;
    // Roles are collected field by field, so a role can be listed twice. For example, TextXRole
    // appears twice when both the block kind and the marker changed.
    QList<int> roles;
    // A row of another kind shows other things of its message, which only rows of that kind are
    // told of when they change (a footer its latency and sources): it is told of them all.
    if (a.kind != b.kind)
        roles.append({R::KindRole, R::TextRole, R::HasTextRole, R::LatencyMsRole, R::SourcesRole, R::ImageDataRole});
    if (a.gap != b.gap)
        roles.append(R::GapRole);
    if (a.above != b.above)
        roles.append(R::AboveRole);
    if (a.below != b.below)
        roles.append(R::BelowRole);
    if (a.bubbleFirst != b.bubbleFirst)
        roles.append(R::BubbleFirstRole);
    if (a.bubbleLast != b.bubbleLast)
        roles.append(R::BubbleLastRole);
    // The block kind decides the font, the text's indent and whether a divider's segment width
    // applies.
    if (a.blockKind != b.blockKind)
        roles.append({R::BlockKindRole, R::TextFontRole, R::TextXRole, R::SegmentWidthRole});
    if (a.marker != b.marker)
        roles.append({R::MarkerRole, R::TextXRole});
    // One text field serves prose, code and code-header rows, so every role that reads it is
    // named.
    if (a.text != b.text)
        roles.append({R::RichTextRole, R::CodeRole, R::LanguageLabelRole});
    if (a.direction != b.direction)
        roles.append(R::TextDirectionRole);
    if (a.hardLines != b.hardLines)
        roles.append(R::HardLinesRole);
    if (a.block != b.block)
        roles.append(R::BlockIndexRole);
    if (a.piece != b.piece)
        roles.append(R::PieceIndexRole);
    if (a.lastPiece != b.lastPiece)
        roles.append(R::LastPieceRole);
    // A row now in another segment reads another code block's width and scroll offset, and another
    // segment's width.
    if (a.segment != b.segment)
        roles.append({R::CodeWidthRole, R::CodeScrollXRole, R::SegmentWidthRole});
    return roles;
}

} // namespace

// Per-message state: the id and sender its rows were made for, the rows themselves, and measure
// caches. The caches are mutable because data() and other const paths fill them in as widths are
// read.
struct ConversationRows::Entry
{
    explicit Entry(const LineCut *cut)
        : rows(cut)
    {
    }

    QUuid id;
    MessageRows::Sender sender = MessageRows::Sender::user;
    // Cut with the model's shared LineCut, so a new bubble room set on it applies to every entry's
    // cutting.
    MessageRows rows;
    // Its rows are made (a message of a conversation that came whole waits for a later slice).
    bool made = true;
    // Kept apart from the rows so that a footer can be told when the message gains or loses its
    // text.
    bool hasText = false;
    bool copied = false;
    // Measures, made when asked for: each row's width (NaN until measured), and for the bubble,
    // the widest of its rows so far, row by row from the first.
    mutable std::vector<qreal> widths;
    // widest[r] is the widest prose row among rows 0..r, or infinity once a code row or code
    // header is met. Its size is how far contentWidth has measured; publish trims it back to the
    // rows left unchanged.
    mutable std::vector<qreal> widest;
    // What the rows were last told of the bubble's width and of code blocks' widths: those
    // are told again when they change.
    mutable std::optional<qreal> shownContentWidth;
    // Rows wait to be measured for the bubble's width.
    mutable bool measuring = false;
    // Keyed by segment: the width last returned for each code block, which widthsChanged compares
    // against after rows are remade.
    mutable QHash<int, qreal> shownCodeWidths;
    // The same for the prose segments whose divider is shown, and those not measured whole yet.
    mutable QHash<int, qreal> shownProseWidths;
    // Prose segments whose divider width a deadline cut short; buildMore measures them further.
    mutable QSet<int> proseMeasuring;
    // A row asking for the bubble's width, or a divider's length, measured further than the
    // rows before it were told: they are told in the next slice.
    mutable bool contentWidthUntold = false;
    // Segments whose divider width changed after some of their rows had read the old value;
    // tellWidths emits SegmentWidthRole for them.
    mutable QSet<int> proseWidthsUntold;

    // Zero for an entry not yet made, which is why makeLater announces all of its rows as new.
    qsizetype count() const { return rows.rows().size(); }
};

ConversationRows::ConversationRows(QObject *parent)
    : QAbstractListModel(parent)
{
    // The scratch document is only used to lay out prose rows for measuring, so it keeps no undo
    // history.
    m_scratch.setUndoRedoEnabled(false);
    // Armed again after each slice, so that input and frames come between two slices.
    m_buildTimer.setObjectName(QStringLiteral("buildRows"));
    // With zero interval and single shot, each slice runs once the event loop has handled what was
    // queued, and the next slice only runs when scheduleBuild starts the timer again.
    m_buildTimer.setSingleShot(true);
    m_buildTimer.setInterval(0);
    connect(&m_buildTimer, &QTimer::timeout, this, &ConversationRows::buildMore);
}

ConversationRows::~ConversationRows() = default;

// Setting the same list again does nothing; a different list, or none, rebuilds every row.
void ConversationRows::setMessages(ChatMessageList *messages)
{
    if (messages == m_messages)
        return;
    follow(messages);
    Q_EMIT messagesChanged();
}

// Drops only the old list's connections to this model, then mirrors the new list's row signals one
// to one. Changes that carry no row mapping (reset, layout change, move) fall back to rebuildAll.
void ConversationRows::follow(ChatMessageList *messages)
{
    if (m_messages)
        disconnect(m_messages, nullptr, this, nullptr);
    m_messages = messages;
    if (messages) {
        connect(messages, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex &, int first, int last) { insertMessages(first, last); });
        connect(messages, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex &, int first, int last) { removeMessages(first, last); });
        connect(messages, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &from, const QModelIndex &to, const QList<int> &roles) {
                    // A changed range is applied one message at a time, each with the same role
                    // list.
                    for (int row = from.row(); row <= to.row(); ++row)
                        changeMessage(row, roles);
                });
        connect(messages, &QAbstractItemModel::modelReset, this, &ConversationRows::rebuildAll);
        connect(messages, &QAbstractItemModel::layoutChanged, this, &ConversationRows::rebuildAll);
        connect(messages, &QAbstractItemModel::rowsMoved, this, &ConversationRows::rebuildAll);
    }
    // Also runs for a null list, which leaves the model empty.
    rebuildAll();
}

void ConversationRows::rebuildAll()
{
    // The reset brackets the whole swap, so views never see entries half replaced.
    beginResetModel();
    m_entries.clear();
    const int count = m_messages ? m_messages->count() : 0;
    if (count > 0)
        m_entries = makeEntries(0, count - 1);
    // Starts and m_total are recomputed before endResetModel, so rowCount is already right when
    // views query it again.
    restart(0);
    endResetModel();
    // Called after the reset so that the timer starts for entries left as placeholders.
    scheduleBuild();
}

// Gathers what MessageRows needs from one message: the shown text, whether there are image bytes
// and whether they decode, and whether a footer is due. A footer is due when sources are not empty
// or a latency is set. m_messages must be set and messageRow in range.
MessageRows::Content ConversationRows::contentOf(int messageRow) const
{
    const ChatMessage &message = m_messages->messages().at(messageRow);
    MessageRows::Content content;
    content.sender = senderOf(message.role);
    content.text = m_messages->shownText(message);
    content.image = message.imageData && !message.imageData->isEmpty();
    // Bytes this machine cannot decode still count as an image, but they get no picture row.
    content.picture = content.image && canShow(*message.imageData);
    content.footer = (message.sources && !message.sources->isEmpty()) || message.latencyMs.has_value();
    return content;
}

// Makes an entry's rows from offset 0 with no list of replaced rows, within the caller's deadline.
// Rows the deadline leaves undone show as pending(), which buildMore continues.
std::unique_ptr<ConversationRows::Entry> ConversationRows::makeEntry(int messageRow, QDeadlineTimer deadline) const
{
    auto entry = std::make_unique<Entry>(&m_cut);
    const ChatMessage &message = m_messages->messages().at(messageRow);
    entry->id = message.id;
    entry->sender = senderOf(message.role);
    entry->hasText = !message.text.isEmpty();
    entry->rows.update(contentOf(messageRow), 0, nullptr, deadline);
    // Every row starts unmeasured (NaN), which rowWidth reads as not measured yet.
    entry->widths.assign(size_t(entry->count()), std::nan(""));
    return entry;
}

std::vector<std::unique_ptr<ConversationRows::Entry>> ConversationRows::makeEntries(int first, int last)
{
    // One slice for all, newest first, and only the rows of a screen: a conversation of hundreds
    // of messages shows its last few, and the first frame waits for those alone. The newest few
    // messages are always made (their first rows at least), whatever their length: rows that
    // come in later above a long reply would move what the list shows of it.
    std::vector<std::unique_ptr<Entry>> made(size_t(last - first + 1));
    // One deadline for the whole batch, so older messages stop being made once it has passed.
    const QDeadlineTimer deadline(m_timeSlice);
    qsizetype rows = 0;
    for (int row = last; row >= first; --row) {
        // For example, with 100 messages inserted whole, messages 99 to 92 are always made.
        // Message 91 and older are made only while fewer than m_firstRows rows exist and the
        // deadline has not passed; the rest become placeholders.
        if (last - row < firstMessages || (rows < m_firstRows && !deadline.hasExpired())) {
            made[size_t(row - first)] = makeEntry(row, deadline);
            rows += made[size_t(row - first)]->count();
            continue;
        }
        // A placeholder keeps its id, sender and hasText, so data(), copying and scheduleBuild
        // work before its rows exist.
        auto entry = std::make_unique<Entry>(&m_cut);
        const ChatMessage &message = m_messages->messages().at(row);
        entry->id = message.id;
        entry->sender = senderOf(message.role);
        entry->hasText = !message.text.isEmpty();
        entry->made = false;
        made[size_t(row - first)] = std::move(entry);
    }
    return made;
}

// Makes a placeholder's rows in a later slice and inserts them at the entry's start. A placeholder
// has no rows, so every later entry's start moves; restart(e) therefore runs between the begin and
// end of the insert.
void ConversationRows::makeLater(qsizetype e, QDeadlineTimer deadline)
{
    Entry &entry = *m_entries[size_t(e)];
    const qsizetype firstBefore = firstShownEntry();
    entry.rows.update(contentOf(int(e)), 0, nullptr, deadline);
    entry.widths.assign(size_t(entry.count()), std::nan(""));
    entry.made = true;
    // An entry that yields no rows inserts nothing, but it is still marked made, so it no longer
    // counts as work.
    if (entry.count() > 0) {
        const qsizetype at = m_starts[size_t(e)];
        beginInsertRows({}, int(at), int(at + entry.count() - 1));
        restart(e);
        endInsertRows();
    }
    // The newly made entry may now be the first with rows, which moves where the message spacing
    // goes.
    gapsChanged(firstBefore);
}

// Recomputes m_starts from fromEntry on, trusting the starts before it. For example, entries with
// 3, 0 and 2 rows get starts 0, 3, 3 and m_total 5.
void ConversationRows::restart(qsizetype fromEntry)
{
    // Resized first so that the array follows entries that were inserted or erased.
    m_starts.resize(m_entries.size());
    qsizetype start = fromEntry > 0 ? m_starts[size_t(fromEntry - 1)] + m_entries[size_t(fromEntry - 1)]->count() : 0;
    for (size_t e = size_t(fromEntry); e < m_entries.size(); ++e) {
        m_starts[e] = start;
        start += m_entries[e]->count();
    }
    m_total = m_entries.empty() ? 0 : m_starts.back() + m_entries.back()->count();
}

// upper_bound finds the first start past the row, and the entry before it owns the row. With
// starts 0, 3, 3 and row 3, it lands past both 3s, so the empty entry 1 is skipped and entry 2
// gets local row 0. The row must be in 0..m_total-1.
std::pair<qsizetype, qsizetype> ConversationRows::locate(qsizetype row) const
{
    const auto after = std::upper_bound(m_starts.begin(), m_starts.end(), row);
    const qsizetype entry = (after - m_starts.begin()) - 1;
    return {entry, row - m_starts[size_t(entry)]};
}

qsizetype ConversationRows::firstShownEntry() const
{
    // -1 when there are no rows; entries without rows before the first one are skipped by locate.
    return m_total == 0 ? -1 : locate(0).first;
}

void ConversationRows::gapsChanged(qsizetype before)
{
    // The 12 between messages goes above every message's first row but the list's first: when
    // another message comes first, both rows change.
    const qsizetype now = firstShownEntry();
    // Nothing to tell when the same entry is still first.
    if (now == before)
        return;
    // The old first entry now gains the spacing and the new one loses it. Either may be -1, out of
    // range after removals, or empty, and such entries are skipped.
    for (const qsizetype entry : {before, now}) {
        if (entry < 0 || size_t(entry) >= m_entries.size() || m_entries[size_t(entry)]->count() == 0)
            continue;
        const QModelIndex at = index(int(m_starts[size_t(entry)]));
        Q_EMIT dataChanged(at, at, {GapRole});
    }
}

void ConversationRows::insertMessages(int first, int last)
{
    const qsizetype firstBefore = firstShownEntry();
    std::vector<std::unique_ptr<Entry>> made = makeEntries(first, last);
    qsizetype rows = 0;
    for (const auto &entry : made)
        rows += entry->count();
    // The new rows go where message `first` started, or at the end when the messages are appended.
    const qsizetype at = size_t(first) < m_entries.size() ? m_starts[size_t(first)] : m_total;
    // Nothing is announced when every new entry is a placeholder without rows, but the entries are
    // still inserted.
    if (rows > 0)
        beginInsertRows({}, int(at), int(at + rows - 1));
    // Entries are inserted inside the bracket, so that rowCount matches the announced range at
    // endInsertRows.
    m_entries.insert(m_entries.begin() + first, std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
    restart(first);
    if (rows > 0)
        endInsertRows();
    // firstBefore indexes the entries as they were before the insert, so one at or after `first`
    // has moved down by the number inserted. For example, first shown 5 with messages 2..3
    // inserted becomes 7.
    gapsChanged(firstBefore < 0 || firstBefore < first ? firstBefore : firstBefore + (last - first + 1));
    scheduleBuild();
}

void ConversationRows::removeMessages(int first, int last)
{
    // A removal reaching past the entries the model holds is answered by rebuilding.
    if (size_t(last) >= m_entries.size())
        return rebuildAll();
    const qsizetype firstBefore = firstShownEntry();
    const qsizetype from = m_starts[size_t(first)];
    // The flat range spans from the first removed entry's start to the end of the last one's rows;
    // empty entries can make it empty.
    const qsizetype to = m_starts[size_t(last)] + m_entries[size_t(last)]->count();
    if (to > from)
        beginRemoveRows({}, int(from), int(to - 1));
    // Code scroll offsets are keyed by message id, so they leave with their messages.
    for (int row = first; row <= last; ++row)
        m_codeScroll.remove(m_entries[size_t(row)]->id);
    m_entries.erase(m_entries.begin() + first, m_entries.begin() + last + 1);
    restart(first);
    if (to > from)
        endRemoveRows();
    // Maps the old first entry to its index after the removal: -1 if it was removed, moved up by
    // the removed count if it came after the range. For example, removing 2..4 with first shown 6
    // gives 3.
    gapsChanged(firstBefore >= first && firstBefore <= last ? -1 : firstBefore > last ? firstBefore - (last - first + 1) : firstBefore);
    scheduleBuild();
}

void ConversationRows::changeMessage(int messageRow, const QList<int> &roles)
{
    // Changes for messages that have no entry are ignored.
    if (!m_messages || messageRow < 0 || size_t(messageRow) >= m_entries.size())
        return;
    Entry &entry = *m_entries[size_t(messageRow)];
    const ChatMessage &message = m_messages->messages().at(messageRow);
    // Every role of every row is told when the change names no roles, when another message now
    // sits at this index, or when the sender changed.
    const bool all = roles.isEmpty() || message.id != entry.id || senderOf(message.role) != entry.sender;
    // The copied mark and code scroll offsets belong to the old message, so they do not carry
    // over.
    if (message.id != entry.id) {
        m_codeScroll.remove(entry.id);
        entry.id = message.id;
        entry.copied = false;
    }
    entry.sender = senderOf(message.role);
    // The old value is kept so that the footer can be told if it flipped.
    const bool hadText = std::exchange(entry.hasText, !message.text.isEmpty());
    // Its rows, when made, are made of the text as it is then.
    if (!entry.made)
        return scheduleBuild();

    const qsizetype firstBefore = firstShownEntry();
    const qsizetype oldCount = entry.count();
    QList<MessageRow> replaced;
    const MessageRows::Content content = contentOf(messageRow);
    // How much of the text is as the rows last saw it: all of it when only other roles changed.
    const qsizetype kept = !roles.isEmpty() && !roles.contains(ChatMessageList::TextRole) && !roles.contains(ChatMessageList::IdRole)
        ? content.text.size()
        : m_messages->shownTextKept(message.id);
    // update returns the first row that may differ and fills `replaced` with the old rows from
    // there, which publish compares against.
    const qsizetype from = entry.rows.update(content, kept, &replaced, QDeadlineTimer(m_timeSlice));
    publish(messageRow, from, oldCount, replaced, all);
    const qsizetype newCount = entry.count();
    const qsizetype start = m_starts[size_t(messageRow)];
    const QList<MessageRow> &rows = entry.rows.rows();
    // What rows show of the message itself: the footer its latency and sources, the picture
    // its bytes, the badge its text.
    if (!all && newCount > 0) {
        // Emits only the row roles whose message roles changed, and only when row r exists and has
        // the expected kind.
        const auto tell = [&](qsizetype r, MessageRow::Kind kind, std::initializer_list<std::pair<int, int>> pairs) {
            if (r < 0 || r >= newCount || rows.at(r).kind != kind)
                return;
            QList<int> shown;
            for (const auto &[messageRole, rowRole] : pairs) {
                if (roles.contains(messageRole))
                    shown.append(rowRole);
            }
            if (!shown.isEmpty())
                Q_EMIT dataChanged(index(int(start + r)), index(int(start + r)), shown);
        };
        // The footer, when there is one, is the last row.
        tell(newCount - 1, MessageRow::Kind::footer,
             {{ChatMessageList::LatencyMsRole, LatencyMsRole}, {ChatMessageList::SourcesRole, SourcesRole}});
        // hasText is a message field that the rows do not compare, so the footer is told directly
        // when it flipped.
        if (hadText != entry.hasText && rows.constLast().kind == MessageRow::Kind::footer)
            Q_EMIT dataChanged(index(int(start + newCount - 1)), index(int(start + newCount - 1)), {HasTextRole});
        // A picture row or a badge row can only be the first row.
        tell(0, MessageRow::Kind::picture, {{ChatMessageList::ImageDataRole, ImageDataRole}});
        tell(0, MessageRow::Kind::badge, {{ChatMessageList::TextRole, TextRole}});
    }
    gapsChanged(firstBefore);
    scheduleBuild();
}

void ConversationRows::publish(qsizetype messageRow, qsizetype from, qsizetype oldCount, const QList<MessageRow> &replaced, bool all)
{
    Entry &entry = *m_entries[size_t(messageRow)];
    const qsizetype newCount = entry.count();
    const qsizetype start = m_starts[size_t(messageRow)];

    // Measures of the rows from `from` on are made again when asked for.
    entry.widths.resize(size_t(newCount), std::nan(""));
    // The min guards a `from` past the new row count.
    std::fill(entry.widths.begin() + std::min(from, newCount), entry.widths.end(), std::nan(""));
    // Only the prefixes that end before `from` stay valid; later rows may have changed.
    entry.widest.resize(std::min(entry.widest.size(), size_t(from)));

    // Only the tail is added or removed; the rows from `from` that both counts share are compared
    // below.
    if (newCount < oldCount) {
        beginRemoveRows({}, int(start + newCount), int(start + oldCount - 1));
        restart(messageRow);
        endRemoveRows();
    } else if (newCount > oldCount) {
        beginInsertRows({}, int(start + oldCount), int(start + newCount - 1));
        restart(messageRow);
        endInsertRows();
    }
    const QList<MessageRow> &rows = entry.rows.rows();
    // With `all`, every role of every row is told, including rows just inserted.
    if (all) {
        if (newCount > 0)
            Q_EMIT dataChanged(index(int(start)), index(int(start + newCount - 1)));
    } else {
        for (qsizetype r = from; r < std::min(oldCount, newCount); ++r) {
            const QList<int> changed = changedRoles(replaced.at(r - from), rows.at(r));
            if (!changed.isEmpty())
                Q_EMIT dataChanged(index(int(start + r)), index(int(start + r)), changed);
        }
    }
    // Checked last, against the new rows and starts.
    widthsChanged(messageRow, from);
}

void ConversationRows::scheduleBuild()
{
    // Recomputed from scratch each time: any unmade entry, pending rows, unfinished measure or
    // untold width counts as work.
    const bool building = std::any_of(m_entries.begin(), m_entries.end(),
                                      [](const auto &entry) {
                                          return !entry->made || entry->rows.pending() || entry->measuring
                                              || !entry->proseMeasuring.isEmpty() || entry->contentWidthUntold
                                              || !entry->proseWidthsUntold.isEmpty();
                                      });
    // A running timer is not restarted, so a slice already due is not pushed back.
    if (building && !m_buildTimer.isActive())
        m_buildTimer.start();
    // `building` is emitted only when it flips.
    if (building != m_building) {
        m_building = building;
        Q_EMIT buildingChanged();
    }
}

void ConversationRows::buildMore()
{
    // A slice of time for the messages whose rows are not all made, the newest first (the list
    // shows the end); then the event loop, and frames, before the next slice.
    tellWidths();
    // The deadline is set after the deferred widths are told, so that telling them does not eat
    // into this slice.
    const QDeadlineTimer deadline(m_timeSlice);
    // Goes from the last entry back, doing one kind of work per entry. The loop stops once the
    // deadline has passed, and later entries wait for the next slice.
    for (size_t e = m_entries.size(); e-- > 0 && !deadline.hasExpired();) {
        Entry &entry = *m_entries[e];
        if (!entry.made) {
            makeLater(qsizetype(e), deadline);
        } else if (entry.rows.pending()) {
            const qsizetype firstBefore = firstShownEntry();
            const qsizetype oldCount = entry.count();
            QList<MessageRow> replaced;
            const qsizetype from = entry.rows.advance(contentOf(int(e)).text, &replaced, deadline);
            publish(qsizetype(e), from, oldCount, replaced, false);
            gapsChanged(firstBefore);
        } else if (entry.measuring && entry.shownContentWidth) {
            const qreal before = *entry.shownContentWidth;
            if (contentWidth(entry, deadline) != before && entry.count() > 0)
                Q_EMIT dataChanged(index(int(m_starts[e])), index(int(m_starts[e] + entry.count() - 1)), {ContentWidthRole});
        } else if (!entry.proseMeasuring.isEmpty()) {
            // Copied first, because proseWidth removes finished segments from the set being
            // walked.
            const QList<int> segments = entry.proseMeasuring.values();
            for (const int segment : segments)
                proseWidthChanged(qsizetype(e), segment, deadline);
        }
    }
    // Re-arms the timer for whatever work is left.
    scheduleBuild();
}

// Emits what data() only recorded: bubble widths and divider widths that changed after some rows
// had read the older value. This runs at the start of each slice.
void ConversationRows::tellWidths()
{
    for (size_t e = 0; e < m_entries.size(); ++e) {
        const Entry &entry = *m_entries[e];
        if (entry.contentWidthUntold) {
            entry.contentWidthUntold = false;
            if (entry.count() > 0)
                Q_EMIT dataChanged(index(int(m_starts[e])), index(int(m_starts[e] + entry.count() - 1)), {ContentWidthRole});
        }
        if (entry.proseWidthsUntold.isEmpty())
            continue;
        // Emptied before emitting, so widths found while rows answer these emits wait for the next
        // slice.
        const QSet<int> segments = std::exchange(entry.proseWidthsUntold, {});
        for (const int segment : segments) {
            const auto [first, count] = segmentRows(entry, segment);
            if (count > 0)
                Q_EMIT dataChanged(index(int(m_starts[e] + first)), index(int(m_starts[e] + first + count - 1)), {SegmentWidthRole});
        }
    }
}

// Checks every width this entry has shown after its rows from `from` were remade: the bubble
// width, each code block's width and each divider's width. Values that differ are emitted to the
// rows that read them, and segments with no rows left are forgotten.
void ConversationRows::widthsChanged(qsizetype e, qsizetype from)
{
    const Entry &entry = *m_entries[size_t(e)];
    const qsizetype start = m_starts[size_t(e)];
    if (entry.shownContentWidth) {
        const qreal before = *entry.shownContentWidth;
        const qreal now = contentWidth(entry, QDeadlineTimer(m_timeSlice));
        if (now != before && entry.count() > 0)
            Q_EMIT dataChanged(index(int(start)), index(int(start + entry.count() - 1)), {ContentWidthRole});
    }
    const QList<int> segments = entry.shownCodeWidths.keys();
    for (const int segment : segments) {
        const auto [first, count] = segmentRows(entry, segment);
        if (count == 0) {
            entry.shownCodeWidths.remove(segment);
            continue;
        }
        // A code block wholly before `from` kept its rows, so its width is unchanged.
        if (first + count <= from)
            continue;
        const qreal before = entry.shownCodeWidths.value(segment);
        if (codeWidth(entry, segment) != before)
            Q_EMIT dataChanged(index(int(start + first)), index(int(start + first + count - 1)), {CodeWidthRole});
    }
    const QList<int> proseSegments = entry.shownProseWidths.keys();
    for (const int segment : proseSegments) {
        const auto [first, count] = segmentRows(entry, segment);
        // A segment that is now code has no divider width to keep.
        if (count == 0 || entry.rows.isCode(segment)) {
            entry.shownProseWidths.remove(segment);
            entry.proseMeasuring.remove(segment);
            continue;
        }
        if (first + count > from)
            proseWidthChanged(e, segment, QDeadlineTimer(m_measureSlice));
    }
}

void ConversationRows::proseWidthChanged(qsizetype e, int segment, QDeadlineTimer deadline)
{
    const Entry &entry = *m_entries[size_t(e)];
    const auto [first, count] = segmentRows(entry, segment);
    if (count == 0) {
        entry.shownProseWidths.remove(segment);
        entry.proseMeasuring.remove(segment);
        return;
    }
    // -1 stands for never shown, so a first measure always counts as a change.
    const qreal before = entry.shownProseWidths.value(segment, -1);
    if (proseWidth(entry, segment, deadline) != before) {
        const qsizetype start = m_starts[size_t(e)];
        Q_EMIT dataChanged(index(int(start + first)), index(int(start + first + count - 1)), {SegmentWidthRole});
    }
}

// Measures a row once and caches it. Code rows are measured by their text, prose rows by block
// kind, marker and text laid out in the scratch document, and every other kind counts as 0.
qreal ConversationRows::rowWidth(const Entry &entry, qsizetype row) const
{
    // A reference into the mutable cache, so the measure is stored where it is read.
    qreal &width = entry.widths[size_t(row)];
    if (!std::isnan(width))
        return width;
    const MessageRow &r = entry.rows.rows().at(row);
    switch (r.kind) {
    case MessageRow::Kind::prose:
        width = MarkdownStyle::naturalRowWidth(r.blockKind, r.marker, r.text, &m_scratch);
        break;
    case MessageRow::Kind::code:
        width = MarkdownStyle::codeWidth(r.text);
        break;
    default:
        width = 0;
        break;
    }
    return width;
}

qreal ConversationRows::contentWidth(const Entry &entry, QDeadlineTimer deadline) const
{
    // The bubble's widest row, measured row by row from the first until one fills the room, as
    // far as the deadline lets it: a bubble of many narrow rows is measured a slice at a time
    // and takes its width as it comes (laying out text can be slow: colour emoji).
    const QList<MessageRow> &rows = entry.rows.rows();
    // Resumes from the last prefix measured.
    qreal widest = entry.widest.empty() ? 0 : entry.widest.back();
    // Stops once the width reaches the room. For example, with room 400 and rows of prose 120,
    // prose 300 and then code, widest goes 120, 300 and then infinity, and the width is 400.
    // Picture, blank, badge and footer rows leave the width unchanged.
    for (qsizetype r = qsizetype(entry.widest.size()); widest < m_bubbleRoom && r < rows.size() && !deadline.hasExpired(); ++r) {
        const MessageRow::Kind kind = rows.at(r).kind;
        if (kind == MessageRow::Kind::code || kind == MessageRow::Kind::codeHeader)
            widest = fullWidth;
        else if (kind == MessageRow::Kind::prose)
            widest = std::max(widest, rowWidth(entry, r));
        entry.widest.push_back(widest);
    }
    // A bubble of nothing but dividers (and blank paragraphs): a divider takes all the room it
    // is given, as a code block does.
    if (widest == 0 && qsizetype(entry.widest.size()) == rows.size()
        && std::any_of(rows.begin(), rows.end(), [](const MessageRow &row) {
               return row.kind == MessageRow::Kind::prose && row.blockKind == ParsedMarkdownBlock::Kind::divider;
           }))
        widest = fullWidth;
    // Rounded up and capped by the room, so an infinite width becomes the room.
    const qreal width = std::min(m_bubbleRoom, std::ceil(widest));
    entry.shownContentWidth = width;
    // Still measuring only while below the room with rows left to measure.
    entry.measuring = widest < m_bubbleRoom && qsizetype(entry.widest.size()) < rows.size();
    // The rest in the next slices (which also tell the rows of the width as it grows).
    if (entry.measuring && !m_buildTimer.isActive())
        m_buildTimer.start();
    return width;
}

std::pair<qsizetype, qsizetype> ConversationRows::segmentRows(const Entry &entry, int segment) const
{
    const QList<MessageRow> &rows = entry.rows.rows();
    // A segment's rows are together, in order: found by bisection on the segment numbers of
    // the bubble's rows (the picture and footer rows have none and stand at the ends).
    const auto bySegment = [](const MessageRow &row, int s) { return row.segment < s; };
    // Rows without a segment have a negative number and sit at the ends; they are trimmed before
    // the bisection, so the range it searches is sorted.
    qsizetype begin = 0;
    qsizetype end = rows.size();
    while (begin < end && rows.at(begin).segment < 0)
        ++begin;
    while (end > begin && rows.at(end - 1).segment < 0)
        --end;
    const auto first = std::lower_bound(rows.begin() + begin, rows.begin() + end, segment, bySegment);
    auto last = first;
    while (last != rows.begin() + end && last->segment == segment)
        ++last;
    // Returns the first row and the count; a segment with no rows gives count 0.
    return {first - rows.begin(), last - first};
}

// Measures every row of the code block regardless of any deadline, and records the result as shown
// so that widthsChanged can compare against it.
qreal ConversationRows::codeWidth(const Entry &entry, int segment) const
{
    const auto [first, count] = segmentRows(entry, segment);
    qreal widest = 0;
    for (qsizetype r = first; r < first + count; ++r)
        widest = std::max(widest, rowWidth(entry, r));
    entry.shownCodeWidths.insert(segment, widest);
    return widest;
}

qreal ConversationRows::proseWidth(const Entry &entry, int segment, QDeadlineTimer deadline) const
{
    // A divider is as long as its prose is wide: the widest of the prose's rows, never wider
    // than the room, measured as far as the deadline lets it; the rest in the next slices.
    const auto [first, count] = segmentRows(entry, segment);
    // Each call starts from the first row, but rows already measured are cached.
    qreal widest = 0;
    qsizetype r = first;
    for (; r < first + count && widest < m_bubbleRoom; ++r) {
        // Only an unmeasured row stops at the deadline; cached rows cost nothing.
        if (std::isnan(entry.widths[size_t(r)]) && deadline.hasExpired())
            break;
        widest = std::max(widest, rowWidth(entry, r));
    }
    const qreal width = std::min(m_bubbleRoom, std::ceil(widest));
    entry.shownProseWidths.insert(segment, width);
    // Done when every row is measured or the room is reached; otherwise the segment stays in
    // proseMeasuring and the timer is armed.
    if (r == first + count || widest >= m_bubbleRoom) {
        entry.proseMeasuring.remove(segment);
    } else {
        entry.proseMeasuring.insert(segment);
        if (!m_buildTimer.isActive())
            m_buildTimer.start();
    }
    return width;
}

void ConversationRows::setBubbleRoom(qreal room)
{
    // Negative room is clamped to 0, and an unchanged room does nothing.
    room = std::max<qreal>(0, room);
    if (room == m_bubbleRoom)
        return;
    m_bubbleRoom = room;
    // Long blocks are cut again at the new width, a slice of time at a time.
    m_cut.setRoom(room);
    // Every entry is told of the new room, so its rows can be cut again in later slices.
    for (const auto &entry : m_entries)
        entry->rows.widthChanged();
    for (size_t e = 0; e < m_entries.size(); ++e) {
        const Entry &entry = *m_entries[e];
        // Only bubbles whose width some row has read are measured again now; the others are
        // measured when first read.
        if (!entry.shownContentWidth || entry.count() == 0)
            continue;
        const qreal before = *entry.shownContentWidth;
        if (contentWidth(entry, QDeadlineTimer(m_timeSlice)) != before)
            Q_EMIT dataChanged(index(int(m_starts[e])), index(int(m_starts[e] + entry.count() - 1)), {ContentWidthRole});
        const QList<int> proseSegments = entry.shownProseWidths.keys();
        for (const int segment : proseSegments)
            proseWidthChanged(qsizetype(e), segment, QDeadlineTimer(m_measureSlice));
    }
    scheduleBuild();
    Q_EMIT bubbleRoomChanged();
}

void ConversationRows::setCopiedDuration(int milliseconds)
{
    if (milliseconds == m_copiedDuration)
        return;
    m_copiedDuration = milliseconds;
    Q_EMIT copiedDurationChanged();
}

QString ConversationRows::messageText(int row) const
{
    // Looks the message up by the entry's id, and returns empty when there is no list or the row
    // is out of range.
    if (!m_messages || row < 0 || row >= m_total)
        return {};
    const qsizetype e = locate(row).first;
    const std::optional<ChatMessage> message = m_messages->find(m_entries[size_t(e)]->id);
    return message ? message->text : QString();
}

QString ConversationRows::codeText(int row) const
{
    if (row < 0 || row >= m_total)
        return {};
    const auto [e, local] = locate(row);
    const MessageRows &rows = m_entries[size_t(e)]->rows;
    // Any row of a code block gives the block's whole code, through its segment.
    return rows.code(rows.rows().at(local).segment);
}

// Marks the message that owns the row as copied, then unmarks it after m_copiedDuration. tell
// looks the message up by id each time, so a message removed in between is simply not found.
void ConversationRows::markCopied(int row)
{
    if (row < 0 || row >= m_total)
        return;
    Entry &entry = *m_entries[size_t(locate(row).first)];
    const QUuid id = entry.id;
    // Captures this; the single shot is given this as its context, so it does not run after the
    // model is gone.
    const auto tell = [this](const QUuid &message, bool copied) {
        for (size_t e = 0; e < m_entries.size(); ++e) {
            Entry &shown = *m_entries[e];
            if (shown.id != message)
                continue;
            if (shown.copied != copied) {
                shown.copied = copied;
                if (shown.count() > 0)
                    Q_EMIT dataChanged(index(int(m_starts[e])), index(int(m_starts[e] + shown.count() - 1)), {CopiedRole});
                // The id goes out in the same uppercase, brace-less form that MessageIdRole gives.
                Q_EMIT copiedChanged(message.toString(QUuid::WithoutBraces).toUpper(), copied);
            }
            return;
        }
    };
    tell(id, true);
    // Each copy schedules its own end; the first to come ends the feedback.
    QTimer::singleShot(m_copiedDuration, this, [tell, id] { tell(id, false); });
}

bool ConversationRows::isCopied(const QString &messageId) const
{
    // The first entry with this id answers; when none has it, the answer is not copied.
    const QUuid id = QUuid::fromString(messageId);
    for (const auto &entry : m_entries) {
        if (entry->id == id)
            return entry->copied;
    }
    return false;
}

// Stores the horizontal scroll of the code block the row is in, keyed by message id and segment.
// Every row of the block, and rows remade later, then read the same offset. Rows without a segment
// are ignored.
void ConversationRows::setCodeScrollX(int row, qreal x)
{
    if (row < 0 || row >= m_total)
        return;
    const auto [e, local] = locate(row);
    const Entry &entry = *m_entries[size_t(e)];
    const int segment = entry.rows.rows().at(local).segment;
    if (segment < 0)
        return;
    QHash<int, qreal> &scrolls = m_codeScroll[entry.id];
    // An unchanged offset emits nothing; an offset never set reads as 0.
    if (scrolls.value(segment) == x)
        return;
    scrolls.insert(segment, x);
    const auto [first, count] = segmentRows(entry, segment);
    const qsizetype start = m_starts[size_t(e)];
    Q_EMIT dataChanged(index(int(start + first)), index(int(start + first + count - 1)), {CodeScrollXRole});
}

int ConversationRows::firstRowOf(int messageRow) const
{
    // -1 for a message index out of range.
    return messageRow >= 0 && size_t(messageRow) < m_starts.size() ? int(m_starts[size_t(messageRow)]) : -1;
}

int ConversationRows::rowCountOf(int messageRow) const
{
    return messageRow >= 0 && size_t(messageRow) < m_entries.size() ? int(m_entries[size_t(messageRow)]->count()) : 0;
}

int ConversationRows::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_total);
}

QVariant ConversationRows::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // Every role needs the entry and the local row, which are found by bisection over m_starts.
    const auto [e, local] = locate(index.row());
    const Entry &entry = *m_entries[size_t(e)];
    const MessageRow &row = entry.rows.rows().at(local);
    const bool prose = row.kind == MessageRow::Kind::prose;
    const bool code = row.kind == MessageRow::Kind::code;
    switch (role) {
    case MessageIdRole:
        return entry.id.toString(QUuid::WithoutBraces).toUpper();
    case SenderRole:
        return senderName(entry.sender);
    case KindRole:
        return kindName(row.kind);
    case GapRole:
        // Only a message's first row, when it is not the list's first row, adds the spacing. For
        // example, gap 4 reads 16 there and 4 elsewhere.
        return row.gap + (local == 0 && m_starts[size_t(e)] > 0 ? messageSpacing : 0);
    case AboveRole:
        return row.above;
    case BelowRole:
        return row.below;
    case BubbleFirstRole:
        return row.bubbleFirst;
    case BubbleLastRole:
        return row.bubbleLast;
    case MessageFirstRole:
        return local == 0;
    case BlockKindRole:
        return prose ? MarkdownStyle::kindName(row.blockKind) : QString();
    case MarkerRole:
        return row.marker;
    case RichTextRole:
        return prose ? row.text : QString();
    case HardLinesRole:
        return row.hardLines;
    case BlockIndexRole:
        return row.block;
    case PieceIndexRole:
        return row.piece;
    case LastPieceRole:
        return row.lastPiece;
    case TextXRole:
        return prose ? MarkdownStyle::textX(row.blockKind, row.marker) : 0.0;
    case TextFontRole:
        return MarkdownStyle::textFont(row.blockKind);
    case CodeRole:
        return code ? row.text : QString();
    case LanguageLabelRole:
        return row.kind == MessageRow::Kind::codeHeader ? row.text : QString();
    case CodeWidthRole:
        // Computed on each read; codeWidth also records it as shown, for widthsChanged.
        return code ? codeWidth(entry, row.segment) : 0.0;
    case CodeScrollXRole: {
        const auto scrolls = m_codeScroll.constFind(entry.id);
        return scrolls == m_codeScroll.constEnd() ? 0.0 : scrolls->value(row.segment);
    }
    case SegmentWidthRole: {
        if (!prose || row.blockKind != ParsedMarkdownBlock::Kind::divider)
            return 0.0;
        // Measured further than the segment's other dividers were told: they hear of it next.
        const auto before = entry.shownProseWidths.constFind(row.segment);
        const bool told = before != entry.shownProseWidths.constEnd();
        const qreal toldWidth = told ? *before : 0;
        const qreal width = proseWidth(entry, row.segment, QDeadlineTimer(m_measureSlice));
        if (told && width != toldWidth) {
            entry.proseWidthsUntold.insert(row.segment);
            if (!m_buildTimer.isActive())
                m_buildTimer.start();
        }
        return width;
    }
    case ContentWidthRole: {
        // System messages have no bubble, so no width is measured for them.
        if (entry.sender == MessageRows::Sender::system)
            return 0.0;
        // The same for the bubble's width: every row of it shows the same.
        const std::optional<qreal> before = entry.shownContentWidth;
        const qreal width = contentWidth(entry, QDeadlineTimer(m_measureSlice));
        if (before && *before != width) {
            entry.contentWidthUntold = true;
            if (!m_buildTimer.isActive())
                m_buildTimer.start();
        }
        return width;
    }
    case TextRole:
    case HasTextRole:
    case LatencyMsRole:
    case SourcesRole:
    case ImageDataRole: {
        if (!m_messages)
            return {};
        // Entries are indexed like the messages, so the entry's index is the message row.
        const int messageRow = int(e);
        const ChatMessage &message = m_messages->messages().at(messageRow);
        if (role == TextRole)
            return row.kind == MessageRow::Kind::badge ? message.text : QString();
        if (role == HasTextRole)
            return entry.hasText;
        if (role == LatencyMsRole)
            return message.latencyMs ? QVariant(message.latencyMs.value()) : QVariant();
        if (role == SourcesRole)
            return message.sources ? QVariant(message.sources.value()) : QVariant();
        // The image bytes go only to the picture row.
        return row.kind == MessageRow::Kind::picture && message.imageData ? QVariant(message.imageData.value()) : QVariant();
    }
    case CopiedRole:
        return entry.copied;
    case TextDirectionRole:
        // Only prose rows carry a direction; every other row uses the automatic direction.
        return int(prose ? row.direction : Qt::LayoutDirectionAuto);
    default:
        return {};
    }
}

QHash<int, QByteArray> ConversationRows::roleNames() const
{
    // The names that QML delegates use for the roles.
    return {{MessageIdRole, "messageId"},     {SenderRole, "sender"},
            {KindRole, "kind"},               {GapRole, "gap"},
            {AboveRole, "above"},             {BelowRole, "below"},
            {BubbleFirstRole, "bubbleFirst"}, {BubbleLastRole, "bubbleLast"},
            {MessageFirstRole, "messageFirst"}, {BlockKindRole, "blockKind"},
            {MarkerRole, "marker"},           {RichTextRole, "richText"},
            {HardLinesRole, "hardLines"},     {BlockIndexRole, "blockIndex"},
            {PieceIndexRole, "pieceIndex"},   {LastPieceRole, "lastPiece"},
            {TextXRole, "textX"},             {TextFontRole, "textFont"},
            {CodeRole, "code"},               {LanguageLabelRole, "languageLabel"},
            {CodeWidthRole, "codeWidth"},     {CodeScrollXRole, "codeScrollX"},
            {SegmentWidthRole, "segmentWidth"},
            {ContentWidthRole, "contentWidth"}, {TextRole, "text"},
            {HasTextRole, "hasText"},
            {LatencyMsRole, "latencyMs"},     {SourcesRole, "sources"},
            {ImageDataRole, "imageData"},     {CopiedRole, "copied"},
            {TextDirectionRole, "textDirection"}};
}

} // namespace orvanta
