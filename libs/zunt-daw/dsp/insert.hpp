#pragma once
// The insert processor of a sampler zone (and of the drum kit's pieces): a fixed chain of a
// multimode filter, drive, sample-rate reduction, bit crushing, a transient shaper ("punch"), a
// compressor ("squash"), a ping-pong echo, a small reverb and stereo width, run one stereo frame
// at a time. Each stage costs one comparison while it is off; a neutral setting passes the frame
// untouched. The echo lines and reverb buffers are made when a setting first needs them: the
// sampler makes them on the thread that changes its zones (`prepare`), so its render never
// allocates; a frame that finds them missing makes them itself. Denormal numbers are the
// caller's: the sampler flushes them for its whole render (flush_denormals.hpp).

#include <array>
#include <cmath>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

namespace zunt::daw::dsp {

// The 14 settings, each read as a 0..1 control.
struct InsertParams {
    float filter = 0.0f;  // below 0.25 off; low-pass, from 0.5 high-pass, from 0.75 band-pass
    float cutoff = 0.8f;
    float reso = 0.25f;
    float drive = 0.0f;
    float crush = 0.0f;
    float rate = 0.0f;
    float punch = 0.5f;
    float squash = 0.0f;
    float echo = 0.0f;
    float time = 0.35f;
    float fb = 0.35f;
    float verb = 0.0f;
    float size = 0.4f;
    float widen = 0.5f;
    bool operator==(const InsertParams&) const = default;
};

// Whether every stage is off: the frame passes unchanged.
inline bool insert_neutral(const InsertParams& p) {
    const auto centred = [](float x) { return std::abs(x - 0.5f) < 0.01f; };
    return p.filter < 0.25f && p.drive <= 0 && p.crush <= 0 && p.rate <= 0 && centred(p.punch) &&
           p.squash <= 0 && p.echo <= 0 && p.verb <= 0 && centred(p.widen);
}

// A delay line with its position, and for a comb its damping store.
struct InsertLine {
    std::vector<float> buffer;
    std::size_t pos = 0;
    float store = 0;
};

// Values worked out from the settings and the rate, kept until the settings change.
struct InsertCoefficients {
    InsertParams params;  // what they were worked out for
    // Whether every stage is off; the stages that are on, and the filter's mode (0 low-pass,
    // 1 high-pass, 2 band-pass).
    bool neutral = true;
    bool filter = false, drive = false, rate = false, crush = false, punch = false, squash = false,
         echo = false, verb = false, widen = false;
    int mode = 0;
    float a1 = 0, a2 = 0, a3 = 0, k = 0;  // the filter
    float drive_in = 1, drive_out = 1;    // the gains before and after the tanh
    float hold_period = 1;
    float crush_q = 1;  // steps per unit
    float punch_d = 0;
    float squash_threshold = 0, squash_divisor = 2, squash_makeup = 1;
    std::size_t echo_delay = 1;
    float echo_fb = 0;
    float verb_fbk = 0, verb_gain = 0;
    float widen_side = 1;  // twice the setting
};

struct ZoneInsert {
    explicit ZoneInsert(float rate);

    // Makes the echo lines and reverb buffers the settings need and that are not made yet: the
    // owner calls it where it may allocate, after changing the settings.
    void prepare();

    InsertParams params;
    float rate;
    std::array<float, 4> filter{};  // two integrator states per channel
    std::array<float, 2> hold{};
    float hold_counter = 0;
    float punch_fast = 0, punch_slow = 0;
    float squash_level = 0;
    std::array<std::vector<float>, 2> echo_lines;
    std::size_t echo_write = 0;
    std::array<InsertLine, 8> combs;      // four left, then four right
    std::array<InsertLine, 4> allpasses;  // two left, then two right
    // Worked out from the rate alone: the followers' steps toward their targets.
    float punch_fast_coef, punch_slow_coef, squash_attack, squash_release;
    InsertCoefficients coef;
};

// One stereo frame through the chain; a non-finite result clears the state and gives silence.
std::pair<float, float> insert_process(ZoneInsert& s, float left, float right);
// The frames of `in` through the chain one after another, as `insert_process` takes them, each
// result added into `out`: the same numbers, worked out a stage at a time over up to 64 frames.
void insert_process_add(ZoneInsert& s, std::span<const float> in, std::span<float> out);

}  // namespace zunt::daw::dsp
