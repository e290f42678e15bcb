/*
 * Builds MIDI files in memory with the test builder, damages or extends some of them byte by byte,
 * and reads them back. Faults of the header and the chunk lengths must come out of smf_open;
 * faults inside a track must pass it and come out of the track reader, which events_of drives to
 * the end or to its first error. The byte offsets used for patching rest on a 14-byte file header
 * and an 8-byte head before each track's events.
 */
#include "zunt/music/smf.hpp"

#include <gtest/gtest.h>

#include "zunt/music/midi_builder.hpp"

namespace zunt::music {
namespace {

using testing::midi_file;
using testing::MidiTrack;
using testing::smpte_division;
using Bytes = std::vector<std::uint8_t>;

// All events of a track, or the first error.
Result<std::vector<SmfEvent>> events_of(std::span<const std::uint8_t> track) {
    SmfTrackReader reader(track);
    std::vector<SmfEvent> out;
    for (;;) {
        // There are three outcomes: an error leaves the helper here, an empty optional is the end
        // of the track, and anything else is an event.
        ZUNT_TRY(e, reader.next());
        if (!e) return out;
        out.push_back(*e);
    }
}

TEST(Smf, HeaderAndChunks) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::string error;  // empty: reads
    };
    Bytes long_chunk = midi_file(0, 96, {MidiTrack{}.end()});
    long_chunk[21] = 40;  // the track chunk claims 40 bytes of 4
    Bytes short_header = midi_file(0, 96, {});
    // Byte 7 is the low byte of the header length, 6 in a well-formed file. The six bytes are
    // still present, so the declared length alone causes the error.
    short_header[7] = 4;
    const Case cases[] = {
        {"format 0", midi_file(0, 96, {MidiTrack{}.end()}), ""},
        {"format 2", midi_file(2, 96, {MidiTrack{}.end(), MidiTrack{}.end()}), ""},
        {"a RIFF file",
         {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'R', 'M', 'I', 'D'},
         "not a Standard MIDI File"},
        {"a chunk past the end", long_chunk, "chunk length past the end of the file"},
        {"a short header", short_header, "header chunk too short"},
        {"format 3", midi_file(3, 96, {}), "unknown format 3"},
        {"ticks per quarter 0", midi_file(1, 0, {}), "time division of zero"},
        {"SMPTE 23 fps", midi_file(1, smpte_division(23, 4), {}), "unknown SMPTE frame rate 23"},
        {"SMPTE 0 ticks", midi_file(1, smpte_division(25, 0), {}), "time division of zero"},
    };
    for (const Case& c : cases) {
        // The cut argument is left to its default, which has to be the failing one for the chunk
        // past the end to give its error.
        const auto r = smf_open(c.bytes);
        EXPECT_EQ(r ? std::string() : r.error(), c.error) << c.what;
    }
}

TEST(Smf, TimingTracksAndForeignChunks) {
    // The second track holds a delta and no event. It still counts as a track, since opening does
    // not read events.
    Bytes b = midi_file(1, smpte_division(29, 40), {MidiTrack{}.end(), MidiTrack{}.raw(0, {})});
    // A chunk of another kind between the tracks is skipped, and the header's count is kept to:
    // a third track past the declared two is never read.
    const Bytes alien = {'X', 'y', 'z', 'w', 0, 0, 0, 2, 7, 7};
    // 14 bytes of header and 12 of the first track: an 8-byte head and the 4-byte end event. The
    // foreign chunk thus lands exactly between the two tracks.
    b.insert(b.begin() + 14 + 12, alien.begin(), alien.end());
    const Bytes third = midi_file(0, 1, {MidiTrack{}.end()});
    // Dropping the first 14 bytes leaves the track chunk without its file header.
    b.insert(b.end(), third.begin() + 14, third.end());
    const auto file = smf_open(b);
    ASSERT_TRUE(file) << file.error();
    EXPECT_EQ(file->format, 1);
    EXPECT_TRUE(file->timing.smpte);
    EXPECT_EQ(file->timing.frames_per_second, 29.970027923583984);
    EXPECT_EQ(file->timing.ticks_per_frame, 40);
    ASSERT_EQ(file->tracks.size(), 2u);
    EXPECT_EQ(file->tracks[0].size(), 4u);
    // Fewer tracks than declared are read as they are.
    Bytes fewer = midi_file(1, 96, {MidiTrack{}.end()});
    // Byte 11 is the low byte of the track count, so the header now promises three tracks where
    // one exists.
    fewer[11] = 3;
    EXPECT_EQ(smf_open(fewer)->tracks.size(), 1u);
}

