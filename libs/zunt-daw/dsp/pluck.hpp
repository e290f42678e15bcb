#pragma once
// "Zunt Pluck" (kind word "pluck"), the workstation's plucked-string instrument: guitars, harps,
// lutes, sitar, koto, kalimba and the rest from one model. Each voice is a pair of waveguide
// strings a few cents apart, coupled through their last outputs; a pluck fills one period of each
// string from coloured noise and a raised-cosine pulse cut by a pick-position comb. Every 16
// samples a voice retunes (glide, decaying attack bend, delayed vibrato). After the voices comes
// the instrument-wide stage: five body modes per channel, twelve sympathetic strings tuned to a
// scale over a root, the level and a soft limiter.
//
// Everything is single precision. All buffers (the strings' delay lines and the two scratch
// arrays the pluck works in) are made with the instrument, so a note start, a note off and
// `render` allocate nothing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "zunt/daw/instrument.hpp"

namespace zunt::daw::dsp {

inline constexpr std::size_t kPluckParamCount = 23;
inline constexpr std::size_t kPluckPresetCount = 26;
inline constexpr std::size_t kPluckVoices = 20;  // what the instrument factory asks for

// Parameter indices, in table order.
enum PluckParam : std::size_t {
    kPkType,
    kPkTone,
    kPkDecay,
    kPkDamping,
    kPkPos,
    kPkHardness,
    kPkStiffness,
    kPkDetune,
    kPkBuzz,
    kPkSympathetic,
    kPkBody,
    kPkBodytype,
    kPkGlide,
    kPkBend,
    kPkVibrato,
    kPkVibrate,
    kPkStrum,
    kPkRelease,
    kPkWidth,
    kPkNoise,
    kPkLevel,
    kPkScale,
    kPkRoot,
};

using PluckValues = std::array<float, kPluckParamCount>;

struct PluckPreset {
    std::string_view name;
    PluckValues values;
};

// The 23 names in table order and the 26 presets (the first holds the defaults).
extern const std::array<std::string_view, kPluckParamCount> kPluckParamNames;
extern const std::array<PluckPreset, kPluckPresetCount> kPluckPresets;

// What the voices read, derived from the parameters once per render call and per note start.
struct PluckSettings {
    float type, tone, hardness, pos, decay_time, damping, stiffness, detune_cents, buzz;
    float vibrato_cents, vibrato_rate, glide_time, release_time, noise, width;
};
PluckSettings pluck_settings(const PluckValues& v);

// Constants of one render call shared by every voice.
struct PluckCallConstants {
    float noise_decay_value, bend_factor, glide_coef, vib_step, noise_start;
};
PluckCallConstants pluck_call_constants(const PluckSettings& s, float rate);

// The length of every string's delay line at a rate: one period of 28 Hz with 5 % to spare.
std::size_t pluck_buffer_length(float rate);

// One waveguide string.
struct PluckString {
    std::vector<float> buffer;  // the delay line, L floats
    std::uint64_t mask = 0;
    std::uint64_t counter = 0;  // samples written; the write position is counter & mask
    std::uint64_t delay = 10;   // whole part of the loop delay
    std::uint64_t stages = 0;   // stiffness allpasses in use, 0 or 3
    float eta = 0;              // fractional-delay allpass
    float damp = 1;             // two-tap damping filter
    float stiff = 0;            // stiffness allpass coefficient
    float gain = 0.99f;         // loop gain per pass
    float buzz_decay = 0.99f;   // per-sample fall of the bridge envelope
    float ap_in = 0, ap_out = 0, damp_prev = 0, s1 = 0, s2 = 0, s3 = 0, buzz_env = 0;
};

// Sets a string's delay, filters and loop gain for a frequency; its state stays as it is.
void pluck_string_tune(PluckString& s, const PluckSettings& settings, float f, float rate,
                       float extra);

struct PluckVoice {
    PluckString string1, string2;
    std::uint64_t serial = 0;      // the note counter at the start: the oldest is stolen first
    float last1 = 0, last2 = 0;    // previous outputs, the coupling between the strings
    std::uint32_t strum_wait = 0;  // samples still to wait before the pluck
    float velocity = 0;
    float gain_left = 1, gain_right = 1;
    float target = 60, pitch = 60;  // note pitch and current glide pitch
    float bend = 0;                 // attack bend in semitones, decaying to 0
    float tone_offset = 0;          // per-note shift of the tone setting
    std::uint32_t age = 0;          // samples since the pluck
    std::uint32_t countdown = 0;    // samples to the next control update
    float vib_phase = 0;
    float lp = 0, tone_coef = 1, lp_prev = 0;  // tone low-pass
    float out = 0;                             // DC-blocked output
    float peak = 0;                            // peak envelope: the voice ends when it falls
    float noise_env = 0, noise_decay = 0;      // pick noise
    std::uint32_t random = 1;
    bool active = false, released = false, plucked = false;
    std::uint8_t note = 0;
};

// Where a pluck works and what it adds into: two scratch arrays of L floats and the block's mix.
struct PluckVoiceBlock {
    const PluckSettings& settings;
    const PluckCallConstants& constants;
    float rate;
    std::span<float> scratch1, scratch2;
    float* mix_left;
    float* mix_right;
    std::size_t frames;
};
// Renders an active voice's frames of the block and applies the end-of-block check.
void pluck_voice_render(PluckVoice& v, const PluckVoiceBlock& block);

// The body filters and sympathetic strings after the voices.
struct PluckBody {
    struct Biquad {
        float b0 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;
    };
    struct Resonator {
        float g = 0, a1 = 0, a2 = 0, y1 = 0, y2 = 0;
    };
    std::array<Biquad, 10> filters;  // five left, then five right
    std::array<Resonator, 12> strings;
    std::array<float, 5> mode_gains{};

