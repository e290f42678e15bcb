#pragma once
// Notes as the analysis and generation code reads them: absolute events on a time line, a clip's
// loop unrolled and every note cut at the clip's end, with the measure that tells a melodic line
// from chords and the stable ordering by start.

#include <cstdint>
#include <span>
#include <vector>

#include "zunt/daw/project.hpp"

namespace zunt::daw {

struct NoteEvent {
    double start = 0;   // beats; absolute from `clip_note_events`, else as the producer says
    double length = 0;  // beats
    float velocity = 0;
    std::uint8_t key = 0;
    bool operator==(const NoteEvent&) const = default;
};

// The events of a clip's notes, in note order with each note's repeats together: notes placed at
// `start` in a clip `length` beats long, repeating every `loop_length` beats when
// 0.25 <= loop length < length. Without a loop a note lasts at least 0.03 beats.
std::vector<NoteEvent> clip_note_events(const NoteList& notes, double start, double length,
                                        double loop_length);
// The same of a clip; an audio clip gives none.
std::vector<NoteEvent> clip_note_events(const Clip& clip);

// The notes as stored (clip-relative, loops not unrolled, lengths as they are), in their order.
std::vector<NoteEvent> stored_note_events(const NoteList& notes);
// New notes from events: their start, length, velocity and key, the rest as a new note has them
// (no lyric, pan 0, cutoff and resonance 0.5).
std::vector<Note> notes_from_events(std::span<const NoteEvent> events);

// Notes per distinct onset on a grid of eighths of a beat; 1 for no events. Below 1.4 reads as a
// single line, from 1.4 on as chords.
double notes_per_onset(std::span<const NoteEvent> events);
// The same of the events at the places in `order`, which lists them by start; their starts must
// be numbers.
double notes_per_onset_in_order(std::span<const NoteEvent> events,
                                std::span<const std::uint32_t> order);

// Orders by start, stably; starts that are not numbers go last, in their order.
void sort_note_events(std::vector<NoteEvent>& events);

// A start made into a key whose unsigned order is the order of the numbers (-0 ties with +0);
// not-a-number orders after every number.
std::uint64_t start_order_key(double start);
// Sorts `keys` ascending, moving `places` along with them; equal keys keep their order.
void sort_places_by_key(std::vector<std::uint64_t>& keys, std::vector<std::uint32_t>& places);

}  // namespace zunt::daw
