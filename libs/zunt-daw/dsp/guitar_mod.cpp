// The rig's filtering and modulation nodes. EQ: five peaking bands in series and a level. Wah: a
// state-variable band-pass whose centre follows the pedal, the playing level or both, redesigned
// every 8 samples. Chorus, Flanger and Vibrato read modulated delay lines, Phaser sweeps a chain
// of 4, 6 or 8 first-order allpasses (its coefficient every 8 samples), Tremolo and Slicer move
// the gain. Left and right run through two copies of the state; the right copy's oscillator is
// offset by the kind's spread or stereo parameter. Sines of the oscillators are read before the
// phase advances (the Slicer reads its step after).
#include <array>
#include <numbers>

#include "guitar_blocks.hpp"
#include "guitar_nodes.hpp"

namespace zunt::daw::dsp {

namespace {

// A modulated line's length: trunc(seconds * fs) + 16 samples.
std::size_t mod_line_length(float seconds, float fs) {
    // The extra 16 samples leave room beyond the nominal time. At 48 kHz the 0.06 s line has about
    // 2896 samples, while the Chorus reads at most 26 + 6 = 32 ms back, or 1536.
    return static_cast<std::size_t>(seconds * fs) + 16;
}

// Both channels' oscillators at `hz`, the right one offset by half a cycle times `spread`.
template <class Chan>
void set_lfos(std::array<Chan, 2>& ch, float hz, float spread, float fs) {
    // The left channel (c = 0) always gets offset 0. The offset is added when the sine is read and
    // not to the phase itself, so spread can change without disturbing the oscillators. A spread
    // of 0.5 puts the right channel a quarter cycle ahead.
    for (std::size_t c = 0; c < 2; ++c) {
        ch[c].osc.set_rate(hz, fs);
        ch[c].offset = 0.5f * spread * static_cast<float>(c);
    }
}

// One channel of a modulated line read through a tone low-pass (Chorus, Vibrato).
struct LineVoice {
    explicit LineVoice(std::size_t n) : line(n) {}
    RigDelayLine line;
    RigPhase osc;
    Biquad tone;
    float offset = 0;
};

// Both channels of a line voice with `seconds` of line, their low-pass set at every update.
struct LineVoices {
    // The lines are allocated here, once per channel, so the longest delay has to be known before
    // any parameter arrives.
    LineVoices(float seconds, float fs)
        : ch{LineVoice(mod_line_length(seconds, fs)), LineVoice(mod_line_length(seconds, fs))} {}
    // Only the coefficients of each low-pass are replaced. Its running state is left alone, as
    // clearing it at every chunk would be heard as clicks.
    void tune(float hz, float spread, float tone_hz, float fs) {
        set_lfos(ch, hz, spread, fs);
        const BiquadCoeffs tone = rig_low_pass(rig_hz(tone_hz), 1.414f, fs);
        for (LineVoice& v : ch) v.tone.c = tone;
    }
    std::array<LineVoice, 2> ch;
};

class EqDsp final : public NodeDsp {
  public:
    void update(std::span<const float> p, float fs) override {
        // g100, g400, g800, g1600, g3200, level
        static constexpr std::array<float, 5> kBands = {100.0f, 400.0f, 800.0f, 1600.0f, 3200.0f};
        for (std::size_t b = 0; b < kBands.size(); ++b) {
            // The gain argument runs from -12 at 0 through 0 at 0.5 to +12 at 1.
            const BiquadCoeffs c = rig_peaking(kBands[b], 2.0f, (p[b] - 0.5f) * 24.0f, fs);
            for (auto& ch : bands_) ch[b].c = c;
        }
        level_ = rig_level(p[5], 12.0f);
    }
    RigFrame process(float l, float r) override { return {run(bands_[0], l), run(bands_[1], r)}; }

