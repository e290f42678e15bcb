// The oscillator names of patch text.
#include <algorithm>

#include "zunt/music/synth_patch.hpp"

namespace zunt::music {

namespace {

// Whether `word` with its ASCII capitals folded is `lower`.
bool folded_equals(std::string_view word, std::string_view lower) noexcept {
    // Just the `word` side is folded, so a table entry with a capital could never match. Lengths
    // must agree as well: "saw" does not match "sawtooth".
    return std::ranges::equal(word, lower, [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
}

struct WaveName {
    std::string_view word;
    SynthWave wave;
};
constexpr WaveName kWaveNames[] = {
    {"saw", SynthWave::Saw},       {"sawtooth", SynthWave::Saw},      {"sq", SynthWave::Square},
    {"square", SynthWave::Square}, {"pulse", SynthWave::Square},      {"tri", SynthWave::Triangle},
    {"triangle", SynthWave::Triangle}, {"noise", SynthWave::Noise}, {"white", SynthWave::Noise},
};

}  // namespace

// The table holds no entry for "sine": it reaches the same final return as an unknown or empty
// word, so a misspelt name is not reported.
SynthWave synth_wave_from_name(std::string_view word) noexcept {
    for (const WaveName& n : kWaveNames)
        if (folded_equals(word, n.word)) return n.wave;
    return SynthWave::Sine;
}

}  // namespace zunt::music
