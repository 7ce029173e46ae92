#include "platform/StartupHeap.h"

#include "platform/HugePages.h"

#include <algorithm>
#include <cstdlib>

#if defined(__GLIBC__) && defined(__linux__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#define ORVANTA_STARTUP_HEAP 1
#endif

namespace orvanta {

namespace {

#if defined(ORVANTA_STARTUP_HEAP)

bool prepared = false;
StartupHeap::Span advised;

std::uintptr_t heapTop()
{
    return reinterpret_cast<std::uintptr_t>(::sbrk(0));
}

#endif

} // namespace

StartupHeap::Span StartupHeap::prepare()
{
    return prepare(Options());
}

StartupHeap::Span StartupHeap::prepare(const Options &options)
{
#if defined(ORVANTA_STARTUP_HEAP)
    if (prepared)
        return advised;
    prepared = true;
    // The C library sizes its thresholds by the largest block it gave a mapping of its own and
    // then took back: after one of half the reserve, blocks below that size come from the heap
    // and the heap keeps up to twice that free at its top. (The same as after any large image
    // the app frees; set through mallopt() instead, the thresholds would stop following the
    // app's blocks for good.)
    const std::size_t threshold = std::clamp(options.reserve, std::size_t(4) << 20, std::size_t(48) << 20) / 2;
    void *volatile seen = std::malloc(threshold);
    std::free(seen);
    // Then the heap grows by the reserve, less a margin that keeps its top below what it gives
    // back, in two blocks that touch only the pages at their ends, given back to the top at once.
    const std::uintptr_t before = heapTop();
    void *volatile first = std::malloc(threshold - 256 * 1024);
    void *volatile second = std::malloc(threshold - 256 * 1024);
    std::free(second);
    std::free(first);
    const std::uintptr_t after = heapTop();
    // Where the heap cannot grow in place the C library maps memory elsewhere, and the top does
    // not move: nothing to advise.
    if (after <= before)
        return {};
    advised = HugePages::advise(reinterpret_cast<void *>(before), after - before, options.hugePagePolicy);
    return advised;
#else
    (void)options;
    return {};
#endif
}

void StartupHeap::settle()
{
#if defined(ORVANTA_STARTUP_HEAP)
    if (!prepared)
        return;
    prepared = false;
    // Where huge pages must be asked for, memory that does not ask gets none: taking the
    // advice back is the kernel's default again, for the pages not faulted in yet.
    if (!advised.empty())
        ::madvise(reinterpret_cast<void *>(advised.begin), advised.end - advised.begin, MADV_NOHUGEPAGE);
    advised = {};
#endif
}

} // namespace orvanta
