#pragma once
// Whether bars of music repeat, read from small fingerprints of the bars: which keys start at
// which sixteenth. The similarity of two bars and of two blocks of bars, and the repeating period
// that best describes a whole note list. Nothing here keeps state.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "theory/note_events.hpp"

namespace zunt::daw {

// A key starting at a sixteenth of a bar (0..16: a note in the last half sixteenth before the
// bar line is step 16 of the bar it starts in).
struct BarHit {
    std::uint8_t key = 0;
    std::int32_t step = 0;
    auto operator<=>(const BarHit&) const = default;
};

// The distinct hits of one bar, ascending by key and then by step; empty where no note starts.
using BarFingerprint = std::vector<BarHit>;

// A repeating period of `period` bars whose most typical block starts at `start_bar`.
struct PeriodChoice {
    std::size_t period = 0;
    std::size_t start_bar = 0;
    double score = 0;
    bool operator==(const PeriodChoice&) const = default;
};

// Bar b holds the events starting from beat 4b - 0.000001 (included) up to 4b + 4 - 0.000001
// (excluded) of the events' own time line; the events need no order.
BarFingerprint bar_fingerprint(std::span<const NoteEvent> events, std::size_t bar);
// The fingerprints of bars 0 .. bars - 1, the same as one `bar_fingerprint` per bar, with each
// event looked at once. The tools read at most a few thousand bars.
std::vector<BarFingerprint> bar_fingerprints(std::span<const NoteEvent> events, std::size_t bars);

// 1 for two silent bars, 0 for a silent bar against a played one, else the shared hits over
// the hits of either (fingerprints as made here: sorted and distinct).
double bar_similarity(const BarFingerprint& a, const BarFingerprint& b);
// The mean bar similarity of bars s1 + i and s2 + i for i = 0 .. length - 1 (a bar past the end
// of `prints` is silent); 0 for no bars.
double block_similarity(std::span<const BarFingerprint> prints, std::size_t s1, std::size_t s2,
                        std::size_t length);

// Of the periods 1, 2, 4 and 8 bars with two blocks or more in `bars` bars, the one whose best
// block is most like the others (a longer period must score 0.08 more); none with fewer than 2
// bars or 4 events.
std::optional<PeriodChoice> best_section_period(std::span<const NoteEvent> events,
                                                std::size_t bars);

}  // namespace zunt::daw
