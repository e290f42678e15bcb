#pragma once
// The targets the replay program holds: every fuzz target compiled into it with its entry points
// renamed after the target, listed in a table the build generates.
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace zunt::fuzz {

struct ReplayTarget {
    const char* name;
    int (*run)(const std::uint8_t* data, std::size_t size);
    int (*init)(int* argc, char*** argv);  // null when the target needs no set-up
};

extern const ReplayTarget kReplayTargets[];
extern const std::size_t kReplayTargetCount;

}  // namespace zunt::fuzz
