#pragma once
// Inside the script API: finding the track, clip or note clip that a builtin's first arguments
// name (track index, then clip index, read with `arg_index`), and the track palette. Callers hold
// the engine lock.

#include <array>
#include <cstdint>

#include "api_arms.hpp"

namespace zunt::daw {

// The seven track colours, 0x00RRGGBB, handed out in turn.
inline constexpr std::array<std::uint32_t, 7> kTrackPalette = {
    0xED4A37, 0xF7941E, 0xF7D846, 0x45C870, 0x3BAAEB, 0x4A64D8, 0x9A53D6};
inline std::uint32_t palette_color(std::uint64_t position) {
    return kTrackPalette[position % kTrackPalette.size()];
}

// The track named by argument `at`; null when there is none.
inline Track* track_arg(Project& project, std::span<const DawValue> args, std::size_t at = 0) {
    const std::uint64_t i = arg_index(args, at).index;
    return i < project.tracks.size() ? &project.tracks[i] : nullptr;
}
// The clip named by arguments 0 and 1; null when there is none.
inline Clip* clip_arg(Project& project, std::span<const DawValue> args) {
    Track* track = track_arg(project, args);
    if (!track) return nullptr;
    const std::uint64_t i = arg_index(args, 1).index;
    return i < track->clips.size() ? &track->clips[i] : nullptr;
}
// The notes of the note clip named by arguments 0 and 1; null for an audio clip or none.
inline NoteList* notes_arg(Project& project, std::span<const DawValue> args) {
    Clip* clip = clip_arg(project, args);
    auto* content = clip ? std::get_if<NoteContent>(&clip->content) : nullptr;
    return content ? &content->notes : nullptr;
}
// The audio of the audio clip named by arguments 0 and 1; null for a note clip or none.
inline AudioContent* audio_arg(Project& project, std::span<const DawValue> args) {
    Clip* clip = clip_arg(project, args);
    return clip ? std::get_if<AudioContent>(&clip->content) : nullptr;
}

// An unsigned integer from a number: cut toward zero, negative (and NaN) reads as 0, saturating.
inline std::uint64_t saturating_index(double x) {
    if (!(x > 0)) return 0;
    constexpr double kBeyond = 18446744073709551616.0;
    return x >= kBeyond ? ~std::uint64_t{0} : static_cast<std::uint64_t>(x);
}

}  // namespace zunt::daw
