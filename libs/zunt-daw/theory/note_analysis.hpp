#pragma once
// Harmony and roles read from a plain list of notes: the key in force bar by bar (profiles of
// three-bar windows joined by the key path), the chord in force in each fixed step (12 roots ×
// 14 qualities scored from the step's weighted pitch classes, the lowest sounding note favoured
// as the bass), the role a part plays and its register. Notes whose start or length is not
// finite are left out of every analysis here.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "theory/key_profiles.hpp"
#include "theory/keys.hpp"
#include "theory/note_events.hpp"

namespace zunt::daw {

// The key regions of the notes over `span` beats (4 when not finite, else 4..16384); empty
// without notes.
std::vector<KeyRegion> regions_from_notes(std::span<const NoteEvent> notes, double span);

// At most this many steps are read: a step far below a sixteenth cannot make a hang.
inline constexpr std::uint64_t kMaxChordSteps = std::uint64_t{1} << 22;

// The chords of the notes in steps of `step` beats over `span` (0 when not finite, else
// 0..16384); a chord repeated in the next step grows by a step. A step that is not positive
// gives no chords.
std::vector<Chord> chords_of_notes(std::span<const NoteEvent> notes, double span, double step,
                                   std::uint8_t mark);

// The places of the finite notes in the order of a stable sort by start.
std::vector<std::uint32_t> note_order_by_start(std::span<const NoteEvent> notes);
// `chords_of_notes` of the notes at the places in `order`: ascending start, equal starts in
// ascending place, as `note_order_by_start` gives them or any part of that list. The chords are
// those of the chosen notes alone, in place order.
std::vector<Chord> chords_of_ordered_notes(std::span<const NoteEvent> notes,
                                           std::span<const std::uint32_t> order, double span,
                                           double step, std::uint8_t mark);

// "drums", "empty", "bass", "arp", "lead", "pad" or "chords" (notes without a finite start or
// length left out).
std::string_view role_of_notes(std::span<const NoteEvent> notes, bool is_drum);
// "high register", "middle register", "low-middle register" or "low register" by the median
// key (keys alone are read); `notes` must not be empty.
std::string_view register_name(std::span<const NoteEvent> notes);

// The windows × notes loops that the sweeps above must equal, for tests and benchmarks.
std::vector<KeyRegion> regions_from_notes_plain(std::span<const NoteEvent> notes, double span);
std::vector<Chord> chords_of_notes_plain(std::span<const NoteEvent> notes, double span, double step,
                                         std::uint8_t mark);

}  // namespace zunt::daw
