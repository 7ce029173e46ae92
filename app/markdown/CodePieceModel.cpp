/*
 * Keeps the rows of one code block in step with its text. Each change goes through CodePieceSplit,
 * which returns the first piece that may differ. publish then hands the pieces from there to
 * RevealingListModel's follow, along with a role comparison and a size per piece. revealMore
 * publishes again from the number of rows already shown.
 */
#include "CodePieceModel.h"

namespace orvanta {

CodePieceModel::CodePieceModel(QObject *parent)
    : RevealingListModel(parent)
{
    // Publishes the split of the empty code, so that later changes compare against a known
    // starting state.
    publish(m_split.update(m_code));
}

void CodePieceModel::setCode(const QString &code)
{
    if (code == m_code)
        return;
    m_code = code;
    publish(m_split.update(m_code));
    Q_EMIT codeChanged();
}

void CodePieceModel::publish(qsizetype from)
{
    // Two equal pieces report no changed role, and different ones report CodeRole; each piece
    // counts as its length plus one.
    follow(m_rows, m_split.pieces(), from,
           [](const QString &a, const QString &b) { return a == b ? QList<int>() : QList<int>{CodeRole}; },
           [](const QString &piece) { return piece.size() + 1; });
}

void CodePieceModel::revealMore()
{
    // Starting at the count of rows already shown asks for the pieces past them.
    publish(m_rows.size());
}

QString CodePieceModel::pieceAt(int row) const
{
    // Out-of-range rows, including negative ones, give an empty string rather than failing.
    return row >= 0 && row < m_rows.size() ? m_rows.at(row) : QString();
}

int CodePieceModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant CodePieceModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    return role == CodeRole ? QVariant(m_rows.at(index.row())) : QVariant();
}

QHash<int, QByteArray> CodePieceModel::roleNames() const
{
    return {{CodeRole, "code"}};
}

} // namespace orvanta
