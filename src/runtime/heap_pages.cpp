// Huge pages for the heap (see heap_pages.hpp).
#include "runtime/heap_pages.hpp"

#include <atomic>
#include <cstdint>
#include <cstdlib>

#if defined(__GLIBC__) && defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#define ZUNT_HEAP_PAGES 1
#endif

namespace zunt {
namespace {

#ifdef ZUNT_HEAP_PAGES
constexpr std::uintptr_t kPage = 4096;
constexpr std::uintptr_t kHugePage = 2 << 20;
constexpr int kHeapStep = 64 << 20;  // how far the heap grows at least, each time it grows

// The end of the heap as far as it was advised; 0 while the process has not set up.
std::atomic<std::uintptr_t> advised_end{0};

std::uintptr_t heap_end() noexcept {
    return reinterpret_cast<std::uintptr_t>(sbrk(0));  // no system call: the library's own value
}
#endif

}  // namespace

void heap_pages_setup() noexcept {
#ifdef ZUNT_HEAP_PAGES
    mallopt(M_TOP_PAD, kHeapStep);
    advised_end.store(heap_end() & ~(kPage - 1), std::memory_order_relaxed);
    // Grow the heap by its first stretch now (more than its first top chunk holds), so that the
    // stretch is advised before anything uses it.
    std::free(std::malloc(1 << 20));
    heap_pages_follow();
#endif
}

void heap_pages_follow() noexcept {
#ifdef ZUNT_HEAP_PAGES
    const std::uintptr_t from = advised_end.load(std::memory_order_relaxed);
    if (from == 0) return;
    const std::uintptr_t end = heap_end();
    if (end < from + kHugePage) return;
    // Another thread may advise the same stretch at the same time: advising twice is harmless.
    madvise(reinterpret_cast<void*>(from), end - from, MADV_HUGEPAGE);
    advised_end.store(end, std::memory_order_relaxed);
#endif
}

}  // namespace zunt
