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
#include <cstdint>
#include <cstring>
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

// Whether the settings need the echo lines or the reverb's buffers.
inline bool insert_has_lines(const InsertParams& p) {
    return p.echo > 0 || p.verb > 0;
}

// A delay line with its position.
struct InsertLine {
    std::vector<float> buffer;
    std::size_t pos = 0;
};

// The reverb's twelve lines as frames walk them. Their positions move together, one cell a
// frame, so a frame finds line k's cell at `cells[k][frames]` and only counts; the lines'
// positions are brought up to date when one of them reaches its end (`room` frames on), and
// before a block. A copy would point into the original's lines: it is marked to be brought up
// to date from the positions at its first frame.
struct InsertLineWalk {
    std::array<float*, 12> cells{};  // the eight combs, then the four allpasses, at their positions
    std::uint32_t frames = 0;        // walked since the positions were brought up to date
    std::uint32_t room = 0;          // frames until the nearest line's end

    InsertLineWalk() = default;
    InsertLineWalk(const InsertLineWalk& other) : frames(other.frames), room(other.frames) {}
    InsertLineWalk& operator=(const InsertLineWalk& other) {
        cells = {};
        frames = room = other.frames;
        return *this;
    }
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
    float crush_q = 1, crush_step = 1;     // steps per unit, and one step
    float punch_lift = 0, punch_drop = 0;  // the gain's change per unit of rise and of fall
    float squash_threshold = 0, squash_makeup = 1;
    float squash_over_base = 0.5f, squash_over_scale = 0;  // the gain over the threshold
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
    std::array<float, 8> comb_stores{};   // the combs' damping stores, side by side
    InsertLineWalk walk;
    // Worked out from the rate alone: the followers' steps toward their targets.
    float punch_fast_coef, punch_slow_coef, squash_attack, squash_release;
    InsertCoefficients coef;
};

// Works out the coefficients for changed settings and makes the lines they need.
void insert_settings_changed(ZoneInsert& s);
// One frame through the chain of stages that are on, for coefficients up to date and not neutral.
std::pair<float, float> insert_chain(ZoneInsert& s, float left, float right);

// One stereo frame through the chain; a non-finite result clears the state and gives silence.
// Defined here so that a caller's frame loop takes the checks inline: the settings compared bit
// for bit (a setting that is not a number counts as unchanged), then the neutral pass.
inline std::pair<float, float> insert_process(ZoneInsert& s, float left, float right) {
    if (std::memcmp(&s.params, &s.coef.params, sizeof(InsertParams)) != 0) [[unlikely]]
        insert_settings_changed(s);
    if (s.coef.neutral) return {left, right};
    return insert_chain(s, left, right);
}
// The frames of `in` through the chain one after another, as `insert_process` takes them, each
// result added into `out`: the same numbers, worked out a stage at a time over up to 64 frames.
void insert_process_add(ZoneInsert& s, std::span<const float> in, std::span<float> out);

}  // namespace zunt::daw::dsp
