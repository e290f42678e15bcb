#pragma once
// "Zunt Synth X", the workstation's general-purpose polyphonic synthesiser (kind word "synth").
// A voice mixes four sound engines (a morphing subtractive oscillator pair, an additive bank of up
// to 16 partials, a two-operator FM pair and a plucked string), shaped by click, breath and vowel
// formant layers, a state-variable filter with its own envelope, an amplitude envelope and a
// shared LFO. Sixteen voices are made once with their string memories, and the working space
// of `render` with them: `render` allocates nothing and works out the per-block values again only
// after a parameter changed, so parameter changes cost nothing per sample. Parameters are kept in their working units (seconds, a filter-mode code) and
// reported back normalised. Randomness comes from one xorshift generator seeded 7, so a render
// is the same every time.

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "svf.hpp"
#include "zunt/daw/instrument.hpp"

namespace zunt::daw::dsp {

// Parameter indexes, in the order `params` lists them.
enum SynthParam : std::uint8_t {
    kWave, kSub, kAdd, kFm, kCutoff, kReso, kFiltEnv, kPartials, kRolloff, kOddEven,
    kFmRatio, kFmIndex, kDetune, kNoise, kAttack, kDecay, kSustain, kRelease, kLfoRate, kLfoCut,
    kLfoPitch, kFmEnv, kGain, kFiltMode, kPulse, kString, kStrDecay, kStrBright, kStrPos, kClick,
    kInharm, kDamp, kPitchEnv, kPitchTime, kKeyTrack, kVelCut, kBreath, kFormant, kVowel,
    kLfoAmp, kVibDelay, kBend, kBendRange, kFenvAttack, kFenvDecay, kFenvSustain,
    kSynthParamCount
};

enum EnvStage : std::uint8_t { kAttackStage, kDecayStage, kSustainStage, kReleaseStage, kIdle };

struct Envelope {
    float value = 0;
    std::uint8_t stage = kIdle;
};

struct SynthVoice {
    std::vector<float> string;  // trunc(rate / 10) + 8 samples
    std::size_t string_write = 0;
    float string_lp = 0;
    bool string_active = false;
    Envelope amp;
    Envelope fenv;
    std::array<float, 2> osc_phase{};
    std::array<float, 16> add_phase{};
    float fm_mod_phase = 0;
    float fm_car_phase = 0;
    std::uint64_t start = 0;
    float velocity = 0;
    float base_freq = 0;
    float pan = 0;
    float cutoff = 0.5f;
    float reso = 0.5f;
    float time = 0;
    float pitch_state = 1;
    float click_state = 1;
    bool held = false;
    std::uint8_t key = 0;
    // Derived per note or cached per sample; not part of the sound's state.
    float pan_left = 1;
    float pan_right = 1;
    float filter_u = -1;  // the filter position the coefficient below belongs to
    float filter_g = 0;
    float filter_q = 2;
    float breath_f = -1;  // the frequency the breath coefficient belongs to
    float breath_g = 0;
    float string_f = -1;  // the frequency the string loss belongs to
    float string_loss = 0;
};

class SynthX final : public Instrument {
  public:
    static constexpr std::size_t kVoices = 16;

    explicit SynthX(float rate);

    void note_on(std::uint8_t key, float velocity) override;
    void note_on_pan(std::uint8_t key, float velocity, float pan, float cutoff,
                     float reso) override;
    void note_off(std::uint8_t key) override;
    void all_notes_off() override;
    void render(std::span<float> stereo) override;
    std::vector<Param> params() const override;
    void set_param(std::string_view name, float value) override;
    std::string_view name() const override { return "Zunt Synth X"; }
    std::span<const std::string_view> preset_names() const override;
    void load_preset(std::string_view name) override;

    // For tests and the benchmark.
    const SynthVoice& voice(std::size_t i) const { return voices_[i]; }
    std::size_t last_voice() const { return last_voice_; }
    std::size_t active_voices() const;
    // The stored (working-unit) value of a parameter.
    float stored(SynthParam p) const { return p_[p]; }
    // The response of a voice's main filter on a channel (taken at note-on).
    std::uint8_t filter_mode(std::size_t voice, std::size_t channel) const {
        return filters_.mode[filter_lane(voice, channel)];
    }
    // The string length in samples that a note of this frequency starts with.
    std::size_t string_length(float freq) const;
    // The most voices sounding at a block's start for which it renders a voice at a time
    // rather than eight side by side (where its engines allow): for tests, which compare the two.
    void set_few_voices(std::size_t n) { few_voices_ = n; }
    static constexpr std::size_t kMostFewVoices = 4;

