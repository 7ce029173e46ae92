/*
 * Keeps the conversation as a list model and, beside it, three pieces of state: the shown
 * beginnings of texts over the byte limit (m_shortened), the UTF-8 size of the message last edited
 * in place (m_edited), and the kept prefix of the change being told (m_textChange). Every path
 * that alters messages (append, update and setText through changeRow, editText, remove,
 * replaceAll) brings m_shortened and m_edited up to date before the view reads the data.
 * m_textChange is set only for the length of one dataChanged emission.
 */
#include "ChatMessageList.h"

#include "OrvantaL10n.h"

#include "platform/DisplayFormats.h"
#include "platform/Graphemes.h"
#include "platform/GrowingText.h"
#include "platform/Utf8Size.h"

#include "markdown/TextTrim.h"

#include <algorithm>

namespace orvanta {

namespace {

// An absent value becomes an invalid QVariant, which QML reads as undefined.
template<typename T>
QVariant optionalVariant(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

// The roles whose values differ between two versions of one message.
QList<int> changedRoles(const ChatMessage &a, const ChatMessage &b)
{
    // An empty result means the two versions are equal field by field, and changeRow then emits
    // nothing.
    QList<int> roles;
    if (a.id != b.id)
        roles.append(ChatMessageList::IdRole);
    if (a.role != b.role)
        roles.append(ChatMessageList::RoleRole);
    if (a.text != b.text)
        roles.append(ChatMessageList::TextRole);
    if (a.timestamp != b.timestamp)
        roles.append(ChatMessageList::TimestampRole);
    if (a.latencyMs != b.latencyMs)
        roles.append(ChatMessageList::LatencyMsRole);
    if (a.imageData != b.imageData)
        roles.append(ChatMessageList::ImageDataRole);
    if (a.sources != b.sources)
        roles.append(ChatMessageList::SourcesRole);
    return roles;
}

} // namespace

ChatMessageList::ChatMessageList(QObject *parent)
    : QAbstractListModel(parent)
{
    // Only the bottom row of the range is checked, against the count at emission time. Inserts and
    // removals never reach this handler, since it listens to dataChanged alone.
    connect(this, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &, const QModelIndex &bottomRight) {
        if (bottomRight.row() == count() - 1)
            Q_EMIT lastChanged();
    });
}

void ChatMessageList::measure(const ChatMessage &message, std::optional<qsizetype> bytes)
{
    // With the size known, it is compared directly; otherwise the text is measured. A text under
    // the limit loses any shortened entry, and the emptiness check skips the hash lookup in the
    // usual case.
    if (bytes ? *bytes <= m_shownTextLimit : !Utf8Size::exceeds(message.text, m_shownTextLimit)) {
        if (!m_shortened.isEmpty())
            m_shortened.remove(message.id);
        return;
    }
    // The cut falls on a grapheme boundary at or before 65536 characters, so no character cluster
    // is split. Example: a 9 MiB reply under the default 8 MiB limit shows at most its first 65536
    // characters.
    const qsizetype length = GraphemeBoundaries(message.text).atOrBefore(shortenedLength);
    m_shortened.insert(message.id, message.text.left(length));
}

qsizetype ChatMessageList::shortenedPrefix(const QUuid &id) const
{
    const auto shortened = m_shortened.constFind(id);
    return shortened == m_shortened.constEnd() ? -1 : shortened->size();
}

qsizetype ChatMessageList::shownTextKept(const QUuid &id) const
{
    // Outside an emission m_textChange is empty, so this answers 0.
    return m_textChange && m_textChange->id == id ? m_textChange->kept : 0;
}

QString ChatMessageList::shownText(const ChatMessage &message) const
{
    if (m_shortened.isEmpty())
        return message.text;
    const auto shortened = m_shortened.constFind(message.id);
    if (shortened == m_shortened.constEnd())
        return message.text;
    // The size shown is that of the whole text, and the language is chosen when the text is read,
    // not when it was shortened.
    const QString size = DisplayFormats::byteCount(Utf8Size::of(message.text));
    const QString note = OrvantaL10n::shared().isSpanish()
        ? QStringLiteral("Mensaje demasiado largo para mostrarlo entero (%1): se muestra su principio. El historial lo guarda completo.")
        : QStringLiteral("Message too long to show in full (%1): showing its beginning. The history keeps all of it.");
    return *shortened + QStringLiteral("…\n\n") + note.arg(size);
}

int ChatMessageList::indexOf(const QUuid &id) const
{
    for (qsizetype row = m_messages.size() - 1; row >= 0; --row) {
        // From the end: the message being streamed is nearly always the last one.
        if (m_messages.at(row).id == id)
            return int(row);
    }
    return -1;
}

std::optional<ChatMessage> ChatMessageList::find(const QUuid &id) const
{
    const int row = indexOf(id);
    return row < 0 ? std::nullopt : std::optional<ChatMessage>(m_messages.at(row));
}

void ChatMessageList::append(const ChatMessage &message)
{
    const int row = count();
    // Measured before the insert signals so that a view reading the new row already gets the
    // shortened text.
    measure(message);
    beginInsertRows(QModelIndex(), row, row);
    m_messages.append(message);
    endInsertRows();
    Q_EMIT countChanged();
}

bool ChatMessageList::update(const ChatMessage &message)
{
    const int row = indexOf(message.id);
    if (row < 0)
        return false;
    changeRow(row, message);
    return true;
}

bool ChatMessageList::remove(const QUuid &id)
{
    const int row = indexOf(id);
    if (row < 0)
        return false;
    beginRemoveRows(QModelIndex(), row, row);
    // Both caches are dropped inside the remove signals, so no entry outlives its row.
    if (!m_shortened.isEmpty())
        m_shortened.remove(id);
    if (m_edited && m_edited->id == id)
        m_edited.reset();
    m_messages.removeAt(row);
    endRemoveRows();
    Q_EMIT countChanged();
    return true;
}

bool ChatMessageList::setText(const QUuid &id, const QString &text)
{
    const int row = indexOf(id);
    if (row < 0)
        return false;
    // A copy goes through changeRow, which works out the kept prefix from the common start of the
    // old and new texts.
    ChatMessage message = m_messages.at(row);
    message.text = text;
    changeRow(row, message);
    return true;
}

bool ChatMessageList::editText(const QUuid &id, qsizetype keep, QStringView append)
{
    const int row = indexOf(id);
    if (row < 0)
        return false;
    QString &text = m_messages[row].text;
    // A negative keep becomes 0 and one past the end becomes the text's size. An edit that leaves
    // the tail as it is returns true and emits nothing.
    keep = std::clamp<qsizetype>(keep, 0, text.size());
    if (QStringView(text).mid(keep) == append)
        return true;
    // The size in UTF-8 follows the edit: what goes out and what comes in, from a place that
    // does not part a surrogate pair.
    std::optional<qsizetype> bytes;
    // If keep falls between a surrogate pair, the count starts one unit earlier. Example: with a
    // high surrogate at index 4 and keep 5, whole is 4, so the pair's four bytes are taken out and
    // counted again as one unit.
    const qsizetype whole = keep > 0 && text.at(keep - 1).isHighSurrogate() ? keep - 1 : keep;
    // The cached size is used only when it belongs to this message; otherwise the whole text is
    // measured after the edit.
    if (m_edited && m_edited->id == id)
        bytes = m_edited->bytes - Utf8Size::of(QStringView(text).sliced(whole));
    // Read before truncating, because measure below replaces the entry.
    const qsizetype shortenedBefore = shortenedPrefix(id);
    text.truncate(keep);
    // A text edited a piece at a time is a reply streaming in, which is cut at the limit of what
    // is shown (the reply's own limit): past a million characters it grows into room for that.
    GrowingText::append(text, append, m_shownTextLimit);
    if (bytes)
        *bytes += Utf8Size::of(QStringView(text).sliced(whole));
    else
        bytes = Utf8Size::of(text);
    m_edited = Size{id, *bytes};
    measure(m_messages.at(row), bytes);
    qsizetype kept = keep;
    // The view may reuse only what both the old and the new shown text begin with. Example: keep
    // 100000 with a shown prefix of 65536 gives kept 65536, since past the prefix comes the note.
    for (const qsizetype shortened : {shortenedBefore, shortenedPrefix(id)}) {
        if (shortened >= 0)
            kept = std::min(kept, shortened);
    }
    // Set only around the emission, so handlers running during the emit can read it through
    // shownTextKept; it is reset at once afterwards.
    m_textChange = TextChange{id, kept};
    const QModelIndex at = index(row);
    Q_EMIT dataChanged(at, at, {TextRole});
    m_textChange.reset();
    return true;
}

void ChatMessageList::changeRow(int row, const ChatMessage &message)
{
    const QList<int> roles = changedRoles(m_messages.at(row), message);
    if (roles.isEmpty())
        return;
    // When the text and id are unchanged, kept stays 0.
    qsizetype kept = 0;
    if (roles.contains(TextRole) || roles.contains(IdRole)) {
        const qsizetype shortenedBefore = shortenedPrefix(m_messages.at(row).id);
        // A new id is a different message, so nothing of the old shown text counts as kept.
        if (!roles.contains(IdRole))
            kept = TextTrim::commonPrefixLength(m_messages.at(row).text, message.text);
        m_shortened.remove(m_messages.at(row).id);
        // The text is replaced whole, so a cached size for either id no longer holds.
        if (m_edited && (m_edited->id == m_messages.at(row).id || m_edited->id == message.id))
            m_edited.reset();
        measure(message);
        for (const qsizetype shortened : {shortenedBefore, shortenedPrefix(message.id)}) {
            if (shortened >= 0)
                kept = std::min(kept, shortened);
        }
    }
    m_messages[row] = message;
    m_textChange = TextChange{message.id, kept};
    const QModelIndex at = index(row);
    Q_EMIT dataChanged(at, at, roles);
    m_textChange.reset();
}

void ChatMessageList::replaceAll(const QList<ChatMessage> &messages)
{
    // An equal list avoids a reset that would rebuild every delegate.
    if (messages == m_messages)
        return;
    const bool countChanges = messages.size() != m_messages.size();
    beginResetModel();
    m_messages = messages;
    // Old ids may be gone, so both caches start over, and every new message is measured again.
    m_shortened.clear();
    m_edited.reset();
    for (const ChatMessage &message : m_messages)
        measure(message);
    endResetModel();
    if (countChanges)
        Q_EMIT countChanged();
}

int ChatMessageList::rowCount(const QModelIndex &parent) const
{
    // A flat list: any valid parent has no children.
    return parent.isValid() ? 0 : count();
}

QVariant ChatMessageList::data(const QModelIndex &index, int role) const
{
    // Rejects an invalid index, a row out of range or a child index.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ChatMessage &message = m_messages.at(index.row());
    switch (role) {
    case IdRole:
        return message.id.toString(QUuid::WithoutBraces).toUpper();
    case RoleRole:
        return ChatMessage::rawValue(message.role);
    case TextRole:
        // The view gets the shown text, which may be shortened, never the stored text.
        return shownText(message);
    case TimestampRole:
        return message.timestamp;
    case LatencyMsRole:
        return optionalVariant(message.latencyMs);
    case ImageDataRole:
        return optionalVariant(message.imageData);
    case SourcesRole:
        return optionalVariant(message.sources);
    default:
        return {};
    }
}

QHash<int, QByteArray> ChatMessageList::roleNames() const
{
    return {
        {IdRole, "messageId"},
        {RoleRole, "role"},
        {TextRole, "text"},
        {TimestampRole, "timestamp"},
        {LatencyMsRole, "latencyMs"},
        {ImageDataRole, "imageData"},
        {SourcesRole, "sources"},
    };
}

} // namespace orvanta
