#include "platform/MemoryRelease.h"

#include <QThreadPool>

#include <atomic>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace orvanta {

namespace {

std::atomic<bool> pending{false};

} // namespace

void MemoryRelease::releaseFreed()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void MemoryRelease::releaseFreedSoon()
{
    if (pending.exchange(true))
        return;
    QThreadPool::globalInstance()->start([] {
        // Cleared first: memory freed while this one runs asks for another.
        pending = false;
        releaseFreed();
    });
}

} // namespace orvanta
