#include "async/SharedCompletion.h"

#include "OrvantaTest.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace orvanta;
using orvanta::test::OrvantaTest;
using orvanta::test::runTask;

namespace {

class SharedCompletionTest : public OrvantaTest
{
};

// Records every resumption with the value it brought.
QCoro::Task<> waitFor(SharedCompletion<int> completion, std::vector<int> *seen)
{
    const int value = co_await completion;
    seen->push_back(value);
}

TEST_F(SharedCompletionTest, EveryWaiterResumesOnceFromTheEventLoopWithTheFirstValue)
{
    SharedCompletion<int> done;
    std::vector<int> seen;
    std::vector<QCoro::Task<>> waiters;
    for (int i = 0; i < 5; ++i)
        waiters.push_back(waitFor(done, &seen));
    EXPECT_EQ(done.waiting(), 5u);

    done.complete(7);
    done.complete(8);
    // Not inside complete(): its caller finishes what it is doing first.
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(done.waiting(), 0u);
    for (QCoro::Task<> &waiter : waiters)
        runTask(std::move(waiter));
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, std::vector<int>(5, 7));

    // Awaited once complete, it does not suspend.
    auto late = waitFor(done, &seen);
    EXPECT_TRUE(late.isReady());
    EXPECT_EQ(seen.size(), 6u);
}

// A waiter after one key among many, as a caller waits for one document while others end:
// it loops over the completions it is handed until its own has come.
QCoro::Task<int> waitForKey(std::map<int, SharedCompletion<int>> *running, int key, int *resumptions)
{
    for (;;) {
        SharedCompletion<int> completion = running->at(key);
        const int value = co_await completion;
        ++*resumptions;
        if (value == key)
            co_return value;
    }
}

TEST_F(SharedCompletionTest, ManyCompletedInOnePassResumeEachWaiterExactlyOnce)
{
    constexpr int keys = 50;
    std::map<int, SharedCompletion<int>> running;
    for (int key = 0; key < keys; ++key)
        running.emplace(key, SharedCompletion<int>());
    int resumptions = 0;
    std::vector<std::pair<int, QCoro::Task<int>>> waiters;
    for (int key = 0; key < keys; ++key) {
        for (int copy = 0; copy < 4; ++copy)
            waiters.emplace_back(key, waitForKey(&running, key, &resumptions));
    }

    // All of them in one go, before the event loop runs once.
    for (auto &[key, completion] : running)
        completion.complete(key);

    for (auto &[key, waiter] : waiters)
        EXPECT_EQ(runTask(std::move(waiter)), key);
    QCoreApplication::processEvents();
    EXPECT_EQ(resumptions, keys * 4);
}

} // namespace
