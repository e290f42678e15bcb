// The rig's two time-based nodes, each one stereo processor whose channels share a state. Delay:
// two 1.3 s lines read and then written, a gliding time (50 ms), three voicings (clean; dark and
// tape-like with a 120 Hz high-pass and a soft saturation in the loop, the tape one with wow),
// ping-pong that feeds the left line a mono sum and crosses the repeats; the dry signal stays at
// full level and "mix" adds the echoes. Reverb: a pre-delay, an input high-pass, four or six
// allpass diffusers and eight modulated, damped lines mixed through an 8x8 Hadamard matrix.
#include "guitar_space.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "guitar_blocks.hpp"
#include "guitar_nodes.hpp"

namespace zunt::daw::dsp {

namespace {

constexpr float kSpaceTwoPi = 2.0f * std::numbers::pi_v<float>;

float damping_coeff(float hz, float fs) {
    return 1.0f - std::exp(-kSpaceTwoPi * std::min(0.45f * fs, std::max(hz, 1.0f)) / fs);
}

class DelayDsp final : public NodeDsp {
  public:
    explicit DelayDsp(float fs)
        : left_(static_cast<std::size_t>(1.3f * fs) + 16),
          right_(static_cast<std::size_t>(1.3f * fs) + 16) {
        slow_.set_rate(0.5f, fs);
        fast_.set_rate(4.7f, fs);
    }
    // With settings from 0 to 1 the time runs from 20 to 1200 ms. The wow adds at most 1.3 x 3 =
    // 3.9 ms either way, so reads stay inside the 1.3 s lines and well behind the write.
    void update(std::span<const float> p, float fs) override {
        // time, feedback, tone, mix, mode, wow, pingpong
        target_ = 20.0f * rig_pow(60.0f, p[0]) * 0.001f * fs;
        feedback_ = 0.96f * p[1];
        glide_ = rig_smooth_ms(50.0f, fs);
        voicing_ = p[4] < 0.34f ? 0 : p[4] < 0.67f ? 1 : 2;
        // Low-pass corners over the tone range: 2 to 16 kHz clean, 800 Hz to 5 kHz dark, 1.2 to 7
        // kHz tape.
        const float fc = voicing_ == 0   ? 2000.0f * std::exp2(3.0f * p[2])
                         : voicing_ == 1 ? 800.0f * rig_pow(6.25f, p[2])
                                         : 1200.0f * rig_pow(5.8333335f, p[2]);
        damp_ = damping_coeff(fc, fs);
        const BiquadCoeffs hp = rig_high_pass(120.0f, 1.414f, fs);
        hp_l_.c = hp;
        hp_r_.c = hp;
        wow_ = voicing_ == 2 ? p[5] * 0.003f * fs : 0.0f;
        ping_ = p[6];
        mix_ = p[3];
    }
    RigFrame process(float xl, float xr) override {
        // A negative time marks a node that has not run yet. The first frame jumps to the target,
        // so the opening echoes don't sweep in pitch.
        if (time_ < 0) time_ = target_;
        time_ += (target_ - time_) * glide_;
        const float p1 = slow_.phase, p2 = fast_.phase;
        slow_.advance();
        fast_.advance();
        float dl_at = time_, dr_at = time_;
        if (wow_ != 0.0f) {
            const float flutter = 0.3f * rig_sin_turns(p2);
            dl_at += (rig_sin_turns(p1) + flutter) * wow_;
            // The right line's slow wow runs a quarter turn ahead, so the channels drift apart,
            // while the faster flutter is common to both.
            dr_at += (rig_sin_turns(p1 + 0.25f) + flutter) * wow_;
        }
        // The low-pass sits before both the output and the feedback, so the first echo is already
        // filtered and later repeats grow darker.
        damp_l_ += (left_.read(dl_at) - damp_l_) * damp_;
        damp_r_ += (right_.read(dr_at) - damp_r_) * damp_;
        float dl = damp_l_, dr = damp_r_;
        if (voicing_ != 0) {
            dl = rig_clip(1.3f * hp_l_.run(dl)) / 1.3f;
            dr = rig_clip(1.3f * hp_r_.run(dr)) / 1.3f;
        }
        // At ping-pong 1 the right line receives nothing but the left line's repeats, so echoes
        // start left and alternate; with no feedback the right stays silent. At 0 the channels are
        // independent.
        const float p = ping_, q = 1.0f - ping_;
        left_.write(feedback_ * (p * dr + q * dl) + p * (xl + xr) * 0.5f + q * xl);
        right_.write(feedback_ * (p * dl + q * dr) + q * xr);
        return {xl + mix_ * dl, xr + mix_ * dr};
    }

