#include "platform/StartupHeap.h"

#include <cstdlib>
#include <cstring>

#if defined(__GLIBC__) && defined(__linux__)
#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#define ORVANTA_STARTUP_HEAP 1
#endif

namespace orvanta {

namespace {

#if defined(ORVANTA_STARTUP_HEAP)

// The size of a huge page on the machines the app runs on; advice given over a span aligned to
// it covers whole huge pages.
constexpr std::uintptr_t hugePage = std::uintptr_t(2) << 20;
// The C library's own top pad, as its manual gives it.
constexpr int defaultTopPad = 128 * 1024;
// Small enough to come from the heap, never from a mapping of its own.
constexpr std::size_t smallBlock = 16 * 1024;

bool prepared = false;
StartupHeap::Span advised;

// Whether the kernel gives huge pages only to memory that asks for them.
bool hugePagesMustBeAskedFor(const char *policyFile)
{
    const int fd = ::open(policyFile, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char policy[128] = {};
    const ssize_t read = ::read(fd, policy, sizeof policy - 1);
    ::close(fd);
    return read > 0 && std::strstr(policy, "[madvise]") != nullptr;
}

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
    const std::uintptr_t before = heapTop();
    if (options.reserve > std::size_t(1) << 30 || mallopt(M_TOP_PAD, int(options.reserve)) == 0)
        return {};
    prepared = true;
    // The heap grows by the pad at the first allocation its top cannot serve: a few small
    // blocks bring that about without touching the reserve. (Where the heap cannot grow in
    // place the C library maps memory elsewhere, and the top does not move: nothing to advise.)
    void *volatile blocks[64];
    int count = 0;
    while (count < 64 && heapTop() == before) {
        blocks[count] = std::malloc(smallBlock);
        if (!blocks[count])
            break;
        ++count;
    }
    while (count > 0)
        std::free(blocks[--count]);
    const std::uintptr_t after = heapTop();
    if (after <= before || !hugePagesMustBeAskedFor(options.hugePagePolicy))
        return {};
    const Span span{(before + hugePage - 1) & ~(hugePage - 1), after & ~(hugePage - 1)};
    if (span.empty() || ::madvise(reinterpret_cast<void *>(span.begin), span.end - span.begin, MADV_HUGEPAGE) != 0)
        return {};
    advised = span;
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
    mallopt(M_TOP_PAD, defaultTopPad);
#endif
}

} // namespace orvanta
