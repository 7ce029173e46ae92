#include "RichTextFill.h"

#include "RichTextDocument.h"

namespace orvanta {

RichTextFill::RichTextFill(QObject *parent)
    : QObject(parent)
{
}

void RichTextFill::setDocument(QQuickTextDocument *document)
{
    if (document == m_document)
        return;
    m_document = document;
    fill();
    Q_EMIT documentChanged();
}

void RichTextFill::setRichText(const QString &richText)
{
    if (richText == m_richText)
        return;
    m_richText = richText;
    fill();
    Q_EMIT richTextChanged();
}

void RichTextFill::setLinkColor(const QColor &color)
{
    if (color == m_linkColor)
        return;
    m_linkColor = color;
    fill();
    Q_EMIT linkColorChanged();
}

void RichTextFill::setLineSpacing(qreal spacing)
{
    if (spacing == m_lineSpacing)
        return;
    m_lineSpacing = spacing;
    fill();
    Q_EMIT lineSpacingChanged();
}

void RichTextFill::complete()
{
    m_complete = true;
    fill();
}

void RichTextFill::fill()
{
    // While the item is being made its properties arrive one by one: it is filled once, complete.
    if (!m_complete || !m_document)
        return;
    RichTextDocument::fill(m_document->textDocument(), m_richText, m_linkColor, m_lineSpacing);
}

} // namespace orvanta
