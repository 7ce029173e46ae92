#pragma once

#include "DocumentFill.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace orvanta {

class MarkdownBlockModel;

// Keeps a TextEdit's document filled with a Markdown block's rich text (RichTextDocument::fill),
// the row `row` of a MarkdownBlockModel (`blocks`), whenever the text, the link colour or the
// line spacing changes. It also turns the pointer into a hand over the TextEdit's links (a text
// cursor elsewhere), which the TextEdit does not do.
class RichTextFill : public DocumentFill
{
    Q_OBJECT
    QML_ELEMENT
    // The model whose row `row` it shows.
    Q_PROPERTY(orvanta::MarkdownBlockModel *blocks READ blocks WRITE setBlocks NOTIFY blocksChanged)
    Q_PROPERTY(QColor linkColor READ linkColor WRITE setLinkColor NOTIFY linkColorChanged)
    Q_PROPERTY(qreal lineSpacing READ lineSpacing WRITE setLineSpacing NOTIFY lineSpacingChanged)

public:
    explicit RichTextFill(QQuickItem *parent = nullptr);

    MarkdownBlockModel *blocks() const { return m_blocks; }
    void setBlocks(MarkdownBlockModel *blocks);
    QColor linkColor() const { return m_linkColor; }
    void setLinkColor(const QColor &color);
    qreal lineSpacing() const { return m_lineSpacing; }
    void setLineSpacing(qreal spacing);

Q_SIGNALS:
    void blocksChanged();
    void linkColorChanged();
    void lineSpacingChanged();

protected:
    void pull() override;
    void fillDocument(QTextDocument *document) override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private Q_SLOTS:
    void showLinkHovered(const QString &link);

private:
    QPointer<MarkdownBlockModel> m_blocks;
    QString m_richText;   // the row's rich text, as last read
    QColor m_linkColor;
    qreal m_lineSpacing = 0;
    QPointer<QQuickItem> m_followed;   // the TextEdit whose hovered links it follows
};

} // namespace orvanta
