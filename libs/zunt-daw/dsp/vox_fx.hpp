#pragma once
// Two effects for vocal tracks. "Vox Reverb": a pre-delay, six early reflections from a mono tap
// line and an eight-line feedback delay network (modulated, damped lines, a Walsh–Hadamard
// feedback matrix, a decay time in seconds); its wet pair is low- and high-cut, widened, ducked by
// the dry level and added to the dry signal, which always passes whole. "Vox Filter": a cleanup
// high-pass of 12, 24 or 48 dB per octave with resonance, whose cutoff rises while the voice is
// quiet, an optional low-pass and a two-shelf tilt, mixed with the dry signal. Both are built on
// the vocal effects' double-precision biquads; parameter writes only raise a flag, and the
// filters and gains are worked out once at the start of the next `process`. Every buffer is made
// at creation: `process` allocates nothing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "vocal_filters.hpp"
#include "zunt/daw/effect.hpp"
#include "zunt/daw/fx_hosting.hpp"

namespace zunt::daw::dsp {

inline constexpr std::array<std::uint32_t, 8> kVoxLineBase = {1031, 1327, 1523, 1789,
                                                              2029, 2347, 2713, 3109};

class VoxReverbEffect final : public Effect {
  public:
    explicit VoxReverbEffect(float rate);
    void process(std::span<float> stereo) override;
    void set_param(std::string_view name, float value) override;
    std::string_view name() const override { return "Vox Reverb"; }

    struct Line {
        std::vector<float> buffer;
        std::size_t write = 0;
    };
    const std::array<Line, 8>& lines() const { return lines_; }
    std::size_t predelay_line_length() const { return pre_l_.size(); }
    std::size_t early_line_length() const { return early_.size(); }
    std::uint32_t predelay() const { return predelay_; }
    float decay_s() const { return decay_; }
    float size() const { return size_; }
    // The line gains as the last recomputation left them.
    const std::array<float, 8>& gains() const { return gains_; }
    float duck_gain() const { return duck_gain_; }
    // Recomputes the gains and filters now (as the next `process` would when a value changed).
    void update();

  private:
    std::array<Line, 8> lines_;
    // Per line, side by side so that a frame's eight modulators and dampers are vector steps.
    std::array<float, 8> damp_states_{}, phases_{}, lfo_hz_{};
    std::vector<float> pre_l_, pre_r_, early_;
    std::size_t pre_write_ = 0, early_write_ = 0;
    std::uint32_t predelay_ = 0;
    std::array<float, 8> gains_{};
    VocalBiquad low_cut_l_, low_cut_r_, high_cut_l_, high_cut_r_;
    double low_cut_hz_ = 200, high_cut_hz_ = 9000;
    float rate_;
    float mix_ = 0.25f, decay_ = 1.8f, size_ = 1.0f, damp_ = 0.45f, mod_ = 0.3f, duck_ = 0.35f,
          width_ = 1.0f, early_amount_ = 0.4f;
    VocalFollower duck_follower_;
    float duck_gain_ = 1;
    bool needs_update_ = true;
};

class VoxFilterEffect final : public Effect {
  public:
    explicit VoxFilterEffect(float rate);
    void process(std::span<float> stereo) override;
    void set_param(std::string_view name, float value) override;
    std::string_view name() const override { return "Vox Filter"; }

    // Redesigns every filter for a high-pass cutoff (stored as the current one), keeping states.
    void update(double cutoff_hz);
    double hp_hz() const { return hp_; }
    double current_cutoff() const { return cutoff_; }
    unsigned high_pass_stages() const;  // 1, 2 or 4
    bool low_pass_used() const { return lp_ < 17000.0; }
    bool tilt_used() const { return std::abs(tilt_) > 0.05; }
    // A stage of the left channel's high-pass cascade.
    const VocalBiquad& high_pass_stage(std::size_t i) const { return hp_l_[i]; }

  private:
    double rate_;
    double hp_ = 90, lp_ = 20000;
    unsigned slope_ = 1;
    double res_ = 0, tilt_ = 0, dyn_ = 0;
    std::array<VocalBiquad, 4> hp_l_, hp_r_;
    std::array<VocalBiquad, 2> lp_l_, lp_r_;
    VocalBiquad low_shelf_l_, low_shelf_r_, high_shelf_l_, high_shelf_r_;
    double cutoff_ = 90;
    std::uint64_t frame_ = 0;
    float mix_ = 1;
    VocalFollower level_;
    bool needs_update_ = true;
};

FxMaker vox_reverb_maker();
FxMaker vox_filter_maker();

}  // namespace zunt::daw::dsp
