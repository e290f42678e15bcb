#pragma once
// Test helper: the test binary replaces the global allocation functions and stands in front of
// pthread_mutex_lock, so that a test can count what the calling thread allocates and locks between
// two points, or make the thread's large allocations fail. Under AddressSanitizer the sanitizer
// owns both, so nothing is counted there, the counts stay 0 and no allocation fails (`kCounts`).

#include <cstddef>

namespace zunt::testing_alloc {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kCounts = false;
#else
inline constexpr bool kCounts = true;
#endif

bool& counting();      // this thread's switch
int& count();          // this thread's allocations while counting
std::size_t& bytes();  // the bytes those allocations asked for
int& locks();          // this thread's mutex locks while counting
// While not 0, this thread's allocations of at least this many bytes throw std::bad_alloc.
std::size_t& fail_from();

}  // namespace zunt::testing_alloc
