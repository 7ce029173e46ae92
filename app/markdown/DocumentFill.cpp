#include "DocumentFill.h"

namespace orvanta {

DocumentFill::DocumentFill(QQuickItem *parent)
    : QQuickItem(parent)
{
}

void DocumentFill::setDocument(QQuickTextDocument *document)
{
    if (document == m_document)
        return;
    m_document = document;
    changed();
    Q_EMIT documentChanged();
}

void DocumentFill::setRow(int row)
{
    if (row == m_row)
        return;
    m_row = row;
    pull();
    Q_EMIT rowChanged();
}

void DocumentFill::follow(QAbstractItemModel *model, int role)
{
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    if (model) {
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this, role](const QModelIndex &from, const QModelIndex &to, const QList<int> &roles) {
                    if (m_row >= from.row() && m_row <= to.row() && (roles.isEmpty() || roles.contains(role)))
                        pull();
                });
        connect(model, &QAbstractItemModel::modelReset, this, &DocumentFill::pull);
    }
    pull();
}

void DocumentFill::complete()
{
    m_complete = true;
    fillNow();
}

void DocumentFill::changed()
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

void DocumentFill::fillNow()
{
    m_pending = false;
    if (m_document)
        fillDocument(m_document->textDocument());
}

void DocumentFill::updatePolish()
{
    if (m_pending)
        fillNow();
}

void DocumentFill::itemChange(ItemChange change, const ItemChangeData &data)
{
    // A change still waiting when the item moves to another window is filled there; out of
    // any window nothing shows it, and the next change or window fills it.
    if (change == ItemSceneChange && m_pending && data.window)
        polish();
    QQuickItem::itemChange(change, data);
}

} // namespace orvanta
