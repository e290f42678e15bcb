#pragma once
// Long note clips that repeat themselves, read as slices: runs of a repeated block of bars and
// the short stretches between them, each distinct block numbered as a pattern. Reads the project
// only; the arrangement builtins hold the engine lock around it.

#include <cstddef>
#include <span>
#include <vector>

#include "structure/bar_fingerprint.hpp"
#include "zunt/daw/project.hpp"

namespace zunt::daw {

// `length` × `repeats` bars from `start_bar` (counted from the clip's start); repeats 1 is a
// stretch that did not repeat. Patterns are numbered from 0.
struct PatternSlice {
    std::size_t start_bar = 0;
    std::size_t length = 0;
    std::size_t repeats = 1;
    std::size_t pattern = 0;
    bool operator==(const PatternSlice&) const = default;
};

// One clip's slices in the order of their start bars.
struct ClipSlicePlan {
    std::size_t track = 0;
    std::size_t clip = 0;
    std::vector<PatternSlice> slices;
    bool operator==(const ClipSlicePlan&) const = default;
};

// The clips worth cutting, tracks in order and clips in stored order: note clips that do not
// loop, of at least `min_bars` bars (a clip of length L has ceil(L / 4)) and 8 notes, whose
// slices are at least two or one that repeats. Clips whose notes would need more than a million
// bars of fingerprints are left out.
std::vector<ClipSlicePlan> clip_pattern_slices(std::span<const Track> tracks, std::size_t min_bars);

// The slices of `bars` bars whose fingerprints are `prints` (bars past its end are silent),
// with their pattern numbers. Silent bars between slices belong to none.
std::vector<PatternSlice> slice_bars(std::span<const BarFingerprint> prints, std::size_t bars);

}  // namespace zunt::daw
