#pragma once
// Counting every allocation of a benchmark program: linking count_allocations.cpp replaces the
// global operator new, so a benchmark can prove that a loop allocates nothing.

#include <cstddef>

namespace zunt::bench {

// Allocations through operator new since the program started.
std::size_t allocation_count() noexcept;

}  // namespace zunt::bench