  private:
    RigDelayLine left_, right_;
    RigPhase slow_, fast_;
    Biquad hp_l_, hp_r_;
    float time_ = -1, target_ = 1, feedback_ = 0, glide_ = 1, damp_ = 1, wow_ = 0, ping_ = 0,
          mix_ = 0, damp_l_ = 0, damp_r_ = 0;
    int voicing_ = 0;
};

struct ReverbRoom {
    std::array<float, 8> lines;  // ms
    float decay;
    int diffusers;
    // Rows with four diffusers pad the last two places with 0; the process loop stops at the row's
    // count and doesn't read them.
    std::array<float, 6> diffuser_ms;
    float diffuser_gain;
};

// clang-format off
constexpr std::array<ReverbRoom, 3> kRooms = {{
    {{4.1f, 5.3f, 6.7f, 8.3f, 9.9f, 11.3f, 13.1f, 14.7f}, 0.45f, 6, {1.7f, 2.3f, 3.1f, 3.9f, 5.3f, 6.7f}, 0.72f},
    {{11.3f, 14.9f, 19.1f, 23.3f, 27.7f, 31.9f, 36.7f, 41.3f}, 0.8f, 4, {5.1f, 7.7f, 10.9f, 13.3f, 0, 0}, 0.65f},
    {{29.7f, 37.1f, 41.1f, 43.7f, 53.9f, 61.3f, 70.1f, 79.3f}, 1.0f, 4, {5.1f, 7.7f, 10.9f, 13.3f, 0, 0}, 0.65f},
}};
constexpr std::array<float, 8> kLineRates = {0.2f, 0.29f, 0.38f, 0.47f, 0.56f, 0.65f, 0.74f, 0.83f};
// clang-format on

float flushed(float v) {
    // Tiny values become zero before they re-enter a loop, so a fading tail doesn't linger in slow
    // denormal numbers.
    return std::fabs(v) < kRigFlush ? 0.0f : v;
}

class ReverbDsp final : public NodeDsp {
  public:
    explicit ReverbDsp(float fs)
        : pre_(static_cast<std::size_t>(0.16f * fs) + 16),
          diffusers_{make_lines<6>(static_cast<std::size_t>(0.02f * fs) + 16)},
          lines_{make_lines<8>(static_cast<std::size_t>(0.2f * fs) + 16)} {
        for (std::size_t i = 0; i < 8; ++i) osc_[i].set_rate(kLineRates[i], fs);
    }
    void update(std::span<const float> p, float fs) override {
        t_ = rig_reverb_tuning(p, fs);
        hp_.c = rig_high_pass(rig_hz(t_.tone_hz), 1.414f, fs);
        // The first update takes the delays at once; later ones just move the targets, and process
        // glides towards them.
        if (!started_) {
            current_ = t_.delay;
            started_ = true;
        }
    }
    RigFrame process(float xl, float xr) override {
        pre_.write((xl + xr) * 0.5f);
        float w = hp_.run(pre_.read(t_.predelay));
        for (int d = 0; d < t_.diffusers; ++d) {
            RigDelayLine& line = diffusers_[static_cast<std::size_t>(d)];
            const float g = t_.diffuser_gain;
            const float r = line.read(t_.diffuser_delay[static_cast<std::size_t>(d)]);
            // Schroeder allpass: the line stores v = w + g r and passes on r - g v, which smears
            // the input in time but leaves the level of each frequency unchanged.
            const float v = w + g * r;
            line.write(flushed(v));
            w = r - g * v;
        }
        const float u = w * t_.input_scale;
        std::array<float, 8> a;
        for (std::size_t i = 0; i < 8; ++i) {
            // A fixed step per frame: about 2500 frames to cover 63% of a change, or 52 ms at 48
            // kHz.
            current_[i] += (t_.delay[i] - current_[i]) * 0.0004f;
            osc_[i].advance();
            const float m = rig_sin_turns(osc_[i].phase);
            state_[i] += (lines_[i].read(current_[i] + m * t_.mod_depth) - state_[i]) * t_.damp;
            a[i] = state_[i] * t_.gain[i];
        }
        // The Hadamard product in Sylvester order, as three butterfly passes.
        std::array<float, 8> h = a;
        // Spans 1, 2 and 4 take 24 additions and subtractions in place of a full matrix product.
        // All eight lines must be read before this, since each write below depends on all of them.
        for (std::size_t span = 1; span < 8; span *= 2)
            for (std::size_t i = 0; i < 8; i += 2 * span)
                for (std::size_t j = i; j < i + span; ++j) {
                    const float x = h[j], y = h[j + span];
                    h[j] = x + y;
                    h[j + span] = x - y;
                }
        static constexpr std::array<float, 8> kInSign = {1, -1, 1, 1, -1, 1, -1, -1};
        // 0.35355 is 1/√8, which makes the matrix keep energy; the loop's loss then comes from the
        // line gains and damping alone. A larger factor could make the tail grow.
        for (std::size_t i = 0; i < 8; ++i)
            lines_[i].write(flushed(0.35355f * h[i] + kInSign[i] * u));
        // Left and right sum the same eight outputs with different signs, which makes the tail
        // wide.
        const float wl = 0.7071f * (a[0] - a[1] + a[2] + a[3] - a[4] - a[5] + a[6] - a[7]);
        const float wr = 0.7071f * (a[0] + a[1] - a[2] + a[3] + a[4] - a[5] - a[6] + a[7]);
        const float m = t_.mix;
        return {m * wl + (1.0f - m) * xl, m * wr + (1.0f - m) * xr};
    }

