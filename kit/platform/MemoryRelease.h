#pragma once

namespace orvanta {

// Hands memory the process has freed back to the system (malloc_trim). The C library keeps freed
// memory for later allocations; after a large load (thousands of memory notes read on a worker,
// a vault scan) that can be hundreds of megabytes the process no longer uses, most of it in the
// middle of its heaps, where freeing alone never returns it.
//
// Thread-safe. A no-op where the C library offers no way to do it, or where its allocator is not
// the one in use (a build with AddressSanitizer or ThreadSanitizer, whose allocator replaces it).
class MemoryRelease
{
public:
    MemoryRelease() = delete;

    // Returns freed memory now, on the calling thread (it walks every heap: milliseconds on a
    // large one, so not on the GUI thread).
    static void releaseFreed();

    // Returns freed memory on a worker thread, soon. Calls made while one is pending share it.
    static void releaseFreedSoon();
};

} // namespace orvanta
