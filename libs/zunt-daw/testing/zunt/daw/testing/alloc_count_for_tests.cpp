// The global allocation functions of the test binary, and its pthread_mutex_lock in front of the C
// library's, counting per thread on request, and failing a thread's large allocations on request.
#include <pthread.h>

#include <cstdlib>
#include <new>

#include "alloc_count_for_tests.hpp"

namespace zunt::testing_alloc {
namespace {
thread_local bool t_counting = false;
thread_local int t_count = 0;
thread_local std::size_t t_bytes = 0;
thread_local int t_locks = 0;
thread_local std::size_t t_fail_from = 0;
}  // namespace
int& locks() {
    return t_locks;
}
bool& counting() {
    return t_counting;
}
int& count() {
    return t_count;
}
std::size_t& bytes() {
    return t_bytes;
}
std::size_t& fail_from() {
    return t_fail_from;
}
}  // namespace zunt::testing_alloc

#if !defined(__SANITIZE_ADDRESS__)
void* operator new(std::size_t n) {
    const std::size_t fail_from = zunt::testing_alloc::fail_from();
    if (fail_from != 0 && n >= fail_from) throw std::bad_alloc();
    if (zunt::testing_alloc::counting()) {
        ++zunt::testing_alloc::count();
        zunt::testing_alloc::bytes() += n;
    }
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

// The C library's own entry under its other exported name (a versioned one, named explicitly).
extern "C" int libc_pthread_mutex_lock(pthread_mutex_t* mutex);
__asm__(".symver libc_pthread_mutex_lock, __pthread_mutex_lock@GLIBC_2.2.5");

extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex) {
    if (zunt::testing_alloc::counting()) ++zunt::testing_alloc::locks();
    return libc_pthread_mutex_lock(mutex);
}
#endif
