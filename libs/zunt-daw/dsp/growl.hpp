#pragma once
// "Zunt Growl" (kind word "growl"), the workstation's monophonic wobble and talking bass. One
// voice: three stacked wavetable oscillators frequency-modulated by oscillator B, a sine sub an
// octave down and noise, hard sync of the stack, a multimode filter whose fifth mode is a vowel
// filter, the Talk formant filter stepped by a 16-step sequencer, drive into one of three shapers,
// a tone low-pass, then chorus, tempo echo, the shared reverb and a peak limiter. Four tempo-synced
// step lanes, the filter envelope, velocity and the wheel move ten destinations through a matrix of
// stepped depths.
//
// Time for the lanes, the Talk sequencer and the echo is the growl's own "tempo" parameter, not the
// song's. Every delay line is made with the instrument and the send and dry buffers only grow, so
// `render` allocates nothing once they fit the largest block.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "growl_params.hpp"
#include "reverb.hpp"
#include "zunt/daw/instrument.hpp"

namespace zunt::daw::dsp {

// An attack-decay-sustain-release envelope: stage 0 idle, 1 attack, 2 decay, 3 sustain, 4 release.
struct GrowlEnvelope {
    int stage = 0;
    float level = 0;
};

// A two-integrator state-variable filter's memory.
struct GrowlSvf {
    float s1 = 0, s2 = 0;
};

// Coefficients of one state-variable filter: g = tan(pi fc / fs), k = 1/Q, h = 1 / (1 + g(g + k)).
struct GrowlSvfCoefs {
    float g = 0, k = 1, h = 1;
};

// The style (0 wobble .. 9 vowel) that `randomize` draws first for this seed.
std::size_t growl_random_style(std::uint32_t seed);

class GrowlInstrument final : public Instrument {
  public:
    explicit GrowlInstrument(float rate);

    void note_on(std::uint8_t key, float velocity) override;
    void note_on_pan(std::uint8_t key, float velocity, float pan, float cutoff,
                     float reso) override;
    void note_on_full(std::uint8_t key, std::string_view lyric, float velocity, float pan,
                      float cutoff, float reso, float duration_frames) override;
    void note_off(std::uint8_t key) override;
    void all_notes_off() override;
    void render(std::span<float> stereo) override;
    std::vector<Param> params() const override;
    void set_param(std::string_view name, float value) override;
    std::optional<float> get_param(std::string_view name) const override;
    std::string_view name() const override { return "Zunt Growl"; }
    std::span<const std::string_view> preset_names() const override;
    void load_preset(std::string_view name) override;
    std::vector<float> curve(std::string_view name, std::size_t points) const override;
    std::vector<SavedParam> save_params() const override;
    void load_params(std::span<const SavedParam> saved) override;
    // A new patch in one of ten styles, the same for the same seed; keeps "out", "tempo", "bend",
    // "whl" and "hold".
    bool randomize(std::uint32_t seed) override;

    // Turns the amounts into the depth matrix and clears the dirty flag.
    void refresh_mod_depths();

    // For tests and the benchmark.
    const GrowlParams& values() const { return p_; }
    float depth(std::size_t source, std::size_t dest) const { return depth_[source][dest]; }
    bool depths_dirty() const { return dirty_; }
    float pitch() const { return pitch_; }
    float target() const { return target_; }
    bool gate() const { return gate_; }
    const GrowlEnvelope& amp_env() const { return amp_; }
    const GrowlEnvelope& filter_env() const { return fenv_; }
    double lane_phase(std::size_t k) const { return lane_phase_[k]; }
    float lane_output(std::size_t k) const { return lane_out_[k]; }
    double talk_phase() const { return talk_phase_; }
    float talk_value() const { return talk_value_; }
    std::uint32_t silent_frames() const { return silent_; }
    std::size_t stack_size() const { return held_count_; }
    // The three formant centres the vowel filter used on the last coefficient refresh.
    const std::array<float, 3>& vowel_centres() const { return vowel_f_; }
    // The stack phases, oscillator 1 first.
    const std::array<float, 3>& stack_phases() const { return osc_phase_; }

  private:
    struct Held {
        std::uint8_t key;
        float velocity;
    };
    void release();
    void remove_key(std::uint8_t key);

    GrowlParams p_;
    std::array<std::array<float, kGrowlDests>, kGrowlSources> depth_{};
    bool dirty_ = true;
    std::array<Held, 128> held_{};
    std::size_t held_count_ = 0;
    bool gate_ = false;
    float pitch_ = 48, target_ = 48, velocity_ = 0.8f;
    GrowlEnvelope amp_, fenv_;
    std::array<float, 3> osc_phase_ = {0.0f, 0.31f, 0.67f};
    float b_phase_ = 0, sub_phase_ = 0, master_phase_ = 0;
    std::uint32_t noise_ = 0x9E3779B9u;
    std::array<double, 4> lane_phase_{};
    std::array<float, 4> lane_out_{};
    double talk_phase_ = 0;
    float talk_value_ = 0;
    std::array<float, kGrowlDests> sums_{};
    GrowlSvf main_;
    std::array<GrowlSvf, 3> vowel_, talk_;
    GrowlSvf tone_;
    GrowlSvfCoefs main_c_;
    std::array<GrowlSvfCoefs, 3> vowel_c_, talk_c_;
    std::array<float, 3> vowel_f_{};
    float talk_k_ = 0;
    float u_prev_ = 0, z_prev_ = 0;
    std::vector<float> chorus_l_, chorus_r_;
    std::size_t chorus_w_ = 0;
    float chorus_clock_ = 0;
    std::vector<float> echo_;
    std::size_t echo_w_ = 0;
    float echo_lp_ = 0;
    Reverb reverb_;
    std::vector<float> send_, dry_, send_copy_;
    float limiter_ = 1.0f;
    std::uint32_t silent_ = 0;
    float rate_;
};

}  // namespace zunt::daw::dsp
