#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <mutex>

namespace orvanta::test {

// Holds every store write made off the GUI thread (the history writer's, say) at the store gate,
// which every write asks, until release(): what waits behind a write in flight can then be seen.
// Writes on the GUI thread go through.
class StoreWriteHold
{
public:
    StoreWriteHold();
    ~StoreWriteHold();
    StoreWriteHold(const StoreWriteHold &) = delete;
    StoreWriteHold &operator=(const StoreWriteHold &) = delete;

    // Waits (10 s at most) until a write is held.
    bool waitUntilHeld();
    void release();

private:
    quint64 m_token = 0;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_released = false;
};

} // namespace orvanta::test
