#pragma once
// Public interface: frame-phase timing, the per-thread accumulators of where a frame's time goes.
//
// Off unless ZUNT_PHASE is set (to anything, also empty). Callers read the monotonic clock around
// a phase and add the elapsed nanoseconds; present reports the mean per frame every 120 frames.

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>

namespace zunt::canvas {

__extension__ typedef unsigned __int128 PhaseNanos;

// Accumulator slots, in the record's order.
enum class FramePhase : std::uint8_t { Flush = 0, Toon = 1, Blit = 2, Distort = 3, Sort = 4 };

struct FramePhaseRecord {
    bool enabled = false;
    std::uint64_t count = 0;  // frames since the last report
    std::array<PhaseNanos, 5> nanos{};
};

// The calling thread's record; ZUNT_PHASE is read once per thread, at first use.
FramePhaseRecord& phase_timing();

// Adds nanoseconds to a slot of this thread's record when timing is on.
void frame_profile_add(FramePhase slot, PhaseNanos nanos);

// Adds the time elapsed since `start` to a slot.
void frame_profile_add_since(FramePhase slot, std::chrono::steady_clock::time_point start);

// Present's report step: counts a frame and every 120th writes "[phase] ..." to standard error.
void present_phase_tick();

// The report step on a given record and stream (present_phase_tick's body).
void phase_tick(FramePhaseRecord& rec, std::FILE* out);

}  // namespace zunt::canvas
