#include "StoreGate.h"

#include "log/OrvantaLog.h"

#include <QFileInfo>

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

namespace orvanta {

namespace {

struct Guard
{
    quint64 token = 0;
    StoreGate::Check check;
    QString why;
};

struct State
{
    std::mutex mutex;
    std::shared_ptr<const Guard> guard;
    quint64 lastToken = 0;
    QString closedBecause;
    std::atomic<bool> closed{false};
};

State &state()
{
    // Never destroyed: a worker may still write while the process ends.
    static State *const instance = new State;
    return *instance;
}

} // namespace

quint64 StoreGate::guard(Check check, QString why)
{
    State &s = state();
    const std::lock_guard<std::mutex> locked(s.mutex);
    auto guard = std::make_shared<Guard>();
    guard->token = ++s.lastToken;
    guard->check = std::move(check);
    guard->why = std::move(why);
    s.guard = std::move(guard);
    return s.lastToken;
}

void StoreGate::unguard(quint64 token)
{
    State &s = state();
    std::shared_ptr<const Guard> lifted;
    const std::lock_guard<std::mutex> locked(s.mutex);
    if (s.guard && s.guard->token == token)
        lifted = std::exchange(s.guard, nullptr);
}

void StoreGate::close(const QString &why)
{
    State &s = state();
    {
        const std::lock_guard<std::mutex> locked(s.mutex);
        if (s.closed.exchange(true))
            return;
        s.closedBecause = why;
    }
    OrvantaLog::warn(QStringLiteral("Store writes stopped: ") + why);
}

QString StoreGate::refusal()
{
    return QStringLiteral("Writes stopped: another launch has taken this app's place");
}

bool StoreGate::isClosed()
{
    return state().closed.load();
}

bool StoreGate::allows(const QString &path)
{
    State &s = state();
    std::shared_ptr<const Guard> guard;
    if (!s.closed.load()) {
        {
            const std::lock_guard<std::mutex> locked(s.mutex);
            guard = s.guard;
        }
        if (!guard || guard->check())
            return true;
        close(guard->why);
    }
    QString why;
    {
        const std::lock_guard<std::mutex> locked(s.mutex);
        why = s.closedBecause;
    }
    OrvantaLog::warn(QStringLiteral("Store write refused (%1): %2").arg(why, QFileInfo(path).fileName()));
    return false;
}

} // namespace orvanta
