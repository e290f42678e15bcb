#pragma once
// Turning a note's IPA lyric into what a formant singer sings: the phoneme inventory, a syllable's
// symbols split into onset, nucleus and coda, each phoneme turned into one to three segments with
// lengths in samples, consonants fitted into the note's time, and for a note of unknown length the
// coda kept back for note-off. All arithmetic is single precision, in the order of the comments.
// The `_into` forms write into lists the caller keeps (cleared first), so a singer that reserved
// them allocates nothing for ordinary lyrics.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace zunt::daw::dsp {

enum class PhonemeClass : std::uint8_t {
    Vowel,
    Glide,
    Nasal,
    Liquid,
    Stop,
    Fricative,
    Affricate,
    Aspirate
};

struct VoicePhoneme {
    float f1 = 500, f2 = 1500, f3 = 2500;  // formants of the sound itself (Hz)
    float voicing = 0;
    float noise_freq = 0, noise_bw = 1000, noise_amp = 0;  // frication band
    float duration = 0;  // nominal seconds, before the consonant scale
    PhonemeClass cls = PhonemeClass::Vowel;
    bool voiced = false;
    bool aspirated = false, unreleased = false, nasalized = false, tense = false;
};

struct VoiceSyllable {
    std::vector<VoicePhoneme> onset, nucleus, coda;
};

inline constexpr std::uint32_t kSteadySegment = 0;
inline constexpr std::uint32_t kBurstSegment = 1;

// One stretch of singing with fixed targets.
struct VoiceSegment {
    std::uint32_t kind = kSteadySegment;
    float burst_freq = 0, burst_bw = 0, burst_amp = 0;
    std::uint32_t duration = 0;  // samples
    float f1 = 0, f2 = 0, f3 = 0;
    float voicing = 0;
    float aspiration = 0;
    float noise_freq = 0, noise_bw = 1000, noise_amp = 0;
    float nasal = 0;
    float transition = 0;  // seconds: the time constant toward these targets
    bool operator==(const VoiceSegment&) const = default;
};

using Formants = std::array<float, 3>;

// The inventory entry for exactly this UTF-8 text (one symbol), or none.
std::optional<VoicePhoneme> phoneme_lookup(std::string_view symbol);

// x seconds as a sample count: x × rate in f32, truncated to 0 .. 2^32 - 1.
std::uint32_t seconds_to_samples(float seconds, float rate);

VoiceSyllable parse_syllable(std::string_view text);
void parse_syllable_into(std::string_view text, VoiceSyllable& out);

// Appends the segments of one consonant (none for a vowel). `scale` is the consonant scale.
void consonant_segments_into(const VoicePhoneme& p, const Formants& context, bool in_coda,
                             float rate, float scale, std::vector<VoiceSegment>& out);
std::vector<VoiceSegment> consonant_segments(const VoicePhoneme& p, const Formants& context,
                                             bool in_coda, float rate, float scale);

// Appends a syllable of `length` samples: onset, vowel, coda segments. Returns the number of
// segments the onset gave.
std::size_t build_segments_into(const VoiceSyllable& s, std::uint32_t length, bool legato,
                                float rate, float scale, std::vector<VoiceSegment>& out);
std::vector<VoiceSegment> build_segments(const VoiceSyllable& s, std::uint32_t length, bool legato,
                                         float rate, float scale);

struct LyricSegments {
    std::vector<VoiceSegment> active;   // sung from the note's start
    std::vector<VoiceSegment> pending;  // the coda of an untimed note, sung at note-off
};

// `lyric` without its leading "~"; `duration` in samples, at most 1 for a note of unknown length.
void lyric_segments_into(std::string_view lyric, float duration, bool legato, float rate,
                         float cons, float vowel, const Formants& current, VoiceSyllable& work,
                         LyricSegments& out);
LyricSegments lyric_segments(std::string_view lyric, float duration, bool legato, float rate,
                             float cons, float vowel, const Formants& current);

// The formants of vowel number round(4 × v): a, e, i, o, then u for 4 and above.
Formants vowel_formants(float v);

}  // namespace zunt::daw::dsp
