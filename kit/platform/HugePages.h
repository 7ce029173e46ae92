#pragma once

#include <cstddef>
#include <cstdint>

namespace orvanta {

// Memory in huge pages, where the kernel has them. A large block the app fills at once (a
// picture being painted) otherwise has its pages faulted in 4 KiB at a time, each fault a few
// microseconds, and a 2 MB picture some five hundred of them; laid on huge-page boundaries and,
// where the kernel gives huge pages only to memory that asks for them, asked for them, it is
// faulted in 2 MiB at a time.
class HugePages
{
public:
    HugePages() = delete;

    // The size of a huge page on the machines the app runs on.
    static constexpr std::size_t size = std::size_t(2) << 20;
    // Where the kernel says when it gives huge pages: "[always]", "[madvise]" or "[never]".
    static constexpr const char *policyFile = "/sys/kernel/mm/transparent_hugepage/enabled";

    // Whether `policy` (a file as policyFile) says huge pages go only to memory that asks for
    // them. False when it cannot be read.
    static bool mustBeAskedFor(const char *policy = policyFile);

    // `bytes` of fresh memory, zero-filled, starting on a huge-page boundary, asked for huge
    // pages when `policy` says they must be asked for; null when none can be mapped. Only the
    // pages touched become resident. Give it back with unmap() and the same size.
    static void *map(std::size_t bytes, const char *policy = policyFile);
    static void unmap(void *block, std::size_t bytes);

    // A span of addresses, empty when begin is not below end.
    struct Span
    {
        std::uintptr_t begin = 0;
        std::uintptr_t end = 0;
        bool empty() const { return begin >= end; }
    };

    // Asks for huge pages over the whole huge pages that lie inside [block, block + bytes), when
    // `policy` says they must be asked for: for a large block of memory the app has from
    // elsewhere and fills at once. The rest of the block, and a block too small to hold one
    // whole huge page, stay as they are. Advice only: the memory works the same either way.
    // Returns the span asked for, empty when none was.
    static Span advise(void *block, std::size_t bytes, const char *policy = policyFile);
};

} // namespace orvanta
