/*
 * Sets up the timer and setters behind the batched reveal of a subclass's rows. The single-shot
 * timer calls revealMore(), whose reveal() calls setRevealing, which restarts the timer while rows
 * still wait, so each batch comes one interval after the previous one ended.
 */
#include "RevealingListModel.h"

namespace orvanta {

RevealingListModel::RevealingListModel(QObject *parent)
    : QAbstractListModel(parent)
{
    // Armed again after each batch, so that frames and input come between two batches.
    m_revealTimer.setObjectName(QStringLiteral("revealRows"));
    m_revealTimer.setSingleShot(true);
    m_revealTimer.setInterval(defaultRevealInterval);
    connect(&m_revealTimer, &QTimer::timeout, this, [this] { revealMore(); });
}

void RevealingListModel::setRevealBudget(int budget)
{
    // A budget below one is raised to one.
    budget = std::max(1, budget);
    if (budget == m_revealBudget)
        return;
    m_revealBudget = budget;
    Q_EMIT revealBudgetChanged();
}

void RevealingListModel::setRevealInterval(int milliseconds)
{
    milliseconds = std::max(0, milliseconds);
    if (milliseconds == m_revealTimer.interval())
        return;
    m_revealTimer.setInterval(milliseconds);
    Q_EMIT revealIntervalChanged();
}

void RevealingListModel::setRevealing(bool revealing)
{
    // An already running countdown is left as it is, not restarted.
    if (revealing && !m_revealTimer.isActive())
        m_revealTimer.start();
    else if (!revealing)
        m_revealTimer.stop();
    if (revealing == m_revealing)
        return;
    m_revealing = revealing;
    Q_EMIT revealingChanged();
}

} // namespace orvanta
