#include "ChatMessageList.h"

#include <algorithm>

namespace orvanta {

namespace {

template<typename T>
QVariant optionalVariant(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

// The roles whose values differ between two versions of one message.
QList<int> changedRoles(const ChatMessage &a, const ChatMessage &b)
{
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
    keep = std::clamp<qsizetype>(keep, 0, text.size());
    if (QStringView(text).mid(keep) == append)
        return true;
    text.truncate(keep);
    text.append(append);
    const QModelIndex at = index(row);
    Q_EMIT dataChanged(at, at, {TextRole});
    return true;
}

void ChatMessageList::changeRow(int row, const ChatMessage &message)
{
    const QList<int> roles = changedRoles(m_messages.at(row), message);
    if (roles.isEmpty())
        return;
    m_messages[row] = message;
    const QModelIndex at = index(row);
    Q_EMIT dataChanged(at, at, roles);
}

void ChatMessageList::replaceAll(const QList<ChatMessage> &messages)
{
    if (messages == m_messages)
        return;
    const bool countChanges = messages.size() != m_messages.size();
    beginResetModel();
    m_messages = messages;
    endResetModel();
    if (countChanges)
        Q_EMIT countChanged();
}

int ChatMessageList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant ChatMessageList::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ChatMessage &message = m_messages.at(index.row());
    switch (role) {
    case IdRole:
        return message.id.toString(QUuid::WithoutBraces).toUpper();
    case RoleRole:
        return ChatMessage::rawValue(message.role);
    case TextRole:
        return message.text;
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
