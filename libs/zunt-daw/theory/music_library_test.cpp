/*
 * Tests the style-reading helpers on three kinds of input: tracks built in memory, a table of
 * fields texts, and files written to a temporary folder. The fixture writes the files and runs the
 * walk from depth 0, sorting the result because a directory listing has no fixed order. Songs come
 * from the MIDI builder or, where it is installed, from abc2midi, whose output is followed through
 * import and description.
 */
#include "theory/music_library.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "zunt/common/test_command.hpp"
#include "zunt/common/test_dir.hpp"
#include "zunt/daw/testing/engine_fixture.hpp"
#include "zunt/music/midi_builder.hpp"

namespace zunt::daw::music_library_test {

namespace fs = std::filesystem;
using music::testing::midi_file;
using music::testing::MidiTrack;

ImportedTrack imported(std::string name, std::vector<Note> notes, bool melodic) {
    ImportedTrack t;
    t.name = std::move(name);
    t.notes = std::move(notes);
    t.melodic = melodic;
    return t;
}

// Takes its values in the order of the expected NoteEvent lists, start first, and reorders them
// for testing::note, which wants the key first.
Note hit(double start, double length, float velocity, std::uint8_t key) {
    return testing::note(key, start, length, velocity);
}

TEST(TrackNotesFromImport, UsableTracksOnlyWithTheDrumFlagOfTracksWithoutAProgram) {
    std::vector<ImportedTrack> tracks;
    tracks.push_back(imported("Drums", {hit(0, 0.25, 1.0f, 36), hit(1, 0.25, 0.5f, 38)}, false));
    tracks.push_back(imported("Piano", {hit(0.5, 2, 0.8f, 60), hit(0.5, 2, 0.7f, 64)}, true));
    // Has a note as well as a clip, so the clip alone is the reason it is left out.
    ImportedTrack samples = imported("Loops", {hit(0, 1, 1.0f, 60)}, true);
    samples.audio_clips.push_back({0, "loop.wav"});
    tracks.push_back(std::move(samples));
    tracks.push_back(imported("Empty", {}, true));

    const std::vector<StyleTrack> got = track_notes_from_import(tracks);
    // Stops the test on a wrong count, since got[0] and got[1] are indexed below.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].name, "Drums");
    EXPECT_TRUE(got[0].drums);
    EXPECT_EQ(got[0].notes, (std::vector<NoteEvent>{{0, 0.25, 1.0f, 36}, {1, 0.25, 0.5f, 38}}));
    EXPECT_EQ(got[1].name, "Piano");
    EXPECT_FALSE(got[1].drums);
    EXPECT_EQ(got[1].notes, (std::vector<NoteEvent>{{0.5, 2, 0.8f, 60}, {0.5, 2, 0.7f, 64}}));
}

TEST(SpecTextValue, FirstPieceOfTheKeyWithItsExactBytes) {
    struct Case {
        std::string_view text, key;
        std::optional<std::string_view> value;
    };
    // Covers a key that is a mere prefix ("pro" of "prog"), spaces and case that must match
    // exactly, empty values, a repeated key where the first wins, and a value that itself holds
    // "=".
    const Case cases[] = {
        {"key=C minor;bpm=120;prog=i VI", "bpm", "120"},
        {"key=C minor;bpm=120;prog=i VI", "pro", std::nullopt},
        {"key=C minor;bpm=120;prog=i VI", "key", "C minor"},
        {"key=C minor;bpm=120;prog=i VI", "prog", "i VI"},
        {" bpm=90", "bpm", std::nullopt},
        {"bpm=90 ", "bpm", "90 "},
        {"BPM=90", "bpm", std::nullopt},
        {"style=;bpm=90", "style", ""},
        {"bpm=90;style=", "style", ""},
        {"bpmx=1;bpm=2;bpm=3", "bpm", "2"},
        {"a=b=c", "a", "b=c"},
        {"", "bpm", std::nullopt},
        {";;bpm", "bpm", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(spec_text_value(c.text, c.key), c.value) << c.text << " / " << c.key;
}

class MusicLibrary : public TempDirTest {
  protected:
    // Makes the parent folders first, as opening a stream does not create them. Empty content is
    // enough for the walk, which goes by names. The stream is a temporary, so the file is closed
    // before touch returns.
    void touch(const std::string& relative, const std::vector<std::uint8_t>& bytes = {}) {
        const fs::path p = dir_ / relative;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    std::vector<std::string> found(const std::string& start) const {
        std::vector<std::string> out;
        collect_music_files(start, out, 0);
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(MusicLibrary, FindsMusicFilesByLowerCasedExtensionAndPassesOverHiddenAndDeepOnes) {
    // Near misses sit beside the matches: "h.Mid.txt" counts by its last extension, and the folder
    // "j.mid" is searched but not listed as a file itself.
    for (const char* name :
         {"a.MID", "b.midi", "c.flp", "d.mp3", ".e.mid", "f", "g.", "h.Mid.txt", ".cache/i.mid",
          "j.mid/k.flp", "1/2/3/4/four.mid", "1/2/3/4/5/five.mid", "1/.hidden/l.mid"})
        touch(name);
    const std::string root = dir_.string();
    // The order is by bytes, so the digit folder "/1" comes before "/a.MID".
    EXPECT_EQ(found(root),
              (std::vector<std::string>{root + "/1/2/3/4/four.mid", root + "/a.MID",
                                        root + "/b.midi", root + "/c.flp", root + "/j.mid/k.flp"}));
    // A start given with a trailing "/" gives the same paths.
    EXPECT_EQ(found(root + "/"), found(root));
}

TEST_F(MusicLibrary, AFolderThatCannotBeListedAddsNothing) {
    touch("a.mid");
    touch("locked/b.mid");
    ::chmod(path("locked").c_str(), 0);
    // Root reads any folder: the locked one then counts as readable.
    const bool listable = ::access(path("locked").c_str(), R_OK | X_OK) == 0;
    std::vector<std::string> want = {path("a.mid")};
    // Appending keeps the wanted list sorted, because "a.mid" comes before "locked/b.mid".
    if (listable) want.push_back(path("locked/b.mid"));
    // The locked folder fails inside its own recursive call with its own error code, so the outer
    // walk still gives a.mid. A mismatch does not end the test here, so the permissions are
    // restored below either way.
    EXPECT_EQ(found(dir_.string()), want);
    ::chmod(path("locked").c_str(), 0700);

    EXPECT_TRUE(found(path("missing")).empty());
    EXPECT_TRUE(found(path("a.mid")).empty());  // a file, not a folder
    // Entries already in the list stay and new ones follow them.
    std::vector<std::string> out = {"kept"};
    collect_music_files(path("missing"), out, 0);
    EXPECT_EQ(out, std::vector<std::string>{"kept"});
}

// A song with no tempo event, at 480 ticks a beat. The piano note lasts 480 ticks, one beat; the
// drum hits last 120 ticks, a quarter beat, and the second starts at 120 + 360 = 480, beat 1.
std::vector<std::uint8_t> untimed_song() {
    MidiTrack piano;
    // The program change marks this track as melodic; the drum track has none, which the test
    // below counts on for exactly one drum flag.
    piano.raw(0, {0xC0, 0}).on(0, 0, 60, 100).off(480, 0, 60).end();
    MidiTrack drums;
    drums.on(0, 9, 36, 100).off(120, 9, 36).on(360, 9, 38, 100).off(120, 9, 38).end();
    return midi_file(1, 480, {piano, drums});
}

TEST_F(MusicLibrary, AFileWithoutATempoReadsAt120AndBadFilesGiveNothing) {
    touch("song.mid", untimed_song());
    const auto got = music_file_tracks(path("song.mid"));
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->tempo, 120.0);
    ASSERT_EQ(got->tracks.size(), 2u);
    EXPECT_EQ(std::count_if(got->tracks.begin(), got->tracks.end(),
                            [](const StyleTrack& t) { return t.drums; }),
              1);

    // Three different ways to get nothing: bytes that do not import, a path that does not exist,
    // and a folder in place of a file.
    touch("text.mid", {'h', 'e', 'l', 'l', 'o'});
    EXPECT_FALSE(music_file_tracks(path("text.mid")).has_value());
    EXPECT_FALSE(music_file_tracks(path("missing.mid")).has_value());
    EXPECT_FALSE(music_file_tracks(dir_.string()).has_value());

    // The same song padded with zeros still reads; grown (sparsely) past the size limit it is
    // passed over unread.
    touch("huge.mid", untimed_song());
    // Shows first that padding alone does no harm, so the refusal after the next resize comes from
    // the size.
    fs::resize_file(path("huge.mid"), 4096);
    EXPECT_TRUE(music_file_tracks(path("huge.mid")).has_value());
    // One byte past the limit: 67,108,864 + 1.
    fs::resize_file(path("huge.mid"), kMusicFileLimit + 1);
    EXPECT_FALSE(music_file_tracks(path("huge.mid")).has_value());
}

// The key a Standard MIDI File's first key-signature event states, as the style fields name it.
std::string key_signature_name(const std::vector<std::uint8_t>& bytes) {
    // Indexed by the count of sharps plus 7: seven flats (-7) give place 0, "Cb"; two sharps give
    // place 9, "D".
    static constexpr std::array<const char*, 15> kMajor = {
        "Cb", "Gb", "Db", "Ab", "Eb", "Bb", "F", "C", "G", "D", "A", "E", "B", "F#", "C#"};
    // The bound keeps bytes[i + 4] in range, and adding to i avoids the unsigned wrap that size()
    // - 5 would have on a short file.
    for (std::size_t i = 0; i + 5 <= bytes.size(); ++i) {
        // A key-signature event is FF 59 02, then the count of sharps and the mode, where 0 is
        // major.
        if (bytes[i] != 0xFF || bytes[i + 1] != 0x59 || bytes[i + 2] != 2) continue;
        // Flats are stored as negative bytes, so the cast to a signed type matters: 0xFF is -1,
        // one flat, "F".
        const int sharps = static_cast<std::int8_t>(bytes[i + 3]);
        if (sharps < -7 || sharps > 7 || bytes[i + 4] != 0) return "(not a major key)";
        return std::string(kMajor[static_cast<std::size_t>(sharps + 7)]) + " major";
    }
    return "(no key signature)";
}

// A tune in D major written by abc2midi, an independent writer: read with its tempo (90 a
// quarter note, which the file stores as 666,666 microseconds) and described in its own key.
TEST_F(MusicLibrary, AnAbcTuneWrittenByAbc2midiIsDescribedInItsKeyAndTempo) {
    if (!have_program("abc2midi")) GTEST_SKIP() << "abc2midi (abcmidi) is not installed";
    std::ofstream(path("tune.abc")) << "X:1\nT:Morning\nM:4/4\nL:1/8\nQ:1/4=90\nK:D\n"
                                       "D2F2 A2d2|f2e2 d2A2|B2G2 E2F2|A4 A4|\n"
                                       "d2c2 B2A2|G2F2 E2D2|F2E2 D2C2|D8|]\n";
    // Error output is folded into `out`, so the assertion below can show why the program failed.
    const auto [out, status] =
        run_command_output("cd '" + dir_.string() + "' && abc2midi tune.abc -o tune.mid 2>&1");
    ASSERT_EQ(status, 0) << out;
    std::ifstream in(path("tune.mid"), std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    const std::string key = key_signature_name(bytes);
    // Settles what the file itself states before the description is held against it.
    ASSERT_EQ(key, "D major");

    const auto got = music_file_tracks(path("tune.mid"));
    ASSERT_TRUE(got.has_value());
    // 60,000,000 / 666,666 is about 90.00009, and the tolerance is narrow enough to tell that from
    // a plain 90.
    EXPECT_NEAR(got->tempo, 90.0001, 0.00001);
    ASSERT_FALSE(got->tracks.empty());
    // front() is valid here because tracks without notes were dropped on import.
    EXPECT_EQ(got->tracks[0].notes.front().key, 62);  // D, then F# and A
    const StyleDescription style = describe_style(got->tracks, got->tempo);
    // The tempo of 90.00009 must appear as plain "90" in the fields, right after the key.
    EXPECT_TRUE(style.fields.starts_with("key=" + key + ";bpm=90;")) << style.fields;
    EXPECT_EQ(spec_text_value(style.fields, "key"), key);
}

}  // namespace zunt::daw::music_library_test
