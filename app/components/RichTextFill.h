#pragma once

#include <QColor>
#include <QQuickItem>
#include <QPointer>
#include <QQuickTextDocument>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace orvanta {

class MarkdownBlockModel;

// Keeps a TextEdit's document filled with a Markdown block's rich text (RichTextDocument::fill)
// whenever the text, the link colour or the line spacing changes: once when the item is complete,
// then after changes. The text is one row of a MarkdownBlockModel (`blocks` and `row`), read
// from the model when that row's text changes: a streamed block's growing text reaches the
// document without passing through the row's properties or the JavaScript heap at every change.
//
// Declared inside the TextEdit, as an item of no size that draws nothing: in a window, the
// changes of one frame fill the document once, when the frame polishes its items (before it
// lays out and draws them), so a stream's changes cost one layout of the text per frame and
// none between frames. Out of a window they fill it at once. It also turns the pointer into a
// hand over the TextEdit's links (a text cursor elsewhere), which the TextEdit does not do.
class RichTextFill : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    // The TextEdit's `textDocument`.
    Q_PROPERTY(QQuickTextDocument *document READ document WRITE setDocument NOTIFY documentChanged)
    // The model and the row whose rich text it shows.
    Q_PROPERTY(orvanta::MarkdownBlockModel *blocks READ blocks WRITE setBlocks NOTIFY blocksChanged)
    Q_PROPERTY(int row READ row WRITE setRow NOTIFY rowChanged)
    // What it shows: the row's rich text.
    Q_PROPERTY(QString richText READ richText NOTIFY richTextChanged)
    Q_PROPERTY(QColor linkColor READ linkColor WRITE setLinkColor NOTIFY linkColorChanged)
    Q_PROPERTY(qreal lineSpacing READ lineSpacing WRITE setLineSpacing NOTIFY lineSpacingChanged)

public:
    explicit RichTextFill(QQuickItem *parent = nullptr);

    QQuickTextDocument *document() const { return m_document; }
    void setDocument(QQuickTextDocument *document);
    MarkdownBlockModel *blocks() const { return m_blocks; }
    void setBlocks(MarkdownBlockModel *blocks);
    int row() const { return m_row; }
    void setRow(int row);
    QString richText() const { return m_richText; }
    QColor linkColor() const { return m_linkColor; }
    void setLinkColor(const QColor &color);
    qreal lineSpacing() const { return m_lineSpacing; }
    void setLineSpacing(qreal spacing);

    // Fills the document the first time, at once, once the TextEdit is complete (completing it
    // would replace anything filled before), so the item has its height before it is first laid
    // out; every change after that fills it again.
    Q_INVOKABLE void complete();

protected:
    void updatePolish() override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private Q_SLOTS:
    void showLinkHovered(const QString &link);

Q_SIGNALS:
    void documentChanged();
    void blocksChanged();
    void rowChanged();
    void richTextChanged();
    void linkColorChanged();
    void lineSpacingChanged();

private:
    // Takes the row's text from the model, and fills the document when it changed.
    void pull();
    // A change: fills the document with the next polish, or now without a window.
    void fill();
    void fillNow();

    QPointer<QQuickTextDocument> m_document;
    QPointer<MarkdownBlockModel> m_blocks;
    int m_row = -1;
    QString m_richText;
    QColor m_linkColor;
    qreal m_lineSpacing = 0;
    bool m_complete = false;
    bool m_pending = false;
    QPointer<QQuickItem> m_followed;   // the TextEdit whose hovered links it follows
};

} // namespace orvanta
