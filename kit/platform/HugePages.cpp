#include "platform/HugePages.h"

#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace orvanta {

namespace {

// What a block of `bytes` spans: whole huge pages, so that its last one is not shared with
// whatever the kernel maps next to it.
std::size_t spanOf(std::size_t bytes)
{
    return (bytes + HugePages::size - 1) & ~(HugePages::size - 1);
}

} // namespace

bool HugePages::mustBeAskedFor(const char *policy)
{
    const int fd = ::open(policy, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[128] = {};
    const ssize_t read = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    return read > 0 && std::strstr(text, "[madvise]") != nullptr;
}

void *HugePages::map(std::size_t bytes, const char *policy)
{
    if (bytes == 0 || bytes > SIZE_MAX - 2 * size)
        return nullptr;
    const std::size_t span = spanOf(bytes);
    // One huge page more than the block, then what lies before the first boundary and after
    // the block's span is given back.
    const std::size_t mapped = span + size;
    void *region = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(region);
    const std::uintptr_t aligned = (start + size - 1) & ~std::uintptr_t(size - 1);
    if (aligned > start)
        ::munmap(region, aligned - start);
    const std::uintptr_t end = start + mapped;
    if (end > aligned + span)
        ::munmap(reinterpret_cast<void *>(aligned + span), end - (aligned + span));
    void *block = reinterpret_cast<void *>(aligned);
    advise(block, span, policy);
    return block;
}

HugePages::Span HugePages::advise(void *block, std::size_t bytes, const char *policy)
{
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    if (!block || start > UINTPTR_MAX - size || bytes > UINTPTR_MAX - size - start)
        return {};
    const Span span{(start + size - 1) & ~std::uintptr_t(size - 1), (start + bytes) & ~std::uintptr_t(size - 1)};
    // Advice only: without it the memory is ordinary memory, which still works.
    if (span.empty() || !mustBeAskedFor(policy)
        || ::madvise(reinterpret_cast<void *>(span.begin), span.end - span.begin, MADV_HUGEPAGE) != 0)
        return {};
    return span;
}

void HugePages::unmap(void *block, std::size_t bytes)
{
    if (block && bytes > 0)
        ::munmap(block, spanOf(bytes));
}

} // namespace orvanta
