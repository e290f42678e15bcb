// The MIDI import on files from independent writers: mido (for Debian's python3) with running
// status, system-exclusive events, an SMPTE time base, a bend range set through its registered
// parameter and controllers, whose own reading of the notes ours must agree with; and MuseScore 3
// converting a MusicXML score written here. Each test skips when its writer is not installed.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "music_import.hpp"
#include "zunt/common/test_dir.hpp"

namespace zunt::daw {
namespace {

// Two tests share one path: look for the external program with a shell command, write its input
// into the test's directory, run it, load the MIDI file it made and import that. The mido test
// compares the import with a second reading of the same file, printed by the script. The MuseScore
// test compares it with values worked out from the score. Exit status 0 counts as installed, and
// the probe must come first, since a missing program would otherwise fail the later command
// instead of skipping the test.
bool peer_installed(const char* check) {
    return std::system(check) == 0;
}

// Reads raw characters up to the default-made end iterator, so no whitespace is skipped or line
// ending changed. A file that can't be opened gives an empty vector, which is left to the import
// to report.
std::vector<std::uint8_t> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The fixture base supplies path() and dir_, through which both tests name the files they write.
class MidiPeers : public TempDirTest {};

// The mido script: writes the file, then prints mido's own reading of its notes, one
// "channel key start_tick end_tick velocity" line each (note-offs paired first in, first out).
constexpr const char* kMidoScript = R"(import sys
import mido
from mido import MidiFile, MidiTrack, Message, MetaMessage
mid = MidiFile(type=1, ticks_per_beat=int(sys.argv[2]))
tempo = MidiTrack()
tempo.append(MetaMessage('set_tempo', tempo=400000, time=0))
tempo.append(MetaMessage('time_signature', numerator=3, denominator=4, time=0))
keys = MidiTrack()
keys.append(MetaMessage('track_name', name='Keys', time=0))
keys.append(Message('sysex', data=[0x7E, 0x7F, 0x09, 0x01], time=0))
for c, v in ((101, 0), (100, 0), (6, 7), (38, 0), (7, 110), (11, 100), (10, 30)):
    keys.append(Message('control_change', channel=3, control=c, value=v, time=0))
keys.append(Message('program_change', channel=3, program=4, time=0))
t = 0
for i in range(40):
    key = 48 + (i * 7) % 24
    keys.append(Message('note_on', channel=3, note=key, velocity=20 + i, time=5 if i else 0))
    keys.append(Message('note_on', channel=3, note=key + 4, velocity=30 + i, time=0))
    if i % 5 == 0:
        keys.append(Message('pitchwheel', channel=3, pitch=(i * 397) % 8000, time=3))
    if i % 7 == 3:
        keys.append(Message('control_change', channel=3, control=7, value=60 + i, time=0))
    keys.append(Message('note_off', channel=3, note=key, velocity=0, time=40 + i))
    keys.append(Message('note_on', channel=3, note=key + 4, velocity=0, time=7))
keys.append(Message('pitchwheel', channel=3, pitch=0, time=0))
keys.append(Message('control_change', channel=3, control=64, value=127, time=0))
keys.append(Message('control_change', channel=3, control=64, value=0, time=10))
drums = MidiTrack()
for i in range(16):
    drums.append(Message('note_on', channel=9, note=36 + i % 3, velocity=100, time=24 if i else 0))
    drums.append(Message('note_off', channel=9, note=36 + i % 3, velocity=64, time=12))
mid.tracks += [tempo, keys, drums]
mid.save(sys.argv[1])
for track in MidiFile(sys.argv[1]).tracks:
    tick = 0
    open_notes = {}
    for msg in track:
        tick += msg.time
        if msg.type == 'note_on' and msg.velocity > 0:
            open_notes.setdefault((msg.channel, msg.note), []).append((tick, msg.velocity))
        elif msg.type in ('note_on', 'note_off'):
            start, vel = open_notes[(msg.channel, msg.note)].pop(0)
            print(msg.channel, msg.note, start, tick, vel)
)";

// Runs the script once per time base, parses its listing into expected notes in beats, then checks
// the notes, controllers and tempo of the imported song.
TEST_F(MidiPeers, MidoFilesAgreeWithMidosReading) {
    // The probe names the same interpreter that later runs the script, so a mido belonging to
    // another Python does not count.
    if (!peer_installed("/usr/bin/python3 -c 'import mido' >/dev/null 2>&1"))
        GTEST_SKIP() << "python3-mido is not installed";
    // The temporary stream closes at the end of this statement, so the script is wholly on disk
    // before Python reads it.
    std::ofstream(path("write.py")) << kMidoScript;
    struct Case {
        // For SMPTE the high byte holds the negated frame rate and the low byte the ticks per
        // frame. -(25 << 8) + 40 is -6360, or 0xE728 in 16 bits: 0xE7 is -25 and 0x28 is 40. The
        // 40 is added, not subtracted, to keep the low byte right.
        int division;  // as written in the header: negative for SMPTE frames
        double ticks_per_beat;
    };
    // 96 ticks per quarter note; 25 frames of 40 ticks, read as 500 ticks a beat.
    for (const Case c : {Case{96, 96.0}, Case{-(25 << 8) + 40, 500.0}}) {
        const std::string mid = path(fmt::format("mido{}.mid", c.division));
        const std::string listing = path("notes.txt");
        // The shell's redirection empties the listing on each pass, so lines from the first time
        // base can't mix with the second's.
        ASSERT_EQ(std::system(fmt::format("/usr/bin/python3 {} {} {} > {}", path("write.py"), mid,
                                          c.division, listing)
                                  .c_str()),
                  0);
        std::vector<std::tuple<int, int, double, double>> want;  // channel, key, start, end
        std::ifstream in(listing);
        // The loop ends at the first failed read. The velocity is read only to step over the fifth
        // column and is not compared.
        for (int ch, key, start, end, vel; in >> ch >> key >> start >> end >> vel;) {
            // The minimum matters only at the finer time base: a drum note of 12 ticks lasts 12 /
            // 96 = 0.125 beats in the first case, but 12 / 500 = 0.024 in the second, which
            // becomes 0.05.
            const double beat = start / c.ticks_per_beat;  // notes last at least 0.05 beats
            want.emplace_back(ch, key, beat,
                              beat + std::max((end - start) / c.ticks_per_beat, 0.05));
        }
        // 40 rounds of two notes plus 16 drum notes. A fixed count keeps an empty or half-read
        // listing from passing as agreement.
        ASSERT_EQ(want.size(), 96u);

        const auto bytes = file_bytes(mid);
        auto song = import_music_file(mid, bytes);
        ASSERT_TRUE(song) << song.error();
        std::vector<std::tuple<int, int, double, double>> got;
        for (const ImportedTrack& t : song->tracks)
            for (const Note& n : t.notes)
                got.emplace_back(t.channel, n.key, n.start, n.start + n.length);
        // The listing is in order of note ends within each track, while the import has its own
        // order, so both are sorted by channel, key, start and end before being compared index by
        // index.
        std::sort(want.begin(), want.end());
        std::sort(got.begin(), got.end());
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(std::get<1>(got[i]), std::get<1>(want[i]));
            // The tolerance covers rounding in the division of ticks into beats; one tick is at
            // least 0.002 beats, so a note off by a tick still fails.
            EXPECT_NEAR(std::get<2>(got[i]), std::get<2>(want[i]), 1e-9);
            EXPECT_NEAR(std::get<3>(got[i]), std::get<3>(want[i]), 1e-9);
        }
        // The file has three MIDI tracks, but the first holds only tempo and time signature and
        // makes no song track, so the keys come first and the drums second.
        ASSERT_EQ(song->tracks.size(), 2u);
        const ImportedTrack& keys = song->tracks[0];
        EXPECT_EQ(keys.name, "Keys");
        EXPECT_EQ(keys.program, 4);
        // Controllers 101 and 100 at zero select the bend range parameter, and data entry 6 then
        // sets it to 7 semitones.
        EXPECT_EQ(keys.bend_range, 7.0f);
        // The divisor is 100 / 127, which makes volume 100 at full expression a level of 1. Here
        // volume 110 and expression 100 give about 0.866.
        EXPECT_FLOAT_EQ(keys.level, 110 / 127.0f * (100 / 127.0f) / 0.78740156f);
        // Centre 64 maps to 0 and 127 to 1, so 30 gives about -0.54.
        EXPECT_FLOAT_EQ(keys.pan, (30 - 64) / 63.0f);
        // The script changes the volume in six of its rounds, from i = 3 to i = 38, after the
        // opening value.
        EXPECT_GE(keys.volume_lane.size(), 2u);
        EXPECT_FALSE(keys.pitch_lane.empty());
        EXPECT_TRUE(keys.pan_lane.empty());  // one pan point
        // The script gives this track no name, so the import supplies one.
        EXPECT_EQ(song->tracks[1].name, "Drums");
        if (c.division < 0) {
            EXPECT_FALSE(song->tempo);  // an SMPTE file's tempo event changes nothing
            continue;
        }
        ASSERT_TRUE(song->tempo);
        // 60,000,000 microseconds a minute over the 400,000 a beat of the tempo event.
        EXPECT_DOUBLE_EQ(*song->tempo, 150.0);
    }
}

