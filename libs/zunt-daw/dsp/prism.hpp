#pragma once
// "Zunt Prism", the workstation's wavetable synthesiser (kind word "prism"). Sixteen voices made
// once, each with two band-limited wavetable oscillators of up to seven unison copies, six ways
// of combining them, sub, noise and hum, drive, a five-type state-variable filter and a tuned
// comb; eight multi-segment envelopes and two LFOs reach twenty destinations through a 13 × 20
// matrix, and keys map onto sixteen tunings. The voices' sum runs through a harmoniser, phaser,
// chorus, tempo echo and the shared reverb before a soft clipper. All settings are 631
// normalised parameters; the tuning table and the route list are rebuilt only after their
// parameters changed, at the next note or render.
//
// A voice's modulation, drift, unison detune and pan and filter coefficients are worked out once
// per 8 frames (counted from each render call's first frame); the envelopes, oscillators and
// signal path run per sample. The sample path steps eight voices at once, voice i in lane i of
// `PrismLanes`: each lane does the one-voice operations in the one-voice order, and the voices'
// outputs and random draws are taken in voice order, so the sound is that of a voice at a time.
// Each render call works from one copy of the parameters, routes and tuning, and its mix buffers
// are kept between calls: once they fit the largest block, `render` allocates nothing. Randomness
// is one xorshift generator seeded 0x1234ABCD, so a render is the same every time.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "prism_tables.hpp"
#include "reverb.hpp"
#include "zunt/daw/instrument.hpp"

