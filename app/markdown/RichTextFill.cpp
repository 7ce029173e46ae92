/*
 * Keeps a TextEdit's document in step with one model row's rich text, link colour, line spacing
 * and direction. pull() and each setter store a new value and call changed() only when it differs
 * from the stored one, and fillDocument() hands all four values to RichTextDocument::fill. It also
 * follows the parent item's linkHovered signal to switch the pointer between a hand and a text
 * cursor.
 */
#include "RichTextFill.h"

#include "RichTextDocument.h"

#include <QCursor>

namespace orvanta {

RichTextFill::RichTextFill(QQuickItem *parent)
    : DocumentFill(parent)
{
    setRole(QStringLiteral("richText"));
}

void RichTextFill::pull()
{
    const QString richText = rowText();
    if (richText == m_richText)
        return;
    m_richText = richText;
    changed();
}

void RichTextFill::setLinkColor(const QColor &color)
{
    if (color == m_linkColor)
        return;
    m_linkColor = color;
    changed();
    Q_EMIT linkColorChanged();
}

void RichTextFill::setLineSpacing(qreal spacing)
{
    if (spacing == m_lineSpacing)
        return;
    m_lineSpacing = spacing;
    changed();
    Q_EMIT lineSpacingChanged();
}

void RichTextFill::setDirection(Qt::LayoutDirection direction)
{
    if (direction == m_direction)
        return;
    m_direction = direction;
    changed();
    Q_EMIT directionChanged();
}

void RichTextFill::fillDocument(QTextDocument *document)
{
    RichTextDocument::fill(document, m_richText, m_linkColor, m_lineSpacing, m_direction);
}

void RichTextFill::itemChange(ItemChange change, const ItemChangeData &data)
{
    // Reconnects only on a real parent change; the old parent is disconnected first, so hovers
    // over a former TextEdit no longer move the pointer.
    if (change == ItemParentHasChanged && data.item != m_followed) {
        if (m_followed)
            disconnect(m_followed, nullptr, this, nullptr);
        m_followed = data.item;
        // By name: the TextEdit's class is not public API, its signal is.
        if (m_followed && m_followed->metaObject()->indexOfSignal("linkHovered(QString)") >= 0)
            connect(m_followed, SIGNAL(linkHovered(QString)), this, SLOT(showLinkHovered(QString)));
    }
    DocumentFill::itemChange(change, data);
}

void RichTextFill::showLinkHovered(const QString &link)
{
    // An empty link means the pointer has left every link, so the text cursor comes back.
    if (m_followed)
        m_followed->setCursor(QCursor(link.isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor));
}

} // namespace orvanta
