#pragma once

#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace orvanta {

// Short CPU work that would hold the window still (decoding a reply of hundreds of megabytes),
// run on Qt's global pool while the awaiting coroutine is suspended:
//
//   auto decoding = OffThread::compute<Decoded>([body = std::move(body)]() mutable { return decode(std::move(body)); });
//   Decoded decoded = co_await decoding;
//
// (the task in a variable first: a capturing lambda inside a co_await expression has its
// captures destroyed twice under g++ 12). `work` owns what it needs; what it throws is thrown
// again in the awaiting coroutine. Its result is moved out, never copied: a QFuture's result()
// is a copy, and the copy the future keeps would leave a large result's data shared, so that
// changing it in place afterwards would copy it whole. Blocking waits go to LongWait instead.
class OffThread
{
public:
    OffThread() = delete;

    template<typename T, typename Work>
    static QCoro::Task<T> compute(Work work)
    {
        struct Outcome
        {
            std::optional<T> value;
            std::exception_ptr failure;
        };
        const auto outcome = std::make_shared<Outcome>();
        auto running = QtConcurrent::run([outcome, work = std::move(work)]() mutable {
            try {
                outcome->value.emplace(work());
            } catch (...) {
                outcome->failure = std::current_exception();
            }
        });
        co_await running;
        if (outcome->failure)
            std::rethrow_exception(outcome->failure);
        co_return std::move(*outcome->value);
    }
};

} // namespace orvanta
