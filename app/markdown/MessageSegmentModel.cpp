/*
 * Turns one message's text into list rows of prose and code segments for QML. The text is either
 * set directly or pulled from a ChatMessageList row found by its id. setText keeps the blank test
 * and the split incremental, then publish hands the split's segments to follow(), which touches
 * only differing rows and reveals new ones in batches that revealMore continues. pull finds the
 * followed row again after structural changes, and otherwise reuses the cached row while it still
 * holds the followed id.
 */
#include "MessageSegmentModel.h"

#include "ChatMessageList.h"

#include "markdown/ChatBubbleText.h"
#include "markdown/TextTrim.h"

namespace orvanta {

MessageSegmentModel::MessageSegmentModel(QObject *parent)
    : RevealingListModel(parent)
{
}

void MessageSegmentModel::setText(const QString &text)
{
    if (text == m_text)
        return;
    const bool wasEmpty = m_text.isEmpty();
    const bool wasBlank = m_blank;
    const qsizetype changed = TextTrim::commonPrefixLength(m_text, text);
    m_text = text;
    // Blank or not, told by the first character that is not white space. The text before the
    // change is as it was, so only a first one at or after the change needs looking for.
    if (m_firstNonSpace < 0 || m_firstNonSpace >= changed) {
        // With m_firstNonSpace 3 and changed 5 the old answer stands; with changed 2 the search
        // restarts at index 2 and may end at -1.
        m_firstNonSpace = -1;
        for (qsizetype i = changed; i < m_text.size(); ++i) {
            if (!m_text.at(i).isSpace()) {
                m_firstNonSpace = i;
                break;
            }
        }
    }
    // Blank covers empty too, since an empty text leaves m_firstNonSpace at -1.
    m_blank = m_firstNonSpace < 0;
    // The split's return value marks where its segments may first differ, so follow() compares
    // rows only from there.
    publish(m_split.update(m_text));
    Q_EMIT textChanged();
    // These fire only on a transition, so bindings on empty or blank do not rerun for every
    // streamed token.
    if (wasEmpty != m_text.isEmpty())
        Q_EMIT emptyChanged();
    if (wasBlank != m_blank)
        Q_EMIT blankChanged();
}

void MessageSegmentModel::publish(qsizetype from)
{
    // Every split makes new ids; a piece counts as changed only by what is shown.
    follow(m_rows, m_split.segments(), from,
           [](const MessageSegment &a, const MessageSegment &b) {
               QList<int> roles;
               if (a.isCode != b.isCode)
                   roles.append(IsCodeRole);
               // The label is derived from the language in data(), so both roles change together.
               if (a.language != b.language)
                   roles.append({LanguageRole, LanguageLabelRole});
               if (a.content != b.content)
                   roles.append(ContentRole);
               return roles;
           },
           [](const MessageSegment &segment) { return segment.content.size() + 1; });
}

void MessageSegmentModel::revealMore()
{
    // Passing the shown row count compares no shown row again; follow() only reveals the next
    // batch.
    publish(m_rows.size());
}

void MessageSegmentModel::setMessages(ChatMessageList *messages)
{
    if (messages == m_messages)
        return;
    if (m_messages)
        disconnect(m_messages, nullptr, this, nullptr);
    m_messages = messages;
    if (messages) {
        connect(messages, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &from, const QModelIndex &to, const QList<int> &roles) {
                    // Only a change covering the cached row and touching text, id or unnamed roles
                    // re-pulls, without a search, since pull checks the row's id anyway.
                    if (m_row >= from.row() && m_row <= to.row()
                        && (roles.isEmpty() || roles.contains(ChatMessageList::TextRole) || roles.contains(ChatMessageList::IdRole)))
                        pull(false);
                });
        // Inserts, removals, moves and resets shift row numbers, so the row is searched for again.
        for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            connect(messages, signal, this, [this] { pull(true); });
        connect(messages, &QAbstractItemModel::rowsMoved, this, [this] { pull(true); });
        connect(messages, &QAbstractItemModel::modelReset, this, [this] { pull(true); });
    }
    pull(true);
    Q_EMIT messagesChanged();
}

void MessageSegmentModel::setMessageId(const QString &messageId)
{
    if (messageId == m_messageId)
        return;
    m_messageId = messageId;
    // An id that does not parse gives a null uuid, which makes pull do nothing and keeps the last
    // text.
    m_followed = QUuid::fromString(messageId);
    pull(true);
    Q_EMIT messageIdChanged();
}

void MessageSegmentModel::pull(bool search)
{
    if (!m_messages || m_followed.isNull())
        return;
    const QList<ChatMessage> &list = m_messages->messages();
    if (search || m_row < 0 || m_row >= list.size() || list.at(m_row).id != m_followed)
        m_row = m_messages->indexOf(m_followed);
    // A message not found leaves the text as it was.
    if (m_row >= 0)
        setText(m_messages->shownText(list.at(m_row)));
}

QString MessageSegmentModel::contentAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).content : QString();
}

int MessageSegmentModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant MessageSegmentModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const MessageSegment &segment = m_rows.at(index.row());
    switch (role) {
    case IsCodeRole:
        return segment.isCode;
    case LanguageRole:
        // A segment with no language gives an empty string.
        return segment.language.value_or(QString());
    case LanguageLabelRole:
        return ChatBubbleText::codeLanguageLabel(segment.language);
    case ContentRole:
        return segment.content;
    default:
        return {};
    }
}

QHash<int, QByteArray> MessageSegmentModel::roleNames() const
{
    return {{IsCodeRole, "isCode"}, {LanguageRole, "language"}, {LanguageLabelRole, "languageLabel"},
            {ContentRole, "content"}};
}

} // namespace orvanta
