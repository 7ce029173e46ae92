#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace orvanta {

// Keeps a TextEdit's document filled with a Markdown block's rich text (RichTextDocument::fill)
// whenever the text, the link colour or the line spacing changes: once when the item is complete,
// then once per change, straight from the property without a script in between, so a streamed
// block's growing text is never copied into the JavaScript heap.
class RichTextFill : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The TextEdit's `textDocument`.
    Q_PROPERTY(QQuickTextDocument *document READ document WRITE setDocument NOTIFY documentChanged)
    Q_PROPERTY(QString richText READ richText WRITE setRichText NOTIFY richTextChanged)
    Q_PROPERTY(QColor linkColor READ linkColor WRITE setLinkColor NOTIFY linkColorChanged)
    Q_PROPERTY(qreal lineSpacing READ lineSpacing WRITE setLineSpacing NOTIFY lineSpacingChanged)

public:
    explicit RichTextFill(QObject *parent = nullptr);

    QQuickTextDocument *document() const { return m_document; }
    void setDocument(QQuickTextDocument *document);
    QString richText() const { return m_richText; }
    void setRichText(const QString &richText);
    QColor linkColor() const { return m_linkColor; }
    void setLinkColor(const QColor &color);
    qreal lineSpacing() const { return m_lineSpacing; }
    void setLineSpacing(qreal spacing);

    // Fills the document the first time, once the TextEdit is complete (completing it would
    // replace anything filled before); every change after that fills it again at once.
    Q_INVOKABLE void complete();

Q_SIGNALS:
    void documentChanged();
    void richTextChanged();
    void linkColorChanged();
    void lineSpacingChanged();

private:
    void fill();

    QPointer<QQuickTextDocument> m_document;
    QString m_richText;
    QColor m_linkColor;
    qreal m_lineSpacing = 0;
    bool m_complete = false;
};

} // namespace orvanta
