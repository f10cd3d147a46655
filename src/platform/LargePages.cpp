#include "platform/LargePages.h"

#include <cstdint>

#include <sys/mman.h>

namespace {
constexpr std::uintptr_t kLargePage = std::uintptr_t(2) << 20;
constexpr std::size_t kSmallestAdvised = std::size_t(4) << 20;
}

void PreferLargePages(void* data, std::size_t size)
{
#ifdef MADV_HUGEPAGE
    if (!data || size < kSmallestAdvised)
        return;
    // Only whole large pages inside the buffer: the advice never reaches memory the buffer does
    // not own.
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t last = (begin + size) & ~(kLargePage - 1);
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE); // advice only: a refusal changes nothing
#else
    (void)data;
    (void)size;
#endif
}
