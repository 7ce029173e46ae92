#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace orvanta {

// One outcome that any number of coroutines wait for: a running piece of work (an ingestion,
// an engine reload) gives every caller that found it running its real result.
//
//   SharedCompletion<bool> done;                  // the work keeps one copy, the waiters others
//   …
//   SharedCompletion<bool> running = m_running;   // a copy in the waiter's frame
//   const bool result = co_await running;
//   …
//   done.complete(true);                          // every waiter resumes once, with true
//
// Why not co_await a "finished" signal: QCoro 0.8 resumes a signal await through a queued
// connection, so two emissions in one pass of the event loop resume the same waiter twice, the
// second time after it has finished and freed its frame. Here each waiter is listed once and
// taken off the list when it is scheduled, so it resumes exactly once; it resumes from the
// event loop (never inside complete(), which may run in the middle of its caller's work), on
// the application's thread, also when whoever completed it is gone by then.
//
// Copies share one state. The first complete() decides the value; later ones change nothing.
// Awaiting one that is complete does not suspend. Application thread only. The waiter must
// hold the completion it awaits in a variable (the awaiter does not keep the state alive, so
// it has no destructor inside the co_await expression, which g++ 12 would run twice).
template<typename T>
class SharedCompletion
{
    struct State
    {
        std::optional<T> value;
        std::vector<std::coroutine_handle<>> waiters;
    };

public:
    SharedCompletion()
        : m_state(std::make_shared<State>())
    {
    }

    bool isComplete() const { return m_state->value.has_value(); }
    // How many coroutines wait for it now.
    std::size_t waiting() const { return m_state->waiters.size(); }

    void complete(T value)
    {
        if (m_state->value)
            return;
        m_state->value.emplace(std::move(value));
        const std::vector<std::coroutine_handle<>> waiters = std::exchange(m_state->waiters, {});
        // Each resumes once: from its own queued call, whose state is kept alive by the call.
        for (const std::coroutine_handle<> waiter : waiters) {
            QObject *context = QCoreApplication::instance();
            if (!context) {
                waiter.resume();
                continue;
            }
            QMetaObject::invokeMethod(
                context, [state = m_state, waiter] { waiter.resume(); }, Qt::QueuedConnection);
        }
    }

    struct Awaiter
    {
        State *state;
        bool await_ready() const noexcept { return state->value.has_value(); }
        void await_suspend(std::coroutine_handle<> waiter) { state->waiters.push_back(waiter); }
        T await_resume() const { return *state->value; }
    };

    Awaiter operator co_await() const noexcept { return Awaiter{m_state.get()}; }

private:
    std::shared_ptr<State> m_state;
};

} // namespace orvanta