TEST(Smf, Events) {
    MidiTrack t;
    t.raw(0, {0x91, 60, 100})              // note-on, channel 1
        .raw(10, {62, 90})                 // running status
        .raw(0, {0xF0, 0x02, 0x7E, 0xF7})  // system exclusive
        .tempo(5, 600000)
        .raw(1, {64, 0})           // running status survives the meta and sysex events
        .raw(0, {0xC2, 5})         // program change: one data byte
        .raw(0x81, {0xE0, 0, 64})  // two-byte delta (1 << 7 | 1)
        .end(3)
        .raw(0, {0x90, 1, 1});  // after the end of the track: never read
    const Bytes b = midi_file(0, 96, {t});
    const auto events = events_of(smf_open(b)->tracks[0]);
    ASSERT_TRUE(events) << events.error();
    // Nine messages were written; the last stands after the end event and does not come back.
    ASSERT_EQ(events->size(), 8u);
    const auto& e = *events;
    EXPECT_EQ(e[0].status, 0x91);
    EXPECT_EQ(e[1].status, 0x91);
    EXPECT_EQ(e[1].delta, 10u);
    EXPECT_EQ(e[1].data1, 62);
    EXPECT_EQ(e[1].data2, 90);
    EXPECT_EQ(e[2].kind, SmfEventKind::SysEx);
    // The declared length 2 covers 0x7E and the closing 0xF7, but not the leading 0xF0, which is
    // the status.
    EXPECT_EQ(e[2].payload.size(), 2u);
    EXPECT_EQ(e[3].kind, SmfEventKind::Meta);
    EXPECT_EQ(e[3].meta_type, kMetaSetTempo);
    EXPECT_EQ(e[3].payload.size(), 3u);
    EXPECT_EQ(e[4].status, 0x91);
    EXPECT_EQ(e[4].data1, 64);
    EXPECT_EQ(e[5].status, 0xC2);
    EXPECT_EQ(e[5].data1, 5);
    // The delta bytes 0x81 0x01 read as 1 × 128 + 1.
    EXPECT_EQ(e[6].delta, 129u);
    EXPECT_EQ(e[7].meta_type, kMetaEndOfTrack);
    EXPECT_EQ(e[7].delta, 3u);
}

// Each track has a correct chunk length and a fault within its first event. In the five-byte delta
// the fourth byte still announces another, which is where reading gives up. The long meta event
// declares 5 bytes and has 1.
TEST(Smf, TrackErrors) {
    struct Case {
        const char* what;
        MidiTrack track;
        std::string error;
    };
    const Case cases[] = {
        {"data before any status", MidiTrack{}.raw(0, {60, 100}),
         "running status with no status before it"},
        {"a five-byte delta", MidiTrack{{0x80, 0x80, 0x80, 0x80, 0x00, 0x90, 60, 1}},
         "variable-length number too long"},
        {"a note-on cut short", MidiTrack{}.raw(0, {0x90, 60}), "event past the end of its track"},
        {"a meta longer than its track", MidiTrack{}.raw(0, {0xFF, 0x01, 0x05, 'a'}),
         "event past the end of its track"},
        {"a delta and nothing", MidiTrack{}.raw(4, {}), "event past the end of its track"},
        {"a system common byte", MidiTrack{}.raw(0, {0xF2, 1, 1}), "unexpected status byte 0xF2"},
        {"a status for a data byte", MidiTrack{}.raw(0, {0x90, 0x90, 0x40}),
         "data byte 0x90 out of range"},
    };
    for (const Case& c : cases) {
        const Bytes b = midi_file(0, 96, {c.track});
        const auto events = events_of(smf_open(b)->tracks[0]);
        // Success is turned into the text "reads", which matches none of the expected errors, so a
        // track accepted by mistake fails the test.
        EXPECT_EQ(events ? std::string("reads") : events.error(), c.error) << c.what;
    }
}

}  // namespace
}  // namespace zunt::music
