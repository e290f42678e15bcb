// The global operator new of the benchmarks that count allocations.
#include "count_allocations.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> g_allocations{0};

}  // namespace

namespace zunt::bench {

std::size_t allocation_count() noexcept {
    return g_allocations.load(std::memory_order_relaxed);
}

}  // namespace zunt::bench

// Kept out of line: inlined into a caller, g++ pairs the malloc and free inside them with the
// new and delete outside and reports a mismatch that is not there.
[[gnu::noinline]] void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
