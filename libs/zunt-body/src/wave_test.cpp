/*
 * Checks the acoustic wave simulation on small air grids. The helpers build a grid, a medium and a
 * source, and air_sim joins them into a simulation that tests step and then read back through
 * microphone traces, field arrays or the pressure energy. Two tests look at what construction
 * derives (source frequencies, sponge gain, density, bulk) without stepping, and one calls the
 * source signal function directly with its own time step.
 */
#include "zunt/body/wave.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "zunt/body/state.hpp"
#include "zunt/canvas/worker_pool.hpp"

namespace zunt::body {
namespace {

constexpr float kC = 343;
constexpr float kH = 0.01f;
// The step at which c·dt·√3/h is 0.9, as every grid is built.
const float kDt = 0.9f * kH / (kC * std::sqrt(3.0f));

// A 64³ air grid of 1 cm; node 31.5 on every axis is at the origin.
VoxelGrid air_grid() {
    // Nodes run from -0.315 m to +0.315 m, with nodes 31 and 32 at -5 mm and +5 mm, so flipping a
    // coordinate's sign maps the grid onto itself. The mirrored microphones depend on that.
    const float o = -31.5f * kH;
    return {64, 64, 64, o, o, o, kH};
}

WaveMedium air(std::uint64_t sponge) {
    WaveMedium m;
    m.sponge_cells = sponge;
    m.c_air = kC;
    m.dt = kDt;
    m.tau = 0.001f;
    return m;
}

BodySource ricker_at(float x, float y, float z, float freq) {
    BodySource s;
    s.x = x, s.y = y, s.z = z;
    s.freq = freq;
    return s;
}

WaveSim air_sim(std::uint64_t sponge, const BodySource& src,
                const std::vector<std::array<float, 3>>& mics) {
    const VoxelGrid g = air_grid();
    const std::vector<std::uint8_t> solid(grid_node_count(g), 0);
    return wave_sim_new(g, solid, air(sponge), {&src, 1}, mics);
}

float peak(const std::vector<float>& v) {
    float m = 0;
    for (float x : v) m = std::max(m, std::fabs(x));
    return m;
}

// Long enough for the sponge's echo to come back past the microphones.
TEST(WaveSim, MirroredMicrophonesHearTheSame) {
    const float r = 0.1f;
    WaveSim w = air_sim(8, ricker_at(0, 0, 0, 1000),
                        {{r, 0, 0}, {-r, 0, 0}, {0, 0, r}, {0, 0, -r}});
    wave_sim_step(w, 300);
    ASSERT_EQ(w.mic_out[0].size(), 300u);
    const float top = peak(w.mic_out[0]);
    // Two silent traces would also match within a tolerance of zero, so the pulse must have
    // arrived before the comparison means anything.
    ASSERT_GT(top, 1e-6f);
    for (std::size_t t = 0; t < 300; ++t) {
        EXPECT_NEAR(w.mic_out[1][t], w.mic_out[0][t], 1e-5f * top) << t;
        EXPECT_NEAR(w.mic_out[2][t], w.mic_out[3][t], 1e-5f * top) << t;
    }
}

TEST(WaveSim, ThePulseTravelsAtTheSpeedOfSound) {
    // Source near one face, microphones 10 and 30 cm further along x.
    const float sx = -0.2f;
    WaveSim w = air_sim(8, ricker_at(sx, 0, 0, 1000), {{sx + 0.1f, 0, 0}, {sx + 0.3f, 0, 0}});
    wave_sim_step(w, 500);
    const auto& a = w.mic_out[0];
    const auto& b = w.mic_out[1];
    std::size_t best = 0;
    double best_sum = -1e300;
    // Cross-correlates the two traces and keeps the shift with the largest sum, the travel time in
    // steps. The 20 cm between the microphones take 0.2·√3/(0.9·0.01) = 38.49 steps, so 38 or 39
    // passes.
    for (std::size_t lag = 0; lag < 100; ++lag) {
        double sum = 0;
        for (std::size_t t = 0; t + lag < b.size(); ++t) sum += double(a[t]) * b[t + lag];
        if (sum > best_sum) best_sum = sum, best = lag;
    }
    const double want = 0.2 / kC / kDt;
    EXPECT_NEAR(static_cast<double>(best), want, 1.0);
}

TEST(WaveSim, TheSpongeSoaksUpThePulse) {
    WaveSim w = air_sim(8, ricker_at(0, 0, 0, 1000), {});
    double top = 0;
    for (int i = 0; i < 30; ++i) {
        wave_sim_step(w, 10);
        top = std::max(top, wave_sim_pressure_energy(w));
    }
    // Another 1500 steps are about 22.7 ms, in which sound covers 7.8 m, some twelve widths of the
    // grid.
    wave_sim_step(w, 1500);
    EXPECT_LT(wave_sim_pressure_energy(w), 0.01 * top);
}

TEST(WaveSim, SourceWindows) {
    const float dt = 1e-4f;
    auto src = [](std::uint8_t wave, float freq, float t0, float dur) {
        WaveSource s;
        s.wave = wave, s.freq = freq, s.t0 = t0, s.duration = dur;
        return s;
    };
    const WaveSource ricker = src(0, 220, 0.01f, 0);
    // The pulse is centred 1.5 periods after t0 but reaches three periods to either side, so here
    // it opens near 3.2 ms, ahead of t0 at 10 ms.
    const float centre = 0.01f + 1.5f / 220;
    const WaveSource burst = src(1, 100, 0, 0.001f);  // shorter than two periods: lasts 20 ms
    const WaveSource impulse = src(2, 5000, 0.002f, 9);  // frequency and duration not used
    // The impulse peaks six steps after t0 and is zero more than six steps from the peak: 2.0 to
    // 3.2 ms here.
    const float peak_t = 0.002f + 6 * dt;
    const struct {
        const WaveSource& s;
        float t;
        bool nonzero;
    } cases[] = {
        {ricker, centre, true},
        {ricker, centre + 2.9f / 220, true},
        {ricker, centre - 2.9f / 220, true},
        {ricker, centre + 3.1f / 220, false},
        {ricker, centre - 3.1f / 220, false},
        {burst, -0.0001f, false},
        {burst, 0.0025f, true},
        {burst, 0.0195f, true},
        {burst, 0.0205f, false},
        {impulse, peak_t, true},
        {impulse, peak_t + 5.9f * dt, true},
        {impulse, peak_t - 5.9f * dt, true},
        {impulse, peak_t + 6.1f * dt, false},
        {impulse, peak_t - 6.1f * dt, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wave_source_signal(c.s, c.t, dt) != 0, c.nonzero) << int(c.s.wave) << " " << c.t;
    EXPECT_FLOAT_EQ(wave_source_signal(ricker, centre, dt), 1.0f);
    EXPECT_FLOAT_EQ(wave_source_signal(impulse, peak_t, dt), 1.0f);
    EXPECT_LT(wave_source_signal(impulse, peak_t + dt, dt), 1.0f);
    EXPECT_FLOAT_EQ(wave_source_signal(impulse, peak_t + dt, dt),
                    wave_source_signal(impulse, peak_t - dt, dt));
}

TEST(WaveSim, FrequencyBelowOneIsOneHertz) {
    const VoxelGrid g{4, 4, 4, 0, 0, 0, 1};
    const std::vector<std::uint8_t> solid(64, 0);
    std::vector<BodySource> srcs(4);
    srcs[0].freq = 0;
    srcs[1].freq = -50;
    // NaN fails every ordered comparison, so a limit written as "if below 1" would let it through.
    srcs[2].freq = NAN;
    srcs[3].freq = 0.5f;
    const WaveSim w = wave_sim_new(g, solid, air(8), srcs, {});
    for (const WaveSource& s : w.sources) EXPECT_EQ(s.freq, 1.0f);
}

TEST(WaveSim, SpongeAndMedium) {
    const VoxelGrid g{12, 12, 12, 0, 0, 0, 0.1f};
    std::vector<std::uint8_t> solid(grid_node_count(g), 0);
    // Nodes are numbered x first, then y, then z: (6, 6, 6) is 6 + 12·78 = 942, well away from the
    // faces.
    const std::uint64_t inner = 6 + 12 * (6 + 12 * 6);
    solid[inner] = 1;
    WaveMedium m = air(0);
    m.damping = 0.01f;
    m.body_density = 4;
    m.body_speed = 2;
    WaveMedium one = m;
    one.sponge_cells = 1;
    const WaveSim w0 = wave_sim_new(g, solid, m, {}, {});
    const WaveSim w1 = wave_sim_new(g, solid, one, {}, {});
    EXPECT_EQ(w0.sponge_gain, w1.sponge_gain);  // width 0 behaves as width 1
    // The gain is 1 minus half the summed losses. The outermost layer loses 0.25 on top of the
    // damping of 0.01: 1 - 0.5·0.26 = 0.87.
    EXPECT_FLOAT_EQ(w0.sponge_gain[0], 0.875f - 0.005f);
    EXPECT_FLOAT_EQ(w0.sponge_gain[inner], 1.0f - 0.005f);
    EXPECT_FLOAT_EQ(w0.sponge_gain[1 + 12 * (1 + 12 * 1)], 1.0f - 0.005f);
    EXPECT_EQ(w0.density[inner], 4.0f);
    // Body density and speed are multiples of those of air, whose density is 1, so the bulk
    // modulus is 4·686² = 1882384 against 117649 for air.
    EXPECT_FLOAT_EQ(w0.bulk[inner], 4.0f * (2 * kC) * (2 * kC));
    EXPECT_FLOAT_EQ(w0.bulk[0], kC * kC);
    // Width 4: the layer at distance 2 loses 0.25·(2/4)² more.
    m.sponge_cells = 4;
    const WaveSim w4 = wave_sim_new(g, solid, m, {}, {});
    EXPECT_FLOAT_EQ(w4.sponge_gain[2 + 12 * (5 + 12 * 5)], 1.0f - 0.5f * (0.01f + 0.0625f));
}

TEST(WaveSim, SameFieldsForAnyWorkerCount) {
    std::vector<WaveSim> runs;
    for (std::size_t workers : {1, 2, 8}) {
        canvas::set_worker_count(workers);
        runs.push_back(air_sim(8, ricker_at(0.013f, -0.02f, 0.05f, 1500), {{0.1f, 0.1f, 0}}));
        wave_sim_step(runs.back(), 60);
    }
    canvas::set_worker_count(0);
    // Equality is exact on purpose. Float addition depends on order, so an energy summed in
    // whatever order the workers finish would differ in its last bits.
    for (const WaveSim& w : runs) {
        EXPECT_EQ(w.p, runs[0].p);
        EXPECT_EQ(w.vz, runs[0].vz);
        EXPECT_EQ(w.energy, runs[0].energy);
        EXPECT_EQ(w.mic_out, runs[0].mic_out);
    }
    EXPECT_GT(peak(runs[0].p), 0.0f);
}

}  // namespace
}  // namespace zunt::body
