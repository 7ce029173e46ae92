#include "TimedFlag.h"

#include <QTimer>

namespace orvanta {

TimedFlag::TimedFlag(QObject *parent)
    : QObject(parent)
{
}

void TimedFlag::setDuration(int milliseconds)
{
    milliseconds = std::max(0, milliseconds);
    if (milliseconds == m_duration)
        return;
    m_duration = milliseconds;
    Q_EMIT durationChanged();
}

void TimedFlag::raise()
{
    setActive(true);
    // Owned by this object: a view that goes away takes its pending falls with it. Precise: a
    // coarse timer may end the feedback up to 5 % early.
    QTimer::singleShot(m_duration, Qt::PreciseTimer, this, [this] { setActive(false); });
}

void TimedFlag::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    Q_EMIT activeChanged();
}

} // namespace orvanta
