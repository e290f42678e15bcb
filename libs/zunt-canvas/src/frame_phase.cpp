// Frame-phase timing: per-thread accumulators and the "[phase]" report every 120 presents.

#include "zunt/canvas/frame_phase.hpp"

#include <cstdlib>

#include <fmt/core.h>

namespace zunt::canvas {

// The variable is looked up once, on a thread's first call; later changes to it do not reach that
// thread. Being set is enough, even to an empty text.
FramePhaseRecord& phase_timing() {
    thread_local FramePhaseRecord rec{std::getenv("ZUNT_PHASE") != nullptr, 0, {}};
    return rec;
}

void frame_profile_add(FramePhase slot, PhaseNanos nanos) {
    FramePhaseRecord& rec = phase_timing();
    if (rec.enabled) rec.nanos[static_cast<std::size_t>(slot)] += nanos;
}

void frame_profile_add_since(FramePhase slot, std::chrono::steady_clock::time_point start) {
    // A start later than now gives a negative span, which counts as 0 instead of wrapping to a
    // huge unsigned value.
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    frame_profile_add(slot, ns > 0 ? static_cast<PhaseNanos>(ns) : 0);
}

// A disabled record is neither counted nor printed.
void phase_tick(FramePhaseRecord& rec, std::FILE* out) {
    if (!rec.enabled) return;
    rec.count += 1;
    if (rec.count < 120) return;
    const double n = static_cast<double>(rec.count);
    // Mean per frame: 360'000'000 ns over 120 ticks is 3.00 ms.
    auto ms = [&](FramePhase p) {
        return static_cast<double>(rec.nanos[static_cast<std::size_t>(p)]) / 1'000'000.0 / n;
    };
    fmt::print(out,
               "[phase] sort={:.2f} flush={:.2f} toon={:.2f} blit={:.2f} distort={:.2f} ms/frame\n",
               ms(FramePhase::Sort), ms(FramePhase::Flush), ms(FramePhase::Toon),
               ms(FramePhase::Blit), ms(FramePhase::Distort));
    // Count and sums are cleared together, so each report covers its own 120 frames.
    rec.count = 0;
    rec.nanos = {};
}

void present_phase_tick() {
    phase_tick(phase_timing(), stderr);
}

}  // namespace zunt::canvas
