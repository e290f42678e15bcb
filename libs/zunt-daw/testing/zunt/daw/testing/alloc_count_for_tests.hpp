#pragma once
// Test helper: the test binary replaces the global allocation functions and stands in front of
// pthread_mutex_lock, so that a test can count what the calling thread allocates and locks between
// two points. Under AddressSanitizer the sanitizer owns both, so nothing is counted there and the
// counts stay 0 (`kCounts`).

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

}  // namespace zunt::testing_alloc
