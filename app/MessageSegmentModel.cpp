#include "MessageSegmentModel.h"

#include "markdown/ChatBubbleText.h"

namespace orvanta {

MessageSegmentModel::MessageSegmentModel(QObject *parent)
    : ReplacingListModel(parent)
{
}

void MessageSegmentModel::setText(const QString &text)
{
    if (text == m_text)
        return;
    const bool wasEmpty = m_text.isEmpty();
    const bool wasBlank = m_blank;
    m_text = text;
    m_blank = ChatBubbleText::showsNothing(m_text, false);
    // Every split makes new ids; a piece counts as changed only by what is shown.
    replaceRows(m_segments, ChatBubbleText::parseSegments(m_text), [](const MessageSegment &a, const MessageSegment &b) {
        return a.isCode == b.isCode && a.language == b.language && a.content == b.content;
    });
    Q_EMIT textChanged();
    if (wasEmpty != m_text.isEmpty())
        Q_EMIT emptyChanged();
    if (wasBlank != m_blank)
        Q_EMIT blankChanged();
}

int MessageSegmentModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_segments.size());
}

QVariant MessageSegmentModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const MessageSegment &segment = m_segments.at(index.row());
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
