// The zone insert chain, stage by stage. What the settings and the rate fix (filter coefficients,
// drive and crush factors, the echo's delay, the followers' coefficients, which stages are on) is
// worked out when they change, so a frame does only its own arithmetic.
//
// Two roads give the same numbers bit for bit. One frame at a time (`run_frame`) takes every
// stage in turn for a frame. A block (`run_block`) takes each stage over up to 64 frames before
// the next: what a stage does to a frame depends only on that frame and the stage's own state,
// so the order of the frames' work can change while each number is worked out by the same
// operations (the inline steps below, shared by both; the punch gain has a one-frame form with
// one division and no branch that gives the same bits). The steps without state then run on
// vectors of four frames, and so do the echo and the reverb's lines, whose reads within a block
// come from cells written before it while the delay is at least the block's length. A frame
// finds the reverb's twelve cells through the lines' walk (insert.hpp) and only counts. This
// file is built without floating-point traps, which only lets the compiler work out both sides
// of a choice for a vector.
#include "insert.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <numbers>

#include "zunt/common/numbers.hpp"

namespace zunt::daw::dsp {
namespace {

constexpr float kLargest = std::numeric_limits<float>::max();
constexpr std::size_t kBlock = 64;  // frames a block takes each stage over
constexpr std::size_t kLines = 12;  // the reverb's eight combs and four allpasses

// The delay lines' lengths: four combs and two allpasses per channel, the right ones 23 longer.
constexpr std::array<float, 4> kCombLengths = {1116, 1188, 1277, 1356};
constexpr std::array<float, 2> kAllpassLengths = {556, 441};

std::size_t echo_length(float rate) {
    return static_cast<std::size_t>(std::max(std::floor(0.62f * rate), 0.0f)) + 8;
}

// Bit for bit, so a setting that is not a number counts as unchanged.
bool same_params(const InsertParams& a, const InsertParams& b) {
    using Words = std::array<std::uint64_t, sizeof(InsertParams) / 8>;
    const Words x = std::bit_cast<Words>(a), y = std::bit_cast<Words>(b);
    std::uint64_t differ = 0;
    for (std::size_t i = 0; i < x.size(); ++i) differ |= x[i] ^ y[i];
    return differ == 0;
}

// 2^x for x from -26 to 0 within two units in the last place, without branches: 2^n for the
// nearest whole n times the series of 2^f for the rest f (at most a half), summed in pairs so
// that few of its steps wait on each other.
inline float exp2_negative(float x) {
    constexpr float kRound = 12582912.0f;  // 1.5 * 2^23: adding it rounds to a whole number
    constexpr std::array<float, 8> c = [] {
        std::array<float, 8> terms{};  // ln(2)^k / k!
        double term = 1;
        for (std::size_t k = 0; k < terms.size(); ++k) {
            terms[k] = static_cast<float>(term);
            term *= std::numbers::ln2 / static_cast<double>(k + 1);
        }
        return terms;
    }();
    const float n = (x + kRound) - kRound;
    const float f = x - n;
    const float f2 = f * f, f4 = f2 * f2;
    const float p = ((c[0] + c[1] * f) + f2 * (c[2] + c[3] * f)) +
                    f4 * ((c[4] + c[5] * f) + f2 * (c[6] + c[7] * f));
    const auto two_n = static_cast<std::uint32_t>(static_cast<std::int32_t>(n) + 127) << 23;
    return p * std::bit_cast<float>(two_n);
}

// tanh within four units in the last place: a series near zero, else from one exponential.
inline float soft_clip(float x) {
    const float a = std::abs(x);
    const float x2 = x * x;
    const float series =
        x +
        x * x2 *
            (-1.0f / 3.0f + x2 * (2.0f / 15.0f + x2 * (-17.0f / 315.0f + x2 * (62.0f / 2835.0f))));
    const float e =
        exp2_negative((a < 9.0f ? a : 9.0f) * static_cast<float>(-2.0 * std::numbers::log2e));
    const float mid = std::copysign((1.0f - e) / (1.0f + e), x);
    const float far = x != x ? x : std::copysign(1.0f, x);
    return a < 0.3f ? series : a < 9.0f ? mid : far;
}

// std::round (halves away from zero) without a call: from 2^23 up a float is whole already.
inline float round_half_away(float x) {
    const float a = std::abs(x);
    const bool fraction = a < 0x1p23f;
    const float c = fraction ? a : 0.0f;
    const float t = static_cast<float>(static_cast<std::int32_t>(c));
    const float rounded = c - t >= 0.5f ? t + 1.0f : t;
    return std::copysign(fraction ? rounded : a, x);
}

// The stages' steps, each the one formula both roads use.
template <int Mode>
inline float svf(float x, float& c1, float& c2, const InsertCoefficients& c) {
    const float band = c.a2 * (x - c2) + c.a1 * c1;
    const float low = c.a3 * (x - c2) + c.a2 * c1 + c2;
    c1 = 2.0f * band - c1;
    c2 = 2.0f * low - c2;
    return Mode == 0 ? low : Mode == 1 ? x - c.k * band - low : c.k * band;
}
inline float svf(float x, float& c1, float& c2, const InsertCoefficients& c) {
    switch (c.mode) {
        case 0: return svf<0>(x, c1, c2, c);
        case 1: return svf<1>(x, c1, c2, c);
        default: return svf<2>(x, c1, c2, c);
    }
}
inline float drive(float x, const InsertCoefficients& c) {
    return soft_clip(x * c.drive_in) * c.drive_out;
}
// The rate reducer: the frame passes and is held when the counter comes round, else the hold.
inline void hold_step(float& l, float& r, float& counter, float& hold_l, float& hold_r,
                      float period) {
    counter += 1.0f;
    if (counter >= period) {
        counter -= period;
        hold_l = l;
        hold_r = r;
    } else {
        l = hold_l;
        r = hold_r;
    }
}
// The step's reciprocal in place of a division: exact while the step is a power of two (a
// setting of a twelfth), else within one unit in the last place.
inline float crush(float x, const InsertCoefficients& c) {
    return round_half_away(x * c.crush_q) * c.crush_step;
}
inline void punch_follow(float l, float r, float& fast, float& slow, const ZoneInsert& s) {
    const float m = (std::abs(l) + std::abs(r)) * 0.5f;
    fast += (m - fast) * s.punch_fast_coef;
    slow += (m - slow) * s.punch_slow_coef;
}
// std::min and std::max on values, which the compiler takes without branches.
inline float min_value(float x, float y) {
    return y < x ? y : x;
}
inline float max_value(float x, float y) {
    return x < y ? y : x;
}
// The rise and the fall each worked out in full, for frames side by side: two divisions
// a frame, which a vector of frames shares out.
inline float punch_gain_lanes(float fast, float slow, const InsertCoefficients& c) {
    const float rise = std::clamp((fast - slow) / (slow + 0.02f), 0.0f, 4.0f);
    const float fall = std::clamp((slow - fast) / (fast + 0.02f), 0.0f, 4.0f);
    return std::clamp(1.0f + c.punch_lift * rise - c.punch_drop * fall, 0.2f, 4.0f);
}
// The same gain for one frame, bit for bit, with one division and no branch. Of the rise and the
// fall at most one is above zero and the other is clamped to zero, adding nothing (1 + a - 0 is
// 1 + a), and the fall is the rise of the other sign with the followers' roles swapped. The
// followers are never below zero, so the smaller one is the denominator of the side they lean to.
inline float punch_gain(float fast, float slow, const InsertCoefficients& c) {
    const float ratio = (fast - slow) / (min_value(fast, slow) + 0.02f);
    const float rise = max_value(min_value(ratio, 4.0f), 0.0f);
    const float fall = min_value(max_value(ratio, -4.0f), 0.0f);
    const float gain = (1.0f + c.punch_lift * rise) + c.punch_drop * fall;
    return max_value(min_value(gain, 4.0f), 0.2f);
}
inline void squash_follow(float l, float r, float& level, const ZoneInsert& s) {
    const float peak = std::max(std::abs(l), std::abs(r));
    level += (peak - level) * (peak > level ? s.squash_attack : s.squash_release);
}
// The gain with the make-up. Over the threshold t, ((v - t) s + t) / v with the slope s is
// s + t (1 - s) / v: with the make-up m, s m + t (1 - s) m / v, one division after the level
// (within a few units in the last place of the first form).
inline float squash_gain(float level, const InsertCoefficients& c) {
    const float over = c.squash_over_base + c.squash_over_scale / level;
    return level > c.squash_threshold ? over : c.squash_makeup;
}
inline float reverb_feed(float l, float r) {
    return (l + r) * 0.5f * 0.3f;
}
// A comb's damping store after reading `y`, and what it writes back.
inline float comb_store(float store, float y) {
    return 0.3f * store + 0.7f * y;
}
inline float comb_write(float store, float w, float fbk) {
    return store * fbk + w;
}
inline float comb_mix(float y1, float y2, float y3, float y4) {
    return (((y1 + y2) + y3) + y4) * 0.25f;
}
inline void widen(float& l, float& r, const InsertCoefficients& c) {
    const float mid = (l + r) * 0.5f;
    const float side = c.widen_side * (l - r) * 0.5f;
    l = mid + side;
    r = mid - side;
}
inline bool finite(float x) {
    return std::abs(x) <= kLargest;
}

void refresh(ZoneInsert& s) {
    const InsertParams& p = s.params;
    InsertCoefficients& c = s.coef;
    c.params = p;
    const auto centred = [](float x) { return std::abs(x - 0.5f) < 0.01f; };
    c.filter = p.filter >= 0.25f;
    c.drive = p.drive > 0;
    c.rate = p.rate > 0;
    c.crush = p.crush > 0;
    c.punch = !centred(p.punch);
    c.squash = p.squash > 0;
    c.echo = p.echo > 0;
    c.verb = p.verb > 0;
    c.widen = !centred(p.widen);
    c.neutral = insert_neutral(p);
    c.mode = p.filter < 0.5f ? 0 : p.filter < 0.75f ? 1 : 2;
    const float fs = s.rate;
    const float fc = 30.0f * std::pow(600.0f, std::clamp(p.cutoff, 0.0f, 1.0f));
    const float g = std::tan(std::min(fc, 0.45f * fs) * kPi / fs);
    c.k = 2.0f - 1.9f * std::clamp(p.reso, 0.0f, 1.0f);
    c.a1 = 1.0f / (1.0f + g * (g + c.k));
    c.a2 = g * c.a1;
    c.a3 = g * c.a2;
    c.drive_in = 9.0f * p.drive + 1.0f;
    c.drive_out = 1.4f / (1.5f * p.drive + 1.0f);
    c.hold_period = 15.0f * p.rate + 1.0f;
    c.crush_q = std::exp2(15.0f - 12.0f * p.crush) * 0.5f;
    c.crush_step = 1.0f / c.crush_q;
    const float d = 2.0f * (p.punch - 0.5f);
    c.punch_lift = d * 0.8f;
    c.punch_drop = d * 0.35f;
    c.squash_threshold = 0.6f - 0.5f * p.squash;
    const float slope = 1.0f / (10.0f * p.squash + 2.0f);
    c.squash_makeup = 1.0f + 1.2f * p.squash;
    c.squash_over_base = slope * c.squash_makeup;
    c.squash_over_scale = c.squash_threshold * (1.0f - slope) * c.squash_makeup;
    const std::size_t n = echo_length(fs);
    const float delay = std::floor((0.01f + 0.59f * p.time) * fs);
    // A delay not a number, or below one frame, is one frame; none reaches past the line.
    c.echo_delay = !(delay >= 1.0f)                     ? 1
                   : delay >= static_cast<float>(n - 1) ? n - 1
                                                        : static_cast<std::size_t>(delay);
    c.echo_fb = std::clamp(p.fb, 0.0f, 0.9f);
    c.verb_fbk = 0.7f + 0.26f * std::clamp(p.size, 0.0f, 1.0f);
    c.verb_gain = p.verb * 1.5f;
    c.widen_side = 2.0f * p.widen;
}

void make_echo(ZoneInsert& s) {
    const std::size_t n = echo_length(s.rate);
    for (auto& line : s.echo_lines) line.assign(n, 0.0f);
    s.echo_write = 0;
}

void aim_lines(ZoneInsert& s);

void make_reverb(ZoneInsert& s) {
    const float o = std::max(s.rate / 44100.0f, 0.25f);
    const auto length = [&](float base, std::size_t side) {
        return std::max<std::size_t>(static_cast<std::size_t>(std::floor(base * o)), 8) + 23 * side;
    };
    for (std::size_t side = 0; side < 2; ++side) {
        for (std::size_t i = 0; i < 4; ++i)
            s.combs[4 * side + i] = {std::vector<float>(length(kCombLengths[i], side), 0.0f), 0};
        for (std::size_t i = 0; i < 2; ++i)
            s.allpasses[2 * side + i] = {std::vector<float>(length(kAllpassLengths[i], side), 0.0f),
                                         0};
    }
    s.comb_stores = {};
    s.walk.frames = 0;
    aim_lines(s);
}

// Brings the coefficients up to the settings and makes the lines they need: what both roads
// do first.
const InsertCoefficients& begin_run(ZoneInsert& s) {
    if (!same_params(s.params, s.coef.params)) [[unlikely]] {
        refresh(s);
        if (s.coef.echo && s.echo_lines[0].empty()) make_echo(s);
        if (s.coef.verb && s.combs[0].buffer.empty()) make_reverb(s);
    }
    return s.coef;
}

// The walk's cells at the lines' positions, and the frames until the nearest line's end.
void aim_lines(ZoneInsert& s) {
    InsertLineWalk& walk = s.walk;
    walk.room = std::numeric_limits<std::uint32_t>::max();
    for (std::size_t k = 0; k < kLines; ++k) {
        InsertLine& line = k < 8 ? s.combs[k] : s.allpasses[k - 8];
        walk.cells[k] = line.buffer.data() + line.pos;
        walk.room = std::min(walk.room, static_cast<std::uint32_t>(line.buffer.size() - line.pos));
    }
}

// The frames walked since the positions were last brought up to date, added to them (a line at
// its end starting again), and the walk aimed from there.
void settle_lines(ZoneInsert& s) {
    if (s.combs[0].buffer.empty()) return;
    const std::size_t frames = s.walk.frames;
    for (std::size_t k = 0; k < kLines; ++k) {
        InsertLine& line = k < 8 ? s.combs[k] : s.allpasses[k - 8];
        line.pos += frames;
        if (line.pos == line.buffer.size()) line.pos = 0;
    }
    s.walk.frames = 0;
    aim_lines(s);
}

void clear_state(ZoneInsert& s) {
    s.filter = {};
    s.punch_fast = s.punch_slow = 0;
    s.squash_level = 0;
    for (auto& line : s.echo_lines) std::ranges::fill(line, 0.0f);
    for (InsertLine& line : s.combs) std::ranges::fill(line.buffer, 0.0f);
    s.comb_stores = {};
    for (InsertLine& line : s.allpasses) std::ranges::fill(line.buffer, 0.0f);
}

// One frame through the chain, the state stepped in place.
std::pair<float, float> run_frame(ZoneInsert& s, const InsertCoefficients& c, float l, float r) {
    if (c.filter) {
        l = svf(l, s.filter[0], s.filter[1], c);
        r = svf(r, s.filter[2], s.filter[3], c);
    }
    // Both channels of the steps without state side by side, as a vector of two.
    if (c.drive) {
        float v[2] = {l, r};
        for (float& x : v) x = drive(x, c);
        l = v[0];
        r = v[1];
    }
    if (c.rate) hold_step(l, r, s.hold_counter, s.hold[0], s.hold[1], c.hold_period);
    if (c.crush) {
        float v[2] = {l, r};
        for (float& x : v) x = crush(x, c);
        l = v[0];
        r = v[1];
    }
    if (c.punch) {
        punch_follow(l, r, s.punch_fast, s.punch_slow, s);
        const float gain = punch_gain(s.punch_fast, s.punch_slow, c);
        l *= gain;
        r *= gain;
    }
    if (c.squash) {
        squash_follow(l, r, s.squash_level, s);
        const float gain = squash_gain(s.squash_level, c);
        l *= gain;
        r *= gain;
    }
    if (c.echo) {
        float* echo_l = s.echo_lines[0].data();
        float* echo_r = s.echo_lines[1].data();
        const std::size_t n = s.echo_lines[0].size(), d = c.echo_delay, write = s.echo_write;
        const std::size_t at = write >= d ? write - d : write + n - d;
        const float yl = echo_l[at], yr = echo_r[at];
        echo_l[write] = l + c.echo_fb * yr;
        echo_r[write] = r + c.echo_fb * yl;
        s.echo_write = write + 1 == n ? 0 : write + 1;
        l += s.params.echo * yl;
        r += s.params.echo * yr;
    }
    if (c.verb) {
        // Each comb reads its cell, steps its store and writes the cell back; the four of a
        // channel are mixed through its two allpasses. The eight stores step side by side.
        InsertLineWalk& walk = s.walk;
        if (walk.frames == walk.room) [[unlikely]]
            settle_lines(s);
        const std::size_t at = walk.frames++;
        const float w = reverb_feed(l, r);
        // The stores are read and written whole, as the vector they step as: a store in pieces
        // read back whole would wait for the pieces to reach the cache.
        float y[8];
        for (std::size_t k = 0; k < 8; ++k) y[k] = walk.cells[k][at];
        std::array<float, 8> stores = s.comb_stores;
        for (std::size_t k = 0; k < 8; ++k) stores[k] = comb_store(stores[k], y[k]);
        s.comb_stores = stores;
        for (std::size_t k = 0; k < 8; ++k)
            walk.cells[k][at] = comb_write(stores[k], w, c.verb_fbk);
        float out[2];
        for (std::size_t side = 0; side < 2; ++side) {
            float u = comb_mix(y[4 * side], y[4 * side + 1], y[4 * side + 2], y[4 * side + 3]);
            for (std::size_t j = 8 + 2 * side; j < 10 + 2 * side; ++j) {
                float& cell = walk.cells[j][at];
                const float b = cell;
                cell = 0.5f * b + u;
                u = b - u;
            }
            out[side] = u;
        }
        l += c.verb_gain * out[0];
        r += c.verb_gain * out[1];
    }
    if (c.widen) widen(l, r, c);
    if (!finite(l) || !finite(r)) [[unlikely]] {
        clear_state(s);
        return {0.0f, 0.0f};
    }
    return {l, r};
}

// `count` cells of a ring of `n` cells from `at` on, into or out of `run` (count at most n).
void ring_read(const std::vector<float>& ring, std::size_t at, float* run, std::size_t count) {
    const std::size_t first = std::min(count, ring.size() - at);
    std::copy_n(ring.data() + at, first, run);
    std::copy_n(ring.data(), count - first, run + first);
}
void ring_write(std::vector<float>& ring, std::size_t at, const float* run, std::size_t count) {
    const std::size_t first = std::min(count, ring.size() - at);
    std::copy_n(run, first, ring.data() + at);
    std::copy_n(run + first, count - first, ring.data());
}
std::size_t ring_step(std::size_t at, std::size_t by, std::size_t n) {
    at += by;
    return at >= n ? at - n : at;
}

// Whether a block of `frames` reads only cells written before it: the echo's delay and every
// reverb line at least that long.
bool block_reads_behind(const ZoneInsert& s, std::size_t frames) {
    const InsertCoefficients& c = s.coef;
    if (c.echo && c.echo_delay < frames) return false;
    if (c.verb) {
        for (const InsertLine& line : s.combs)
            if (line.buffer.size() < frames) return false;
        for (const InsertLine& line : s.allpasses)
            if (line.buffer.size() < frames) return false;
    }
    return true;
}

// The chain over a block of up to 64 frames, a stage at a time, the results added into `out`.
// Returns the frames done: all, or up to and including the first whose result is not finite,
// which gives silence and leaves the state cleared as `run_frame` leaves it.
std::size_t run_block(ZoneInsert& s, const float* in, std::size_t frames, float* out) {
    const InsertCoefficients& c = s.coef;
    alignas(16) float l[kBlock], r[kBlock];
    for (std::size_t f = 0; f < frames; ++f) {
        l[f] = in[2 * f];
        r[f] = in[2 * f + 1];
    }

    std::array<float, 4> st = s.filter;
    if (c.filter) {
        const auto run = [&]<int Mode>() {
            const InsertCoefficients k = c;
            float c1l = st[0], c2l = st[1], c1r = st[2], c2r = st[3];
            for (std::size_t f = 0; f < frames; ++f) {
                l[f] = svf<Mode>(l[f], c1l, c2l, k);
                r[f] = svf<Mode>(r[f], c1r, c2r, k);
            }
            st = {c1l, c2l, c1r, c2r};
        };
        switch (c.mode) {
            case 0: run.template operator()<0>(); break;
            case 1: run.template operator()<1>(); break;
            default: run.template operator()<2>(); break;
        }
    }
    if (c.drive) {
        for (std::size_t f = 0; f < frames; ++f) {
            l[f] = drive(l[f], c);
            r[f] = drive(r[f], c);
        }
    }
    // The rate reducer's hold and counter after each frame: they outlive a clearing.
    alignas(16) float hold_l[kBlock], hold_r[kBlock], counters[kBlock];
    float counter = s.hold_counter, hl = s.hold[0], hr = s.hold[1];
    if (c.rate) {
        for (std::size_t f = 0; f < frames; ++f) {
            hold_step(l[f], r[f], counter, hl, hr, c.hold_period);
            hold_l[f] = hl;
            hold_r[f] = hr;
            counters[f] = counter;
        }
    }
    if (c.crush) {
        for (std::size_t f = 0; f < frames; ++f) {
            l[f] = crush(l[f], c);
            r[f] = crush(r[f], c);
        }
    }
    alignas(16) float a[kBlock], b[kBlock];  // followers, then feeds and outputs
    float fast = s.punch_fast, slow = s.punch_slow, level = s.squash_level;
    if (c.punch) {
        for (std::size_t f = 0; f < frames; ++f) {
            punch_follow(l[f], r[f], fast, slow, s);
            a[f] = fast;
            b[f] = slow;
        }
        for (std::size_t f = 0; f < frames; ++f) {
            const float gain = punch_gain_lanes(a[f], b[f], c);
            l[f] *= gain;
            r[f] *= gain;
        }
    }
    if (c.squash) {
        for (std::size_t f = 0; f < frames; ++f) {
            squash_follow(l[f], r[f], level, s);
            a[f] = level;
        }
        for (std::size_t f = 0; f < frames; ++f) {
            const float gain = squash_gain(a[f], c);
            l[f] *= gain;
            r[f] *= gain;
        }
    }
    if (c.echo) {
        const std::size_t n = s.echo_lines[0].size(), d = c.echo_delay;
        const std::size_t write = s.echo_write, at = write >= d ? write - d : write + n - d;
        alignas(16) float yl[kBlock], yr[kBlock];
        ring_read(s.echo_lines[0], at, yl, frames);
        ring_read(s.echo_lines[1], at, yr, frames);
        const float fb = c.echo_fb, mix = s.params.echo;
        for (std::size_t f = 0; f < frames; ++f) {
            a[f] = l[f] + fb * yr[f];
            b[f] = r[f] + fb * yl[f];
            l[f] += mix * yl[f];
            r[f] += mix * yr[f];
        }
        ring_write(s.echo_lines[0], write, a, frames);
        ring_write(s.echo_lines[1], write, b, frames);
    }
    std::array<float, 8> stores{};
    if (c.verb) {
        if (s.walk.frames != 0) settle_lines(s);
        for (std::size_t f = 0; f < frames; ++f) a[f] = reverb_feed(l[f], r[f]);
        alignas(16) float y[8][kBlock];
        for (std::size_t k = 0; k < 8; ++k)
            ring_read(s.combs[k].buffer, s.combs[k].pos, y[k], frames);
        alignas(16) float u[2][kBlock];
        for (std::size_t side = 0; side < 2; ++side) {
            const auto* ys = y + 4 * side;
            for (std::size_t f = 0; f < frames; ++f)
                u[side][f] = comb_mix(ys[0][f], ys[1][f], ys[2][f], ys[3][f]);
        }
        // Eight stores, each a recursion of its own: stepped side by side.
        stores = s.comb_stores;
        const float fbk = c.verb_fbk;
        for (std::size_t f = 0; f < frames; ++f) {
#pragma GCC unroll 8
            for (std::size_t k = 0; k < 8; ++k) {
                stores[k] = comb_store(stores[k], y[k][f]);
                y[k][f] = comb_write(stores[k], a[f], fbk);
            }
        }
        for (std::size_t k = 0; k < 8; ++k)
            ring_write(s.combs[k].buffer, s.combs[k].pos, y[k], frames);
        for (std::size_t j = 0; j < 4; ++j) {
            InsertLine& line = s.allpasses[j];
            float* x = u[j / 2];
            ring_read(line.buffer, line.pos, b, frames);
            for (std::size_t f = 0; f < frames; ++f) {
                const float back = b[f];
                b[f] = 0.5f * back + x[f];
                x[f] = back - x[f];
            }
            ring_write(line.buffer, line.pos, b, frames);
        }
        const float gain = c.verb_gain;
        for (std::size_t f = 0; f < frames; ++f) {
            l[f] += gain * u[0][f];
            r[f] += gain * u[1][f];
        }
    }
    if (c.widen) {
        for (std::size_t f = 0; f < frames; ++f) widen(l[f], r[f], c);
    }

    int bad = 0;
    for (std::size_t f = 0; f < frames; ++f) bad |= !finite(l[f]) | !finite(r[f]);
    std::size_t done = frames;
    if (bad) [[unlikely]] {
        done = 0;
        while (finite(l[done]) && finite(r[done])) ++done;
    }
    for (std::size_t f = 0; f < done; ++f) {
        out[2 * f] += l[f];
        out[2 * f + 1] += r[f];
    }
    if (c.rate) {
        const std::size_t last = bad ? done : frames - 1;
        s.hold = {hold_l[last], hold_r[last]};
        s.hold_counter = counters[last];
    }
    const std::size_t stepped = bad ? done + 1 : frames;
    if (c.echo) s.echo_write = ring_step(s.echo_write, stepped, s.echo_lines[0].size());
    if (c.verb) {
        for (std::size_t k = 0; k < 8; ++k)
            s.combs[k].pos = ring_step(s.combs[k].pos, stepped, s.combs[k].buffer.size());
        s.comb_stores = stores;
        for (InsertLine& line : s.allpasses)
            line.pos = ring_step(line.pos, stepped, line.buffer.size());
        s.walk.room = 0;  // the next frame aims the walk from the new positions
    }
    if (bad) {
        clear_state(s);
        out[2 * done] += 0.0f;
        out[2 * done + 1] += 0.0f;
        return done + 1;
    }
    s.filter = st;
    s.punch_fast = fast;
    s.punch_slow = slow;
    s.squash_level = level;
    return frames;
}

}  // namespace

ZoneInsert::ZoneInsert(float rate)
    : rate(rate),
      punch_fast_coef(1.0f - std::exp(-1.0f / (0.0008f * rate))),
      punch_slow_coef(1.0f - std::exp(-1.0f / (0.02f * rate))),
      squash_attack(1.0f - std::exp(-1.0f / (0.001f * rate))),
      squash_release(1.0f - std::exp(-1.0f / (0.12f * rate))) {
    refresh(*this);
}

void ZoneInsert::prepare() {
    if (params.echo > 0 && echo_lines[0].empty()) make_echo(*this);
    if (params.verb > 0 && combs[0].buffer.empty()) make_reverb(*this);
}

void insert_settings_changed(ZoneInsert& s) {
    begin_run(s);
}

std::pair<float, float> insert_chain(ZoneInsert& s, float left, float right) {
    return run_frame(s, s.coef, left, right);
}

void insert_process_add(ZoneInsert& s, std::span<const float> in, std::span<float> out) {
    std::size_t frames = std::min(in.size(), out.size()) / 2;
    const InsertCoefficients& c = begin_run(s);
    if (c.neutral) {
        for (std::size_t i = 0; i < 2 * frames; ++i) out[i] += in[i];
        return;
    }
    const float* from = in.data();
    float* to = out.data();
    while (frames > 0) {
        std::size_t n = std::min(frames, kBlock);
        if (block_reads_behind(s, n)) {
            n = run_block(s, from, n, to);
        } else {
            for (std::size_t f = 0; f < n; ++f) {
                const auto [l, r] = run_frame(s, c, from[2 * f], from[2 * f + 1]);
                to[2 * f] += l;
                to[2 * f + 1] += r;
            }
        }
        from += 2 * n;
        to += 2 * n;
        frames -= n;
    }
}

}  // namespace zunt::daw::dsp
