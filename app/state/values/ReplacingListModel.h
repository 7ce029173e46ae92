#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

namespace orvanta {

// A list model whose rows are recomputed as a whole from some input (a message text, a
// Markdown text) but reach the view as the smallest change: rows that stay equal are left
// alone, a changed row emits dataChanged, and only the tail is inserted or removed. While a
// reply streams in, a token therefore touches the last row, not every row of the list.
class ReplacingListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS

public:
    using QAbstractListModel::QAbstractListModel;

protected:
    // Makes `rows` equal to `next`; `same(a, b)` tells equal rows apart from changed ones.
    template<typename T, typename Same>
    void replaceRows(QList<T> &rows, QList<T> next, Same same)
    {
        const qsizetype common = std::min(rows.size(), next.size());
        qsizetype firstChanged = -1;
        for (qsizetype row = 0; row <= common; ++row) {
            const bool changed = row < common && !same(rows.at(row), next.at(row));
            if (changed) {
                rows[row] = std::move(next[row]);
                if (firstChanged < 0)
                    firstChanged = row;
            } else if (firstChanged >= 0) {
                Q_EMIT dataChanged(index(int(firstChanged)), index(int(row - 1)));
                firstChanged = -1;
            }
        }
        if (next.size() > rows.size()) {
            beginInsertRows({}, int(rows.size()), int(next.size() - 1));
            for (qsizetype row = rows.size(); row < next.size(); ++row)
                rows.append(std::move(next[row]));
            endInsertRows();
        } else if (next.size() < rows.size()) {
            beginRemoveRows({}, int(next.size()), int(rows.size() - 1));
            rows.remove(next.size(), rows.size() - next.size());
            endRemoveRows();
        }
    }
};

} // namespace orvanta
