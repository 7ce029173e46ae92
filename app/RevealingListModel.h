#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <algorithm>

namespace orvanta {

// A list model of rows recomputed from some input (a message's text, a piece of Markdown) that
// reaches the view as the smallest change, and never more new rows at once than a frame can
// lay out: rows that stay equal are left alone, a changed row emits dataChanged, rows that went
// are removed, and new rows are shown in batches of about `revealBudget` characters, one batch
// now and one every `revealInterval` milliseconds after. A reply that arrives whole therefore
// fills its bubble over a few frames instead of freezing the window for all of them, and a
// reply that grows by a token changes its last row only.
class RevealingListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
    // Characters of new rows shown per batch (at least one row per batch).
    Q_PROPERTY(int revealBudget READ revealBudget WRITE setRevealBudget NOTIFY revealBudgetChanged)
    Q_PROPERTY(int revealInterval READ revealInterval WRITE setRevealInterval NOTIFY revealIntervalChanged)
    // True while rows computed from the input are still waiting to be shown.
    Q_PROPERTY(bool revealing READ revealing NOTIFY revealingChanged)

public:
    static constexpr int defaultRevealBudget = 16 * 1024;
    static constexpr int defaultRevealInterval = 16;

    explicit RevealingListModel(QObject *parent = nullptr);

    int revealBudget() const { return m_revealBudget; }
    void setRevealBudget(int budget);
    int revealInterval() const { return m_revealTimer.interval(); }
    void setRevealInterval(int milliseconds);
    bool revealing() const { return m_revealing; }

Q_SIGNALS:
    void revealBudgetChanged();
    void revealIntervalChanged();
    void revealingChanged();

protected:
    // Makes the shown `rows` follow `target`, whose rows before `from` are known to equal them.
    // `same(a, b)` tells an unchanged row from a changed one; `weight(row)` is its size in
    // characters.
    template<typename T, typename Same, typename Weight>
    void follow(QList<T> &rows, const QList<T> &target, qsizetype from, Same same, Weight weight)
    {
        const qsizetype common = std::min(rows.size(), target.size());
        qsizetype firstChanged = -1;
        for (qsizetype row = std::min(from, common); row <= common; ++row) {
            const bool changed = row < common && !same(rows.at(row), target.at(row));
            if (changed) {
                rows[row] = target.at(row);
                if (firstChanged < 0)
                    firstChanged = row;
            } else if (firstChanged >= 0) {
                Q_EMIT dataChanged(index(int(firstChanged)), index(int(row - 1)));
                firstChanged = -1;
            }
        }
        if (target.size() < rows.size()) {
            beginRemoveRows({}, int(target.size()), int(rows.size() - 1));
            rows.resize(target.size());
            endRemoveRows();
        }
        reveal(rows, target, weight);
    }

    // Shows the next batch of `target`'s rows that `rows` lacks.
    template<typename T, typename Weight>
    void reveal(QList<T> &rows, const QList<T> &target, Weight weight)
    {
        if (rows.size() < target.size()) {
            qsizetype end = rows.size();
            qsizetype spent = 0;
            do {
                spent += weight(target.at(end));
                ++end;
            } while (end < target.size() && spent + weight(target.at(end)) <= m_revealBudget);
            beginInsertRows({}, int(rows.size()), int(end - 1));
            for (qsizetype row = rows.size(); row < end; ++row)
                rows.append(target.at(row));
            endInsertRows();
        }
        setRevealing(rows.size() < target.size());
    }

    // Called every `revealInterval` while rows wait: call reveal() with the model's lists.
    virtual void revealMore() = 0;

private:
    void setRevealing(bool revealing);

    int m_revealBudget = defaultRevealBudget;
    bool m_revealing = false;
    QTimer m_revealTimer;
};

} // namespace orvanta
