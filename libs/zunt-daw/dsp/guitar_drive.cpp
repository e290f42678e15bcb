// The rig's drive pedals: Boost (clean gain, a treble shelf and a little base-rate grit),
// Overdrive (mid-humped, asymmetric soft clipping), Distortion (a blend of soft and hard
// clipping between a closing pre-filter and a tone shelf) and Fuzz (a gated, biased single stage,
// or two stacked symmetric stages with a low/high tone blend). Left and right run through two
// copies of the same chain; every clipping stage but Boost's runs at twice the rate.
#include <array>

#include "guitar_blocks.hpp"
#include "guitar_nodes.hpp"

namespace zunt::daw::dsp {

namespace {

// Coefficients are computed once per update and copied to both sides through this, so left and
// right differ only in the memory their filters build up.
template <class Chan>
void for_both(std::array<Chan, 2>& ch, auto set) {
    for (Chan& c : ch) set(c);
}

class BoostDsp final : public NodeDsp {
  public:
    // The values are read by index, in the order listed below, so the span must hold at least
    // five.
    void update(std::span<const float> p, float fs) override {
        // gain, treble, bass_cut, level, grit
        const BiquadCoeffs hp = rig_high_pass(rig_hz(20.0f * rig_pow(20.0f, p[2])), 1.4f, fs);
        const BiquadCoeffs shelf = rig_high_shelf(2200.0f, 12.0f * p[1], fs);
        // Only the coefficient member of each filter is replaced, so an update in the middle of a
        // note does not rebuild the channel state.
        for_both(ch_, [&](Chan& c) {
            c.hp.c = hp;
            c.shelf.c = shelf;
        });
        // Spans 0 to 26 dB: 0.5 gives 13 dB, a factor of about 4.5, and 1 gives about 20.
        gain_ = std::pow(10.0f, 26.0f * p[0] / 20.0f);
        level_ = rig_level(p[3], 9.0f);
        grit_ = p[4];
    }
    RigFrame process(float l, float r) override { return {run(ch_[0], l), run(ch_[1], r)}; }

  private:
    struct Chan {
        Biquad hp, shelf;
    };
    float run(Chan& c, float x) const {
        const float h = c.shelf.run(c.hp.run(x) * gain_);
        // A linear blend of clean and clipped signal: grit 0 returns h itself, 1 the fully clipped
        // value, 0.25 three parts clean to one part clipped.
        return (h + (rig_clip(h) - h) * grit_) * level_;
    }
    std::array<Chan, 2> ch_;
    float gain_ = 1, level_ = 1, grit_ = 0;
};

class OverdriveDsp final : public NodeDsp {
  public:
    // The oversampled stages are designed here only. update() leaves them alone, so a change of
    // sample rate needs a new object.
    explicit OverdriveDsp(float fs) {
        for_both(ch_, [&](Chan& c) { c.stage.design(fs); });
    }
    void update(std::span<const float> p, float fs) override {
        // drive, tone, level, mid, asym, tight
        const BiquadCoeffs hp = rig_high_pass(rig_hz(40.0f * rig_pow(12.5f, p[5])), 1.4f, fs);
        const BiquadCoeffs mid = rig_peaking(720.0f, 1.6f, 14.0f * p[3], fs);
        const BiquadCoeffs tone = rig_low_pass(rig_hz(700.0f * rig_pow(10.0f, p[1])), 1.414f, fs);
        // Keeps the cut-off below half the sample rate: 9000 Hz holds from 22.5 kHz upwards, while
        // a rate of 16 kHz gives 6400 Hz.
        const BiquadCoeffs top = rig_low_pass(rig_hz(std::min(0.4f * fs, 9000.0f)), 1.414f, fs);
        // Asymmetric clipping shifts the average of the signal, and this 20 Hz high-pass takes
        // that offset out again after the stage.
        const BiquadCoeffs floor = rig_high_pass(20.0f, 1.414f, fs);
        for_both(ch_, [&](Chan& c) {
            c.hp.c = hp;
            c.mid.c = mid;
            c.tone.c = tone;
            c.top.c = top;
            c.floor.c = floor;
        });
        // Spans 6 to 40 dB, so even with the drive at 0 the clipper sees about twice the filtered
        // input, and 100 times at 1.
        gain_ = std::pow(10.0f, (34.0f * p[0] + 6.0f) / 20.0f);
        k_ = 1.0f + 1.5f * p[4];
        out_ = 0.5f * rig_level(p[2], 10.0f);
    }
    RigFrame process(float l, float r) override { return {run(ch_[0], l), run(ch_[1], r)}; }

