// The zone insert chain, stage by stage. What the settings and the rate fix (filter coefficients,
// drive and crush factors, the echo's delay, the followers' coefficients) is worked out when they
// change, so a frame does only its own arithmetic.
#include "insert.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <numbers>

namespace zunt::daw::dsp {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// The delay lines' lengths: four combs and two allpasses per channel, the right ones 23 longer.
constexpr std::array<float, 4> kCombLengths = {1116, 1188, 1277, 1356};
constexpr std::array<float, 2> kAllpassLengths = {556, 441};

std::size_t echo_length(float rate) {
    return static_cast<std::size_t>(std::max(std::floor(0.62f * rate), 0.0f)) + 8;
}

// Bit for bit, so a setting that is not a number counts as unchanged.
bool same_params(const InsertParams& a, const InsertParams& b) {
    using Bits = std::array<std::uint32_t, sizeof(InsertParams) / 4>;
    return std::bit_cast<Bits>(a) == std::bit_cast<Bits>(b);
}

// tanh within a few units in the last place, without the library's slower path: a series near
// zero, else from one exponential.
float fast_tanh(float x) {
    const float a = std::abs(x);
    if (a < 0.0625f) {
        const float x2 = x * x;
        return x + x * x2 * (-1.0f / 3.0f + x2 * (2.0f / 15.0f + x2 * (-17.0f / 315.0f)));
    }
    if (!(a < 9.0f)) return std::isnan(x) ? x : std::copysign(1.0f, x);
    const float e = std::exp(-2.0f * a);
    return std::copysign((1.0f - e) / (1.0f + e), x);
}

void refresh(ZoneInsert& s) {
    const InsertParams& p = s.params;
    InsertCoefficients& c = s.coef;
    c.params = p;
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
    c.punch_d = 2.0f * (p.punch - 0.5f);
    c.squash_threshold = 0.6f - 0.5f * p.squash;
    c.squash_ratio = 1.0f / (10.0f * p.squash + 2.0f);
    c.squash_makeup = 1.0f + 1.2f * p.squash;
    const std::size_t n = echo_length(fs);
    const float d = std::floor((0.01f + 0.59f * p.time) * fs);
    // A delay not a number, or below one frame, is one frame; none reaches past the line.
    c.echo_delay = !(d >= 1.0f)                     ? 1
                   : d >= static_cast<float>(n - 1) ? n - 1
                                                    : static_cast<std::size_t>(d);
    c.echo_fb = std::clamp(p.fb, 0.0f, 0.9f);
    c.verb_fbk = 0.7f + 0.26f * std::clamp(p.size, 0.0f, 1.0f);
}

void make_echo(ZoneInsert& s) {
    const std::size_t n = echo_length(s.rate);
    for (auto& line : s.echo_lines) line.assign(n, 0.0f);
    s.echo_write = 0;
}

void make_reverb(ZoneInsert& s) {
    const float o = std::max(s.rate / 44100.0f, 0.25f);
    const auto length = [&](float base, std::size_t side) {
        return std::max<std::size_t>(static_cast<std::size_t>(std::floor(base * o)), 8) + 23 * side;
    };
    for (std::size_t side = 0; side < 2; ++side) {
        for (std::size_t i = 0; i < 4; ++i)
            s.combs[4 * side + i] = {std::vector<float>(length(kCombLengths[i], side), 0.0f), 0, 0};
        for (std::size_t i = 0; i < 2; ++i)
            s.allpasses[2 * side + i] = {std::vector<float>(length(kAllpassLengths[i], side), 0.0f),
                                         0, 0};
    }
}

// The reverb's twelve lines as a run of frames steps them, their pointers, lengths, positions and
// the combs' damping stores held in locals: four combs then two allpasses per channel.
class ReverbRun {
  public:
    ReverbRun(ZoneInsert& s, bool on) : on_(on) {
        for (std::size_t k = 0; on && k < 12; ++k) {
            InsertLine& line = k < 8 ? s.combs[k] : s.allpasses[k - 8];
            buf_[k] = line.buffer.data();
            len_[k] = line.buffer.size();
            pos_[k] = line.pos;
            if (k < 8) store_[k] = line.store;
        }
    }
    void put_back(ZoneInsert& s) const {
        for (std::size_t k = 0; on_ && k < 12; ++k) {
            InsertLine& line = k < 8 ? s.combs[k] : s.allpasses[k - 8];
            line.pos = pos_[k];
            if (k < 8) line.store = store_[k];
        }
    }
    void clear_stores() { store_ = {}; }

