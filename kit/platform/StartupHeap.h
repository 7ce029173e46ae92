#pragma once

#include <cstddef>
#include <cstdint>

namespace orvanta {

// Makes the memory the start-up allocates cheap to come by. Until the first frame the GUI
// thread allocates tens of thousands of small blocks, and every page of heap it touches for
// the first time is a page fault; the C library also gives the top of its heap back to the
// system whenever a free leaves enough of it unused, and takes it again a moment later, so
// the same pages fault in more than once. `prepare()` grows the heap once by a reserve kept
// until `settle()`, and where the kernel gives huge pages only to memory that asks for them,
// asks for them over the reserve: a fault then brings in 2 MiB instead of 4 KiB. The reserve
// costs nothing until it is used (only the pages touched become resident).
//
// `settle()`, once the start is over, puts the heap back to the C library's own rules: its top
// is again given back when unused, and the part of the reserve not yet touched comes back in
// ordinary pages, so that memory freed later (see MemoryRelease) stays given back. One rule
// stays changed: setting the pad fixes the size from which a block gets a mapping of its own
// at the C library's starting value (128 KiB), where it would otherwise rise with the largest
// such block freed.
//
// A no-op where the C library or the kernel offer none of this. Not thread-safe against
// itself: both are called on the GUI thread.
class StartupHeap
{
public:
    StartupHeap() = delete;

    struct Options
    {
        // How much the heap grows by at once.
        std::size_t reserve = std::size_t(64) << 20;
        // Where the kernel says when it gives huge pages: "[always]", "[madvise]" or "[never]".
        const char *hugePagePolicy = "/sys/kernel/mm/transparent_hugepage/enabled";
    };

    // The heap's span asked for huge pages, empty when none was.
    struct Span
    {
        std::uintptr_t begin = 0;
        std::uintptr_t end = 0;
        bool empty() const { return begin >= end; }
    };

    // Grows the heap by the reserve, asking for huge pages over it where they must be asked
    // for. Returns the span asked for. Call first thing, before the application object; a
    // second call does nothing until `settle()`.
    static Span prepare();
    static Span prepare(const Options &options);

    // Ends what `prepare()` began. Does nothing when it was not called.
    static void settle();
};

} // namespace orvanta
