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

    // A message whose text is larger than this many bytes (UTF-8) keeps its text (history, export,
    // prompts) but shows only its beginning, with a note: no view lays out or parses all of it.
    // Set before any message is added.
    void setShownTextLimit(qsizetype bytes) { m_shownTextLimit = bytes; }
    qsizetype shownTextLimit() const { return m_shownTextLimit; }
    // How many characters such a message shows.
    static constexpr qsizetype shortenedLength = 64 * 1024;
    // The text the view gets for `message` ("text" role).
    QString shownText(const ChatMessage &message) const;
    // While the change of a message's text is told (dataChanged with the text role): how many
    // characters at the start of its shown text are as they were before it; 0 for another
    // message. A view that follows a long reply works out again only what follows.
    qsizetype shownTextKept(const QUuid &id) const;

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
    // The same as an edit in place: the text's first `keep` characters, then `append`. A reply
    // that grows by a token costs the token, not the reply (unless a view holds the old text).
    bool editText(const QUuid &id, qsizetype keep, QStringView append);
    // Removes the message with this id (one row). False when there is none.
    bool remove(const QUuid &id);
    // The whole conversation at once (loading the history, a new conversation): one reset,
    // or nothing when the list is the same.
    void replaceAll(const QList<ChatMessage> &messages);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();
    // After any dataChanged that reaches the last message: what a view that follows the end of
    // the conversation listens to, without a model index and a list of roles to convert for
    // each streamed change.
    void lastChanged();

private:
    void changeRow(int row, const ChatMessage &message);
    // Keeps m_shortened up to date for one message's text, whose size in UTF-8 is `bytes` when
    // known.
    void measure(const ChatMessage &message, std::optional<qsizetype> bytes = std::nullopt);
    // The shown beginning of a shortened message, or -1.
    qsizetype shortenedPrefix(const QUuid &id) const;

    QList<ChatMessage> m_messages;
    qsizetype m_shownTextLimit = 8 * 1024 * 1024;
    // The shown beginnings of the messages over the limit, by id.
    QHash<QUuid, QString> m_shortened;
    // The size in UTF-8 of the message last edited in place: a reply that grows is not measured
    // whole again at every token.
    struct Size
    {
        QUuid id;
        qsizetype bytes;
    };
    std::optional<Size> m_edited;
    // The change of a text being told, and how much of its shown start it kept.
    struct TextChange
    {
        QUuid id;
        qsizetype kept;
    };
    std::optional<TextChange> m_textChange;
};

} // namespace orvanta
