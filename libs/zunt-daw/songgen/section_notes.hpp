#pragma once
// The notes of one part of a song in one section. A sketch comes from the part generator with
// settings made from the genre's style, the section and the plan; the shaping that follows makes
// the parts of a song fit and develop: the bass locks to the kick drum, a melody borrows the
// verse's first bar, repeated sections answer or lift, borrowed notes move to chord tones, bars
// of a guide file replace the part's own, and humanisation moves starts and velocities by small
// amounts. Every choice is a seeded generator or a hash of the plan's seed and a position, so
// the same plan gives the same notes on every machine.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "songgen/song_arrange.hpp"
#include "songgen/song_plan.hpp"
#include "theory/keys.hpp"
#include "theory/note_events.hpp"
#include "theory/part_settings.hpp"

namespace zunt::daw {

// The sung part's range, packed as the song builder passes it: bit 0 marks the sung part, bits
// 8..15 hold its lowest key and bits 16..23 its highest. Every other part passes 0.
inline std::uint32_t sung_range_word(std::uint8_t low, std::uint8_t high) {
    return 1u | (std::uint32_t{low} << 8) | (std::uint32_t{high} << 16);
}

struct SectionSketch {
    PartSpec settings;  // what the notes were written from
    PartRole role = PartRole::Melody;
    std::vector<NoteEvent> notes;  // beats from the section's first beat, by start
};

// The part settings of a genre style for one role.
PartSpec style_part_spec(std::string_view style, PartRole role, std::uint32_t bars, bool minor,
                         std::uint8_t tonic, std::uint64_t seed);

// The progression a section plays: the plan's chorus in a chorus-like section when it has one,
// else its progression, read as numerals or chord names; when none of it reads, the genre's own,
// drawn for the section from the plan's seed and the section's name alone, so that every part of
// the section plays it. `settings` are a part's settings of the genre's style in the plan's key.
struct SectionProgression {
    std::string text;  // as written, or the drawn one
    std::vector<ProgressionChord> chords;
};
SectionProgression section_progression(const SongPlan& plan, const SongSection& section,
                                       const PartSpec& settings);

// For the song's status: each written progression (the plan's and its chorus) that the plan
// could not read in full, with what the sections played in its place; empty when every written
// chord read. For example '; prog "Dm7 x G7": "x" did not read, played Dm7 G7'.
std::string unread_progression_notes(const SongPlan& plan);

// The first sketch of part `part` (an index into the plan's parts) in `section`.
SectionSketch section_part_sketch(const SongPlan& plan, std::size_t part,
                                  const SongSection& section, std::uint32_t sung_range);

// What the shaping of every part reads from the plan as a whole, worked out once per plan so
// that a song's notes cost what they write: the arrangement, each section's first bar, how many
// sections of its name stand before it and in all, where a copy of a section stands (the first of
// its name and length), the motif section and the drums part.
struct SongLayout {
    SongArrangement arrangement;
    std::vector<std::uint64_t> first_bars;  // per section
    std::vector<std::size_t> name_before;   // per section: same-name sections ahead of it
    std::vector<std::size_t> name_total;    // per section: same-name sections in the plan
    std::map<std::pair<std::string, std::uint32_t>, std::size_t> first_of;  // (name, bars)
    // The first "verse", else "theme", "drop", "chorus", "climax".
    std::optional<std::size_t> motif;
    std::optional<std::size_t> drums;  // the first part whose role is drums
};
SongLayout song_layout(const SongPlan& plan);

// The finished notes of part `part` in `section`: the sketch shaped, guided and humanised.
std::vector<NoteEvent> section_part_notes(const SongPlan& plan, std::size_t part,
                                          const SongSection& section, std::uint32_t sung_range);
// The same with the plan's layout worked out already (`song_layout` of this plan).
std::vector<NoteEvent> section_part_notes(const SongPlan& plan, const SongLayout& layout,
                                          std::size_t part, const SongSection& section,
                                          std::uint32_t sung_range);

// The bass on the kicks (starts in beats; those within 0.05 of the one before count once): a note
// on every kick with the key of the bass note sounding there, plus a seeded share of the notes
// away from the kicks, each held until the next and no further than the end of its chord (the
// settings' chord plan, a run of one chord counted as one). Nothing changes (false) for a
// rolling, offbeat or walking bass, or with fewer distinct kicks than bars.
bool lock_bass_to_kicks(std::vector<NoteEvent>& notes, std::vector<double> kicks,
                        const PartSpec& settings, std::uint32_t bars);

// A melody's notes in a section shaped: the first bar of the song's motif section borrowed
// (stepped up in a chorus, mirrored in a bridge), a repeat lifted an octave in its last
// occurrence or answering its first bar in its last, borrowed notes fitted to the chords and
// every note into the part's register. `settings` is the part's sketch settings.
void shape_melody(std::vector<NoteEvent>& notes, const SongPlan& plan, std::size_t part,
                  const SongSection& section, std::uint32_t sung_range, const PartSpec& settings);

// Every MIDI key 0..127 of the key's scale (major, or natural minor), rising.
std::vector<std::uint8_t> scale_pitches(bool minor, std::uint8_t tonic);
// The scale key `steps` scale steps from the last scale key not above `pitch` (the lowest when
// none is), held to the scale's ends.
std::uint8_t scale_step(bool minor, std::uint8_t tonic, int pitch, int steps);
// Bar `bar` of the notes (beats 4 bar .. 4 bar + 4) replaced by `fresh`, none reaching past
// `end`; notes sounding into the bar are cut at its start. The result is sorted by start.
void splice_bar(std::vector<NoteEvent>& notes, std::uint32_t bar, std::span<const NoteEvent> fresh,
                double end);

// The bars of the section that follow the plan's guide take the matching guide part's notes,
// moved into the plan's key and the part's register.
void apply_guide_bars(std::vector<NoteEvent>& notes, const SongPlan& plan, std::size_t part,
                      PartRole role, const SongSection& section, const PartSpec& settings);
// Starts and velocities moved by seeded amounts that follow the song's sixteenth grid, with a
// swing for some genres and a strum for chords.
void humanise_part(std::vector<NoteEvent>& notes, const SongPlan& plan, std::size_t part,
                   PartRole role, const SongSection& section);

// The position hashes of the guide and humanisation, each a number in [0, 1).
double bar_hash(std::uint64_t key, std::uint64_t x);
double grid_hash(std::uint64_t z);

}  // namespace zunt::daw
