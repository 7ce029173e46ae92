#pragma once

#include "platform/HugePages.h"

#include <cstddef>

namespace orvanta {

// Makes the memory the start-up allocates cheap to come by. Until the first frame the GUI
// thread allocates tens of thousands of small blocks, and every page of heap it touches for
// the first time is a page fault; the C library also gives the top of its heap back to the
// system whenever a free leaves a little of it unused, and takes it again a moment later, so
// the same pages fault in more than once. `prepare()` grows the heap once by a reserve that
// its top then keeps, and where the kernel gives huge pages only to memory that asks for them,
// asks for them over the reserve: a fault then brings in 2 MiB instead of 4 KiB. The reserve
// costs nothing until it is used (only the pages touched become resident).
//
// It does so the way the C library adjusts itself after the app frees one large block: from
// then on, blocks below half the reserve come from the heap, and up to the reserve is kept
// free at the heap's top (MemoryRelease still gives it back after large loads); the C library
// goes on adjusting to the app's own blocks afterwards. `settle()`, once the start is over,
// takes the huge-page advice back, so that the part of the reserve not yet touched comes in
// ordinary pages and memory given back later is not gathered into huge pages again.
//
// Every other thread allocates from an arena of its own, which the C library makes at the
// thread's first allocation and grows page by page as it goes: the QML loader thread, the
// start's busiest after the GUI thread, faulted in some thousand pages before the first frame.
// `prepare()` therefore also builds such an arena, faulted in at once (in huge pages where they
// must be asked for), on a short-lived thread of its own; once that thread has ended, the C
// library hands its arena to the next thread that allocates. `awaitThreadArena()` ends it,
// right before the thread that should have the arena starts: threads started before then make
// arenas of their own.
//
// A no-op where the C library or the kernel offer none of this. Not thread-safe against
// itself: all three are called on the GUI thread.
class StartupHeap
{
public:
    StartupHeap() = delete;

    struct Options
    {
        // How much the heap grows by at once: 4 to 48 MiB (the C library adjusts itself to
        // blocks of up to 32 MiB); outside, the nearest.
        std::size_t reserve = std::size_t(32) << 20;
        // Where the kernel says when it gives huge pages: "[always]", "[madvise]" or "[never]".
        const char *hugePagePolicy = HugePages::policyFile;
        // How much the arena built for the next thread holds, faulted in (0: none is built).
        // Below half the reserve.
        std::size_t threadArena = std::size_t(8) << 20;
    };

    // The heap's span asked for huge pages, empty when none was.
    using Span = HugePages::Span;

    // Grows the heap by the reserve, asking for huge pages over it where they must be asked
    // for. Returns the span asked for. Call first thing, before the application object; a
    // second call does nothing until `settle()`.
    static Span prepare();
    static Span prepare(const Options &options);

    // Hands the arena `prepare()` built to the C library for the next thread that allocates,
    // waiting until it is built. Call it right before starting that thread, with no other
    // thread starting meanwhile. Returns at once when none was built.
    static void awaitThreadArena();

    // Ends what `prepare()` began. Does nothing when it was not called.
    static void settle();
};

} // namespace orvanta
