#pragma once
// Test helper: the test binary replaces the global allocation functions so that a test can count
// what the calling thread allocates between two points.

namespace zunt::testing_alloc {

bool& counting();  // this thread's switch
int& count();      // this thread's allocations while counting

}  // namespace zunt::testing_alloc
