#pragma once
// Rhythm masks and arpeggios, shared by the part generators. A mask says which steps of a part
// may sound (a rhythm name, a Euclidean rhythm "euclid:k,n[,r]" or a literal "x.x-" pattern);
// empty means every step. An arpeggio plays a chord's pitches in one of five orders, one note a
// step over a span, through such a mask.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "theory/note_events.hpp"
#include "theory/seeded_rng.hpp"

namespace zunt::daw {

using RhythmMask = std::vector<bool>;

// A Euclidean rhythm has at most this many steps.
inline constexpr std::uint64_t kMaxEuclidSteps = 64;
// An arpeggio plays at most this many steps: a span far beyond any part cannot fill memory.
inline constexpr std::uint64_t kMaxArpeggioSteps = 1 << 20;

// Any text gives a mask; a text that does not read gives the empty mask.
RhythmMask rhythm_mask_parse(std::string_view text);
// The unsigned whole numbers of a text cut at blanks, "," and "/" (optional "+"); other pieces
// are skipped.
std::vector<std::uint64_t> rhythm_numbers(std::string_view text);
// True exactly for "x" and "X".
RhythmMask rhythm_mask_from_steps(std::string_view text);

// first_begin .. first_end - 1 rising, then second_end - 1 down to second_begin.
std::vector<std::size_t> index_run(std::size_t first_begin, std::size_t first_end,
                                   std::size_t second_begin, std::size_t second_end);

// The pitches played one a step from `start` over `span` beats in the order "up", "down",
// "updown", "pingpong" or "random" (sixteen picks, drawn once); a step the mask skips does not
// advance the order. Notes last gate × step (at least 0.05); velocity 0.9 on the beats, else 0.7.
std::vector<NoteEvent> arpeggiate(std::span<const std::uint8_t> pitches, std::string_view order,
                                  const RhythmMask& mask, double start, double span, double step,
                                  double gate, SeededRng& rng);

}  // namespace zunt::daw
