// The zone insert chain, stage by stage. What the settings and the rate fix (filter coefficients,
// drive and crush factors, the echo's delay, the followers' coefficients) is worked out when they
// change, so a frame does only its own arithmetic.
#include "insert.hpp"

#include <algorithm>
#include <cstring>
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

bool same_params(const InsertParams& a, const InsertParams& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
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
    c.drive_out = 1.5f * p.drive + 1.0f;
    c.hold_period = 15.0f * p.rate + 1.0f;
    c.crush_q = std::exp2(15.0f - 12.0f * p.crush) * 0.5f;
    c.punch_d = 2.0f * (p.punch - 0.5f);
    c.squash_threshold = 0.6f - 0.5f * p.squash;
    c.squash_ratio = 10.0f * p.squash + 2.0f;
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

float step_line(InsertLine& line, float in, bool comb, float fbk) {
    float& cell = line.buffer[line.pos];
    const float y = cell;
    float out;
    if (comb) {
        line.store = 0.3f * line.store + 0.7f * y;
        cell = line.store * fbk + in;
        out = y;
    } else {
        cell = 0.5f * y + in;
        out = y - in;
    }
    if (++line.pos == line.buffer.size()) line.pos = 0;
    return out;
}

// One channel of the reverb: four combs in parallel, then two allpasses in series.
float reverb_channel(ZoneInsert& s, std::size_t side, float w, float fbk) {
    float sum = 0;
    for (std::size_t i = 0; i < 4; ++i) sum += step_line(s.combs[4 * side + i], w, true, fbk);
    const float u = sum * 0.25f;
    const float first = step_line(s.allpasses[2 * side], u, false, 0);
    return step_line(s.allpasses[2 * side + 1], first, false, 0);
}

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

std::pair<float, float> insert_process(ZoneInsert& s, float left, float right) {
    const InsertParams& p = s.params;
    if (insert_neutral(p)) return {left, right};
    if (!same_params(p, s.coef.params)) refresh(s);
    const InsertCoefficients& c = s.coef;
    float l = left, r = right;

    if (p.filter >= 0.25f) {
        const auto run = [&](float x, float& c1, float& c2) {
            const float band = c.a2 * (x - c2) + c.a1 * c1;
            const float low = c.a3 * (x - c2) + c.a2 * c1 + c2;
            c1 = 2.0f * band - c1;
            c2 = 2.0f * low - c2;
            if (p.filter < 0.5f) return low;
            if (p.filter < 0.75f) return x - c.k * band - low;
            return c.k * band;
        };
        l = run(l, s.filter[0], s.filter[1]);
        r = run(r, s.filter[2], s.filter[3]);
    }
    if (p.drive > 0) {
        l = std::tanh(l * c.drive_in) * 1.4f / c.drive_out;
        r = std::tanh(r * c.drive_in) * 1.4f / c.drive_out;
    }
    if (p.rate > 0) {
        s.hold_counter += 1.0f;
        if (s.hold_counter >= c.hold_period) {
            s.hold_counter -= c.hold_period;
            s.hold = {l, r};
        } else {
            l = s.hold[0];
            r = s.hold[1];
        }
    }
    if (p.crush > 0) {
        l = std::round(l * c.crush_q) / c.crush_q;
        r = std::round(r * c.crush_q) / c.crush_q;
    }
    if (std::abs(p.punch - 0.5f) >= 0.01f) {
        const float m = (std::abs(l) + std::abs(r)) * 0.5f;
        s.punch_fast += (m - s.punch_fast) * s.punch_fast_coef;
        s.punch_slow += (m - s.punch_slow) * s.punch_slow_coef;
        const float f = s.punch_fast, sl = s.punch_slow;
        const float rise = std::clamp((f - sl) / (sl + 0.02f), 0.0f, 4.0f);
        const float fall = std::clamp((sl - f) / (f + 0.02f), 0.0f, 4.0f);
        const float d = c.punch_d;
        const float gain = std::clamp(1.0f + d * 0.8f * rise - d * 0.35f * fall, 0.2f, 4.0f);
        l *= gain;
        r *= gain;
    }
    if (p.squash > 0) {
        const float peak = std::max(std::abs(l), std::abs(r));
        float& v = s.squash_level;
        const float coef = peak > v ? s.squash_attack : s.squash_release;
        v += (peak - v) * (1.0f - coef);
        const float t = c.squash_threshold;
        const float gain = v > t ? ((v - t) / c.squash_ratio + t) / v : 1.0f;
        l *= gain * c.squash_makeup;
        r *= gain * c.squash_makeup;
    }
    if (p.echo > 0) {
        if (s.echo_lines[0].empty()) make_echo(s);
        const std::size_t n = s.echo_lines[0].size();
        const std::size_t at = (s.echo_write + n - c.echo_delay) % n;
        const float yl = s.echo_lines[0][at], yr = s.echo_lines[1][at];
        s.echo_lines[0][s.echo_write] = l + c.echo_fb * yr;
        s.echo_lines[1][s.echo_write] = r + c.echo_fb * yl;
        if (++s.echo_write == n) s.echo_write = 0;
        l += p.echo * yl;
        r += p.echo * yr;
    }
    if (p.verb > 0) {
        if (s.combs[0].buffer.empty()) make_reverb(s);
        const float w = (l + r) * 0.5f * 0.3f;
        const float out_l = reverb_channel(s, 0, w, c.verb_fbk);
        const float out_r = reverb_channel(s, 1, w, c.verb_fbk);
        l += p.verb * 1.5f * out_l;
        r += p.verb * 1.5f * out_r;
    }
    if (std::abs(p.widen - 0.5f) >= 0.01f) {
        const float mid = (l + r) * 0.5f;
        const float side = 2.0f * p.widen * (l - r) * 0.5f;
        l = mid + side;
        r = mid - side;
    }
    if (!std::isfinite(l) || !std::isfinite(r)) {
        clear_state(s);
        return {0.0f, 0.0f};
    }
    return {l, r};
}

}  // namespace zunt::daw::dsp
