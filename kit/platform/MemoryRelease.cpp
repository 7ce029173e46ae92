#include "platform/MemoryRelease.h"

#include <QThreadPool>

#include <atomic>

// Under AddressSanitizer or ThreadSanitizer the sanitizer's allocator serves every malloc and the
// C library's heap is never used: there is nothing of it to give back, and malloc_trim would be
// what first sets it up, which is not safe from two threads at once (two readings ending
// together crashed there).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORVANTA_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ORVANTA_OWN_ALLOCATOR 1
#endif
#endif

#if defined(__GLIBC__) && !defined(ORVANTA_OWN_ALLOCATOR)
#define ORVANTA_TRIM_C_HEAP 1
#include <malloc.h>
#endif

namespace orvanta {

namespace {

std::atomic<bool> pending{false};

} // namespace

void MemoryRelease::releaseFreed()
{
#if defined(ORVANTA_TRIM_C_HEAP)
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
