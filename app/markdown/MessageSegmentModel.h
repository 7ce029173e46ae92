#pragma once

#include "ChatMessageList.h"
#include "RevealingListModel.h"

#include "markdown/MessageSegment.h"
#include "markdown/MessageSegmentSplit.h"

#include <QPointer>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

namespace orvanta {

// The pieces of one message for ChatBubble: prose and fenced code, one row per piece in order
// (ChatBubbleText::parseSegments). Setting `text` splits it again from the piece the change
// reaches (MessageSegmentSplit) and changes only the rows whose piece changed, so a growing
// reply updates its last piece. New rows are shown a batch at a time (RevealingListModel).
// `empty` is an empty text, `blank` one of only white space (or empty).
//
// The text is set, or followed: given `messages` and `messageId`, the model takes the text of
// that message as the list shows it ("text" role), whenever the list changes it. A streamed
// reply's text then goes from the list to the split without passing through QML, where every
// copy of a long text would be one more object for the garbage collector.
class MessageSegmentModel : public RevealingListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(orvanta::ChatMessageList *messages READ messages WRITE setMessages NOTIFY messagesChanged)
    // The message's id as the list gives it ("messageId" role).
    Q_PROPERTY(QString messageId READ messageId WRITE setMessageId NOTIFY messageIdChanged)
    // What the bubble asks of the whole text, notified only when the answer changes, so a
    // streamed token does not hand the whole text to the bindings again.
    Q_PROPERTY(bool empty READ empty NOTIFY emptyChanged)
    Q_PROPERTY(bool blank READ blank NOTIFY blankChanged)

public:
    enum Roles {
        IsCodeRole = Qt::UserRole + 1,   // "isCode"
        LanguageRole,                    // "language": the code's language, "" when it names none
        LanguageLabelRole,               // "languageLabel": the code block's label ("CODE", "JSON")
        ContentRole,                     // "content"
    };
    Q_ENUM(Roles)

    explicit MessageSegmentModel(QObject *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    bool empty() const { return m_text.isEmpty(); }
    bool blank() const { return m_blank; }
    ChatMessageList *messages() const { return m_messages; }
    void setMessages(ChatMessageList *messages);
    QString messageId() const { return m_messageId; }
    void setMessageId(const QString &messageId);
    // The content of a shown row ("" past the end).
    QString contentAt(int row) const;

    // Every segment of the text, shown or not yet.
    const QList<MessageSegment> &segments() const { return m_split.segments(); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void textChanged();
    void emptyChanged();
    void blankChanged();
    void messagesChanged();
    void messageIdChanged();

protected:
    void revealMore() override;

private:
    void publish(qsizetype from);
    // Takes the followed message's text, finding its row again when `search`.
    void pull(bool search);

    QPointer<ChatMessageList> m_messages;
    QString m_messageId;
    QUuid m_followed;
    int m_row = -1;

    QString m_text;
    bool m_blank = true;
    qsizetype m_firstNonSpace = -1;   // in m_text; -1 while it is blank
    MessageSegmentSplit m_split;
    QList<MessageSegment> m_rows;     // the segments shown: the start of the split's
};

} // namespace orvanta
