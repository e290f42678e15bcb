#pragma once
// Test helper: the test binary replaces the global allocation functions and stands in front of
// pthread_mutex_lock, so that a test can count what the calling thread allocates and locks between
// two points.

namespace zunt::testing_alloc {

bool& counting();  // this thread's switch
int& count();      // this thread's allocations while counting
int& locks();      // this thread's mutex locks while counting

}  // namespace zunt::testing_alloc
