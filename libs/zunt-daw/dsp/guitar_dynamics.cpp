// The rig's level-shaping nodes. Noise Gate: an envelope against a threshold with hysteresis
// (it closes only under 0.7 of it) and a hold, the gain gliding to 1 or to the floor. Compressor:
// a soft-kneed (6 dB) downward compressor with automatic makeup, a dry/compressed blend and a
// tone shelf. Both report their gain reduction. Volume: one stereo gain with a squared taper,
// boost, pan and a swell that fades every note in from silence. Octaver: a flip-flop on the
// low-passed input makes a square an octave down, shaped by the envelope; the rectified input
// gives the octave up. Gate, Compressor and Octaver run two copies of their state.
#include <array>

#include "guitar_blocks.hpp"
#include "guitar_nodes.hpp"

namespace zunt::daw::dsp {

namespace {

class GateDsp final : public NodeDsp {
  public:
    void update(std::span<const float> p, float fs) override {
        // threshold, attack, hold, release, range
        threshold_ = std::pow(10.0f, (60.0f * p[0] - 80.0f) / 20.0f);
        attack_ = rig_smooth_ms(0.3f * rig_pow(50.0f, p[1]), fs);
        hold_ = static_cast<int>(5.0f * rig_pow(60.0f, p[2]) * 0.001f * fs);
        release_ = rig_smooth_ms(20.0f * rig_pow(40.0f, p[3]), fs);
        floor_ = std::pow(10.0f, -80.0f * p[4] / 20.0f);
        env_attack_ = rig_smooth_ms(0.3f, fs);
        env_release_ = rig_smooth_ms(8.0f, fs);
    }
    RigFrame process(float l, float r) override { return {run(ch_[0], l), run(ch_[1], r)}; }
    float reduction() const override {
        return std::clamp(std::max(1.0f - ch_[0].gain, 1.0f - ch_[1].gain), 0.0f, 1.0f);
    }

  private:
    struct Chan {
        float env = 0, gain = 1;
        int hold = 0;
        bool open = false;
    };
    float run(Chan& c, float x) const {
        c.env = rig_follow(c.env, x, env_attack_, env_release_);
        float target = floor_;
        if (c.env > (c.open ? 0.7f * threshold_ : threshold_)) {
            c.open = true;
            c.hold = hold_;
            target = 1.0f;
        } else if (c.hold > 0) {
            --c.hold;
            if (c.open) target = 1.0f;
        } else {
            c.open = false;
        }
        c.gain += (target - c.gain) * (target > c.gain ? attack_ : release_);
        return x * c.gain;
    }
    std::array<Chan, 2> ch_;
    float threshold_ = 0, attack_ = 1, release_ = 1, floor_ = 1, env_attack_ = 1, env_release_ = 1;
    int hold_ = 0;
};

class CompressorDsp final : public NodeDsp {
  public:
    void update(std::span<const float> p, float fs) override {
        // sustain, attack, release, level, blend, tone
        threshold_ = -34.0f * p[0] - 8.0f;
        slope_ = 1.0f - 1.0f / (9.0f * p[0] + 3.0f);
        // Under the knee (over < -3 dB) nothing is computed in decibels.
        knee_lin_ = std::pow(10.0f, (threshold_ - 3.0f) / 20.0f);
        attack_ = rig_smooth_ms(0.5f * rig_pow(80.0f, p[1]), fs);
        release_ = rig_smooth_ms(30.0f * rig_pow(33.333332f, p[2]), fs);
        makeup_ = std::pow(10.0f, ((p[3] - 0.5f) * 24.0f - 0.45f * slope_ * threshold_) / 20.0f);
        blend_ = p[4];
        const BiquadCoeffs tone = rig_high_shelf(3000.0f, (p[5] - 0.5f) * 12.0f, fs);
        for (Chan& c : ch_) c.tone.c = tone;
    }
    RigFrame process(float l, float r) override { return {run(ch_[0], l), run(ch_[1], r)}; }
    float reduction() const override {
        return std::clamp(std::max(ch_[0].reduction_db, ch_[1].reduction_db) / 20.0f, 0.0f, 1.0f);
    }

