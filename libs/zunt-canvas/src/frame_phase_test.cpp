/*
 * Drives the phase counter with hand-filled records and a temporary file to check the report's
 * timing and text, then uses fresh threads to check how the environment switches it on.
 */
#include "zunt/canvas/frame_phase.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace zunt::canvas {
namespace {

std::string tick(FramePhaseRecord& rec, int times) {
    std::FILE* f = std::tmpfile();
    for (int i = 0; i < times; ++i) phase_tick(rec, f);
    // After the writes the file position equals the number of bytes printed, zero if no report was
    // due.
    std::string out(static_cast<std::size_t>(std::ftell(f)), '\0');
    std::rewind(f);
    out.resize(std::fread(out.data(), 1, out.size(), f));
    std::fclose(f);
    return out;
}

TEST(FramePhase, ReportsTheMeanEvery120Frames) {
    FramePhaseRecord rec;
    rec.enabled = true;
    // The array's order differs from the printed one: the last entry, 360 ms over 120 frames,
    // appears first as sort=3.00.
    rec.nanos = {240'000'000, 12'000'000, 0, 1'200'000,
                 360'000'000};  // flush toon blit distort sort
    EXPECT_EQ(tick(rec, 119), "");
    EXPECT_EQ(tick(rec, 1),
              "[phase] sort=3.00 flush=2.00 toon=0.10 blit=0.00 distort=0.01 ms/frame\n");
    EXPECT_EQ(rec.count, 0u);
    EXPECT_EQ(rec.nanos[4], 0u);
    FramePhaseRecord off;
    EXPECT_EQ(tick(off, 240), "");
}

TEST(FramePhase, EnvironmentIsReadOncePerThread) {
    // Each case needs a new thread because an existing one keeps its first reading.
    auto enabled_in_new_thread = [] {
        bool on = false;
        std::thread([&] {
            on = phase_timing().enabled;
            frame_profile_add(FramePhase::Blit, 5);
            EXPECT_EQ(phase_timing().nanos[2], on ? 5u : 0u);
        }).join();
        return on;
    };
    ::setenv("ZUNT_PHASE", "", 1);
    EXPECT_TRUE(enabled_in_new_thread());
    ::unsetenv("ZUNT_PHASE");
    EXPECT_FALSE(enabled_in_new_thread());
}

}  // namespace
}  // namespace zunt::canvas
