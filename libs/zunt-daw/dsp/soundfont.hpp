#pragma once
// "SoundFont" (kind word "sf2"): plays one preset of a shared, immutable SoundFont bank at a time
// with a fixed pool of 64 voices made at creation. A note starts one voice per zone of the preset
// that holds its key and velocity; each voice reads the bank's 16-bit samples with linear
// interpolation, loops where its zone says, and runs the zone's volume envelope (delay, attack,
// hold, decay, sustain, release), two triangle LFOs and an optional two-pole low-pass. Pitch,
// LFOs and filter coefficients are worked out every 16 frames of a voice, so `render` does
// little per frame and allocates nothing (but for a split's buffer, once, on a pool thread).
// Voices render up to eight at a time (four where no more sound; sixteen on a processor with
// AVX-512), side by side in vector lanes: envelope, sample position and read, low-pass and level of
// a group in one pass per frame, each lane the exact steps of one voice alone (a pad's long
// releases keep dozens sounding, and eight float lanes fill one AVX2 register); four frames'
// shares are then added into the output voice after voice, so the sums are those of a voice at a
// time, whatever the width. A long render of many voices on a pool thread splits them in two,
// slice by slice: the first half is offered to the pool (or rendered here where nobody takes it)
// and goes straight into the output; the second half renders here meanwhile, its shares kept and
// added after the first half's, so the sums stay in voice order and the bits are those of one
// thread. Over the bank it adds gain, tune, pitch bend, bend range and attack and release time
// factors, and it is the only instrument with bank programs.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sf2_bank.hpp"
#include "sf2_lfo_plan.hpp"
#include "zunt/daw/instrument.hpp"

namespace zunt::daw::dsp {

enum class Sf2VoiceState : std::uint8_t { Delay, Attack, Hold, Decay, Sustain, Release, Free };

struct Sf2Voice {
    Sf2Zone zone;  // a copy: the voice keeps sounding through preset changes
    std::uint8_t key = 0;
    std::uint64_t stamp = 0;  // start order, for stealing the oldest voice
    Sf2VoiceState state = Sf2VoiceState::Free;
    bool loop = false;
    bool released = false;
    bool filtered = false;
    double position = 0;  // sample indices into the bank's sample data
    double end = 0;
    double loop_start = 0;
    double loop_end = 0;
    double base_increment = 1;  // the sample's rate over the instrument's
    double increment = 1;
    float pitch = 0;  // cents from the zone and the key
    float amplitude = 0;
    float level = 0;  // the envelope
    float sustain_level = 1;
    float delay_left = 0;  // seconds
    float hold_left = 0;
    float attack_time = 0;
    float decay_mul = 1;  // per frame
    float release_mul = 1;
    float left = 0, right = 0;
    float lfo_clock = 0;  // seconds
    float mod_lfo = 0;
    float vib_lfo = 0;
    float lfo_gain = 1;  // the volume LFO's factor, worked out with the LFOs
    std::int32_t frames = 0;
    float g = 0, k = 1;            // the low-pass's coefficients
    float a1 = 0, a2 = 0, a3 = 0;  // and the three gains they give, worked out with them
    float cents = 0;               // the pitch the increment was worked out for (NaN: none yet)
    float cutoff_cents = 0;  // the cutoff the coefficients were worked out for (NaN: none yet)
    float s1 = 0, s2 = 0;
    Sf2LfoPlan lfo_plan;  // the next updates' LFO values, worked out ahead
};

class SoundFontInstrument final : public Instrument {
  public:
    static constexpr std::size_t kVoices = 64;
    // Frames rendered with one grouping of the sounding voices.
    static constexpr std::size_t kBlockFrames = 64;

    // The bank must hold at least one preset.
    SoundFontInstrument(std::shared_ptr<const Sf2Bank> bank, std::string path, float rate);

    void note_on_pan(std::uint8_t key, float velocity, float pan, float cutoff,
                     float reso) override;
    void note_off(std::uint8_t key) override;
    void all_notes_off() override;
    void render(std::span<float> stereo) override;
    bool cut_invariant() const override { return true; }
    std::vector<Param> params() const override;
    void set_param(std::string_view name, float value) override;
    std::string_view name() const override { return "SoundFont"; }
    std::string source_path() const override { return path_; }
    std::vector<std::string> program_names() const override;
    std::size_t program() const override { return preset_; }
    void set_program(std::size_t index) override;
    bool select_bank_program(std::uint16_t bank, std::uint16_t program, bool percussion) override;
    // "bank" and "program": the current preset's numbers; "percussion": "1" when the preset was
    // selected as a percussion set (and not changed since), else "0".
    std::string query(std::string_view name) const override;