namespace zunt::daw::dsp {

struct PrismModRoute {
    std::uint8_t source = 0;  // 0..12
    std::uint8_t dest = 0;    // 0..19
    float amount = 0;         // -1..1
};

// The key-to-frequency map: cents of each step above the root, repeating every period.
struct PrismTuning {
    static constexpr std::size_t kMostSteps = 53;
    std::array<float, kMostSteps> steps{};
    std::uint32_t count = 1;
    float period = 1200.0f;
    std::uint32_t root = 0;  // 0..11: key 60 + root sounds the root
};

// The frequency in Hz of a pitch (a MIDI note number with fraction) under a tuning.
float prism_pitch_frequency(const PrismTuning& tuning, float pitch);
// The tuning that the "scale", "root", "stretch" and "t0".."t11" parameters select.
PrismTuning prism_tuning_from(const PrismParams& p);
// The value of a modulation envelope (its 36 parameters from "len") at `time` seconds into a note.
float prism_mod_envelope(const float* block, float time);

// Fast forms of two functions the voices call every sample: tanh within 4e-7 (no branch on the
// signal), and sin(2 pi phase) for a phase in 0..1 within about 1e-7.
float prism_tanh(float x);
float prism_cycle_sine(float phase);

inline constexpr std::uint8_t kPrismIdle = 0, kPrismAttack = 1, kPrismDecay = 2, kPrismSustain = 3,
                              kPrismRelease = 4;

struct PrismEnvelope {
    float level = 0;
    std::uint8_t stage = kPrismIdle;
};

// What a voice's unison copies were last worked out from.
struct PrismUnisonKey {
    std::uint32_t raw = 0, copies = 0;
    float detune = -1, spread = -1;
    bool operator==(const PrismUnisonKey&) const = default;
};

struct PrismVoice {
    bool active = false;
    bool gate = false;  // the key is held
    std::uint8_t note = 0;
    std::uint64_t stamp = 0;  // the note count when it started: the oldest is stolen first
    float velocity = 0.8f;
    float pitch = 60.0f;  // current pitch, gliding toward the target
    float target = 60.0f;
    float time = 0;  // seconds since the note started; drives the modulation envelopes
    PrismEnvelope amp;
    PrismEnvelope filter_env;
    std::array<float, 7> phase_a{};
    std::array<float, 7> phase_b{};
    float sub_phase = 0;
    std::array<float, 4> hum_phase{};
    float lp1 = 0, lp2 = 0;  // the noise colour filters
    float drift_walk = 0, drift_smooth = 0;
    // Worked out at control rate.
    std::array<float, 7> detune_a{}, detune_b{};  // cents
    std::array<float, 7> left_a{}, right_a{}, left_b{}, right_b{};
    PrismUnisonKey unison_key_a, unison_key_b;
    std::array<float, 7> ratio_a{}, ratio_b{};  // frequency factor of each copy: detune and drift
    float ratio_bp = 1.0f;  // oscillator B's transpose, octave and fine tune with its modulation
    std::array<float, kPrismDestinations> dest{};
    float g = 0.1f, k = 1.0f;                                        // filter coefficients
    float a1 = 1.0f / 1.11f, a2 = 0.1f / 1.11f, a3 = 0.01f / 1.11f;  // their products, per update
    float pan_left = 0.70710677f, pan_right = 0.70710677f;           // cos and sin of the pan angle
    // The sample path's settings with their modulation, fixed between control updates.
    PrismShapeBlend shape_a{}, shape_b{};
    float level_a = 0, level_b = 0, amount = 0;
    float sub_level = 0, noise_level = 0, hum_level = 0, comb_amount = 0;
    float drive = 1, drive_norm = 1;  // 1 + 8 drive and its square root
    float velocity_gain = 1;          // velocity through the sensitivity
    float amp_mod = 1;                // the gain's modulation, clamp(1 + amp, 0, 2)
    // The note frequency of the last pitch, and what follows from it for each copy (its phase
    // step and level row): the pitch often holds for many samples. A control update marks them
    // stale.
    float memo_pitch = -1.0f, memo_freq = 0;
    bool retune = true;
    std::array<float, 7> freq_a{}, freq_b{}, step_a{}, step_b{};
    std::array<std::uint32_t, 7> row_a{}, row_b{};
    std::array<float, 8> svf{};  // [stage][channel][integrator]
    std::array<std::vector<float>, 2> comb;
    std::array<std::uint32_t, 2> comb_write{};
};

// The sample path's state and settings of the sixteen voices side by side (voice i in lane i),
// for the render that steps eight voices at once. During a render call the phases, noise
// colour, hum and filter states live here; they go back to the voices as each voice falls
// idle and when the call ends.
struct PrismLanes {
    static constexpr std::size_t kCount = 16;
    using Row = std::array<float, kCount>;
    using Index = std::array<std::int32_t, kCount>;
    std::array<Row, 7> phase_a{}, phase_b{}, step_a{}, step_b{};
    std::array<Row, 7> left_a{}, right_a{}, left_b{}, right_b{};
    std::array<Index, 7> row_a{}, row_b{};  // the level row of each copy, in samples
    // Where each oscillator's two shapes start in the bank, their blend and warp.
    Index lower_a{}, upper_a{}, lower_b{}, upper_b{};
    Row blend_a{}, warp_a{}, blend_b{}, warp_b{};
    Row level_a{}, level_b{}, amount{}, sub_level{}, noise_level{}, hum_level{}, comb_amount{};
    Row drive{}, drive_norm{}, a1{}, a2{}, a3{}, k{};
    std::array<Row, 8> svf{};  // [stage][channel][integrator]
    Row sub_phase{}, sub_step{}, freq_a{};
    std::array<Row, 4> hum_phase{};
    Row lp1{}, lp2{};
    // This frame's noise draw, gain and pan of each voice, from the voice-order pass.
    Row noise_draw{}, gain{}, pan_left{}, pan_right{};
    Row out_left{}, out_right{};  // each voice's output of the frame, before the sum
};

struct PrismLfo {
    float phase = 0;
    float held = 0;  // the sample-and-hold value, drawn at each wrap
    float out = 0;
};

// The effect chain's state, kept across calls and notes.
struct PrismEffects {
    std::array<StereoDelayLines, 2> harmoniser;  // a line's state is its window phase
    float phaser_phase = 0;
    std::array<std::array<float, 8>, 2> phaser_stages{};
    std::array<float, 2> phaser_feedback{};
    float chorus_phase = 0;
    std::array<DelayLine, 2> chorus;
    std::array<DelayLine, 2> echo;  // a line's state is its damping filter
    Reverb reverb;
};

// The effect chain's values for one render call, from the parameters.
struct PrismFxValues {
    float rate;
    float hz_mix, ph_mix, ch_mix, dl_mix;
    std::array<float, 2> harmoniser_step;  // window phase steps of the two voices
    float harmoniser_window;               // samples
    float phaser_rate, phaser_depth, phaser_feedback;
    std::uint32_t phaser_stages;
    float chorus_rate;
    float echo_delay, echo_feedback;  // samples, before the line's limit
    float out_gain;
};
PrismFxValues prism_fx_values(const PrismParams& p, float rate);

// One frame of the voices' mix through the harmoniser, phaser, chorus and echo, each skipped
// (its state frozen) while its mix is 0.001 or less.
void prism_effects_frame(PrismEffects& fx, const PrismFxValues& c, float& left, float& right);

class PrismInstrument final : public Instrument {
  public:
    static constexpr std::size_t kVoices = 16;

    explicit PrismInstrument(float rate);