    // One channel's output for the mono feed `w`.
    float channel(std::size_t side, float w, float fbk) {
        float sum = 0;
        for (std::size_t k = 4 * side; k < 4 * side + 4; ++k) {
            float& cell = buf_[k][pos_[k]];
            const float y = cell;
            store_[k] = 0.3f * store_[k] + 0.7f * y;
            cell = store_[k] * fbk + w;
            advance(k);
            sum += y;
        }
        const float u = sum * 0.25f;
        return allpass(8 + 2 * side + 1, allpass(8 + 2 * side, u));
    }

  private:
    float allpass(std::size_t k, float in) {
        float& cell = buf_[k][pos_[k]];
        const float b = cell;
        cell = 0.5f * b + in;
        advance(k);
        return b - in;
    }
    void advance(std::size_t k) {
        if (++pos_[k] == len_[k]) pos_[k] = 0;
    }

    std::array<float*, 12> buf_{};
    std::array<std::size_t, 12> len_{}, pos_{};
    std::array<float, 8> store_{};
    bool on_;
};

void clear_state(ZoneInsert& s) {
    s.filter = {};
    s.punch_fast = s.punch_slow = 0;
    s.squash_level = 0;
    for (auto& line : s.echo_lines) std::ranges::fill(line, 0.0f);
    for (InsertLine& line : s.combs) {
        std::ranges::fill(line.buffer, 0.0f);
        line.store = 0;
    }
    for (InsertLine& line : s.allpasses) std::ranges::fill(line.buffer, 0.0f);
}

}  // namespace

ZoneInsert::ZoneInsert(float rate)
    : rate(rate),
      punch_fast_coef(1.0f - std::exp(-1.0f / (0.0008f * rate))),
      punch_slow_coef(1.0f - std::exp(-1.0f / (0.02f * rate))),
      squash_attack(std::exp(-1.0f / (0.001f * rate))),
      squash_release(std::exp(-1.0f / (0.12f * rate))) {
    refresh(*this);
}

void ZoneInsert::prepare() {
    if (params.echo > 0 && echo_lines[0].empty()) make_echo(*this);
    if (params.verb > 0 && combs[0].buffer.empty()) make_reverb(*this);
}

