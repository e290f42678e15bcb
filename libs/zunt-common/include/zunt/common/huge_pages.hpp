#pragma once
// Large blocks written once (decoded sound, SoundFont samples, document texts) fault in page by
// page on first write, and on a busy machine each 4 KiB fault costs more than the writing itself.
// `advise_huge_pages` asks the kernel for 2 MiB pages under the whole 2 MiB-aligned middle of a
// block before it is first written; it is only advice, and it does nothing for small blocks.

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

namespace zunt {

inline void advise_huge_pages(const void* block, std::size_t bytes) {
    constexpr std::uintptr_t kHuge = std::uintptr_t{1} << 21;
    const auto begin = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t from = (begin + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t to = (begin + bytes) & ~(kHuge - 1);
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

}  // namespace zunt
