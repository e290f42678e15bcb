/*
 * Checks the conversion of MIDI bytes to timed notes, on small files that the track builder
 * assembles in memory. Event times given to the builder are deltas in ticks, while the expected
 * notes are in seconds. A table covers tempo, pairing and ordering rules; a generated file then
 * compares the clock's kept sums with a plain walk over the tempo list. The last test writes to a
 * temporary directory and pins the exact error texts of reading and parsing.
 */
#include "zunt/music/midi_file.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "zunt/common/test_dir.hpp"
#include "zunt/music/midi_builder.hpp"

namespace zunt::music {
namespace {

using testing::midi_file;
using testing::MidiTrack;
using testing::smpte_division;

// A note in a form that compares and prints. Equality on the floats is exact, and key, velocity
// and channel are ints so that a failure message shows them as numbers, not characters.
struct Note {
    float start, duration;
    int key, velocity, channel;
    bool operator==(const Note&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Note& n) {
    return os << "{" << n.start << ", " << n.duration << ", key " << n.key << ", vel " << n.velocity
              << ", ch " << n.channel << "}";
}

// Keeps the order of the parsed notes, so comparing the results also checks the sort.
std::vector<Note> notes_of(const MidiFileNotes& m) {
    std::vector<Note> out;
    for (const MidiNote& n : m.notes)
        out.push_back({n.start, n.duration, n.key, n.velocity, n.channel});
    return out;
}

// The times are binary fractions such as 0.25 and 1.5, so exact comparison holds. For the tempo
// change at tick 960, the note starts at 480 / 480 * 0.5 = 0.5 s; it ends at tick 1440, 1.0 s for
// the first 960 ticks plus 1.0 s at the new tempo, hence a duration of 1.5.
TEST(MidiFile, NotesInSeconds) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> file;
        std::vector<Note> want;
        float length;
    };
    const Case cases[] = {
        {"no tempo event: 120 beats per minute",
         midi_file(0, 480, {MidiTrack{}.on(480, 0, 60, 100).off(480, 0, 60).end()}),
         {{0.5f, 0.5f, 60, 100, 0}},
         1.0f},
        {"first tempo at tick 960: 120 before it",
         midi_file(0, 480,
                   {MidiTrack{}.on(480, 0, 60, 100).tempo(480, 1'000'000).off(480, 0, 60).end()}),
         {{0.5f, 1.5f, 60, 100, 0}},
         2.0f},
        {"tempo in a later track shapes the whole map",
         midi_file(1, 480,
                   {MidiTrack{}.on(480, 0, 60, 100).off(480, 0, 60).end(),
                    MidiTrack{}.tempo(0, 250'000).end()}),
         {{0.25f, 0.25f, 60, 100, 0}},
         0.5f},
        {"format 2 sequences share one map",
         midi_file(2, 480,
                   {MidiTrack{}.tempo(240, 1'000'000).end(),
                    MidiTrack{}.on(0, 0, 60, 100).off(480, 0, 60).end()}),
         {{0.0f, 0.75f, 60, 100, 0}},
         0.75f},
        {"overlapping notes on one key: last in, first out",
         midi_file(0, 480,
                   {MidiTrack{}
                        .on(0, 0, 60, 100)
                        .on(240, 0, 60, 90)
                        .off(240, 0, 60)
                        .off(480, 0, 60)
                        .end()}),
         {{0.0f, 1.0f, 60, 100, 0}, {0.25f, 0.25f, 60, 90, 0}},
         1.0f},
        {"a note-on of velocity 0 ends a note",
         midi_file(0, 480, {MidiTrack{}.on(0, 3, 64, 80).on(480, 3, 64, 0).end()}),
         {{0.0f, 0.5f, 64, 80, 3}},
         0.5f},
        {"the same key on two channels: two notes, in note-off order for equal starts",
         midi_file(0, 480,
                   {MidiTrack{}
                        .on(0, 0, 60, 100)
                        .on(0, 1, 60, 70)
                        .off(240, 1, 60)
                        .off(240, 0, 60)
                        .end()}),
         {{0.0f, 0.25f, 60, 70, 1}, {0.0f, 0.5f, 60, 100, 0}},
         0.5f},
        {"SMPTE 25 fps x 40 ticks: tick 1000 is 1 s, tempo ignored",
         midi_file(0, smpte_division(25, 40),
                   {MidiTrack{}.tempo(0, 2'000'000).on(1000, 0, 72, 1).off(1000, 0, 72).end()}),
         {{1.0f, 1.0f, 72, 1, 0}},
         2.0f},
        {"on and off at one tick: duration 0",
         midi_file(0, 96, {MidiTrack{}.on(96, 9, 36, 127).off(0, 9, 36).end()}),
         {{0.5f, 0.0f, 36, 127, 9}},
         0.5f},
        {"unopened note-offs ignored, unclosed notes dropped, other events skipped",
         midi_file(0, 96,
                   {MidiTrack{}
                        .off(0, 0, 50)
                        .on(0, 0, 52, 60)
                        .raw(0, {0xB0, 7, 100})
                        .raw(0, {0xC0, 1})
                        .on(96, 0, 55, 61)
                        .off(96, 0, 55)
                        .end()}),
         {{0.5f, 0.5f, 55, 61, 0}},
         1.0f},
        {"an earlier track's note goes first at equal starts; length is the latest end",
         midi_file(
             1, 96,
             {MidiTrack{}.on(0, 0, 40, 10).off(960, 0, 40).end(),
              MidiTrack{}.on(0, 0, 41, 11).off(96, 0, 41).on(0, 0, 42, 12).off(96, 0, 42).end()}),
         {{0.0f, 5.0f, 40, 10, 0}, {0.0f, 0.5f, 41, 11, 0}, {0.5f, 0.5f, 42, 12, 0}},
         5.0f},
        {"no notes: empty, length 0", midi_file(0, 96, {MidiTrack{}.end()}), {}, 0.0f},
    };
    for (const Case& c : cases) {
        const auto m = midi_notes_from_bytes(c.file);
        // An assertion, not an expectation, because the next lines dereference the result.
        ASSERT_TRUE(m) << c.what << ": " << m.error();
        EXPECT_EQ(notes_of(*m), c.want) << c.what;
        EXPECT_EQ(m->length, c.length) << c.what;
    }
}

// Seconds from the kept sums equal the full walk over the tempo list, bit for bit.
TEST(MidiFile, TempoMapEqualsTheFullWalk) {
    MidiTrack tempo, notes;
    struct Change {
        std::uint64_t tick;
        std::uint32_t micros;
    };
    // Mirrors the entry that the clock puts at tick 0 when the file has no tempo there: 500,000
    // microseconds per quarter note.
    std::vector<Change> changes = {{0, 500'000}};
    std::uint64_t tick = 0;
    std::uint32_t state = 12345;
    // A fixed seed and wrapping unsigned arithmetic give the same file on every run.
    auto next = [&](std::uint32_t mod) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % mod;
    };
    for (int k = 0; k < 40; ++k) {
        // The + 1 keeps ticks strictly rising and off tick 0, so the list needs no sorting and its
        // default first entry stays in force. Tempos run from 100,000 to 999,999, which fits the
        // event's three bytes.
        const std::uint32_t delta = next(700) + 1, micros = next(900'000) + 100'000;
        tempo.tempo(delta, micros);
        tick += delta;
        changes.push_back({tick, micros});
    }
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
    // The notes go in their own track, whose ticks count from 0 again.
    tick = 0;
    for (int k = 0; k < 200; ++k) {
        // One note is open at a time, so each note-off pairs with the note just begun and starts
        // never go backwards; the spans therefore match the sorted output index by index. A length
        // of 0 is possible and gives a duration of 0.
        const std::uint32_t gap = next(150), length = next(300);
        notes.on(gap, 0, static_cast<std::uint8_t>(k % 128), 100)
            .off(length, 0, static_cast<std::uint8_t>(k % 128));
        spans.emplace_back(tick + gap, tick + gap + length);
        tick += gap + length;
    }
    // Must equal the division passed to midi_file below. Since 437 is not a power of two, most
    // quotients are rounded, which would expose a different order of operations.
    const double tpq = 437;
    // The reference sum: each change before t contributes its tempo times the ticks up to the next
    // change or t. It must keep the same grouping and order as TickClock, or the last bits could
    // differ.
    auto walk = [&](std::uint64_t t) {
        double s = 0;
        for (std::size_t j = 0; j < changes.size() && changes[j].tick < t; ++j) {
            const std::uint64_t end = j + 1 < changes.size() ? std::min(t, changes[j + 1].tick) : t;
            s += changes[j].micros / 1'000'000.0 *
                 (static_cast<double>(end - changes[j].tick) / tpq);
        }
        return s;
    };
    const auto m = midi_notes_from_bytes(midi_file(1, 437, {tempo.end(), notes.end()}));
    ASSERT_TRUE(m) << m.error();
    // The loop below indexes both lists, so their sizes have to agree first.
    ASSERT_EQ(m->notes.size(), spans.size());
    for (std::size_t k = 0; k < spans.size(); ++k) {
        // Both ends are rounded to float before they are subtracted, as the parser does;
        // subtracting the doubles first could round to another duration.
        const float s = static_cast<float>(walk(spans[k].first));
        const float e = static_cast<float>(walk(spans[k].second));
        EXPECT_EQ(m->notes[k].start, s) << k;
        EXPECT_EQ(m->notes[k].duration, std::max(e - s, 0.0f)) << k;
    }
}

class MidiFileLoad : public TempDirTest {};

// Read failures carry the path and the system's text, while parse failures start with "midi
// parse:" and carry no path, even when the bytes came from a file.
TEST_F(MidiFileLoad, ReadAndParseFailures) {
    EXPECT_EQ(load_midi_file(path("gone.mid")).error(),
              path("gone.mid") + ": No such file or directory (os error 2)");
    EXPECT_EQ(load_midi_file(dir_.string()).error(),
              dir_.string() + ": Is a directory (os error 21)");
    // Dropping the last two bytes leaves the track's header promising more data than the file
    // holds.
    std::vector<std::uint8_t> cut = midi_file(0, 96, {MidiTrack{}.on(0, 0, 60, 1).end()});
    cut.resize(cut.size() - 2);
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is loaded.
    std::ofstream(path("cut.mid"), std::ios::binary)
        .write(reinterpret_cast<const char*>(cut.data()), static_cast<std::streamsize>(cut.size()));
    EXPECT_EQ(load_midi_file(path("cut.mid")).error(),
              "midi parse: chunk length past the end of the file");
    // The byte 60 has its top bit clear, so it is a data byte standing where the track's first
    // status should be.
    EXPECT_EQ(midi_notes_from_bytes(midi_file(0, 96, {MidiTrack{}.raw(0, {60, 1})})).error(),
              "midi parse: running status with no status before it");
}

}  // namespace
}  // namespace zunt::music
