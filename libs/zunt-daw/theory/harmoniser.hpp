#pragma once
// Harmony voices for a melody. A request in free words ("a third and a fifth above, soft",
// "choir", "jazz, legato") is read into up to four voices, and `harmonise` writes for every
// melody note one note per voice that fits the key region and the chord sounding at that moment:
// a diatonic interval, a chord tone below, the chord's root as a bass, or a line moving against
// the melody. An octave voice is the melody's own octave; the other voices of a request step aside
// rather than double one another (a voice with nowhere to go stays silent on that note). Only the
// highest of simultaneous melody notes is harmonised. Melody notes whose start or length is not
// finite are left out.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "theory/key_profiles.hpp"
#include "theory/keys.hpp"
#include "theory/note_events.hpp"

namespace zunt::daw {

struct HarmonyVoice {
    enum class Kind : std::uint8_t { Interval, ChordTone, RootBass, Counter };
    Kind kind = Kind::Interval;
    // Interval: signed scale steps (2 a third, 4 a fifth, 7 an octave); chord tone: 1..3, the
    // n-th chord tone below the melody; otherwise 0.
    int value = 0;
    bool operator==(const HarmonyVoice&) const = default;
};

struct HarmonyRequest {
    std::vector<HarmonyVoice> voices;  // 1..4, no two equal
    float level = 0.8f;                // velocity factor: 0.6, 0.8 or 0.95
    bool held = false;                 // voices last until the next melody note
};

// Reads the words of a request (lower-cased, found as plain substrings); never fails.
HarmonyRequest harmony_request_parse(std::string_view text);

// The request in one line: "1 voice: third below", "2 voices: third above, fifth above, held,
// level 60%". The level is shown only when it lies more than 0.05 from 0.8.
std::string harmony_summary(const HarmonyRequest& request);

// `key` moved by `steps` degrees of the major or natural minor scale on `tonic`, after snapping
// it to the nearest degree of its own octave (the lower on a tie: a minor key's raised seventh is
// its seventh degree).
int scale_step(bool minor, int tonic, int key, int steps);

// The chord tone within two semitones of `target` nearest to it (the lower on a tie), inside
// low..high, neither the melody key nor dissonant with it within an octave; none without one.
std::optional<int> nearest_chord_tone(std::uint8_t quality, std::uint8_t root, int target,
                                      int melody, int low, int high);

// The harmony notes, by start and then key, in the melody's time base.
std::vector<NoteEvent> harmonise(std::span<const NoteEvent> melody, std::span<const Chord> chords,
                                 std::span<const KeyRegion> regions, bool default_minor,
                                 std::uint8_t default_tonic, const HarmonyRequest& request);

// The events at `indices` in their own order; every event when `indices` is empty.
std::vector<NoteEvent> select_note_events(std::span<const NoteEvent> events,
                                          std::span<const std::uint64_t> indices);

}  // namespace zunt::daw
