// The wavetable synthesiser's effect chain on the voices' mix: harmoniser, phaser, chorus,
// ping-pong echo and the reverb send, then the output gain, the soft clipper and the count of
// silent frames that lets a quiet instrument skip its renders.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "prism_call.hpp"

namespace zunt::daw::dsp {

namespace {

constexpr float kFxTwoPi = 2.0f * std::numbers::pi_v<float>;

// A line's sample `delay` frames before its write position (already past the newest sample),
// between neighbouring samples.
float read_back(const DelayLine& line, float delay) {
    const auto n = static_cast<std::uint32_t>(line.buffer.size());
    // With 100 samples, a write position of 2 and a delay of 4.5, r goes from -2.5 to 97.5 and the
    // result lies halfway between samples 97 and 98. One wrap is enough only while the delay is no
    // longer than the line. Below a delay of 1 the second neighbour would be the slot at the write
    // position, which holds the oldest sample.
    float r = static_cast<float>(line.write_position) - delay;
    if (r < 0.0f) r += static_cast<float>(n);
    // The remainder catches r rounding up to n itself when n is added to a tiny negative value.
    const std::uint32_t i0 = static_cast<std::uint32_t>(r) % n;
    const std::uint32_t i1 = i0 + 1 == n ? 0 : i0 + 1;
    return line.buffer[i0] + (line.buffer[i1] - line.buffer[i0]) * (r - std::floor(r));
}

// Leaves the position just past x, so a delay of 1 then reads x back. The line must not be empty,
// as the position wraps by a remainder of its size.
void write(DelayLine& line, float x) {
    line.buffer[line.write_position] = x;
    line.write_position =
        (line.write_position + 1) % static_cast<std::uint32_t>(line.buffer.size());
}

// One pitch-shifted voice of the harmoniser on one channel: two taps half a window apart whose
// delays sweep with the window phase, each faded by a raised cosine of its phase.
float shifted(DelayLine& line, float x, float step, float window) {
    write(line, x);
    float phase = line.state + step;
    // floor brings steps of either sign back into range: phase 0 with step -0.25 becomes 0.75.
    phase -= std::floor(phase);
    line.state = phase;
    const float phase2 = (phase + 0.5f) - std::trunc(phase + 0.5f);
    const float tap1 = read_back(line, 4.0f + phase * window);
    const float tap2 = read_back(line, 4.0f + phase2 * window);
    // The weights are sin² and cos² of the same angle and sum to 1. A tap's weight is 0 where its
    // phase wraps, which hides the jump of its delay across the window.
    return (0.5f - 0.5f * std::cos(kFxTwoPi * phase)) * tap1 +
           (0.5f - 0.5f * std::cos(kFxTwoPi * phase2)) * tap2;
}

}  // namespace

PrismFxValues prism_fx_values(const PrismParams& p, float rate) {
    PrismFxValues c{};
    c.rate = rate;
    c.hz_mix = p[kPmHzMix];
    c.ph_mix = p[kPmPhMix];
    c.ch_mix = p[kPmChMix];
    c.dl_mix = p[kPmDlMix];
    c.harmoniser_window = 0.04f * rate;
    for (std::size_t i = 0; i < 2; ++i) {
        // A parameter of 0.5 gives ratio 1, and 0 and 1 give two octaves down and up. Both ratios
        // come from consecutive parameter indices starting at kPmHz1.
        const float ratio = std::exp2(4.0f * (p[kPmHz1 + i] - 0.5f));
        // The delay then changes by 1 - ratio samples a frame, so the tap reads at `ratio` times
        // the writing speed. At ratio 2 it shrinks by one sample a frame.
        c.harmoniser_step[i] = (1.0f - ratio) / c.harmoniser_window;
    }
    c.phaser_rate = 0.05f * std::exp2(7.0f * p[kPmPhRate]);
    c.phaser_depth = p[kPmPhDep];
    c.phaser_feedback = 0.85f * p[kPmPhFb];
    // Gives 2, 4, 6 or 8 stages; 0.5 rounds 1.5 up to 2 and so gives 6.
    c.phaser_stages = 2 * (prism_choice(p[kPmPhSt], 3.0f, 3) + 1);
    c.chorus_rate = 0.1f + 3.0f * p[kPmChRate];
    static constexpr float kBeats[] = {0.25f, 0.375f, 0.5f, 0.75f, 1.0f, 1.5f, 2.0f, 3.0f};
    const float tempo = 60.0f + 140.0f * p[kPmTempo];
    // Beats times seconds per beat times rate, in fractional frames: one beat at tempo 120 and
    // 48000 Hz is 24000.
    c.echo_delay = kBeats[prism_choice(p[kPmDlTime], 7.0f, 7)] * 60.0f / tempo * rate;
    c.echo_feedback = 0.9f * p[kPmDlFb];
    c.out_gain = 2.2f * p[kPmOut] * p[kPmOut];
    return c;
}

// Each effect works on the output of the one before. One whose mix is 0.001 or less is skipped
// entirely, so its lines and phases keep their old contents and resume from there.
void prism_effects_frame(PrismEffects& fx, const PrismFxValues& c, float& left, float& right) {
    float* ch[2] = {&left, &right};

    const float hz_mix = c.hz_mix;
    if (hz_mix > 0.001f)
        for (std::size_t cn = 0; cn < 2; ++cn) {
            const float x = *ch[cn];
            float y = 0;
            for (std::size_t pair = 0; pair < 2; ++pair) {
                StereoDelayLines& lines = fx.harmoniser[pair];
                y += shifted(cn == 0 ? lines.left : lines.right, x, c.harmoniser_step[pair],
                             c.harmoniser_window);
            }
            *ch[cn] = x * (1.0f - 0.35f * hz_mix) + 0.5f * hz_mix * y;
        }

    const float ph_mix = c.ph_mix;
    if (ph_mix > 0.001f) {
        fx.phaser_phase += c.phaser_rate / c.rate;
        fx.phaser_phase -= std::floor(fx.phaser_phase);
        for (std::size_t cn = 0; cn < 2; ++cn) {
            const float at = fx.phaser_phase + 0.25f * static_cast<float>(cn);
            // The cap keeps the tangent's argument below a quarter turn, so t stays positive and
            // finite and a lies strictly between -1 and 1, which the recursive stages need to stay
            // stable.
            const float fc = std::min(
                180.0f * std::exp2(5.5f * c.phaser_depth * (0.5f + 0.5f * std::sin(kFxTwoPi * at))),
                0.45f * c.rate);
            const float t = std::tan(std::numbers::pi_v<float> * fc / c.rate);
            const float a = (t - 1.0f) / (t + 1.0f);
            // The feedback is the last stage's output of the previous frame. All-pass stages keep
            // the level, so a factor of at most 0.85 is what makes the loop die away.
            float u = *ch[cn] + fx.phaser_feedback[cn] * c.phaser_feedback;
            for (std::uint32_t j = 0; j < c.phaser_stages; ++j) {
                float& s = fx.phaser_stages[cn][j];
                const float y = s - a * u;
                s = u + a * y;
                u = y;
            }
            fx.phaser_feedback[cn] = u;
            *ch[cn] = *ch[cn] * (1.0f - 0.5f * ph_mix) + 0.5f * ph_mix * u;
        }
    }

    const float ch_mix = c.ch_mix;
    if (ch_mix > 0.001f) {
        fx.chorus_phase += c.chorus_rate / c.rate;
        fx.chorus_phase -= std::floor(fx.chorus_phase);
        constexpr float kBase[3] = {0.012f, 0.016f, 0.020f};
        for (std::size_t cn = 0; cn < 2; ++cn) {
            DelayLine& line = fx.chorus[cn];
            write(line, *ch[cn]);
            // The line needs at least three samples: the subtraction is unsigned, and std::clamp
            // requires its upper bound not to be below 1.
            const auto most = static_cast<float>(line.buffer.size() - 2);
            float taps = 0;
            for (std::size_t k = 0; k < 3; ++k) {
                const float sweep =
                    std::sin(kFxTwoPi * (fx.chorus_phase + 0.17f * static_cast<float>(cn) +
                                         0.33f * static_cast<float>(k)));
                const float delay = std::clamp((kBase[k] + 0.0035f * sweep) * c.rate, 1.0f, most);
                taps += read_back(line, delay);
            }
            *ch[cn] = *ch[cn] * (1.0f - 0.4f * ch_mix) + ch_mix * taps / 3.0f;
        }
    }

    const float dl_mix = c.dl_mix;
    if (dl_mix > 0.001f) {
        DelayLine& l = fx.echo[0];
        DelayLine& r = fx.echo[1];
        const auto n = static_cast<float>(l.buffer.size());
        // A long beat is cut to the line: with 105600 samples, three beats at tempo 60 and 48000
        // Hz (144000) become 105596.
        const float delay = std::min(n - 2.0f, std::max(1.0f, std::min(c.echo_delay, n - 4.0f)));
        // Both taps are read before either line is written, so the two channels see the same
        // moment.
        const float tap_l = read_back(l, delay);
        const float tap_r = read_back(r, delay);
        // A one-pole low-pass dulls only what is fed back; the output takes the plain tap, so each
        // pass round the loop sounds darker.
        l.state += (tap_l - l.state) * 0.35f;
        r.state += (tap_r - r.state) * 0.35f;
        // Each line takes the other's filtered tap, which makes successive repeats change sides.
        write(l, 0.7f * left + c.echo_feedback * r.state);
        write(r, 0.7f * right + c.echo_feedback * l.state);
        left += dl_mix * tap_l;
        right += dl_mix * tap_r;
    }
}

// Expects `mix_` to hold the voices' interleaved frames already, and adds to `stereo` instead of
// replacing it.
void PrismInstrument::output_block(const Call& c, std::span<float> stereo, std::size_t frames) {
    const PrismParams& p = c.p;
    const float send_gain = 0.8f * p[kPmRvMix];
    send_.resize(2 * frames);
    dry_.resize(2 * frames);
    for (std::size_t f = 0; f < frames; ++f) {
        float left = mix_[2 * f], right = mix_[2 * f + 1];
        prism_effects_frame(fx_, c.fx, left, right);
        send_[2 * f] = send_gain * left;
        send_[2 * f + 1] = send_gain * right;
        dry_[2 * f] = c.fx.out_gain * left;
        dry_[2 * f + 1] = c.fx.out_gain * right;
    }
    fx_.reverb.feedback = 0.5f + 0.48f * p[kPmRvSize];
    float sum = 0;
    const std::size_t n = 2 * frames;
    if (p[kPmRvMix] > 0.001f) {
        // reverb_process works in place, so the copy is subtracted afterwards to leave just what
        // the reverb changed; the effects' own signal already comes through `dry_`.
        send_copy_.assign(send_.begin(), send_.end());
        reverb_process(fx_.reverb, send_);
        for (std::size_t i = 0; i < n; ++i) {
            const float y = std::tanh(dry_[i] + (send_[i] - send_copy_[i]) * c.fx.out_gain);
            stereo[i] += y;
            sum += std::fabs(y);
        }
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            const float y = std::tanh(dry_[i]);
            stereo[i] += y;
            sum += std::fabs(y);
        }
    }
    const bool any_active =
        std::any_of(voices_.begin(), voices_.end(), [](const PrismVoice& v) { return v.active; });
    // The sum covers this instrument's own output over the whole block, not what `stereo` held
    // before. An active voice resets the count even while it is inaudible.
    if (sum < 0.00001f && !any_active) {
        // Adding in 64 bits lets the count stop at its maximum; a 32-bit sum would wrap to a small
        // value and make a long silence look new.
        const std::uint64_t grown = std::uint64_t{silent_frames_} + frames;
        silent_frames_ = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(grown, std::numeric_limits<std::uint32_t>::max()));
    } else {
        silent_frames_ = 0;
    }
}

}  // namespace zunt::daw::dsp
