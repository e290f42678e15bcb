// The global allocation functions of the test binary, counting per thread on request.
#include <cstdlib>
#include <new>

#include "alloc_count_for_tests.hpp"

namespace zunt::testing_alloc {
namespace {
thread_local bool t_counting = false;
thread_local int t_count = 0;
}  // namespace
bool& counting() {
    return t_counting;
}
int& count() {
    return t_count;
}
}  // namespace zunt::testing_alloc

void* operator new(std::size_t n) {
    if (zunt::testing_alloc::counting()) ++zunt::testing_alloc::count();
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
