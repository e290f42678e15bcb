#pragma once
// The musical key of mono samples as text ("A minor", "F# major"): the energy of the magnitude
// frames between 55 Hz and 2 kHz folded into twelve pitch classes, matched against the
// Krumhansl–Kessler major and minor probe-tone profiles in all twelve transpositions by plain dot
// products. Ties go to the lower tonic and, at one tonic, to major; so silence, or fewer than
// 1,024 samples, is "C major". Arithmetic in f32; nothing is kept between calls; safe from any
// thread.

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace zunt::music {

using Chroma = std::array<float, 12>;  // C, C#, ..., B

// The energy per pitch class (bins of 55 Hz to 2 kHz, bin 0 skipped), divided by its total when
// the total is above 0.
Chroma key_chroma(std::span<const float> mono, std::uint32_t rate);
// The best key of a chroma: a note name with sharps, a space, "major" or "minor".
std::string key_of_chroma(const Chroma& chroma);
std::string estimate_key(std::span<const float> mono, std::uint32_t rate);

}  // namespace zunt::music
