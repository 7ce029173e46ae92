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
    // Another row is shown at once: a list places its items by their height as soon as it gives
    // them their row.
    if (m_pending)
        fillNow();
    Q_EMIT rowChanged();
}

void DocumentFill::setModel(QAbstractItemModel *model)
{
    if (model == m_model)
        return;
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    if (model) {
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &from, const QModelIndex &to, const QList<int> &roles) {
                    if (m_row >= from.row() && m_row <= to.row() && (roles.isEmpty() || roles.contains(m_role)))
                        pull();
                });
        connect(model, &QAbstractItemModel::modelReset, this, &DocumentFill::pull);
    }
    follow();
    Q_EMIT modelChanged();
}

void DocumentFill::setRole(const QString &role)
{
    if (role == m_roleName)
        return;
    m_roleName = role;
    follow();
    Q_EMIT roleChanged();
}

void DocumentFill::follow()
{
    m_role = -1;
    if (m_model) {
        const QByteArray name = m_roleName.toUtf8();
        const QHash<int, QByteArray> names = m_model->roleNames();
        for (auto it = names.cbegin(); it != names.cend(); ++it) {
            if (it.value() == name) {
                m_role = it.key();
                break;
            }
        }
    }
    pull();
}

QString DocumentFill::rowText() const
{
    if (!m_model || m_role < 0 || m_row < 0 || m_row >= m_model->rowCount())
        return {};
    return m_model->data(m_model->index(m_row, 0), m_role).toString();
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
