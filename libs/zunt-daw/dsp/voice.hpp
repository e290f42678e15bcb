#pragma once
// "Zunt Voice" (kind word "voice"), the workstation's formant singer. Notes carry IPA lyrics; a
// singer sings their segments with a glottal pulse train (glide, vibrato, drift, scoop, vocal fry
// and an optional detuned unison) through a brightness filter and five formant resonators, with
// loudness control, a singer's-formant ring, nasality, frication and plosive bursts. The
// instrument is one singer with a legato stack; up to seven more singers take chords, and an
// arpeggiator can sing the held notes one after another in tempo.
//
// All eight singers, their key stacks and segment lists, the lyric scratch and the arpeggio
// pattern are made with the instrument, so notes and `render` allocate nothing for ordinary
// lyrics. Every singer starts from the same random seed.

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "svf.hpp"
#include "voice_lyrics.hpp"
#include "voice_params.hpp"
#include "zunt/daw/instrument.hpp"

namespace zunt::daw::dsp {

// A two-pole resonator's memory (last and second-last output).
struct Resonator {
    float y1 = 0, y2 = 0;
};

// One singer: its legato stack, the segments of its note and the synthesis state.
struct Singer {
    Singer();

    std::vector<std::uint8_t> held;  // the legato stack; the last key is sung
    LyricSegments segs;              // active, and the coda kept for note-off
    // Segment playback.
    std::size_t index = 0;
    std::uint32_t countdown = 0;
    std::uint32_t kind = kSteadySegment;
    float burst_freq = 0, burst_bw = 0, burst_amp = 0;
    float burst_time = 1.0f;
    // Articulation moving toward the current segment, and its slow copies.
    float f1 = 730, f2 = 1090, f3 = 2440;
    float voicing = 0, aspiration = 0;
    float noise_freq = 0, noise_bw = 1000, noise_amp = 0;
    float nasal = 0;
    float voicing_s = 0, aspiration_s = 0, noise_amp_s = 0;
    // The note.
    float pitch = 60, target = 60, velocity = 0.8f, pan = 0;
    bool gate = false;
    float level = 0;
    float time = 0;   // seconds since the note started
    float scoop = 0;  // cents
    // Source.
    float phase = 0, prev_flow = 0, pulse_gain = 1;
    bool parity = false;
    float drift = 0, bright = 0;
    std::array<float, 2> unison_phase = {0.31f, 0.67f};
    std::array<float, 2> unison_prev = {0, 0};
    std::array<float, 2> unison_walk = {0, 0};
    // Loudness control.
    float power = 0.01f, loud_gain = 0.3f;
    std::array<Resonator, 5> formant{};
    Resonator nasal_res, frication, burst, ring;
    float low = 0;
    XorShift32 random{0x5EED1234u};
    // The transition the segment coefficient below belongs to.
    float k_transition = -1, k_segment = 0;

    void enter_first_segment();
    void release(std::uint8_t key);
};

// A resonator's centre held between 40 Hz and 0.45 of the rate (below Nyquist).
inline float resonator_centre(float f, float rate) {
    return std::min(0.45f * rate, std::max(40.0f, f));
}

// Adds the singer's next stereo.size() / 2 frames into the interleaved buffer.
void singer_render(Singer& s, const VoiceParams& p, float rate, float choir_norm,
                   std::span<float> stereo);

struct ArpNote {
    float velocity = 0;
    std::uint8_t key = 0;
    float pan = 0;
};

struct SingerSlot {
    bool active = false;
    std::uint8_t key = 0;
    std::uint64_t age = 0;
    bool fresh = false;
};

class VoiceInstrument final : public Instrument {
  public:
    static constexpr std::size_t kSingers = 8;
    static constexpr std::uint64_t kNoStep = std::numeric_limits<std::uint64_t>::max();

    explicit VoiceInstrument(float rate);

    void note_on(std::uint8_t key, float velocity) override;
    void note_on_pan(std::uint8_t key, float velocity, float pan, float cutoff,
                     float reso) override;
    void note_on_full(std::uint8_t key, std::string_view lyric, float velocity, float pan,
                      float cutoff, float reso, float duration_frames) override;
    void note_off(std::uint8_t key) override;
    void all_notes_off() override;
    void set_tempo(double bpm) override;
    void render(std::span<float> stereo) override;
    std::vector<Param> params() const override;
    void set_param(std::string_view name, float value) override;
    std::optional<float> get_param(std::string_view name) const override;
    std::string_view name() const override { return "Zunt Voice"; }
    std::span<const std::string_view> preset_names() const override;
    void load_preset(std::string_view name) override;
    std::vector<float> curve(std::string_view name, std::size_t points) const override;
    void load_params(std::span<const SavedParam> saved) override;

    // For tests and the benchmark.
    const Singer& singer(std::size_t i) const { return singers_[i]; }
    std::size_t singer_count() const { return count_; }
    const SingerSlot& slot(std::size_t i) const { return slots_[i]; }
    float choir_norm() const { return norm_; }
    double tempo() const { return tempo_; }
    const VoiceParams& values() const { return p_; }
    std::uint64_t next_step() const { return arp_next_; }
    std::uint64_t gate_left() const { return arp_gate_; }
    bool arp_sounding() const { return arp_sounding_; }
    std::uint8_t arp_key() const { return arp_key_; }

  private:
    std::size_t wanted_extra() const;  // n = round(7 × "voices")
    void sync_singers();
    void note_start(std::uint8_t key, std::string_view lyric, float velocity, float pan,
                    float duration);
    void singer_note_start(Singer& s, std::uint8_t key, std::string_view lyric, float velocity,
                           float pan, float duration);
    void release_key(std::uint8_t key);
    void arp_step();
    void render_all(std::span<float> stereo);

    VoiceParams p_;
    std::array<Singer, kSingers> singers_;
    std::size_t count_ = 1;  // singers taking part so far; never shrinks
    std::array<SingerSlot, kSingers> slots_{};
    float norm_ = 1.0f;
    float rate_;
    std::uint64_t note_counter_ = 0;
    double tempo_ = 120.0;
    VoiceSyllable work_;
    // Arpeggiator.
    std::vector<ArpNote> arp_held_;
    std::vector<ArpNote> arp_sorted_;
    std::vector<ArpNote> arp_pattern_;
    std::string arp_lyric_;
    std::uint64_t arp_counter_ = 0;
    std::uint64_t arp_next_ = 0;
    std::uint64_t arp_gate_ = 0;
    bool arp_sounding_ = false;
    std::uint8_t arp_key_ = 0;
};

}  // namespace zunt::daw::dsp
