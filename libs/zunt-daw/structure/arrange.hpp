#pragma once
// The section finder: how busy each bar of a song is, the sections cut where that changes with a
// role word each, and the bars that carry a drum fill into the next phrase. `bar_activity` reads
// the project (the caller holds the engine lock); the rest is pure computation.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zunt/daw/project.hpp"

namespace zunt::daw {

inline constexpr std::size_t kMostArrangeBars = 2048;

struct BarActivity {
    std::uint64_t tracks = 0;     // non-drum tracks starting a note in the bar
    std::uint64_t notes = 0;      // notes of non-drum tracks starting in the bar
    std::uint64_t drum_hits = 0;  // notes of drum tracks starting in the bar
    std::uint64_t kicks = 0;      // drum notes of keys 35 and 36
    bool crash = false;           // a drum note of key 49 or 57 within the bar's first beat
};

struct ArrangedSection {
    std::string_view role;    // "main", "intro", "verse", "build", "drop", "chorus", ...
    std::uint64_t start = 0;  // bars, end excluded
    std::uint64_t end = 0;
    double energy = 0;  // mean over its bars
};

struct FillMark {
    std::uint64_t bar = 0;  // carries the fill
    std::uint64_t next = 0;
};

struct Arrangement {
    std::vector<ArrangedSection> sections;
    std::vector<FillMark> fills;
};

// One record per 4-beat bar up to the latest clip end (at most kMostArrangeBars bars); note
// starts of looped clips unrolled, audio tracks skipped, "drums" tracks counted as drums.
std::vector<BarActivity> bar_activity(std::span<const Track> tracks);

// Sections in song order and fill marks in song order; none for no bars.
Arrangement arrange_sections(const std::vector<BarActivity>& bars);

// A stretch of the song with a name, as the section map lists them.
struct NamedSpan {
    double start = 0;
    double end = 0;
    std::string name;
};

// The name of the first span holding `beat` (start - 0.000001 <= beat < end - 0.000001), first
// character capitalised and numbered ("Chorus 2") when the name occurs in two spans or more;
// none when no span holds the beat.
std::optional<std::string> section_name_at(std::span<const NamedSpan> spans, double beat);
// The same in two steps, for callers that ask for many beats: the index of the span holding the
// beat, and each span's name as section_name_at gives it.
std::optional<std::size_t> section_index_at(std::span<const NamedSpan> spans, double beat);
std::vector<std::string> section_names(std::span<const NamedSpan> spans);

// A track name as other programs write it made readable: "Bass_Track 3" and "Piano Track 7" lose
// their numbering, underscores become spaces, and "Kick (kick)" loses the repeat. Can be empty.
std::string track_name_clean(std::string_view name);

// The first character replaced by its full Unicode upper case; the rest unchanged.
std::string capitalize_first(std::string_view text);

// A note clip that note repairs may rewrite, and the label reports show for it.
struct ClipLabel {
    std::size_t track = 0;  // positions in the project's lists, all tracks and clips counted
    std::size_t clip = 0;
    std::string label;  // "track name / clip name"
};
// Every note clip of the tracks that are neither audio tracks nor drums, in track and clip order.
std::vector<ClipLabel> melodic_clip_labels(const std::vector<Track>& tracks);

}  // namespace zunt::daw