// A flute's three crotchets at 90 beats per minute over a percussion part.
constexpr const char* kScore = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE score-partwise PUBLIC "-//Recordare//DTD MusicXML 3.1 Partwise//EN" "http://www.musicxml.org/dtds/partwise.dtd">
<score-partwise version="3.1">
  <part-list>
    <score-part id="P1"><part-name>Flute</part-name>
      <score-instrument id="P1-I1"><instrument-name>Flute</instrument-name></score-instrument>
      <midi-instrument id="P1-I1"><midi-channel>1</midi-channel><midi-program>74</midi-program></midi-instrument>
    </score-part>
    <score-part id="P2"><part-name>Drumset</part-name>
      <score-instrument id="P2-I36"><instrument-name>Bass Drum</instrument-name></score-instrument>
      <midi-instrument id="P2-I36"><midi-channel>10</midi-channel><midi-program>1</midi-program><midi-unpitched>37</midi-unpitched></midi-instrument>
    </score-part>
  </part-list>
  <part id="P1">
    <measure number="1">
      <attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef></attributes>
      <direction placement="above"><direction-type><metronome><beat-unit>quarter</beat-unit><per-minute>90</per-minute></metronome></direction-type><sound tempo="90"/></direction>
      <note><pitch><step>C</step><octave>4</octave></pitch><duration>1</duration><type>quarter</type></note>
      <note><pitch><step>E</step><octave>4</octave></pitch><duration>1</duration><type>quarter</type></note>
      <note><pitch><step>G</step><octave>4</octave></pitch><duration>1</duration><type>quarter</type></note>
      <note><rest/><duration>1</duration><type>quarter</type></note>
    </measure>
  </part>
  <part id="P2">
    <measure number="1">
      <attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time><clef><sign>percussion</sign></clef></attributes>
      <note><unpitched><display-step>F</display-step><display-octave>4</display-octave></unpitched><duration>2</duration><instrument id="P2-I36"/><type>half</type></note>
      <note><unpitched><display-step>F</display-step><display-octave>4</display-octave></unpitched><duration>2</duration><instrument id="P2-I36"/><type>half</type></note>
    </measure>
  </part>