    void note_on(std::uint8_t key, float velocity) override;
    void note_on_pan(std::uint8_t key, float velocity, float pan, float cutoff,
                     float reso) override;
    void note_on_full(std::uint8_t key, std::string_view lyric, float velocity, float pan,
                      float cutoff, float reso, float duration_frames) override;
    void note_off(std::uint8_t key) override;
    void all_notes_off() override;
    void render(std::span<float> stereo) override;
    std::string_view name() const override { return "Zunt Prism"; }
    std::vector<Param> params() const override;
    void set_param(std::string_view name, float value) override;
    std::optional<float> get_param(std::string_view name) const override;
    std::vector<SavedParam> save_params() const override;
    void load_params(std::span<const SavedParam> saved) override;
    std::span<const std::string_view> preset_names() const override;
    void load_preset(std::string_view name) override;
    std::vector<std::pair<std::string, std::string>> preset_groups() const override;
    std::vector<float> curve(std::string_view name, std::size_t points) const override;

    // For tests and the benchmark.
    const PrismVoice& voice(std::size_t i) const { return voices_[i]; }
    const PrismTuning& tuning() const { return tuning_; }
    std::span<const PrismModRoute> routes() const { return {routes_.data(), route_count_}; }
    const PrismEffects& effects() const { return fx_; }
    std::uint32_t silent_frames() const { return silent_frames_; }
    std::uint32_t random_state() const { return random_; }
    float value(std::size_t index) const { return params_[index]; }
    const PrismLfo& lfo(std::size_t i) const { return lfos_[i]; }
    // The voices' sum of the last render call, before the effects.
    std::span<const float> last_mix() const { return mix_; }
    // For tests: render voice by voice, the plain form the lanes are checked against.
    void use_voice_loop(bool on) { voice_loop_ = on; }

  private:
    struct Call;  // the per-call values worked out from the call's parameter copy
    void refresh_tables();
    float draw();  // uniform in 0..1
    float draw_bipolar() { return 2.0f * draw() - 1.0f; }
    void advance_lfos(const Call& c);
    void control_update(PrismVoice& v, const Call& c);
    static void envelope_step(PrismEnvelope& e, float attack, float decay, float sustain,
                              float release);
    bool voice_pitch(PrismVoice& v, const Call& c);
    void retune(PrismVoice& v, const Call& c, float pitch);
    void voice_sample(PrismVoice& v, const Call& c, float& left, float& right);
    static void comb_step(PrismVoice& v, const Call& c, float& left, float& right);
    void render_voice_loop(const Call& c, std::size_t frames);
    // The lane form of the voices' render: the body and its builds.
    void render_lanes(const Call& c, std::size_t frames);
    void render_lanes_body(const Call& c, std::size_t frames);
    void render_lanes_avx2(const Call& c, std::size_t frames);
    void render_lanes_avx512(const Call& c, std::size_t frames);
    void lanes_voice_pass(std::size_t f, const Call& c, std::uint32_t& live);
    void lanes_group(std::size_t first, std::uint32_t live, const Call& c);
    void lanes_control(std::size_t i, const PrismVoice& v);
    void lanes_tune(std::size_t i, const PrismVoice& v, const Call& c);
    void lanes_load(std::size_t i);
    void lanes_store(std::size_t i);
    void output_block(const Call& c, std::span<float> stereo, std::size_t frames);
    void clear_echo();

    float rate_;
    PrismParams params_;
    PrismParams call_params_;  // the copy one render call works from
    PrismTuning tuning_;
    PrismTuning call_tuning_;
    std::array<PrismModRoute, kPrismSources * kPrismDestinations> routes_{};
    std::size_t route_count_ = 0;
    std::array<PrismModRoute, kPrismSources * kPrismDestinations> call_routes_{};
    std::size_t call_route_count_ = 0;
    std::uint16_t routed_sources_ = 0;  // bit s: some route of the call starts from source s
    std::array<PrismVoice, kVoices> voices_;
    PrismLanes lanes_;
    bool voice_loop_ = false;
    PrismEffects fx_;
    std::vector<float> mix_;   // the voices' sum of one call, interleaved
    std::vector<float> send_;  // the reverb send, then its return added in place
    std::vector<float> dry_;
    std::vector<float> send_copy_;
    std::uint64_t note_counter_ = 0;
    std::array<PrismLfo, 2> lfos_;
    float last_note_ = 60.0f;
    std::uint32_t random_ = 0x1234ABCDu;
    float smoothed_bend_ = 0;
    std::uint32_t silent_frames_ = 0;
    bool tuning_dirty_ = true;
    bool routes_dirty_ = true;
    const PrismWavetables* bank_;
};

}  // namespace zunt::daw::dsp
