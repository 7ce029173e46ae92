#pragma once

#include "ChatMessage.h"

#include <QAbstractListModel>
#include <QList>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

namespace orvanta {

// AppModel's `messages`: the conversation, oldest first, as a list model the chat view's
// ListView binds to. Changes reach the view as the smallest model signals: appending inserts
// one row, and a streamed token that changes a reply's text changes that row's text role only,
// so a long chat never rebuilds while an answer streams in. Writes that change nothing emit
// nothing. GUI thread only.
class ChatMessageList : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The conversation belongs to AppModel.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    // One role per field a view shows. Absent optional fields read as an invalid QVariant
    // (undefined in QML); "messageId" because "id" is taken in QML delegates.
    enum Roles {
        IdRole = Qt::UserRole + 1,   // "messageId": the id as text without braces
        RoleRole,                    // "role": "user", "robot" or "system"
        TextRole,                    // "text"
        TimestampRole,               // "timestamp": a date
        LatencyMsRole,               // "latencyMs": a number
        ImageDataRole,               // "imageData": the picture's bytes
        SourcesRole,                 // "sources": a list of texts
    };
    Q_ENUM(Roles)

    explicit ChatMessageList(QObject *parent = nullptr);

    int count() const { return int(m_messages.size()); }
    const QList<ChatMessage> &messages() const { return m_messages; }
    // The row of the message with this id, or -1.
    int indexOf(const QUuid &id) const;
    std::optional<ChatMessage> find(const QUuid &id) const;

    // Adds one row at the end.
    void append(const ChatMessage &message);
    // Replaces the message with the same id; dataChanged names only the roles that changed.
    // False when no message has that id.
    bool update(const ChatMessage &message);
    // The streaming path: the text of one message. False when no message has that id.
    bool setText(const QUuid &id, const QString &text);
    // Takes one row out. False when no message has that id.
    bool remove(const QUuid &id);
    // The whole conversation at once (loading the history, a new conversation): one reset,
    // or nothing when the list is the same.
    void replaceAll(const QList<ChatMessage> &messages);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    void changeRow(int row, const ChatMessage &message);

    QList<ChatMessage> m_messages;
};

} // namespace orvanta