  private:
    // const bars changes to the settings both channels share; what does change, the filter state,
    // comes in by reference.
    float run(std::array<Biquad, 5>& b, float x) const {
        for (Biquad& q : b) x = q.run(x);
        return x * level_;
    }
    std::array<std::array<Biquad, 5>, 2> bands_;
    float level_ = 1;
};

// Per frame the envelope moves the target, the position glides towards it, every eighth frame the
// position becomes filter coefficients, and the filter runs. Each channel follows its own level,
// so the two centres can differ.
class WahDsp final : public NodeDsp {
  public:
    void update(std::span<const float> p, float fs) override {
        // pedal, auto, sens, decay, q, mix, level
        fs_ = fs;
        pedal_ = p[0];
        auto_ = p[1];
        sens_ = p[2];
        attack_ = rig_smooth_ms(3.0f, fs);
        // The release spans 20 ms at 0 to 20 * 20 = 400 ms at 1; the default of 0.4 gives about 66
        // ms.
        release_ = rig_smooth_ms(20.0f * rig_pow(20.0f, p[3]), fs);
        glide_ = rig_smooth_ms(4.0f, fs);
        q_ = 1.5f + 9.0f * p[4];
        mix_ = p[5];
        level_ = rig_level(p[6], 9.0f);
    }
    RigFrame process(float l, float r) override { return {run(ch_[0], l), run(ch_[1], r)}; }

  private:
    struct Chan {
        float env = 0, pos = 0.5f, ic1 = 0, ic2 = 0;
        float k = 1, a1 = 0, a2 = 0, a3 = 0;
        int count = 0;
    };
    float run(Chan& c, float x) const {
        c.env = rig_follow(c.env, x, attack_, release_);
        // Capped at 1, so loud playing cannot push the sweep further. With sens at 0.5 the cap is
        // reached at an envelope of 1 / 6, about 0.17.
        const float a = std::min(12.0f * sens_ * c.env, 1.0f);
        // The envelope only opens the filter upwards from the pedal. A pedal of 0.5 with auto at
        // 0.8 would reach 1.3 and is held at 1.
        const float target = std::clamp(a * auto_ + pedal_, 0.0f, 1.0f);
        c.pos += (target - c.pos) * glide_;
        if (c.count == 0) {
            // Position 0 is 350 Hz, 0.5 about 877 Hz and 1 about 2200 Hz, equal ratios for equal
            // moves. The 0.45 * fs cap keeps the tangent below its pole at half the sample rate.
            const float hz = std::clamp(350.0f * rig_pow(6.2857141f, c.pos), 20.0f, 0.45f * fs_);
            const float g = std::tan(std::numbers::pi_v<float> * hz / fs_);
            c.k = 1.0f / std::max(q_, 0.3f);
            c.a1 = 1.0f / (1.0f + g * (g + c.k));
            c.a2 = g * c.a1;
            c.a3 = g * c.a2;
        }
        // Wraps from 7 to 0. The count starts at 0, so the first frame designs the filter before
        // the zero coefficients in Chan are ever used.
        c.count = (c.count + 1) & 7;
        const float u = x - c.ic2;
        // Band-pass and low-pass are solved together from the input and the two integrator states,
        // without a unit delay in the loop. Both outputs must be computed before either state is
        // overwritten below.
        const float bp = c.a1 * c.ic1 + c.a2 * u;
        const float lp = c.ic2 + c.a2 * c.ic1 + c.a3 * u;
        c.ic1 = 2.0f * bp - c.ic1;
        c.ic2 = 2.0f * lp - c.ic2;
        // Tiny states are set to zero so that a decaying tail does not run on into subnormal
        // numbers, which are slow on many processors.
        if (std::fabs(c.ic1) < kRigFlush) c.ic1 = 0;
        if (std::fabs(c.ic2) < kRigFlush) c.ic2 = 0;
        // Multiplying by k, which is 1 / q, cancels the resonance gain: the peak is 2.5 whatever q
        // is, and q changes only the width.
        const float wet = 2.5f * c.k * bp;
        return (x + (wet - x) * mix_) * level_;
    }
    std::array<Chan, 2> ch_;
    float fs_ = 48000, pedal_ = 0.5f, auto_ = 0, sens_ = 0.5f, attack_ = 1, release_ = 1,
          glide_ = 1, q_ = 1.5f, mix_ = 1, level_ = 1;
};

class ChorusDsp final : public NodeDsp {
  public:
    explicit ChorusDsp(float fs) : v_(0.06f, fs) {}
    void update(std::span<const float> p, float fs) override {
        // rate, depth, delay, mix, tone, spread
        const float ms = 0.001f * fs;
        base_ = (6.0f + 20.0f * p[2]) * ms;
        // The limit keeps the shortest read at 2 ms. With delay 0 and depth 1 the base is 6 ms and
        // the swing is cut from 6 to 4, giving 2 to 10 ms.
        swing_ = std::min(6.0f * p[1] * ms, base_ - 2.0f * ms);
        // Halved so that full mix means equal parts of dry and delayed sound, never delayed sound
        // alone.
        mix_ = 0.5f * p[3];
        v_.tune(0.1f * rig_pow(80.0f, p[0]), p[5], 1500.0f * rig_pow(8.0f, p[4]), fs);
    }
    RigFrame process(float l, float r) override { return {run(v_.ch[0], l), run(v_.ch[1], r)}; }