    const Sf2Voice& voice(std::size_t i) const { return voices_[i]; }
    const Sf2Bank& bank() const { return *bank_; }
    // The pitch offset in cents that tune, bend and bend range give every voice.
    float pitch_offset() const;
    // A render of at least two slices of this many frames (a whole number of blocks) splits its
    // voices between two threads when at least kSplitVoices sound and the pool may take a share.
    static constexpr std::size_t kSliceFrames = 16 * kBlockFrames;
    static constexpr std::size_t kSplitVoices = 24;

  private:
    // The sounding voices, in voice order, taken a group of lanes at a time.
    struct Sounding {
        std::array<Sf2Voice*, kVoices> voices{};
        std::size_t count = 0;
    };
    // The shares of the second half's voices over a slice, kept to be added after the first
    // half's: each group's four-frame rows of left shares then right shares, as the lanes left
    // them, and where each group begins and how far it rendered.
    struct Kept {
        struct Group {
            std::size_t lanes, first, frames, at;  // `first`: its block's first frame
        };
        std::vector<Group> groups;
        std::vector<float> shares;
        std::size_t used = 0;
        std::size_t block_first = 0;  // the first frame of the block being rendered
    };

    std::size_t pick_voice() const;
    void start_voice(Sf2Voice& v, const Sf2Zone& z, std::uint8_t key, float velocity, float pan);
    // Renders the sounding voices side by side in groups (of up to 8 lanes, or 16 in the AVX-512
    // build), each voice's share added into `stereo` in voice order; a group whose voices all end
    // stops there.
    // With `keep`, the shares go there instead (for the block that starts at its `block_first`),
    // and with `replay` the kept shares are added into `stereo` (a slice) instead.
    void render_groups(const Sounding& sounding, std::span<float> stereo, float gain, float pitch,
                       Kept* keep, const Kept* replay);
    // Its builds for processors with AVX-512, with AVX2 and for any.
    void render_groups_avx512(const Sounding& sounding, std::span<float> stereo, float gain,
                              float pitch, Kept* keep, const Kept* replay);
    void render_groups_avx2(const Sounding& sounding, std::span<float> stereo, float gain,
                            float pitch, Kept* keep, const Kept* replay);
    void render_groups_any(const Sounding& sounding, std::span<float> stereo, float gain,
                           float pitch, Kept* keep, const Kept* replay);
    // Their body, groups of up to `Widest` lanes, inlined into each build.
    template <std::size_t Widest, bool Gather>
    void render_groups_in(const Sounding& sounding, std::span<float> stereo, float gain,
                          float pitch, Kept* keep, const Kept* replay);
    // One group's body in N lanes (4, 8 or 16, at least `count`), inlined into each build.
    template <std::size_t N, bool Gather>
    void render_lanes(Sf2Voice* const* voices, std::size_t count, std::span<float> stereo,
                      float gain, float pitch, Kept* keep);
    // The voices of `part` still sounding, in voice order, through `stereo` block by block.
    void render_part(const Sounding& part, std::span<float> stereo, float gain, float pitch,
                     Kept* keep);
    // A render with the second half of the voices on the pool, slice by slice.
    void render_split(const Sounding& all, std::span<float> stereo, float gain, float pitch);
    void find_sounding(Sounding& sounding);
    void update_lfos(Sf2Voice& v, float pitch) const;
    // Makes a preset current; another preset than the current one is no percussion set.
    void change_preset(std::size_t index);
    // The first preset of (bank, program), or the preset count.
    std::size_t find(std::uint16_t bank, std::uint16_t program) const;

    std::shared_ptr<const Sf2Bank> bank_;
    std::string path_;
    std::size_t preset_ = 0;
    bool percussion_ = false;  // the preset was selected to play a drum part
    std::array<Sf2Voice, kVoices> voices_;
    std::uint64_t stamps_ = 0;
    float rate_;
    float gain_ = 0.7f;
    float tune_ = 0.5f;
    float bend_ = 0.5f;
    float bend_range_ = 1.0f / 23.0f;  // two semitones
    float attack_ = 0.5f;
    float release_ = 0.5f;
    Kept kept_;  // the second half's shares while a render splits
};

}  // namespace zunt::daw::dsp
