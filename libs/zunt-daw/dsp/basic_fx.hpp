#pragma once
// The six small insert effects: a three-band equaliser, a feed-forward compressor (the one the
// track and master chains get by default, keyed by a sidechain when one is routed), a tanh drive,
// a two-line chorus, a stereo echo and the shared reverb. Each maps its 0..1 parameters to its own
// units in `set_param` (a name that is not its own changes nothing) and processes the interleaved
// block in place; the frame effects leave an odd last sample as it was, the drive works on every
// sample. `basic_fx_makers` gives their rows of the effect constructor table.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "reverb.hpp"
#include "zunt/daw/effect.hpp"
#include "zunt/daw/fx_hosting.hpp"

namespace zunt::daw::dsp {

class EqEffect final : public Effect {
  public:
    explicit EqEffect(float rate);
    void process(std::span<float> stereo) override;
    void set_param(std::string_view name, float value) override;
    std::string_view name() const override { return "EQ"; }
    std::array<float, 3> gains_db() const { return {low_db_, mid_db_, high_db_}; }

  private:
    float a_low_, a_high_;
    std::array<float, 2> lp_low_{}, lp_high_{};  // per channel
    float low_db_ = 0.0f, mid_db_ = 0.0f, high_db_ = 0.0f;
};

struct CompressorSettings {
    float threshold_db = -18.0f;
    float ratio = 4.0f;
    float attack_s = 0.005f;
    float release_s = 0.12f;
    float makeup_db = 3.0f;
};

// The compressor's static curve, from its settings.
struct CompressorCurve {
    float threshold_db;
    float slope;   // dB of gain taken per dB over the threshold
    float makeup;  // as a gain
    float quiet;   // floored envelopes below it are far under the threshold
    bool finite_slope;
};

// What a block takes from the settings and the rate, worked out when they change: the
// exponentials and powers cost as much as a quiet block's frames.
struct CompressorCoefficients {
    CompressorCurve curve;
    float a_att, a_rel;  // the envelope's attack and release coefficients
};

// A compressor at rest (new, as every offline render makes it) meets its first sound at that
// sound's level: from the first frame over the envelope's floor, for the period of the lowest
// tone one hears, the envelope rises at once to what it detects and falls at its release, so the
// start is never louder than the steady signal; the attack takes over after that.
class CompressorEffect final : public Effect {
  public:
    explicit CompressorEffect(float rate);
    void process(std::span<float> stereo) override;
    void set_param(std::string_view name, float value) override;
    std::string_view name() const override { return "Compressor"; }
    void key_level(std::optional<float> level) override { key_ = level; }
    const CompressorSettings& settings() const { return settings_; }

  private:
    void derive();
    std::size_t frames_at_rest(const float* stereo, std::size_t frames);

    float rate_;
    CompressorSettings settings_;
    CompressorCoefficients coefficients_;
    std::optional<float> key_;
    float envelope_ = 0.0f;
    bool heard_ = false;      // a frame over the floor has come since the effect was made
    std::size_t rising_ = 0;  // frames left of the start's rise once heard
};

class DriveEffect final : public Effect {
  public:
    explicit DriveEffect(float) {}
    void process(std::span<float> stereo) override;
    void set_param(std::string_view name, float value) override;
    std::string_view name() const override { return "Drive"; }
    float amount() const { return amount_; }
    float mix() const { return mix_; }

  private:
    float amount_ = 0.3f, mix_ = 1.0f;
};

class ChorusEffect final : public Effect {
  public:
    explicit ChorusEffect(float rate);
    void process(std::span<float> stereo) override;
    void set_param(std::string_view name, float value) override;
    std::string_view name() const override { return "Chorus"; }
    float rate_hz() const { return rate_hz_; }
    float depth() const { return depth_; }
    float mix() const { return mix_; }
    float phase() const { return phase_; }

  private:
    float sample_rate_;
    std::array<std::vector<float>, 2> lines_;
    std::size_t write_ = 0;
    float phase_ = 0.0f, rate_hz_ = 0.8f, depth_ = 0.5f, mix_ = 0.5f;
};

class DelayEffect final : public Effect {
  public:
    explicit DelayEffect(float rate);
    void process(std::span<float> stereo) override;
    void set_param(std::string_view name, float value) override;
    std::string_view name() const override { return "Delay"; }
    float time_s() const { return time_; }
    float feedback() const { return feedback_; }
    float mix() const { return mix_; }
    std::size_t line_length() const { return lines_[0].size(); }

  private:
    float sample_rate_;
    std::array<std::vector<float>, 2> lines_;
    std::size_t position_ = 0;
    float time_ = 0.3f, feedback_ = 0.4f, mix_ = 0.3f;
};

class ReverbEffect final : public Effect {
  public:
    explicit ReverbEffect(float rate) : reverb_(reverb_new(rate)) {}
    void process(std::span<float> stereo) override { reverb_process(reverb_, stereo); }
    void set_param(std::string_view name, float value) override;
    std::string_view name() const override { return "Reverb"; }
    const Reverb& reverb() const { return reverb_; }

  private:
    Reverb reverb_;
};

// The constructor rows of the six effects, with their parameter tables.
std::span<const FxMaker> basic_fx_makers();

}  // namespace zunt::daw::dsp