  private:
    float run(LineVoice& c, float x) const {
        c.line.write(x);
        const float ph = c.osc.phase + c.offset;
        // The two reads are half a cycle apart, so one delay lengthens by as much as the other
        // shortens and their pitch shifts pull in opposite directions.
        const float v1 = c.line.read(base_ + swing_ * rig_sin_turns(ph));
        const float v2 = c.line.read(base_ + swing_ * rig_sin_turns(ph + 0.5f));
        c.osc.advance();
        const float wet = c.tone.run((v1 + v2) * 0.5f);
        return x + (wet - x) * mix_;
    }
    LineVoices v_;
    float base_ = 1, swing_ = 0, mix_ = 0;
};

class FlangerDsp final : public NodeDsp {
  public:
    explicit FlangerDsp(float fs)
        : ch_{Chan(mod_line_length(0.02f, fs)), Chan(mod_line_length(0.02f, fs))} {}
    void update(std::span<const float> p, float fs) override {
        // rate, depth, delay, feedback, mix, spread
        base_ = 0.4f * rig_pow(10.0f, p[2]) * 0.001f * fs;
        // A fraction of the base, not a time. At most 0.9, it leaves a tenth of the base as the
        // shortest read: 0.04 ms, or 1.92 samples at 48 kHz, when delay is 0.
        swing_ = 0.9f * p[1];
        // Bipolar, with no feedback at 0.5 and -0.9 or +0.9 at the ends. Staying under 1 in size
        // makes the loop die away; the default of 0.7 gives 0.36.
        feedback_ = (p[3] - 0.5f) * 1.8f;
        mix_ = 0.5f * p[4];
        damp_ = rig_smooth_hz(std::min(0.45f * fs, 6000.0f), fs);
        set_lfos(ch_, 0.05f * rig_pow(100.0f, p[0]), p[5], fs);
    }
    RigFrame process(float l, float r) override { return {run(ch_[0], l), run(ch_[1], r)}; }

  private:
    struct Chan {
        explicit Chan(std::size_t n) : line(n) {}
        RigDelayLine line;
        RigPhase osc;
        float offset = 0, damped = 0;
    };
    float run(Chan& c, float x) const {
        const float s = rig_sin_turns(c.osc.phase + c.offset);
        c.osc.advance();
        // The read has to come before the write, because the sample written contains this read as
        // feedback.
        const float r = c.line.read(base_ * (1.0f + swing_ * s));
        // The smoothing darkens only what is fed back, more with every round; the output below
        // uses the unsmoothed read.
        c.damped += (r - c.damped) * damp_;
        c.line.write(x + c.damped * feedback_);
        return x + (r - x) * mix_;
    }
    std::array<Chan, 2> ch_;
    float base_ = 1, swing_ = 0, feedback_ = 0, mix_ = 0, damp_ = 1;
};

class PhaserDsp final : public NodeDsp {
  public:
    void update(std::span<const float> p, float fs) override {
        // rate, depth, center, feedback, stages, mix, spread
        fs_ = fs;
        centre_ = 250.0f * rig_pow(10.0f, p[2]);
        // In octaves to either side of the centre, so full depth multiplies and divides it by
        // about 4.6.
        sweep_ = 2.2f * p[1];
        feedback_ = 0.85f * p[3];
        // Gives 4, 6 or 8 stages, changing at 0.25 and 0.75. The cap at 2 keeps the count within
        // the eight states of Chan::z.
        stages_ = 4 + 2 * static_cast<int>(std::min(std::round(2.0f * p[4]), 2.0f));
        mix_ = 0.5f * p[5];
        set_lfos(ch_, 0.05f * rig_pow(120.0f, p[0]), p[6], fs);
    }
    RigFrame process(float l, float r) override { return {run(ch_[0], l), run(ch_[1], r)}; }

