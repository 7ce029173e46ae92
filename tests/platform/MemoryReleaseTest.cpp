#include "platform/MemoryRelease.h"

#include "OrvantaTest.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <cstring>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

using namespace orvanta;
using namespace orvanta::test;

namespace {

using MemoryReleaseTest = OrvantaTest;

// Some 64 MB in blocks of many sizes, each filled with its own byte, freed again.
void allocateAndFree()
{
    std::vector<std::unique_ptr<char[]>> blocks;
    for (int i = 0; i < 4000; ++i) {
        const std::size_t size = 1024 + std::size_t(i % 37) * 997;
        blocks.emplace_back(new char[size]);
        std::memset(blocks.back().get(), i & 0xff, size);
    }
    blocks.erase(blocks.begin(), blocks.begin() + 3000);
}

// As the app uses it after a large load: freed memory is given back on several workers at once
// (a memories reading and a vault scan ending together, the first time in the process), on the
// calling thread and soon on the pool, and every heap stays as usable as before, whichever
// allocator the build has (a sanitizer build brings its own).
TEST_F(MemoryReleaseTest, GivingBackFreedMemoryOnAnyThreadLeavesTheHeapUsable)
{
    constexpr int workerCount = 8;
    std::latch ready(workerCount);
    std::vector<std::thread> workers;
    for (int i = 0; i < workerCount; ++i) {
        workers.emplace_back([&ready] {
            allocateAndFree();
            ready.arrive_and_wait();
            MemoryRelease::releaseFreed();
            allocateAndFree();
        });
    }
    for (std::thread &worker : workers)
        worker.join();
    allocateAndFree();
    MemoryRelease::releaseFreed();
    MemoryRelease::releaseFreedSoon();
    MemoryRelease::releaseFreedSoon();
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(30000));

    std::vector<std::unique_ptr<char[]>> after;
    for (int i = 0; i < 1000; ++i) {
        after.emplace_back(new char[4096]);
        std::memset(after.back().get(), 0x5a, 4096);
    }
    for (const auto &block : after)
        ASSERT_EQ(block[4095], 0x5a);
}

} // namespace
