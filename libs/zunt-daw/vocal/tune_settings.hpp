#pragma once
// The link between a sung take and the MIDI clip made from it, and the settings of the re-sung
// voice. The clip carries the tag "vox:" + id; its settings live in the project's meta list under
// "vox." + id as a settings text: key=value pieces joined by ";", the first piece of a key
// winning. The two free-text values, the source path and the source track name, are written with
// ";" and "%" percent-encoded, so a path or name holding ";" can neither cut the link nor add a
// setting; `settings_text_decode` reads them back. The nine scales and five temperaments that the
// vocal tools offer sit here too, with the pitch targets that edited notes become.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zunt/daw/note_list.hpp"

namespace zunt::daw {

inline constexpr std::size_t kScaleCount = 9;
inline constexpr std::size_t kTemperamentCount = 5;

struct ScaleRow {
    std::string_view name;
    std::array<bool, 12> steps;  // members by semitones above the root
};
struct TemperamentRow {
    std::string_view name;
    std::array<double, 12> cents;  // offset from equal temperament by step above the root
};
std::span<const ScaleRow, kScaleCount> scale_table();
std::span<const TemperamentRow, kTemperamentCount> temperament_table();

// The parsed settings of one re-sung voice.
struct VocalTuneSettings {
    double strength = 1;               // share of each correction applied, 0..1
    double retune = 25;                // correction smoothing time, ms, 0..400
    double maxshift = 0.12;            // largest onset shift for alignment, s, 0.01..0.4
    double vdepth = 0;                 // vibrato depth, cents, 0..100
    double vrate = 5.5;                // vibrato rate, Hz, 2..9
    double vibrato_min_length = 0.25;  // s; shorter notes get no vibrato
    double tdepth = 0;                 // tremolo depth, 0..1
    double trate = 5;                  // tremolo rate, Hz, 0.5..12
    double fin = 0;                    // fade-in per note, s, 0..2
    double fout = 0;                   // fade-out per note, s, 0..2
    bool align = true;                 // note onsets moved onto the targets' starts
    bool vibrato = false;
};

// Where a note should sound, in seconds of the source file.
struct PitchTarget {
    double start = 0;
    double end = 0;
    double freq = 0;  // Hz
};

// The value text of the first piece of `key`; none when no piece has it.
std::optional<std::string_view> settings_get(std::string_view text, std::string_view key);
// That value as a finite decimal number, else `fallback`.
double settings_number(std::string_view text, std::string_view key, double fallback);
// The pieces in order, without empty ones and those of `key`, then key=value, joined by ";".
std::string settings_set(std::string_view text, std::string_view key, std::string_view value);

// A free-text value with "%" and ";" written as "%25" and "%3B", and its reading back (other "%"
// sequences stay as they are).
std::string settings_text_encode(std::string_view value);
std::string settings_text_decode(std::string_view value);

using MetaList = std::vector<std::pair<std::string, std::string>>;
// The settings text of link `id`: the value of the first "vox." + id entry.
std::optional<std::string> vox_settings_get(const MetaList& meta, std::string_view id);
// Replaces that entry's value, or appends the entry.
void vox_settings_put(MetaList& meta, std::string_view id, std::string text);

VocalTuneSettings vocal_tune_settings_parse(std::string_view text);

// The scale's members by pitch class; an index past the table selects its last row.
std::array<bool, 12> scale_mask(std::size_t index, std::int64_t root);

// One target per note, in the notes' order, at `spb` seconds per beat from `offset` seconds, in
// temperament `temperament` (past the table: its last row; negative or NaN: equal) on `root`.
std::vector<PitchTarget> pitch_targets_from_notes(std::span<const Note> notes, double spb,
                                                  double offset, double temperament, double root);

}  // namespace zunt::daw