  private:
    struct Chan {
        std::array<float, 8> z{};
        RigPhase osc;
        float offset = 0, last = 0, a = 0;
        int count = 0;
    };
    float run(Chan& c, float x) const {
        if (c.count == 0) {
            const float s = rig_sin_turns(c.osc.phase + c.offset);
            // The outer max keeps the upper bound from falling below 40, since std::clamp is
            // undefined when its bounds are reversed.
            const float hz =
                std::clamp(centre_ * std::exp2(sweep_ * s), 40.0f, std::max(0.45f * fs_, 40.0f));
            const float t = std::tan(std::numbers::pi_v<float> * hz / fs_);
            // The allpass coefficient for a turnover at hz: at a quarter of the sample rate t is 1
            // and the coefficient 0, and lower frequencies bring it towards -1.
            c.a = (t - 1.0f) / (t + 1.0f);
        }
        c.count = (c.count + 1) & 7;
        c.osc.advance();
        // The feedback uses the chain's output from the previous frame, as this frame's is not
        // known yet.
        float v = x + feedback_ * c.last;
        for (int k = 0; k < stages_; ++k) {
            float& z = c.z[static_cast<std::size_t>(k)];
            // One state per stage is enough: y takes the stored value, then the state is rebuilt
            // from this stage's input and output. Swapping the two lines would break the allpass.
            const float y = c.a * v + z;
            z = v - c.a * y;
            if (std::fabs(z) < kRigFlush) z = 0;
            v = y;
        }
        c.last = std::fabs(v) < kRigFlush ? 0.0f : v;
        // Notches come from the dry sound cancelling the phase-shifted one. They are deepest at
        // equal parts, which is full mix as mix_ stops at 0.5.
        return x + (v - x) * mix_;
    }
    std::array<Chan, 2> ch_;
    float fs_ = 48000, centre_ = 250, sweep_ = 0, feedback_ = 0, mix_ = 0;
    int stages_ = 6;
};

class TremoloDsp final : public NodeDsp {
  public:
    void update(std::span<const float> p, float fs) override {
        // rate, depth, shape, stereo
        half_ = 0.5f * p[1];
        shape_ = p[2] < 0.34f ? 0 : p[2] < 0.67f ? 1 : 2;
        set_lfos(ch_, 0.5f * rig_pow(28.0f, p[0]), p[3], fs);
        const BiquadCoeffs lo = rig_low_pass(700.0f, 1.414f, fs);
        for (Chan& c : ch_) c.lo.c = lo;
    }
    RigFrame process(float l, float r) override { return {run(ch_[0], l), run(ch_[1], r)}; }

  private:
    struct Chan {
        RigPhase osc;
        Biquad lo;
        float offset = 0;
    };
    float run(Chan& c, float x) const {
        const float s = rig_sin_turns(c.osc.phase + c.offset);
        c.osc.advance();
        // The gain moves between 1 at the crest and 1 - depth in the trough, so it never boosts: a
        // depth of 0.6 gives 1 down to 0.4.
        if (shape_ == 0) return x * (1.0f - half_ * (1.0f - s));
        // Same range, but six times the sine goes through rig_clip, which makes the passage
        // between loud and quiet much steeper.
        if (shape_ == 1) return x * (1.0f - half_ * (1.0f - rig_clip(6.0f * s)));
        const float lo = c.lo.run(x);
        // The lows and the rest swing in opposition: at s = 1 the lows pass in full while the rest
        // is at 1 - depth. Because the rest is x - lo, the two add up to x again at depth 0.
        return (1.0f - (1.0f + s) * half_) * (x - lo) + (1.0f - (1.0f - s) * half_) * lo;
    }
    std::array<Chan, 2> ch_;
    float half_ = 0;
    int shape_ = 0;
};

class VibratoDsp final : public NodeDsp {
  public:
    explicit VibratoDsp(float fs) : v_(0.02f, fs) {}
    void update(std::span<const float> p, float fs) override {
        // rate, depth, stereo, tone, mix
        const float ms = 0.001f * fs;
        swing_ = 3.0f * p[1] * ms;
        // The centre grows with the swing, so the shortest read stays at 1 ms plus one sample. At
        // 48 kHz and depth 0.4 the delay moves between 49 and 164.2 samples.
        centre_ = (3.0f * p[1] + 1.0f) * ms + 1.0f;
        mix_ = p[4];
        v_.tune(0.5f * rig_pow(18.0f, p[0]), p[2], 2000.0f * rig_pow(7.0f, p[3]), fs);
    }
    RigFrame process(float l, float r) override { return {run(v_.ch[0], l), run(v_.ch[1], r)}; }