  private:
    template <std::size_t N>
    static std::array<RigDelayLine, N> make_lines(std::size_t n) {
        // Expands to N separately built lines of n samples; the index serves just to repeat the
        // expression.
        return [&]<std::size_t... I>(std::index_sequence<I...>) {
            return std::array<RigDelayLine, N>{((void)I, RigDelayLine(n))...};
        }
        (std::make_index_sequence<N>{});
    }

    RigDelayLine pre_;
    std::array<RigDelayLine, 6> diffusers_;
    std::array<RigDelayLine, 8> lines_;
    std::array<RigPhase, 8> osc_;
    std::array<float, 8> current_{}, state_{};
    Biquad hp_;
    RigReverbTuning t_;
    bool started_ = false;
};

}  // namespace

RigReverbTuning rig_reverb_tuning(std::span<const float> p, float fs) {
    // type, size, decay, damping, predelay, mix, tone, mod
    RigReverbTuning t;
    t.type = p[0] < 0.34f ? 0 : p[0] < 0.67f ? 1 : 2;
    const ReverbRoom& room = kRooms[static_cast<std::size_t>(t.type)];
    // Size scales the lines by 0.5 to 1.8. The longest, 79.3 ms, reaches 142.7 ms and with 1.5 ms
    // of modulation still fits the 0.2 s buffers. The shortest, 4.1 ms, falls to 2.05 ms and stays
    // positive under the same modulation.
    const float scale = 1.3f * p[1] + 0.5f;
    const float rt = 0.4f * rig_pow(25.0f, p[2]) * room.decay;
    float mean = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        t.delay[i] = room.lines[i] * scale * 0.001f * fs;
        // Each gain loses 60 dB over rt seconds, so long and short lines fade together. A 50 ms
        // line with rt = 2 s gets 10^-0.075 = 0.84; its 40 passes in 2 s give 0.001.
        t.gain[i] = std::pow(10.0f, -3.0f * t.delay[i] / (fs * rt));
        mean += t.gain[i];
    }
    mean /= 8.0f;
    // Longer decays bring the mean gain near 1 and build up more energy, so less input is let in:
    // a mean of 0.8 gives 0.5 x 0.6 = 0.3. The floor keeps very long decays audible.
    t.input_scale = std::max(0.5f * std::sqrt(std::max(1.0f - mean * mean, 0.0f)), 0.02f);
    // The setting is reversed: 0 puts the corner at 14 kHz, 1 at 1.2 kHz.
    t.damp = damping_coeff(1200.0f * rig_pow(11.666667f, 1.0f - p[3]), fs);
    t.predelay = std::max(0.15f * p[4] * fs, 1.0f);
    t.tone_hz = 20.0f * rig_pow(30.0f, p[6]);
    t.mod_depth = 0.0015f * p[7] * fs;
    t.mix = p[5];
    t.diffusers = room.diffusers;
    for (std::size_t d = 0; d < 6; ++d)
        t.diffuser_delay[d] = std::max(room.diffuser_ms[d] * 0.001f * fs, 1.0f);
    t.diffuser_gain = room.diffuser_gain;
    return t;
}

// Any other kind gives null, which a caller must check before use.
std::unique_ptr<NodeDsp> rig_space_dsp(int kind, float fs) {
    if (kind == kRigDelay) return std::make_unique<DelayDsp>(fs);
    if (kind == kRigReverb) return std::make_unique<ReverbDsp>(fs);
    return nullptr;
}

}  // namespace zunt::daw::dsp
