#include "MessageSegmentModel.h"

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
        m_firstNonSpace = -1;
        for (qsizetype i = changed; i < m_text.size(); ++i) {
            if (!m_text.at(i).isSpace()) {
                m_firstNonSpace = i;
                break;
            }
        }
    }
    m_blank = m_firstNonSpace < 0;
    publish(m_split.update(m_text));
    Q_EMIT textChanged();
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
               return a.isCode == b.isCode && a.language == b.language && a.content == b.content;
           },
           [](const MessageSegment &segment) { return segment.content.size() + 1; });
}

void MessageSegmentModel::revealMore()
{
    publish(m_rows.size());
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
