#pragma once
// "Vocoder": a channel vocoder on a track. The track's own stereo signal is the carrier, split into
// 8 to 32 bands of two-stage band-pass filters; each band's level follows the envelope of the same
// band of a mono modulator. The modulator is a track routed in (a "mod" route, handed in each
// block through `set_modulator`) or a voice the vocoder makes itself: glottal pulses or noise
// through four vowel formant filters, with a vowel sequencer, vibrato, a rhythmic gate and
// consonant bursts, so any instrument can sing vowels. Besides: a flattener that evens out the
// carrier's bands, hiss that gives back the modulator's sibilance, freeze of the envelopes and a
// soft clipper that keeps the wet path within ±1.
//
// The bands are kept as arrays, one per coefficient and state, so the per-frame loop over the
// bands is a plain loop over arrays that the compiler vectorises; each band's contribution goes to
// an array and is summed afterwards in band order, so the result is the same as a band-by-band
// loop. Nothing is allocated in `process`: the modulator list keeps room for 16,384 samples, more
// than any block.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "zunt/daw/effect.hpp"
#include "zunt/daw/fx_hosting.hpp"

namespace zunt::daw::dsp {

inline constexpr std::size_t kVocoderMaxBands = 32;
inline constexpr std::size_t kVocoderParams = 23;

// The parameter positions, in the order of the effect's parameter table.
enum class VocoderParam : std::uint8_t {
    Source,
    Bands,
    Lo,
    Hi,
    Q,
    Attack,
    Release,
    Formant,
    Width,
    Hiss,
    Flatten,
    Modgain,
    Cargain,
    Freeze,
    Pitch,
    Rate,
    Vowel,
    Shape,
    Cons,
    Gate,
    Grate,
    Out,
    Mix,
};

// What a modulator mode ("source") asks of the block.
struct VocoderModeChoice {
    bool outside = false;  // read the routed signal (silence when none came)
    float shape = 0;       // pulse against sawtooth blend of the internal voice
    bool vibrato = true;
    bool noise = false;  // the internal voice excited by noise instead of pulses
    float gate = 0;      // the gate depth
};

// The mode min(trunc(6 × source), 5) of a "source" value, and what it takes from the block: mode 0
// reads the routed signal when one came for this block, else sings itself.
unsigned vocoder_mode(float source);
VocoderModeChoice vocoder_mode_choice(unsigned mode, bool modulator_present, float shape,
                                      float gate);

// The band set the band parameters give at a rate.
struct VocoderBandSet {
    unsigned count = 16;
    std::array<float, kVocoderMaxBands> analysis_hz{}, synthesis_hz{};
    float k = 1;
};
VocoderBandSet vocoder_band_set(float bands, float lo, float hi, float q, float formant,
                                float rate);

// A state-variable filter's coefficients in trapezoidal form; its band-pass output is k × bp.
struct SvfCoefficients {
    float a1 = 0, a2 = 0, a3 = 0, k = 1;
};
SvfCoefficients svf_coefficients(float hz, float k, float rate);

// One tick of that filter on input x with states (z1, z2); the band-pass share k × bp.
[[gnu::always_inline]] inline float svf_band(float a1, float a2, float a3, float k, float& z1,
                                             float& z2, float x) {
    const float u = x - z2;
    const float bp = a1 * z1 + a2 * u;
    const float lp = z2 + a2 * z1 + a3 * u;
    z1 = 2.0f * bp - z1;
    z2 = 2.0f * lp - z2;
    return k * bp;
}

class VocoderEffect final : public Effect {
  public:
    explicit VocoderEffect(float rate);
    void process(std::span<float> stereo) override;
    void set_param(std::string_view name, float value) override;
    std::string_view name() const override { return "Vocoder"; }
    std::vector<float> meter() const override;
    void set_modulator(std::optional<std::span<const float>> stereo) override;

    // For tests.
    float param(VocoderParam p) const { return params_[static_cast<std::size_t>(p)]; }
    bool band_set_dirty() const { return dirty_; }
    unsigned band_count() const { return n_; }
    float envelope(std::size_t band) const { return env_[band]; }
    std::size_t modulator_room() const { return modulator_.capacity(); }
    float sample_rate() const { return rate_; }
    unsigned vowel_index() const { return previous_vowel_; }
    float consonant_envelope() const { return cons_env_; }

  private:
    struct Filter {
        SvfCoefficients c;
        float z1 = 0, z2 = 0;
    };

    void update_bands();
    void update_formants(unsigned a, unsigned b, float x);
    float voice_sample(const VocoderModeChoice& mode, float c1_5, float c30);
    template <bool Frozen>
    void band_frame(std::size_t n, float mm, float cl, float cr, float rise, float fall,
                    float level_step);

    float rate_;
    std::array<float, kVocoderParams> params_{};
    std::vector<float> modulator_;  // the routed signal of the coming block
    bool modulator_present_ = false;
    bool dirty_ = true;
    unsigned n_ = 16;

    // Per band, one array per coefficient or state (analysis, then the synthesis of both sides).
    alignas(32) std::array<float, kVocoderMaxBands> ana_a1_{}, ana_a2_{}, ana_a3_{}, ana_k_{};
    alignas(32) std::array<float, kVocoderMaxBands> syn_a1_{}, syn_a2_{}, syn_a3_{}, syn_k_{};
    alignas(32) std::array<float, kVocoderMaxBands> ana_s1_{}, ana_s2_{}, ana_s3_{}, ana_s4_{};
    alignas(32) std::array<float, kVocoderMaxBands> l_s1_{}, l_s2_{}, l_s3_{}, l_s4_{};
    alignas(32) std::array<float, kVocoderMaxBands> r_s1_{}, r_s2_{}, r_s3_{}, r_s4_{};
    alignas(32) std::array<float, kVocoderMaxBands> env_{}, level_{};
    alignas(32) std::array<float, kVocoderMaxBands> flat_, pan_l_, pan_r_;
    alignas(32) std::array<float, kVocoderMaxBands> out_l_{}, out_r_{};  // this frame's shares

    float hiss_lp1_ = 0, hiss_lp2_ = 0, hiss_hp_l_ = 0, hiss_hp_r_ = 0;
    float hiss_env_ = 0;
    std::uint32_t flatten_count_ = 0;

    // The internal voice.
    std::array<Filter, 4> formants_{};
    float glottal_phase_ = 0, vibrato_phase_ = 0, vowel_phase_ = 0;
    unsigned previous_vowel_ = 0;
    float gate_phase_ = 0, gate_smooth_ = 0, cons_env_ = 0, previous_pulse_ = 0, cons_mem_ = 0;
    std::uint32_t formant_count_ = 0;
    std::uint32_t noise_a_ = 305419897u;   // voice noise and consonants
    std::uint32_t noise_b_ = 2654435769u;  // hiss
};

// The effect's row of the constructor table.
FxMaker vocoder_maker();

}  // namespace zunt::daw::dsp
