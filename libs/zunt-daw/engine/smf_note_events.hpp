#pragma once
// What the workstation's Standard MIDI File writers share: notes as on and off events in ticks
// (480 a beat), sorted with the offs first at a tick, written on one channel; the tempo in
// microseconds a beat; and the channel a track is given. The project export and the stems
// bundle's files both go through these, on the MIDI file module's writer, and both take a track's
// notes as the song plays them: looped clips unrolled pass by pass.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zunt/common/result.hpp"
#include "zunt/daw/project.hpp"
#include "zunt/music/smf_write.hpp"

namespace zunt::daw {

inline constexpr std::uint16_t kSmfTicksPerQuarter = 480;
inline constexpr double kSmfShortestNote = 0.03;  // beats
inline constexpr std::uint8_t kSmfDrumChannel = 9;
// The note events one file holds at most (half as many notes): a looped clip of a few notes over a
// long song must not fill the memory.
inline constexpr std::size_t kSmfMostNoteEvents = std::size_t{1} << 23;

struct SmfNoteEvent {
    std::uint32_t tick = 0;
    std::uint8_t on = 0;  // 0 note off, 1 note on: offs sort first at a tick
    std::uint8_t key = 0;
    std::uint8_t velocity = 0;
};

// Beats to ticks: nearest, halves away from zero, within 0..2^32-1 (NaN as 0).
inline std::uint32_t smf_ticks_of(double beats) {
    const double t = std::round(beats * kSmfTicksPerQuarter);
    if (!(t > 0)) return 0;
    if (t >= 4294967295.0) return 0xFFFFFFFFu;
    return std::uint32_t(t);
}

// A velocity of 0..1 as 1..127, truncated.
inline std::uint8_t smf_velocity_of(float velocity) {
    const float v = velocity * 127.0f;
    if (!(v >= 1)) return 1;
    return v >= 127 ? 127 : std::uint8_t(v);
}

inline std::uint32_t smf_micros_per_quarter(double bpm) {
    const double micros = 60000000.0 / bpm;
    if (!(micros > 0)) return 0;
    if (micros >= 16777215.0) return 0xFFFFFF;
    return std::uint32_t(micros);
}

// The note events of a track's note clips as they play from beat `start` (ticks count from it),
// sorted. A clip whose loop (at least 0.25 beats) is shorter than the clip plays its first loop
// beats again and again up to its end; each note is cut at the end of its pass (or of the clip)
// and lasts at least 0.03 beats; a note that ends by `start` is left out, one that starts before
// it begins at tick 0. Each event made is taken off `budget`; "too many notes for a MIDI file" once
// it runs out.
Result<std::vector<SmfNoteEvent>> smf_track_events(const Track& track, double start,
                                                   std::size_t& budget);

// By tick, offs before ons at a tick; otherwise in the order they were made. Events come nearly in
// order (notes by start, each off soon after its on), so an insertion sort places them in a few
// moves each; past a budget of moves (long notes over many others) the merge sort takes over,
// which gives the same order: the placed prefix keeps the order of making among equal events.
inline void smf_sort_events(std::vector<SmfNoteEvent>& events) {
    const auto before = [](const SmfNoteEvent& a, const SmfNoteEvent& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.on < b.on;
    };
    std::size_t budget = 16 * events.size() + 64;
    for (std::size_t i = 1; i < events.size(); ++i) {
        if (!before(events[i], events[i - 1])) continue;
        const SmfNoteEvent e = events[i];
        std::size_t j = i;
        for (; j > 0 && before(e, events[j - 1]); --j) events[j] = events[j - 1];
        events[j] = e;
        const std::size_t moves = i - j;
        if (moves > budget) {
            std::stable_sort(events.begin(), events.end(), before);
            return;
        }
        budget -= moves;
    }
}

inline void smf_put_events(music::SmfTrackWriter& out, const std::vector<SmfNoteEvent>& events,
                           std::uint8_t channel) {
    std::uint32_t last = 0;
    for (const SmfNoteEvent& e : events) {
        out.channel(e.tick - last, std::uint8_t((e.on != 0 ? 0x90 : 0x80) | channel), e.key,
                    e.velocity);
        last = e.tick;
    }
}

// A tempo event at an absolute tick.
struct SmfTempo {
    std::uint32_t tick = 0;
    std::uint32_t micros = 0;
};

// The project's tempo map from beat `start` as tempo events (tempi held to 20..400 beats per
// minute): the tempo in force at `start` at tick 0, then each finite point after it at its tick.
std::vector<SmfTempo> smf_tempo_events(const Project& project, double start);

// The note events on `channel` with the tempo events merged in by tick, a tempo first at its
// tick; deltas count from tick 0.
void smf_put_events_and_tempi(music::SmfTrackWriter& out, const std::vector<SmfNoteEvent>& events,
                              std::uint8_t channel, std::span<const SmfTempo> tempi);

// The bank and program a track's SoundFont plays; none for other instruments.
struct SmfProgram {
    std::uint16_t bank = 0;
    std::uint8_t program = 0;
};
std::optional<SmfProgram> smf_track_program(const Track& track);

// At delta 0: the bank select (off the drum channel, for a bank its controller can carry), then
// the program change.
void smf_put_program(music::SmfTrackWriter& out, const SmfProgram& program, std::uint8_t channel);

// Whether the track plays percussion, which goes on the drum channel: the drum instrument, or a
// SoundFont playing a percussion set (selected as one, or from the percussion bank 128).
bool smf_plays_percussion(const Track& track);

// The channel of the `counter`-th melodic track of a file (from 0): the counter modulo 16, with
// the drum channel's turn given to channel 10.
inline std::uint8_t smf_melodic_channel(std::size_t counter) {
    const auto channel = std::uint8_t(counter % 16);
    return channel == kSmfDrumChannel ? 10 : channel;
}

}  // namespace zunt::daw
