#include "StoreWriteHold.h"

#include "platform/StoreGate.h"

#include <QCoreApplication>
#include <QThread>

namespace orvanta::test {

using namespace std::chrono_literals;

StoreWriteHold::StoreWriteHold()
{
    m_token = StoreGate::guard(
        [this] {
            if (QThread::currentThread() == QCoreApplication::instance()->thread())
                return true;
            std::unique_lock lock(m_mutex);
            m_held = true;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_released; });
            return true;
        },
        QStringLiteral("held by the test"));
}

StoreWriteHold::~StoreWriteHold()
{
    release();
    StoreGate::unguard(m_token);
}

bool StoreWriteHold::waitUntilHeld()
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, 10s, [this] { return m_held; });
}

void StoreWriteHold::release()
{
    std::lock_guard lock(m_mutex);
    m_released = true;
    m_changed.notify_all();
}

} // namespace orvanta::test
