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
// are removed, and new rows are shown in batches of about `revealBudget` characters (a row
// counts `rowCost` besides its characters, for the items it makes), one batch now and the next
// `revealInterval` milliseconds after the last one ended. A reply that arrives whole therefore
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
    static constexpr qsizetype rowCost = 1024;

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
    // `changedRoles(a, b)` names the roles in which two rows differ (none: the row stands);
    // `weight(row)` is its size in characters. A changed row tells the view its changed roles
    // only, so a growing block's delegate updates its text and nothing else.
    template<typename T, typename ChangedRoles, typename Weight>
    void follow(QList<T> &rows, const QList<T> &target, qsizetype from, ChangedRoles changedRoles, Weight weight)
    {
        const qsizetype common = std::min(rows.size(), target.size());
        for (qsizetype row = std::min(from, common); row < common; ++row) {
            const QList<int> roles = changedRoles(rows.at(row), target.at(row));
            if (roles.isEmpty())
                continue;
            rows[row] = target.at(row);
            Q_EMIT dataChanged(index(int(row)), index(int(row)), roles);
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
                spent += weight(target.at(end)) + rowCost;
                ++end;
            } while (end < target.size() && spent + weight(target.at(end)) + rowCost <= m_revealBudget);
            beginInsertRows({}, int(rows.size()), int(end - 1));
            for (qsizetype row = rows.size(); row < end; ++row)
                rows.append(target.at(row));
            endInsertRows();
        }
        setRevealing(rows.size() < target.size() || moreToCome());
    }

    // Whether the model has rows still to work out, besides those waiting to be shown.
    virtual bool moreToCome() const { return false; }

    // Called every `revealInterval` while rows wait: call reveal() with the model's lists.
    virtual void revealMore() = 0;

private:
    void setRevealing(bool revealing);

    int m_revealBudget = defaultRevealBudget;
    bool m_revealing = false;
    QTimer m_revealTimer;
};

} // namespace orvanta
