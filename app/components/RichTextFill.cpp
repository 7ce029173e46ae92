#include "RichTextFill.h"

#include "MarkdownBlockModel.h"
#include "RichTextDocument.h"

#include <QCursor>

namespace orvanta {

RichTextFill::RichTextFill(QQuickItem *parent)
    : QQuickItem(parent)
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

void RichTextFill::setBlocks(MarkdownBlockModel *blocks)
{
    if (blocks == m_blocks)
        return;
    if (m_blocks)
        disconnect(m_blocks, nullptr, this, nullptr);
    m_blocks = blocks;
    if (blocks) {
        connect(blocks, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &from, const QModelIndex &to, const QList<int> &roles) {
                    if (m_row >= from.row() && m_row <= to.row()
                        && (roles.isEmpty() || roles.contains(MarkdownBlockModel::RichTextRole)))
                        pull();
                });
        connect(blocks, &QAbstractItemModel::modelReset, this, &RichTextFill::pull);
    }
    pull();
    Q_EMIT blocksChanged();
}

void RichTextFill::setRow(int row)
{
    if (row == m_row)
        return;
    m_row = row;
    pull();
    Q_EMIT rowChanged();
}

void RichTextFill::pull()
{
    const QString richText = m_blocks ? m_blocks->richTextAt(m_row) : QString();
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
    fillNow();
}

void RichTextFill::fill()
{
    // While the item is being made its properties arrive one by one: it is filled once, complete.
    if (!m_complete || !m_document)
        return;
    if (!window()) {
        fillNow();
        return;
    }
    // polish() takes the item into the window's next frame; more changes before it cost nothing.
    m_pending = true;
    polish();
}

void RichTextFill::fillNow()
{
    m_pending = false;
    if (m_document)
        RichTextDocument::fill(m_document->textDocument(), m_richText, m_linkColor, m_lineSpacing);
}

void RichTextFill::updatePolish()
{
    if (m_pending)
        fillNow();
}

void RichTextFill::itemChange(ItemChange change, const ItemChangeData &data)
{
    // A change still waiting when the item moves to another window is filled there; out of
    // any window nothing shows it, and the next change or window fills it.
    if (change == ItemSceneChange && m_pending && data.window)
        polish();
    if (change == ItemParentHasChanged && data.item != m_followed) {
        if (m_followed)
            disconnect(m_followed, nullptr, this, nullptr);
        m_followed = data.item;
        // By name: the TextEdit's class is not public API, its signal is.
        if (m_followed && m_followed->metaObject()->indexOfSignal("linkHovered(QString)") >= 0)
            connect(m_followed, SIGNAL(linkHovered(QString)), this, SLOT(showLinkHovered(QString)));
    }
    QQuickItem::itemChange(change, data);
}

void RichTextFill::showLinkHovered(const QString &link)
{
    if (m_followed)
        m_followed->setCursor(QCursor(link.isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor));
}

} // namespace orvanta
