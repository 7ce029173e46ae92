#pragma once

#include "ReplacingListModel.h"

#include "markdown/MessageSegment.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

namespace orvanta {

// The pieces of one message for ChatBubble: prose and fenced code, one row per piece in order
// (ChatBubbleText::parseSegments). Setting `text` splits it again and changes only the rows
// whose piece changed, so a growing reply updates its last piece. `empty` is an empty text,
// `blank` one of only white space (or empty).
class MessageSegmentModel : public ReplacingListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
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

    const QList<MessageSegment> &segments() const { return m_segments; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void textChanged();
    void emptyChanged();
    void blankChanged();

private:
    QString m_text;
    bool m_blank = true;
    QList<MessageSegment> m_segments;
};

} // namespace orvanta