</score-partwise>
)";

// Checks what survives a conversion by a full notation program: the tempo, the split into melodic
// and drum tracks, the program number, and the pitches and starts of the notes.
TEST_F(MidiPeers, MuseScoreExport) {
    if (!peer_installed("command -v musescore3 >/dev/null 2>&1"))
        GTEST_SKIP() << "musescore3 is not installed";
    std::ofstream(path("score.musicxml")) << kScore;
    const std::string mid = path("score.mid");
    // The offscreen platform lets Qt start without a display, and HOME points at the test's
    // directory so that the user's own settings there play no part.
    ASSERT_EQ(std::system(fmt::format("cd {} && HOME={} QT_QPA_PLATFORM=offscreen musescore3 -o {} "
                                      "{} >/dev/null 2>&1",
                                      dir_.string(), dir_.string(), mid, path("score.musicxml"))
                              .c_str()),
              0);
    auto song = import_music_file(mid, file_bytes(mid));
    ASSERT_TRUE(song) << song.error();
    ASSERT_TRUE(song->tempo);
    // MIDI stores whole microseconds per beat, and 90 beats per minute needs 666,666.67, so the
    // tempo read back is slightly off 90.
    EXPECT_NEAR(*song->tempo, 90.0, 0.001);
    // Found by its melodic flag rather than by index, so the order in which tracks are exported
    // does not matter.
    const auto flute = std::find_if(song->tracks.begin(), song->tracks.end(),
                                    [](const ImportedTrack& t) { return t.melodic; });
    ASSERT_NE(flute, song->tracks.end());
    EXPECT_EQ(flute->name, "Flute");
    // MusicXML counts programs from 1 and MIDI from 0, so the score's 74 arrives as 73.
    EXPECT_EQ(flute->program, 73);
    EXPECT_FALSE(flute->named);
    EXPECT_EQ(flute->bend_range, 12.0f);
    // The closing rest makes no note. The count must hold before the loop below indexes the notes.
    ASSERT_EQ(flute->notes.size(), 3u);
    // C4, E4 and G4 of the score; as crotchets they start at beats 0, 1 and 2.
    constexpr std::uint8_t kKeys[] = {60, 64, 67};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(flute->notes[i].start, static_cast<double>(i), 1e-9);
        EXPECT_EQ(flute->notes[i].key, kKeys[i]);
    }
    // The score calls this part Drumset, yet the track is looked up under the import's name,
    // Drums.
    const auto drums = std::find_if(song->tracks.begin(), song->tracks.end(),
                                    [](const ImportedTrack& t) { return t.name == "Drums"; });
    ASSERT_NE(drums, song->tracks.end());
    EXPECT_FALSE(drums->melodic);
    // The two half notes of the percussion part.
    EXPECT_EQ(drums->notes.size(), 2u);
}

}  // namespace
}  // namespace zunt::daw