  private:
    float run(LineVoice& c, float x) const {
        c.line.write(x);
        const float s = rig_sin_turns(c.osc.phase + c.offset);
        c.osc.advance();
        const float wet = c.tone.run(c.line.read(centre_ + swing_ * s));
        return x + (wet - x) * mix_;
    }
    LineVoices v_;
    float swing_ = 0, centre_ = 1, mix_ = 0;
};

class SlicerDsp final : public NodeDsp {
  public:
    void update(std::span<const float> p, float fs) override {
        // rate, depth, smooth, pattern, stereo
        static constexpr std::array<unsigned, 8> kPatterns = {0xAA, 0xCC, 0x92, 0xEE,
                                                              0xB6, 0xF0, 0x88, 0xDA};
        // In pattern steps per sample: 2 to 16 steps a second, so a pass through all eight takes 4
        // s down to 0.5 s.
        step_ = 2.0f * rig_pow(8.0f, p[0]) / fs;
        closed_ = 1.0f - p[1];
        glide_ = rig_smooth_ms(0.5f * rig_pow(60.0f, p[2]), fs);
        // 7.99 splits the range into eight nearly equal parts: 0.5 gives 3.995, cut to index 3,
        // and 1 gives index 7. The clamp keeps the index from going negative.
        pattern_ = kPatterns[static_cast<std::size_t>(
            std::min(static_cast<int>(7.99f * std::clamp(p[3], 0.0f, 1.0f)), 7))];
        // Up to four steps, half the pattern, for the right channel; the left one keeps its
        // initial 0.
        offset_[1] = 4.0f * p[4];
    }
    RigFrame process(float l, float r) override {
        phase_ += step_;
        // One subtraction is enough, because step_ is a tiny fraction of a step at audio rates.
        if (phase_ >= 8.0f) phase_ -= 8.0f;
        return {l * run(0), r * run(1)};
    }

  private:
    float run(std::size_t c) {
        // Phase plus offset can come close to 12, so it is wrapped again here; the result stays
        // below 8 and the shift within the pattern's eight bits.
        const auto step = static_cast<unsigned>(std::fmod(phase_ + offset_[c], 8.0f));
        // Bits are read from the lowest up: 0xAA starts with a closed step and then alternates,
        // 0xCC starts with two closed steps and then two open ones.
        const float target = (pattern_ >> step) & 1u ? 1.0f : closed_;
        // The gain slides towards its target instead of jumping, which would click at every step
        // edge.
        gain_[c] += (target - gain_[c]) * glide_;
        return gain_[c];
    }
    std::array<float, 2> gain_ = {1.0f, 1.0f}, offset_ = {0.0f, 0.0f};
    float phase_ = 0, step_ = 0, closed_ = 1, glide_ = 1;
    unsigned pattern_ = 0xAA;
};

}  // namespace

// Only the kinds with delay lines take fs here, to size their buffers. The others learn the rate
// in update, which therefore has to run before the first process call.
std::unique_ptr<NodeDsp> rig_mod_dsp(int kind, float fs) {
    switch (kind) {
        case kRigEq: return std::make_unique<EqDsp>();
        case kRigWah: return std::make_unique<WahDsp>();
        case kRigChorus: return std::make_unique<ChorusDsp>(fs);
        case kRigFlanger: return std::make_unique<FlangerDsp>(fs);
        case kRigPhaser: return std::make_unique<PhaserDsp>();
        case kRigTremolo: return std::make_unique<TremoloDsp>();
        case kRigVibrato: return std::make_unique<VibratoDsp>(fs);
        case kRigSlicer: return std::make_unique<SlicerDsp>();
        default: return nullptr;
    }
}

}  // namespace zunt::daw::dsp
