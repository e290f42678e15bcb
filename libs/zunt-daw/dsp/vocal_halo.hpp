#pragma once
// "Vocal Halo": a finishing effect for a lead voice. The mid (L + R)/2 is the voice, de-essed,
// given transient punch, a saturated presence band and an air shelf; around it the stereo image
// is rebuilt from the high-passed side signal ("focus", "width"), a decorrelated high band in
// opposite polarity ("halo"), two short modulated delays of the voice, one per channel
// ("double"), and the wet output of the shared `Reverb` ducked by the voice ("bloom"). Filters
// are double-precision biquads. `process` allocates nothing: the bloom buffer and its copy are
// made with room for 2,048 samples, more than any sub-block the engine hands an effect (a longer
// block handed in directly grows them once).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "reverb.hpp"
#include "vocal_filters.hpp"
#include "zunt/daw/effect.hpp"
#include "zunt/daw/fx_hosting.hpp"

namespace zunt::daw::dsp {

// The doubler's read delay in samples: (base + swing × modulation) × rate, kept within 1..n − 2.
float vocal_halo_tap_delay(float base_s, float swing_s, float modulation, float rate,
                           std::size_t n);

class VocalHaloEffect final : public Effect {
  public:
    explicit VocalHaloEffect(float rate);
    void process(std::span<float> stereo) override;
    void set_param(std::string_view name, float value) override;
    std::string_view name() const override { return "Vocal Halo"; }

    std::size_t doubler_length() const { return line_.size(); }
    const Reverb& bloom_reverb() const { return reverb_; }

  private:
    // One first-order allpass of the halo chain.
    struct Allpass {
        float g, x_prev = 0, y_prev = 0;
    };
    void bloom_send(std::span<const float> stereo, std::size_t frames);

    std::vector<float> line_;  // the doubler's delay line of the processed voice
    std::size_t write_ = 0;
    Reverb reverb_;
    std::vector<float> bloom_, bloom_copy_;  // the reverb's wet block, and the dry copy it needs
    VocalBiquad focus_;                      // high-pass of the side signal
    VocalBiquad dbl_hp_l_, dbl_lp_l_, dbl_hp_r_, dbl_lp_r_;
    float mod_a_ = 0, mod_b_ = 0;  // the doubler modulation of the last frame
    std::array<float, 4> phases_{0.0f, 0.25f, 0.5f, 0.75f};
    VocalBiquad presence_bp_, presence_hp_, air_, sibilance_, halo_hp_, bloom_hp_l_, bloom_hp_r_;
    std::uint64_t frame_ = 0;
    float rate_;
    float width_ = 0.55f, halo_ = 0.4f, double_ = 0.3f, presence_ = 0.35f, air_amount_ = 0.3f,
          deess_ = 0.3f, punch_ = 0.25f, bloom_amount_ = 0.2f, mix_ = 1.0f;
    std::array<Allpass, 5> allpasses_{
        {{0.62f, 0, 0}, {-0.48f, 0, 0}, {0.37f, 0, 0}, {-0.27f, 0, 0}, {0.19f, 0, 0}}};
    VocalFollower punch_fast_, punch_slow_, voice_level_, sibilance_level_;
    float bloom_gain_ = 1, deess_gain_ = 1, punch_gain_ = 1;
};

FxMaker vocal_halo_maker();

}  // namespace zunt::daw::dsp
