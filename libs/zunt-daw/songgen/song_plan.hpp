#pragma once
// The song generator's plan: the record a request turns into and a script edits as one line of
// text, the 26-row genre table every step of the generator draws on, the sung range of each voice,
// the role of each part name, and the song forms (section lists) of a genre or of a form written
// in words. Everything here is a pure function of its arguments.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "theory/part_settings.hpp"

namespace zunt::daw {

// One section of a song form.
struct SongSection {
    std::string name;   // canonical section word ("intro", "verse", "drop" ...)
    double energy = 0;  // 0..1: how full the section is
    std::uint32_t bars = 0;
    bool operator==(const SongSection&) const = default;
};

// What a guide MIDI file tells the generator; filled by the guide reader. Shared read-only
// between plans and the guide cache.
struct GuideAnalysis;

struct SongPlan {
    std::string genre;  // a genre table name
    std::string prog;   // verse progression as written; empty: the genre's own
    std::vector<SongSection> sections;
    std::vector<std::string> parts;  // part names, in track order
    std::string voice;               // empty: no sung part
    std::vector<std::string> notes;  // one sentence per decision taken
    std::string chorus;              // empty: the chorus uses `prog`
    double bpm = 120;
    std::uint64_t seed = 1;
    std::shared_ptr<const GuideAnalysis> guide;
    double guide_strength = 0;  // 0..1
    double human = 0;           // 0..1
    bool minor = false;
    std::uint8_t tonic = 0;  // C = 0 .. B = 11
};

// Club form with builds and drops, song form with verses and choruses, score form with theme,
// development and climax.
enum class FormKind : std::uint8_t { Club = 0, Song = 1, Score = 2 };

struct GenreProfile {
    std::string_view name;
    std::string_view style;                         // genre family word of the part generator
    std::string_view kit;                           // drum kit instrument
    std::string_view groove;                        // drum pattern word
    std::span<const std::string_view> instruments;  // default parts
    std::span<const std::string_view> aliases;      // its own name first
    double bpm = 0;
    double loudness = 0;  // target loudness, dB
    FormKind form = FormKind::Song;
};

// The rows in the order scripts are offered them.
std::span<const GenreProfile> genre_table();
// The row of a genre name or alias (trimmed, case-blind, whole text); the "pop" row otherwise.
const GenreProfile& genre_lookup(std::string_view text);
// Lowest and highest MIDI key of the sung line of a voice.
std::pair<std::uint8_t, std::uint8_t> voice_range(std::string_view voice);
// The role a part name plays.
PartRole part_role_of(std::string_view part);
// The role code the song build's sound shaping reads: 0 lead-like, 1 any other part, 2 bass, 3
// pluck, bell and arp, 4 pad-like, 5 drums (the codes of `PartRole`). Leads and basses (code AND
// 5 equal to 0) get an articulation pass; the others and pads may pump.
inline std::uint8_t part_articulation_role(std::string_view part) {
    return static_cast<std::uint8_t>(part_role_of(part));
}

// The plan as one line: "genre=...; bpm=...; key=...; ...; seed=...".
std::string song_plan_text(const SongPlan& plan);
// Changes the fields a text of the same form names; unknown keys and unreadable values are skipped.
void song_plan_apply_text(SongPlan& plan, std::string_view text);

// The canonical word behind a section word (exact lower-case match); "verse" for any other word.
std::string_view canonical_section_word(std::string_view word);
// True for the section words a chorus plays in: "hook", "drop", "refrain", "chorus", "climax".
bool chorus_like_section(std::string_view word);
// The default form of a form kind, its lengths scaled by `length`.
std::vector<SongSection> default_form_sections(FormKind kind, double length);
// The form a text writes in words ("intro 8, verse 16, chorus 8"); none under three sections.
std::optional<std::vector<SongSection>> form_sections_from_text(std::string_view text,
                                                                FormKind kind);
// The words of a text: runs of ASCII letters and digits, "-", and Unicode letters and numbers.
std::vector<std::string_view> form_words(std::string_view text);
// The maximal runs of code points that `inside` accepts; ill-formed UTF-8 reads as -1.
std::vector<std::string_view> code_point_runs(std::string_view text, bool (*inside)(std::int32_t));

}  // namespace zunt::daw
