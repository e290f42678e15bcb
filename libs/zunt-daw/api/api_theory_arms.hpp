#pragma once
// Inside the theory builtins: the shape of one body, the argument readers they share beyond
// `arg_num`, `arg_str` and `arg_index`, and the bodies of each file, which the family's table in
// api_theory.cpp pairs with their names.
//
// The bodies that read a clip's analysis take it from `cached_clip_analysis`, which copies the
// clip under the engine lock and analyses outside it; planning and generation run on that shared
// analysis without the lock, and only writing into the clip takes it again.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "zunt/daw/engine.hpp"
#include "zunt/daw/script_api.hpp"

namespace zunt::daw {

struct ClipAnalysis;

using TheoryArm = DawResult (*)(DawState&, DawEngine&, std::span<const DawValue>);

// A pitch class from an index argument: its low 8 bits modulo 12 (14 gives 2, 260 gives 4).
inline std::uint8_t arg_pitch_class(std::span<const DawValue> args, std::size_t i) {
    return static_cast<std::uint8_t>((arg_index(args, i).index & 0xff) % 12);
}
// A flag argument: its number above 0.5.
inline bool arg_flag(std::span<const DawValue> args, std::size_t i) {
    return arg_num(args, i) > 0.5;
}
// A number argument, or `absent` when the call has no argument at `i`.
inline double arg_num_or(std::span<const DawValue> args, std::size_t i, double absent) {
    return i < args.size() ? arg_num(args, i) : absent;
}
// The analysis of (track, clip) from the state's one-slot cache (theory/analysis_cache.hpp),
// made at first use; none without an engine. The caller does not hold the engine lock.
std::shared_ptr<const ClipAnalysis> cached_clip_analysis(DawState& state, std::size_t track,
                                                         std::size_t clip);
// The notes of a note clip, or null when the track or the clip is missing or holds audio. The
// caller holds the engine lock.
NoteList* note_clip_notes(Project& project, std::size_t track, std::size_t clip);

// Clip analysis (api_theory.cpp).
DawResult th_summary(DawState&, DawEngine&, std::span<const DawValue> args);
DawResult th_keys(DawState&, DawEngine&, std::span<const DawValue> args);
DawResult th_chords(DawState&, DawEngine&, std::span<const DawValue> args);
DawResult th_roles(DawState&, DawEngine&, std::span<const DawValue> args);
DawResult th_phrases(DawState&, DawEngine&, std::span<const DawValue> args);
DawResult th_next(DawState&, DawEngine&, std::span<const DawValue> args);
// Chord insertion, correction and key moves (api_theory_edit.cpp).
DawResult th_insert_chord(DawState&, DawEngine&, std::span<const DawValue> args);
DawResult th_autocorrect(DawState&, DawEngine&, std::span<const DawValue> args);
DawResult th_retune(DawState&, DawEngine&, std::span<const DawValue> args);
// Part settings and generation (api_theory_parts.cpp).
DawResult th_vocab(DawState&, DawEngine&, std::span<const DawValue> args);
DawResult th_spec(DawState&, DawEngine&, std::span<const DawValue> args);
DawResult th_spec_summary(DawState&, DawEngine&, std::span<const DawValue> args);
DawResult th_generate(DawState&, DawEngine&, std::span<const DawValue> args);
// Harmony voices and the piano roll's arpeggiator (api_theory_voices.cpp).
DawResult th_harm_summary(DawState&, DawEngine&, std::span<const DawValue> args);
DawResult th_harmonize(DawState&, DawEngine&, std::span<const DawValue> args);
DawResult roll_arp(DawState&, DawEngine&, std::span<const DawValue> args);
// Sounds derived from a track's instrument (api_theory_derive.cpp).
DawResult derive_prompt(DawState&, DawEngine&, std::span<const DawValue> args);
DawResult derive_example(DawState&, DawEngine&, std::span<const DawValue> args);
DawResult derive_local(DawState&, DawEngine&, std::span<const DawValue> args);
DawResult derive_apply(DawState&, DawEngine&, std::span<const DawValue> args);
// Style thumbprints and the music library (api_theory_style.cpp).
DawResult style_thumbprint(DawState&, DawEngine&, std::span<const DawValue> args);
DawResult style_fields(DawState&, DawEngine&, std::span<const DawValue> args);
DawResult style_edit(DawState&, DawEngine&, std::span<const DawValue> args);
DawResult style_from_file(DawState&, DawEngine&, std::span<const DawValue> args);
DawResult lib_scan(DawState&, DawEngine&, std::span<const DawValue> args);

}  // namespace zunt::daw