  private:
    struct Chan {
        Biquad hp, mid, tone, top, floor;
        OversampledStage stage;
    };
    float run(Chan& c, float x) const {
        // A local copy lets the lambda capture a plain float by value instead of going through
        // this for each oversampled value.
        const float k = k_;
        float y = c.mid.run(c.hp.run(x)) * gain_;
        y = c.stage.run(y, [k](float v) { return rig_clip_asym(v, k); });
        return c.floor.run(c.top.run(c.tone.run(y))) * out_;
    }
    std::array<Chan, 2> ch_;
    float gain_ = 1, k_ = 1, out_ = 1;
};

class DistortionDsp final : public NodeDsp {
  public:
    explicit DistortionDsp(float fs) {
        for_both(ch_, [&](Chan& c) { c.stage.design(fs); });
    }
    void update(std::span<const float> p, float fs) override {
        // distortion, filter, tone, level, tight, clip
        const BiquadCoeffs hp = rig_high_pass(rig_hz(30.0f * rig_pow(13.333333f, p[4])), 1.4f, fs);
        // The exponent falls as distortion rises, so more gain comes with a darker input: about 10
        // kHz at 0 down to 3 kHz at 1.
        const BiquadCoeffs pre =
            rig_low_pass(rig_hz(3000.0f * rig_pow(3.3333333f, 1.0f - p[0])), 1.4f, fs);
        // This control runs downwards: 0 gives 8000 Hz, 0.5 gives 2000 Hz and 1 gives 500 Hz, so
        // turning it up darkens the sound.
        const BiquadCoeffs post =
            rig_low_pass(rig_hz(500.0f * std::pow(2.0f, 4.0f * (1.0f - p[1]))), 1.414f, fs);
        // Centred at 0.5, where the shelf is flat; the ends are -8 and +8 dB, and 0.75 gives +4
        // dB.
        const BiquadCoeffs shelf = rig_high_shelf(2000.0f, (p[2] - 0.5f) * 16.0f, fs);
        for_both(ch_, [&](Chan& c) {
            c.hp.c = hp;
            c.pre.c = pre;
            c.post.c = post;
            c.shelf.c = shelf;
        });
        gain_ = std::pow(10.0f, (38.0f * p[0] + 12.0f) / 20.0f);
        clip_ = p[5];
        out_ = 0.5f * rig_level(p[3], 10.0f);
    }
    RigFrame process(float l, float r) override { return {run(ch_[0], l), run(ch_[1], r)}; }

