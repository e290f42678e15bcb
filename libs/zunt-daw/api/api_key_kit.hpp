#pragma once
// What the key builtins share between the files of their bodies: the readers of a key argument,
// the profiles of notes and audio, and the test that tells a clear melody from a mix.

#include <array>
#include <cstddef>
#include <span>

#include "theory/keys.hpp"
#include "vocal/vocal_key.hpp"
#include "zunt/daw/engine.hpp"
#include "zunt/daw/script_api.hpp"

namespace zunt::daw {

// Notes count up to this beat.
inline constexpr double kNoteSpan = 1'000'000'000;

// The tonic (clamped at 0, truncated, its low 8 bits modulo 12) and the minor flag (above 0.5).
Key key_arg(std::span<const DawValue> args, std::size_t tonic, std::size_t minor);

bool is_drum_track(const Track& track);

// Divided by its sum when that is above 0.
std::array<double, 12> normalised(std::array<double, 12> profile);

// Voiced at least 30 per cent, steady at least 72 per cent, at most 1.7 pitches at once.
bool is_melodic(double voiced, double steady, double polyphony);

// The audio of several clips together: chroma weighted by level, the most voiced and steady
// take, the least polyphonic one.
struct AudioProfile {
    std::array<double, 12> weighted{};
    double rms_sum = 0;
    double voiced = 0;
    double steady = 0;
    double polyphony = 9.0;
    void add(const VocalKeyAnalysis& analysis);
    bool melodic() const;
};

// The state's vocal key analyses, made at first use.
VocalKeyCache& vocal_key_cache(DawState& state);

// daw_key_apply.
DawResult key_apply(DawState& state, DawEngine& engine, std::span<const DawValue> args);

}  // namespace zunt::daw