  private:
    struct Chan {
        float env = 0, reduction_db = 0;
        Biquad tone;
    };
    float run(Chan& c, float x) const {
        c.env = rig_follow(c.env, x, attack_, release_);
        float k = 0;
        if (c.env + 1e-9f >= knee_lin_) {
            // 20 log10(e) as 6.0206 log2(e), and 10^(-G/20) as 2^(-0.1661 G): the same figures
            // through the cheaper base-2 functions.
            const float over = 6.0205999f * std::log2(c.env + 1e-9f) - threshold_;
            k = over < -3.0f ? 0.0f : over <= 3.0f ? (over + 3.0f) * (over + 3.0f) / 12.0f : over;
        }
        c.reduction_db = slope_ * k;
        const float g = k == 0.0f ? makeup_ : std::exp2(-0.16609640f * c.reduction_db) * makeup_;
        return c.tone.run(x + (x * g - x) * blend_);
    }
    std::array<Chan, 2> ch_;
    float threshold_ = -8, slope_ = 0, knee_lin_ = 0, attack_ = 1, release_ = 1, makeup_ = 1,
          blend_ = 1;
};

class VolumeDsp final : public NodeDsp {
  public:
    void update(std::span<const float> p, float fs) override {
        // volume, boost, pan, swell, sens
        target_ = p[0] * p[0] * std::pow(10.0f, 12.0f * p[1] / 20.0f);
        glide_ = rig_smooth_ms(8.0f, fs);
        pan_l_ = std::min(2.0f * (1.0f - p[2]), 1.0f);
        pan_r_ = std::min(2.0f * p[2], 1.0f);
        swell_on_ = p[3] > 0.001f;
        const float s = std::clamp(p[3], 0.001f, 1.0f);
        swell_step_ = 1.0f / (0.05f * std::pow(80.0f, s) * fs);
        swell_threshold_ = 0.004f * rig_pow(37.5f, p[4]);
        env_attack_ = rig_smooth_ms(1.0f, fs);
        env_release_ = rig_smooth_ms(30.0f, fs);
    }
    RigFrame process(float l, float r) override {
        gain_ = gain_ < 0 ? target_ : gain_ + (target_ - gain_) * glide_;
        float g = gain_;
        if (swell_on_) {
            env_ =
                rig_follow(env_, std::max(std::fabs(l), std::fabs(r)), env_attack_, env_release_);
            if (env_ < 0.3f * swell_threshold_) {
                swell_ = 0;
                armed_ = true;
            } else {
                if (env_ > swell_threshold_ && armed_) armed_ = false;
                if (!armed_ && swell_ < 1.0f) swell_ = std::min(swell_ + swell_step_, 1.0f);
            }
            g *= swell_ * swell_;
        }
        return {l * g * pan_l_, r * g * pan_r_};
    }

  private:
    float target_ = 1, gain_ = -1, glide_ = 1, pan_l_ = 1, pan_r_ = 1, swell_step_ = 0,
          swell_threshold_ = 0, env_attack_ = 1, env_release_ = 1, env_ = 0, swell_ = 1;
    bool swell_on_ = false, armed_ = true;
};

class OctaverDsp final : public NodeDsp {
  public:
    void update(std::span<const float> p, float fs) override {
        // sub, up, dry, tone, range, level
        const BiquadCoeffs track = rig_low_pass(rig_hz(200.0f * rig_pow(7.5f, p[4])), 1.414f, fs);
        const BiquadCoeffs sub = rig_low_pass(rig_hz(150.0f * rig_pow(6.0f, p[3])), 1.414f, fs);
        const BiquadCoeffs up = rig_high_pass(90.0f, 1.414f, fs);
        for (Chan& c : ch_) {
            c.track.c = track;
            c.sub.c = sub;
            c.up.c = up;
        }
        attack_ = rig_smooth_ms(2.0f, fs);
        release_ = rig_smooth_ms(40.0f, fs);
        const float level = rig_level(p[5], 9.0f);
        sub_ = 1.5f * p[0] * level;
        up_ = 3.0f * p[1] * level;
        dry_ = p[2] * level;
    }
    RigFrame process(float l, float r) override { return {run(ch_[0], l), run(ch_[1], r)}; }

  private:
    struct Chan {
        float env = 0, square = 1;
        bool high = false;
        Biquad track, sub, up;
    };
    float run(Chan& c, float x) const {
        c.env = rig_follow(c.env, x, attack_, release_);
        const float y = c.track.run(x);
        const float h = std::max(0.1f * c.env, 0.0001f);
        if (!c.high && y > h) {
            c.high = true;
            c.square = -c.square;
        } else if (c.high && y < -h) {
            c.high = false;
        }
        const float low = c.sub.run(c.square * c.env * 1.4f);
        const float high = c.up.run(std::fabs(x));
        return sub_ * low + up_ * high + dry_ * x;
    }
    std::array<Chan, 2> ch_;
    float attack_ = 1, release_ = 1, sub_ = 0, up_ = 0, dry_ = 1;
};

}  // namespace

std::unique_ptr<NodeDsp> rig_dynamics_dsp(int kind) {
    switch (kind) {
        case kRigGate: return std::make_unique<GateDsp>();
        case kRigCompressor: return std::make_unique<CompressorDsp>();
        case kRigVolume: return std::make_unique<VolumeDsp>();
        case kRigOctaver: return std::make_unique<OctaverDsp>();
        default: return nullptr;
    }
}

}  // namespace zunt::daw::dsp
