#pragma once

#include <QColor>
#include <QQuickItem>
#include <QPointer>
#include <QQuickTextDocument>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace orvanta {

// Keeps a TextEdit's document filled with a Markdown block's rich text (RichTextDocument::fill)
// whenever the text, the link colour or the line spacing changes: once when the item is complete,
// then after changes, straight from the property without a script in between, so a streamed
// block's growing text is never copied into the JavaScript heap.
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
    Q_PROPERTY(QString richText READ richText WRITE setRichText NOTIFY richTextChanged)
    Q_PROPERTY(QColor linkColor READ linkColor WRITE setLinkColor NOTIFY linkColorChanged)
    Q_PROPERTY(qreal lineSpacing READ lineSpacing WRITE setLineSpacing NOTIFY lineSpacingChanged)

public:
    explicit RichTextFill(QQuickItem *parent = nullptr);

    QQuickTextDocument *document() const { return m_document; }
    void setDocument(QQuickTextDocument *document);
    QString richText() const { return m_richText; }
    void setRichText(const QString &richText);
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
    void richTextChanged();
    void linkColorChanged();
    void lineSpacingChanged();

private:
    // A change: fills the document with the next polish, or now without a window.
    void fill();
    void fillNow();

    QPointer<QQuickTextDocument> m_document;
    QString m_richText;
    QColor m_linkColor;
    qreal m_lineSpacing = 0;
    bool m_complete = false;
    bool m_pending = false;
    QPointer<QQuickItem> m_followed;   // the TextEdit whose hovered links it follows
};

} // namespace orvanta