  private:
    struct Chan {
        Biquad hp, pre, post, shelf;
        OversampledStage stage;
    };
    // The first two filters sit ahead of the gain and decide what gets clipped; the last two shape
    // the harmonics that clipping adds. Swapping filters across the stage changes the sound, since
    // clipping is not linear.
    float run(Chan& c, float x) const {
        const float clip = clip_;
        float y = c.pre.run(c.hp.run(x)) * gain_;
        y = c.stage.run(y, [clip](float v) { return rig_clip_blend(v, clip); });
        return c.shelf.run(c.post.run(y)) * out_;
    }
    std::array<Chan, 2> ch_;
    float gain_ = 1, clip_ = 0, out_ = 1;
};

class FuzzDsp final : public NodeDsp {
  public:
    // Both stages are designed whatever the mode, because update() can switch between one and two
    // stages at any time.
    explicit FuzzDsp(float fs) {
        for_both(ch_, [&](Chan& c) {
            c.stage.design(fs);
            c.stage2.design(fs);
        });
    }
    void update(std::span<const float> p, float fs) override {
        // fuzz, tone, level, bias, gate, mode
        stacked_ = p[5] >= 0.5f;
        // Depends on stacked_, as the gain below does, so the mode has to be decoded first.
        const BiquadCoeffs in = rig_high_pass(stacked_ ? 40.0f : 60.0f, 1.4f, fs);
        const BiquadCoeffs tone = rig_low_pass(rig_hz(1000.0f * rig_pow(8.0f, p[1])), 1.414f, fs);
        const BiquadCoeffs low = rig_low_pass(1500.0f, 1.414f, fs);
        const BiquadCoeffs high = rig_high_pass(1500.0f, 1.414f, fs);
        const BiquadCoeffs floor = rig_high_pass(20.0f, 1.414f, fs);
        for_both(ch_, [&](Chan& c) {
            c.in.c = in;
            c.tone.c = tone;
            c.low.c = low;
            c.high.c = high;
            c.floor.c = floor;
        });
        // The square gives fine control at low settings: gate 0.5 makes a dead zone of 0.0625, and
        // 1 makes 0.25.
        dead_ = 0.25f * p[4] * p[4];
        // Stacked mode spans 10 to 40 dB, less than the 8 to 46 dB of the single stage, as run()
        // adds another factor of 8 between its two stages.
        gain_ = stacked_ ? std::pow(10.0f, (30.0f * p[0] + 10.0f) / 20.0f)
                         : std::pow(10.0f, (38.0f * p[0] + 8.0f) / 20.0f);
        k_ = 0.6f + 0.8f * p[3];
        tone_ = p[1];
        out_ = 0.45f * rig_level(p[2], 10.0f);
    }
    RigFrame process(float l, float r) override { return {run(ch_[0], l), run(ch_[1], r)}; }

  private:
    struct Chan {
        Biquad in, tone, low, high, floor;
        OversampledStage stage, stage2;
    };
    float run(Chan& c, float x) const {
        float y = c.in.run(x);
        const float a = std::fabs(y);
        // Subtracting the dead zone, not just muting under it, keeps the curve continuous: with
        // 0.25, an input of 0.25 gives 0 and 0.3 gives 0.05. At a gate of 0 the signal passes
        // unchanged.
        y = a < dead_ ? 0.0f : std::copysign(a - dead_, y);
        y *= gain_;
        if (stacked_) {
            const auto t = [](float v) { return rig_clip(v); };
            y = c.stage2.run(c.stage.run(y, t) * 8.0f, t);
            // Both filters run whatever the tone setting, so their memory stays current when the
            // blend moves. Tone 0 keeps only the low band and 1 only the high; in single-stage
            // mode the same control moves a low-pass cut-off instead.
            const float lo = c.low.run(y), hi = c.high.run(y);
            y = (lo + (hi - lo) * tone_) * 0.8f;
        } else {
            const float k = k_;
            y = c.tone.run(c.stage.run(y, [k](float v) { return rig_clip_asym(v, k); }));
        }
        return c.floor.run(y) * out_;
    }
    std::array<Chan, 2> ch_;
    bool stacked_ = false;
    float dead_ = 0, gain_ = 1, k_ = 1, tone_ = 0, out_ = 1;
};

}  // namespace

// The caller owns the result and gets null for a kind that is not a drive pedal. Boost takes no
// rate here because it has no oversampled stage to design.
std::unique_ptr<NodeDsp> rig_drive_dsp(int kind, float fs) {
    switch (kind) {
        case kRigBoost: return std::make_unique<BoostDsp>();
        case kRigOverdrive: return std::make_unique<OverdriveDsp>(fs);
        case kRigDistortion: return std::make_unique<DistortionDsp>(fs);
        case kRigFuzz: return std::make_unique<FuzzDsp>(fs);
        default: return nullptr;
    }
}

}  // namespace zunt::daw::dsp
