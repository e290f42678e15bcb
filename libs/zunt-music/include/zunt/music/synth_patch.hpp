#pragma once
// Synth patches of the script music engine, read from patch text: a name, operators (oscillators
// that are heard, or modulate a lower-numbered operator), an optional low-pass filter with its own
// envelope, an LFO, a voice limit and an output level.
//
// Patch text is key=value pairs, several to a line, '#' starting a comment; a line starting with
// "name" and holding an '=' names the patch. Parsing never fails: unknown keys, words without '='
// and numbers that do not read take the defaults. Operator numbers above 64 are ignored, so a line
// such as "op1000000000.level=1" cannot ask for a billion operators.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zunt::music {

// The oscillator shape of an operator.
enum class SynthWave : std::uint8_t { Sine = 0, Saw = 1, Square = 2, Triangle = 3, Noise = 4 };

// The word after "wave=": ASCII letters folded to lower case, then compared whole ("saw",
// "sawtooth"; "sq", "square", "pulse"; "tri", "triangle"; "noise", "white"); anything else is Sine.
SynthWave synth_wave_from_name(std::string_view word) noexcept;

// The most operators a patch holds.
inline constexpr std::size_t kMaxOperators = 64;

struct SynthOperator {
    float ratio = 1.0f;  // multiple of the key frequency
    float fixed = 0;     // Hz; above 0 it replaces ratio x key
    float level = 1.0f;
    float detune = 0;  // cents
    float attack = 0.005f, decay = 0.1f, sustain = 0.8f, release = 0.3f;
    std::int32_t target = -1;  // the operator it modulates; negative: a carrier, heard
    SynthWave wave = SynthWave::Sine;
    bool operator==(const SynthOperator&) const = default;
};

// Attack and release in seconds, sustain a level.
struct Adsr {
    float attack = 0, decay = 0, sustain = 0, release = 0;
    bool operator==(const Adsr&) const = default;
};

struct SynthPatch {
    std::string name = "Init";
    std::vector<SynthOperator> operators;  // at least one once parsed
    float filter_cutoff = 1.0f;  // 0..1, mapped to 80 Hz .. 80 x 2^7.5 Hz by the voice
    float filter_resonance = 0.2f;
    float filter_env = 0;  // how far the filter envelope opens the cutoff
    Adsr filter_adsr{0, 0.2f, 1.0f, 0.3f};
    bool filter_on = false;
    std::uint64_t poly = 16;  // the engine keeps at most 2 x poly voices (poly read as 1..64)
    float lfo_rate = 5.0f;    // Hz
    float lfo_pitch = 0;      // vibrato depth: 1 swings the pitch by 6 %
    float lfo_cutoff = 0;     // added to the cutoff at the LFO's peak
    float amp = 0.8f;
};

// The patch that a text describes.
SynthPatch parse_synth_patch(std::string_view text);

// "A,D,S,R": each field trimmed and read as a number; a field present but not a number gives 0,
// absent fields give decay 0.1, sustain 0.8, release 0.3.
Adsr patch_adsr_parse(std::string_view text);

// The ASCII digits of the text read as a number N >= 1, giving the index N - 1; none for no
// digits, 0, or a number past 64 bits.
std::optional<std::uint64_t> patch_op_number(std::string_view text);

}  // namespace zunt::music
