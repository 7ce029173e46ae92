#pragma once

#include "ReplacingListModel.h"

#include "markdown/ParsedMarkdownBlock.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

namespace orvanta {

// The blocks of one piece of Markdown prose for StructuredMarkdownView, one row per block in
// order. Setting `content` parses it again (MarkdownBlockParser) and changes only the rows
// whose block changed, so a growing reply updates its last block instead of rebuilding the
// stack. Each row's text comes as safe rich text (MarkdownInlineRenderer).
class MarkdownBlockModel : public ReplacingListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString content READ content WRITE setContent NOTIFY contentChanged)

public:
    enum Roles {
        KindRole = Qt::UserRole + 1,   // "kind": "h1", "h2", "h3", "bullet", "numbered", "quote", "paragraph", "divider"
        MarkerRole,                    // "marker": a numbered item's marker as written, else ""
        RichTextRole,                  // "richText": the block's text for a RichText item, "" for a divider
    };
    Q_ENUM(Roles)

    explicit MarkdownBlockModel(QObject *parent = nullptr);

    QString content() const { return m_content; }
    void setContent(const QString &content);

    const QList<ParsedMarkdownBlock> &blocks() const { return m_blocks; }

    static QString kindName(ParsedMarkdownBlock::Kind kind);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void contentChanged();

private:
    QString m_content;
    QList<ParsedMarkdownBlock> m_blocks;
};

} // namespace orvanta