    // The coefficients for "bodytype", "scale" and "root" at a rate; every state cleared.
    void update(float bodytype, float scale, float root, float rate);
    // One frame: the dry mix in, the two output values out; `reset` is raised on a non-finite one.
    std::array<float, 2> post_mix(float left, float right, float body, float symp, float level,
                                  bool& reset);
    void clear();
};

// The model index a "bodytype" value selects, and the lowest sympathetic string's note of "root".
int pluck_body_model(float bodytype);
int pluck_root_note(float root);

class PluckInstrument final : public Instrument {
  public:
    PluckInstrument(std::size_t voice_count, float rate);

    void note_on_pan(std::uint8_t key, float velocity, float pan, float cutoff,
                     float reso) override;
    void note_off(std::uint8_t key) override;
    void all_notes_off() override;
    void render(std::span<float> stereo) override;
    std::vector<Param> params() const override;
    void set_param(std::string_view name, float value) override;
    std::string_view name() const override { return "Zunt Pluck"; }
    std::span<const std::string_view> preset_names() const override;
    void load_preset(std::string_view name) override;
    std::optional<float> get_param(std::string_view name) const override;
    std::vector<float> curve(std::string_view name, std::size_t points) const override;
    bool randomize(std::uint32_t seed) override;

    // For tests and the benchmark.
    float rate() const { return rate_; }
    std::size_t buffer_length() const { return length_; }
    const std::vector<PluckVoice>& voices() const { return voices_; }
    const PluckValues& values() const { return params_; }
    const PluckBody& body() const { return body_; }
    bool held() const { return held_; }
    std::uint32_t strum_index() const { return strum_index_; }

  private:
    void update_body();

    std::vector<PluckVoice> voices_;
    std::vector<float> scratch1_, scratch2_;
    std::uint64_t serial_ = 0;
    PluckBody body_;
    float rate_;
    std::size_t length_;
    PluckValues params_;
    std::uint32_t random_ = 0x12345678u;
    float since_note_ = 1000000000.0f;
    std::uint32_t strum_index_ = 0;
    float last_pitch_ = 60;
    bool held_ = false;
    std::uint8_t last_note_ = 0;
    std::array<float, 256> mix_left_{}, mix_right_{};
};

}  // namespace zunt::daw::dsp