  private:
    struct Block;      // the per-block values of `render`
    struct Lanes;      // the voices' working state side by side during `render`
    struct GroupStep;  // what one frame of eight voices hands from the first pass to the last
    struct Work;       // the above, kept from block to block
    struct WorkDeleter {
        void operator()(Work* w) const;
    };
    static std::unique_ptr<Work, WorkDeleter> make_work();
    struct Few;  // the working state of a block rendered a voice at a time
    struct FewDeleter {
        void operator()(Few* f) const;
    };
    static std::unique_ptr<Few, FewDeleter> make_few();
    Block block_values() const;
    // The block, in the build `vector_build` names (the body each build inlines, then the
    // builds for AVX-512 and AVX2).
    void render_frames(std::span<float> stereo, const Block& b);
    void frames_body(std::span<float> stereo, const Block& b);
    void render_frames_avx512(std::span<float> stereo, const Block& b);
    void render_frames_avx2(std::span<float> stereo, const Block& b);
    // The working state of the voices in `voices` (bit i for voice i) and the stage of every
    // voice; the others are idle for the whole block and left as they are.
    void load_lanes(Lanes& l, std::uint32_t voices) const;
    void store_lanes(const Lanes& l, std::uint32_t voices);
    // A stretch of frames in three passes. First, frame by frame, the sounding voices up to their
    // main filters: the random draws in voice order; then eight voices at a time, the envelopes,
    // pitch, engines and click (to the formant lanes), their level and the breath; the formant
    // mix and the main filter's input and position. Then the filters' coefficients of eight
    // frames together; then frame by frame the filters and from the filtered lanes and the
    // breath to the frame.
    void stretch(std::span<float> stereo, const Block& b);
    void first_pass(std::size_t frame, const Block& b);
    void filter_coefficients(Lanes& l, std::size_t start, std::size_t end);
    void last_pass(std::size_t frame, float& left, float& right);
    void draw_noise(Lanes& l, std::uint32_t sounding);
    // Whether a voice ended (its envelope went idle).
    bool voices_front(Lanes& l, std::size_t first, const Block& b, float pitch_wobble,
                      float tremolo, GroupStep& out);
    void strings_step(Lanes& l, std::size_t first, const I8& on, const F8& f, const F8& loss,
                      const Block& b, F8& y);
    void voices_middle(Lanes& l, std::size_t first, float cutoff_offset, GroupStep& out);
    void voices_back(const Lanes& l, std::size_t first, std::uint32_t sounding,
                     const GroupStep& in, float& left, float& right) const;
    void excite_string(SynthVoice& v);

    // With few voices sounding, their frames go a voice at a time in plain arithmetic, each
    // voice's sums those of a lane above, with the draws and the frame's sums in the same order
    // (`synth_x_few.cpp`). Whether the engines in use allow it: the subtractive pair with its
    // noise, the envelopes, pitch, LFO and main filter; not the additive bank, FM, the string,
    // click, breath or formant. The few-voices render is built for AVX2 and AVX-512 only:
    // `render_few` renders nothing and says false on a processor without AVX2 (or where a test
    // limits the builds to the plain one), and the lanes render the block, to the same bits.
    bool few_voices_fit() const;
    bool render_few(std::span<float> stereo, const Block& b, std::uint32_t voices);
    void few_body(std::span<float> stereo, const Block& b, std::uint32_t voices);
    void render_few_avx512(std::span<float> stereo, const Block& b, std::uint32_t voices);
    void render_few_avx2(std::span<float> stereo, const Block& b, std::uint32_t voices);

    // The voices' main filters side by side, run together each sample so that their independent
    // chains overlap; a channel's filters are in voice order, so that eight voices' inputs and
    // outputs are one vector.
    static constexpr std::size_t filter_lane(std::size_t voice, std::size_t channel) {
        return channel * kVoices + voice;
    }
    SvfBank<2 * kVoices> filters_;
    // The vowel formants (two per channel) and the breath noise filters (lane = voice),
    // band-pass, laid out and run the same way.
    static constexpr std::size_t formant_lane(std::size_t voice, std::size_t channel,
                                              std::size_t formant) {
        return (2 * channel + formant) * kVoices + voice;
    }
    SvfBank<4 * kVoices> formants_;
    SvfBank<kVoices> breaths_;
    std::array<SynthVoice, kVoices> voices_;
    std::uint64_t note_counter_ = 0;
    std::size_t last_voice_ = 0;
    std::array<float, kSynthParamCount> p_{};
    float rate_;
    XorShift32 random_{7};
    float lfo_phase_ = 0;
    bool block_stale_ = true;  // whether a parameter changed since the block values were taken
    std::unique_ptr<Work, WorkDeleter> work_;
    std::unique_ptr<Few, FewDeleter> few_;
    std::size_t few_voices_ = kMostFewVoices;
};

// 2^x for the pitch envelope, which spends most of a note close to 0: below 2^-26 in size the
// result rounds to exactly 1 (the true value is within a third of a unit in the last place), so
// the library call is left out there.
inline constexpr float kPitchPowerOne = 0x1p-26f;
inline float pitch_power(float x) { return std::fabs(x) < kPitchPowerOne ? 1.0f : std::exp2(x); }

// The parameter table: names in order, how a normalised value is stored and reported.
enum class SynthMapping : std::uint8_t { Plain, Time2, Time3, Time4, FilterMode, Pulse };

struct SynthParamRow {
    std::string_view name;
    SynthMapping mapping;
    float default_stored;
};

std::span<const SynthParamRow> synth_param_table();

// A preset's values: the stored value of every parameter, in table order.
struct SynthPreset {
    std::string_view name;
    std::array<float, kSynthParamCount> stored;
};

// The five presets in their order; the first ("Init Saw") also stands for any unknown name.
std::span<const SynthPreset> synth_presets();

}  // namespace zunt::daw::dsp
