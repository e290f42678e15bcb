#pragma once
// A reference recording listened to once: its tempo, key, form, the chord loop of its loudest
// passage and a genre guess from tempo and spectrum, kept for the whole run by path. Beside it,
// the chord degree of a bar from its pitch-class weights, which guide files use too.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "songgen/song_guide.hpp"
#include "songgen/song_request.hpp"
#include "zunt/common/result.hpp"

namespace zunt::daw {

// Interleaved stereo samples at `rate` Hz (at most the first 240 seconds are read). Never fails.
ReferenceProfile analyse_reference(std::span<const float> samples, double rate);

// The degree (0..6) of the key's triad that the weights by pitch class fit best.
std::uint8_t chord_degree_from_chroma(std::span<const double, 12> weights, bool minor,
                                      std::uint8_t tonic);

// A note with its weight, as a bar's chord reads it.
struct WeightedNote {
    NoteEvent note;
    double weight = 1;
};
// The degrees of bars `first` .. `first + count - 1` (bar i spanning beats 4 (offset + i) to
// 4 (offset + i) + 4), one for each bar where the notes sound, in bar order.
std::vector<std::uint8_t> bar_chord_degrees(std::span<const WeightedNote> notes,
                                            std::int64_t offset, std::uint32_t count, bool minor,
                                            std::uint8_t tonic);

// The form of a recording from its bar levels (0..1, the loudest bar 1): phrases of like level,
// named intro, verse, chorus, drop, break or outro.
std::vector<SongSection> reference_sections(const std::vector<double>& bar_levels);
// The same phrases named without drops: each caller marks its own.
std::vector<SongSection> level_sections(const std::vector<double>& bar_levels);
// A chord loop as numerals from the degrees of consecutive bars: a repeated half, repeated
// chords and whole cycles are written once; under two chords, the empty text.
std::string degree_loop_text(std::vector<std::uint8_t> degrees, bool minor);
// The genre a recording sounds like from its tempo, its low and high spectral shares and its
// spectral peaks per chunk.
std::string_view reference_genre_guess(double bpm, double low_share, double high_share,
                                       double peak_count);

// The Roman numeral of a degree in the key ("I", "vii°"; "i", "VII").
std::string_view degree_numeral(std::uint8_t degree, bool minor);

// The profile stored for the path exactly as written, or none.
std::optional<ReferenceProfile> reference_cache_find(std::string_view path);
void reference_cache_store(std::string_view path, const ReferenceProfile& profile);

// The file decoded and analysed; the decoder's message when it cannot be read.
Result<ReferenceProfile> reference_measure_file(const std::string& path);

// One line about a profile: "120 bpm, D minor (83% sure), chords ..., sounds like house, ...".
std::string reference_summary(const ReferenceProfile& profile);

}  // namespace zunt::daw
