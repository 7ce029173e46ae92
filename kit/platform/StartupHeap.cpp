#include "platform/StartupHeap.h"

#include "platform/HugePages.h"

#include <algorithm>
#include <cstdlib>
#include <future>
#include <string>
#include <system_error>
#include <thread>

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
// The thread building the arena for the next thread, and what lets it end, until it is waited
// for; then the part of that arena asked for huge pages.
std::thread *arenaBuilder = nullptr;
std::promise<void> *arenaHandOver = nullptr;
StartupHeap::Span arenaAdvised;

std::uintptr_t heapTop()
{
    return reinterpret_cast<std::uintptr_t>(::sbrk(0));
}

// Faults in the pages of [begin, end) at once: in one call where the kernel can (huge pages
// where they were asked for, and otherwise some ten times cheaper than a fault each), else
// page by page.
void faultIn(std::uintptr_t begin, std::uintptr_t end)
{
    const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    begin &= ~(page - 1);
    if (end <= begin)
        return;
#if defined(MADV_POPULATE_WRITE)
    if (::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE) == 0)
        return;
#endif
    for (std::uintptr_t at = begin; at < end; at += page)
        *reinterpret_cast<volatile char *>(at) = *reinterpret_cast<volatile char *>(at);
}

// Runs on a thread of its own, whose first allocation makes it an arena: a block of `bytes`,
// below the heap's threshold, comes from that arena's heap, right after the arena's own
// bookkeeping at the start of the heap. The heap starts on a huge-page boundary (the C library
// lays each on a boundary of its largest size), so the huge pages asked for begin there: the
// first allocations of the next thread come from the same pages. The block is faulted in and
// freed; the arena keeps it at its top (its threshold for giving memory back is above it), and
// goes to the next thread that allocates once this one has ended. (It ends only when told: a
// thread started meanwhile, such as a display connection's event reader, makes its own arena.)
StartupHeap::Span buildArena(std::size_t bytes, const std::string &policy)
{
    auto *block = static_cast<char *>(std::malloc(bytes));
    if (!block)
        return {};
    const auto begin = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t heapStart = begin & ~std::uintptr_t(HugePages::size - 1);
    // Only where the block lies just past a boundary, as it does at the start of a new arena's
    // heap: a block from anywhere else is faulted in without advice.
    const bool heapStartsThere = begin - heapStart < std::uintptr_t(64) << 10;
    const StartupHeap::Span span = heapStartsThere
        ? HugePages::advise(reinterpret_cast<void *>(heapStart), begin + bytes - heapStart, policy.c_str())
        : StartupHeap::Span();
    faultIn(begin, begin + bytes);
    std::free(block);
    return span;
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
    if (after > before) {
        advised = HugePages::advise(reinterpret_cast<void *>(before), after - before, options.hugePagePolicy);
        // Below its first huge-page boundary the reserve has ordinary pages, which the start
        // would fault in one by one as the heap's top moves through them.
        const std::uintptr_t boundary = (before + HugePages::size - 1) & ~std::uintptr_t(HugePages::size - 1);
        faultIn(before, std::min(after, boundary));
    }
    const std::size_t arena = std::min(options.threadArena, threshold - 256 * 1024);
    if (arena > 0) {
        auto *handOver = new std::promise<void>();
        try {
            arenaBuilder = new std::thread(
                [arena, policy = std::string(options.hugePagePolicy), ended = handOver->get_future()] {
                    arenaAdvised = buildArena(arena, policy);
                    ended.wait();
                });
            arenaHandOver = handOver;
        } catch (const std::system_error &) {
            // No thread to build it: the next thread makes its arena as it goes.
            delete handOver;
        }
    }
    return advised;
#else
    (void)options;
    return {};
#endif
}

void StartupHeap::awaitThreadArena()
{
#if defined(ORVANTA_STARTUP_HEAP)
    if (!arenaBuilder)
        return;
    arenaHandOver->set_value();
    arenaBuilder->join();
    delete arenaBuilder;
    delete arenaHandOver;
    arenaBuilder = nullptr;
    arenaHandOver = nullptr;
#endif
}

void StartupHeap::settle()
{
#if defined(ORVANTA_STARTUP_HEAP)
    if (!prepared)
        return;
    awaitThreadArena();
    prepared = false;
    // Where huge pages must be asked for, memory that does not ask gets none: taking the
    // advice back is the kernel's default again, for the pages not faulted in yet.
    if (!advised.empty())
        ::madvise(reinterpret_cast<void *>(advised.begin), advised.end - advised.begin, MADV_NOHUGEPAGE);
    if (!arenaAdvised.empty())
        ::madvise(reinterpret_cast<void *>(arenaAdvised.begin), arenaAdvised.end - arenaAdvised.begin, MADV_NOHUGEPAGE);
    advised = {};
    arenaAdvised = {};
#endif
}

} // namespace orvanta
