#pragma once
// The builtin profiler: with ZUNT_PROFILE on, every call by name is timed (inclusively) and a
// report of the busiest names goes to standard error every ZUNT_PROFILE_EVERY frames. With the
// profiler off the only cost is one flag test per call.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zunt {

struct BuiltinStat {
    std::uint64_t calls = 0;
    unsigned __int128 total_ns = 0;
};

struct ProfileState {
    bool enabled = false;
    std::uint64_t every = 240;  // frames between reports
    std::uint64_t frames = 0;
    std::unordered_map<std::string, BuiltinStat> stats;  // by the name as called
};

// Reads ZUNT_PROFILE and ZUNT_PROFILE_EVERY; announces itself on standard error when enabled.
ProfileState profile_init();

// The calling thread's record, created on first use.
ProfileState& profile_state();

// Whether the profiler is on for this process: a plain flag for the hot path, fixed at the first
// call by name (which is when the profiler announces itself).
inline bool profiling() {
    static const bool on = profile_state().enabled;
    return on;
}

// Wall clock in seconds since 1970 (0 before it).
double profile_clock();

// Adds one call of `name` lasting from t0 to t1; counts frames and prints reports.
void profile_record(ProfileState& p, std::string_view name, double t0, double t1);

// The report text (every line ending in a line feed).
std::string profile_report(const ProfileState& p);

}  // namespace zunt