namespace {

// The chain over `frames` stereo frames of `in`, each result handed to `emit(frame, l, r)`. The
// state the frames carry lives in locals meanwhile, so the output cannot alias it.
template <class Emit>
void run_chain(ZoneInsert& s, const float* in, std::size_t frames, Emit&& emit) {
    const InsertParams& p = s.params;
    if (!same_params(p, s.coef.params)) refresh(s);
    const InsertCoefficients& c = s.coef;
    const bool filter = p.filter >= 0.25f, drive = p.drive > 0, rate = p.rate > 0,
               crush = p.crush > 0, punch = std::abs(p.punch - 0.5f) >= 0.01f,
               squash = p.squash > 0, echo = p.echo > 0, verb = p.verb > 0,
               widen = std::abs(p.widen - 0.5f) >= 0.01f;
    const int mode = p.filter < 0.5f ? 0 : p.filter < 0.75f ? 1 : 2;
    if (echo && s.echo_lines[0].empty()) make_echo(s);
    if (verb && s.combs[0].buffer.empty()) make_reverb(s);
    float* echo_l = s.echo_lines[0].data();
    float* echo_r = s.echo_lines[1].data();
    const std::size_t echo_n = s.echo_lines[0].size();

    std::array<float, 4> st = s.filter;
    std::array<float, 2> hold = s.hold;
    float counter = s.hold_counter, fast = s.punch_fast, slow = s.punch_slow,
          level = s.squash_level;
    std::size_t write = s.echo_write;
    ReverbRun reverb(s, verb);
    const auto store = [&] {
        reverb.put_back(s);
        s.filter = st;
        s.hold = hold;
        s.hold_counter = counter;
        s.punch_fast = fast;
        s.punch_slow = slow;
        s.squash_level = level;
        s.echo_write = write;
    };
    const auto svf = [&](float x, float& c1, float& c2) {
        const float band = c.a2 * (x - c2) + c.a1 * c1;
        const float low = c.a3 * (x - c2) + c.a2 * c1 + c2;
        c1 = 2.0f * band - c1;
        c2 = 2.0f * low - c2;
        return mode == 0 ? low : mode == 1 ? x - c.k * band - low : c.k * band;
    };

    for (std::size_t f = 0; f < frames; ++f) {
        float l = in[2 * f], r = in[2 * f + 1];
        if (filter) {
            l = svf(l, st[0], st[1]);
            r = svf(r, st[2], st[3]);
        }
        if (drive) {
            l = fast_tanh(l * c.drive_in) * c.drive_out;
            r = fast_tanh(r * c.drive_in) * c.drive_out;
        }
        if (rate) {
            counter += 1.0f;
            if (counter >= c.hold_period) {
                counter -= c.hold_period;
                hold = {l, r};
            } else {
                l = hold[0];
                r = hold[1];
            }
        }
        if (crush) {
            l = std::round(l * c.crush_q) * c.crush_step;
            r = std::round(r * c.crush_q) * c.crush_step;
        }
        if (punch) {
            const float m = (std::abs(l) + std::abs(r)) * 0.5f;
            fast += (m - fast) * s.punch_fast_coef;
            slow += (m - slow) * s.punch_slow_coef;
            // At most one of the two is above 0: the other's quotient is negative or zero.
            float rise = 0, fall = 0;
            if (fast > slow) {
                rise = std::clamp((fast - slow) / (slow + 0.02f), 0.0f, 4.0f);
            } else {
                fall = std::clamp((slow - fast) / (fast + 0.02f), 0.0f, 4.0f);
            }
            const float d = c.punch_d;
            const float gain = std::clamp(1.0f + d * 0.8f * rise - d * 0.35f * fall, 0.2f, 4.0f);
            l *= gain;
            r *= gain;
        }
        if (squash) {
            const float peak = std::max(std::abs(l), std::abs(r));
            const float coef = peak > level ? s.squash_attack : s.squash_release;
            level += (peak - level) * (1.0f - coef);
            const float t = c.squash_threshold;
            const float gain = level > t ? ((level - t) * c.squash_ratio + t) / level : 1.0f;
            l *= gain * c.squash_makeup;
            r *= gain * c.squash_makeup;
        }
        if (echo) {
            const std::size_t at =
                write >= c.echo_delay ? write - c.echo_delay : write + echo_n - c.echo_delay;
            const float yl = echo_l[at], yr = echo_r[at];
            echo_l[write] = l + c.echo_fb * yr;
            echo_r[write] = r + c.echo_fb * yl;
            if (++write == echo_n) write = 0;
            l += p.echo * yl;
            r += p.echo * yr;
        }
        if (verb) {
            const float w = (l + r) * 0.5f * 0.3f;
            const float out_l = reverb.channel(0, w, c.verb_fbk);
            const float out_r = reverb.channel(1, w, c.verb_fbk);
            l += p.verb * 1.5f * out_l;
            r += p.verb * 1.5f * out_r;
        }
        if (widen) {
            const float mid = (l + r) * 0.5f;
            const float side = 2.0f * p.widen * (l - r) * 0.5f;
            l = mid + side;
            r = mid - side;
        }
        if (!std::isfinite(l) || !std::isfinite(r)) [[unlikely]] {
            store();
            clear_state(s);
            st = s.filter;
            fast = slow = level = 0;
            reverb.clear_stores();
            l = r = 0;
        }
        emit(f, l, r);
    }
    store();
}

}  // namespace

std::pair<float, float> insert_process(ZoneInsert& s, float left, float right) {
    if (insert_neutral(s.params)) return {left, right};
    const float in[2] = {left, right};
    std::pair<float, float> out;
    run_chain(s, in, 1, [&](std::size_t, float l, float r) { out = {l, r}; });
    return out;
}

void insert_process_add(ZoneInsert& s, std::span<const float> in, std::span<float> out) {
    const std::size_t frames = std::min(in.size(), out.size()) / 2;
    if (insert_neutral(s.params)) {
        for (std::size_t i = 0; i < 2 * frames; ++i) out[i] += in[i];
        return;
    }
    float* o = out.data();
    run_chain(s, in.data(), frames, [o](std::size_t f, float l, float r) {
        o[2 * f] += l;
        o[2 * f + 1] += r;
    });
}

}  // namespace zunt::daw::dsp
