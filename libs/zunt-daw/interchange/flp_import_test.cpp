/*
 * Checks the FL Studio import from the outside: name guesses, the sample search in a temporary
 * folder tree, and whole songs laid out from projects built in memory. Several song tests start
 * from one_pattern and note_at, which share a scale of 1,000 ticks a beat, then add playlist items
 * and look at the tracks read_flp returns. A randomised test compares the placing with a slower
 * walk written out here, which spells out the clip rules. The last test sends built file bytes
 * through import_music_file and read_flp_automation.
 */
#include "flp_import.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>

#include "flp_builder.hpp"
#include "zunt/common/test_dir.hpp"

namespace zunt::daw {
namespace {

namespace fs = std::filesystem;

// Some table words match anywhere inside a word, others only as a whole word: SD_01 splits into sd
// and 01 and gives 38, while sdx gives nothing. Low is asked before high, so Floor tom high is 41
// and not 48.
TEST(FlpNames, DrumKeys) {
    const std::pair<const char*, std::optional<std::uint8_t>> cases[] = {
        {"Open Hat 2", 46},
        {"OH", 46},
        {"Hihat closed", 42},
        {"Low Tom", 41},
        {"Tom Hi", 48},
        {"Mid Tom", 45},
        {"Floor tom high", 41},
        {"Snare Clap", 38},
        {"SD_01", 38},
        {"sdx", std::nullopt},
        {"BD", 36},
        {"BDrum", std::nullopt},
        {"Perc Loop", 75},
        {"Vocal chop", std::nullopt},
        {"", std::nullopt},
        {"KICK_01 (Hard).wav", 36},
        {"C:\\Samples\\Rim 2.wav", 37},
        {"Crash", 49},
    };
    for (const auto& [text, key] : cases) EXPECT_EQ(flp_drum_key(text), key) << text;
    EXPECT_EQ(name_words("Kick_01 (Hard).wav"),
              (std::vector<std::string>{"kick", "01", "hard", "wav"}));
    EXPECT_EQ(name_words("ÄRGER—Straße"), (std::vector<std::string>{"ärger", "straße"}));
}

// Needles match inside words, so 808kick gets 38 without being split. The plugin's words are
// searched along with the name's, so Harp Pluck turns a track called Lead into 46.
TEST(FlpNames, Programs) {
    struct Case {
        const char* name;
        const char* plugin;
        int program;
    };
    const Case cases[] = {
        {"", "", 81},          {"Electric Piano", "", 0}, {"Lead", "Sytrus", 81},
        {"Strings", "", 48},   {"808kick", "", 38},       {"Bassline", "", 38},
        {"Steps", "", 4},      {"Subpad", "", 38},        {"Lead", "Harp Pluck", 46},
        {"Arp", "3x Osc", 82}, {"", "Organ", 16},
    };
    for (const Case& c : cases) EXPECT_EQ(flp_gm_program(c.name, c.plugin), c.program) << c.name;
}

// Runs in its own temporary working folder, which stands for the two install roots' base.
class FlpSampleSearch : public TempDirTest {
  protected:
    // The working folder belongs to the whole process, so the old one is kept and TearDown returns
    // to it before the base cleans up. The base runs first here because dir_ has to exist before
    // it can be entered.
    void SetUp() override {
        TempDirTest::SetUp();
        old_ = fs::current_path();
        fs::current_path(dir_);
    }
    void TearDown() override {
        fs::current_path(old_);
        TempDirTest::TearDown();
    }
    static void touch(const fs::path& p) {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "x";
    }
    fs::path old_;
};

TEST_F(FlpSampleSearch, CandidatesInOrder) {
    const std::string songs = (dir_ / "songs").string();
    touch(dir_ / "songs/kick.wav");
    touch(dir_ / "songs/Samples/kick.wav");
    touch(dir_ / "songs/Samples/snare.wav");
    // The backslash is part of this file's own name on POSIX; finding it below shows that the
    // stored path is tried as it stands before backslashes count as separators.
    touch(dir_ / "odd\\name.wav");
    const std::string win = "C:\\Users\\me\\Samples\\kick.wav";
    EXPECT_EQ(find_flp_sample(win, songs), songs + "/kick.wav");
    // The trailing backslash is dropped before the last name is taken, and snare.wav exists only
    // under Samples, so the third candidate answers.
    EXPECT_EQ(find_flp_sample("C:\\Users\\me\\snare.wav\\", songs), songs + "/Samples/snare.wav");
    EXPECT_EQ(find_flp_sample(path("odd\\name.wav"), songs), path("odd\\name.wav"));
    EXPECT_EQ(find_flp_sample("C:\\Users\\me\\..", songs), std::nullopt);
    EXPECT_EQ(find_flp_sample("C:\\x\\Samples", (dir_ / "songs").string()),
              std::nullopt);  // a folder
    EXPECT_EQ(find_flp_sample(win, std::nullopt), std::nullopt);
    EXPECT_EQ(find_flp_sample("", songs), std::nullopt);
    EXPECT_EQ(find_flp_sample("kick.wav", std::string()), std::nullopt);  // the working folder
    touch(dir_ / "kick.wav");
    // Joining an empty project folder with kick.wav gives plain kick.wav, which resolves against
    // the working folder.
    EXPECT_EQ(find_flp_sample("C:\\kick.wav", std::string()), "kick.wav");
}

TEST_F(FlpSampleSearch, InstallFolders) {
    const std::string stored = "%ROOT%\\Data\\Drums\\Kick.wav";
    EXPECT_EQ(find_flp_sample(stored, std::nullopt), std::nullopt);  // no install roots here
    // Without the space, FLStudio does not begin with "fl studio", so the folder is passed over
    // although the file is in it.
    touch(dir_ / "C:/Program Files/Image-Line/FLStudio/Data/Drums/Kick.wav");
    EXPECT_EQ(find_flp_sample(stored, std::nullopt), std::nullopt);
    touch(dir_ / "C:/Program Files (x86)/Image-Line/FL Studio/Data/Drums/Kick.wav");
    EXPECT_EQ(find_flp_sample(stored, std::nullopt),
              "C:/Program Files (x86)/Image-Line/FL Studio/Data/Drums/Kick.wav");
    touch(dir_ / "C:/Program Files/Image-Line/FL Studio 21/Data/Drums/Kick.wav");
    EXPECT_EQ(find_flp_sample(stored, std::nullopt),
              "C:/Program Files/Image-Line/FL Studio 21/Data/Drums/Kick.wav");
    // With one percent sign the placeholder has no end, so no rest of the path can be cut out and
    // the install folders add nothing.
    EXPECT_EQ(find_flp_sample("%ROOT\\Data\\Drums\\Kick.wav", std::nullopt), std::nullopt);
}

FlpChannel chan(std::uint8_t kind, std::string name = "", std::string sample = "",
                std::string default_plugin = "") {
    FlpChannel c;
    c.kind = kind;
    c.name = std::move(name);
    c.sample_path = std::move(sample);
    c.default_plugin_name = std::move(default_plugin);
    return c;
}

// Projects built as records, 1,000 ticks a beat.
FlpNote note_at(double beat, std::uint16_t channel, double length = 1, std::uint16_t key = 60,
                std::uint8_t velocity = 100) {
    // The record wants key before channel while the parameters have them the other way round. The
    // casts drop fractions of a tick; beat 1.9 becomes tick 1900.
    return {static_cast<std::uint32_t>(beat * 1000), static_cast<std::uint32_t>(length * 1000), key,
            channel, velocity};
}

// ppq must stay at note_at's 1,000 or beats and ticks drift apart. The pattern has id 1, so
// playlist items name it as 0x5001, and Lead suggests no drum key, so the channel gets a melodic
// track.
FlpProject one_pattern(std::vector<FlpNote> notes) {
    FlpProject p;
    p.ppq = 1000;
    p.channels[0] = chan(2, "Lead");
    p.patterns[1].notes = std::move(notes);
    return p;
}

// Keeps the track's own order without sorting, so comparisons also check the order in which notes
// were placed.
std::vector<double> starts(const ImportedTrack& t) {
    std::vector<double> out;
    for (const Note& n : t.notes) out.push_back(n.start);
    return out;
}

TEST(FlpImport, PatternsAlongThePlaylist) {
    struct Case {
        double clip;  // beats over a 4-beat pattern with notes at 0, 1.9 and 2
        std::vector<double> starts;
    };
    // The last note ends at beat 3, so the pattern fills one 4-beat bar. 8 beats give two passes,
    // and 12.002 / 4 = 3.0005 is close enough to a whole number for three. 6 / 4 = 1.5 is not, so
    // one uncut pass plays. 2 is shorter than the pattern and cuts it, dropping the note that
    // starts exactly on beat 2.
    const Case cases[] = {
        {8, {0, 1.9, 2, 4, 5.9, 6}},
        {12.002, {0, 1.9, 2, 4, 5.9, 6, 8, 9.9, 10}},
        {6, {0, 1.9, 2}},
        {2, {0, 1.9}},
    };
    for (const Case& c : cases) {
        FlpProject p = one_pattern({note_at(0, 0), note_at(1.9, 0), note_at(2, 0)});
        p.playlist.push_back({0, static_cast<std::uint32_t>(c.clip * 1000), 0x5001});
        p.playlist.push_back({0, 4000, 0x5009});  // a missing pattern
        auto song = read_flp(p, "song.flp");
        ASSERT_TRUE(song) << song.error();
        ASSERT_EQ(song->tracks.size(), 1u);
        const auto got = starts(song->tracks[0]);
        ASSERT_EQ(got.size(), c.starts.size()) << c.clip;
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.starts[i], 1e-9);
    }
    FlpProject many = one_pattern({note_at(0, 0)});
    // 8,000 beats over a 4-beat pattern would be 2,000 passes; one clip is held to 256, with one
    // note each.
    many.playlist.push_back({0, 8'000'000, 0x5001});  // 2,000 bars over one
    EXPECT_EQ(read_flp(many, "song.flp")->tracks[0].notes.size(), 256u);
}

// Patterns follow each other in id order, each taking whole bars. Pattern 1 takes beats 0 to 8, so
// pattern 3 starts at 8 and its notes land on 8 and 9. The note on channel 9 is dropped because
// the project has no such channel.
TEST(FlpImport, PatternsEndToEndWithoutPlaylist) {
    FlpProject p = one_pattern({note_at(4, 0)});  // ends at 5: 8 beats
    p.patterns[0];                                // no notes: left out
    // Out-of-range values are pulled in: key 200 becomes 127, length 0 becomes 0.03 beats,
    // velocity 0 becomes 0.05 and velocity 255 becomes 1.
    p.patterns[3].notes = {note_at(0, 0, 0, 200, 0), note_at(1, 0, 1, 64, 255), note_at(0, 9)};
    auto song = read_flp(p, "song.flp");
    ASSERT_TRUE(song);
    const ImportedTrack& t = song->tracks[0];
    EXPECT_EQ(starts(t), (std::vector<double>{4, 8, 9}));
    EXPECT_EQ(t.notes[1].key, 127);
    EXPECT_FLOAT_EQ(t.notes[1].length, 0.03);
    EXPECT_FLOAT_EQ(t.notes[1].velocity, 0.05f);
    EXPECT_FLOAT_EQ(t.notes[2].velocity, 1.0f);
    EXPECT_EQ(t.name, "Lead");
    EXPECT_EQ(t.program, 81);
    EXPECT_EQ(t.channel, 0);
    EXPECT_FLOAT_EQ(t.level, 0.9f);
    EXPECT_TRUE(t.named && t.melodic);
    EXPECT_EQ(song->length_beats, 10);
}

// A cut keeps the notes that start before it in file order, however the file orders them; clips
// cut to nothing cost a look each, not a look at every note of their pattern.
TEST(FlpImport, CutClipsLookOnlyAtWhatTheyKeep) {
    // Looking at every note for each clip would take about 2,000 * 4,000 = 8 million steps; the
    // bound checked at the end is 2 * (6 + 1 + 4,000) = 8,014.
    constexpr std::uint32_t kNotes = 2'000, kEmptyClips = 4'000;
    std::vector<FlpNote> notes;
    for (std::uint32_t i = 0; i < kNotes; ++i)  // beats 0, 7, 14, ... modulo 2000: each once
        notes.push_back(note_at(i * 7 % kNotes, 0, 0.5));
    FlpProject p = one_pattern(notes);
    // Note 286 falls on 2,002 % 2,000 = beat 2 and note 1143 on 8,001 % 2,000 = beat 1, so file
    // order keeps 0, 2, 1.
    p.playlist.push_back({0, 3000, 0x5001});  // cut before beat 3
    for (std::uint32_t i = 0; i < kEmptyClips; ++i)
        p.playlist.push_back({3'000'000 + i * 1000, 0, 0x5001});
    std::uint64_t steps = 0;
    import_note_steps_for_tests = &steps;
    auto song = read_flp(p, "song.flp");
    // Cleared before the first assertion, since a failing ASSERT returns at once and would leave
    // the pointer aimed at a dead local.
    import_note_steps_for_tests = nullptr;
    ASSERT_TRUE(song) << song.error();
    EXPECT_EQ(starts(song->tracks[0]), (std::vector<double>{0, 2, 1}));  // notes 0, 286, 1143
    // Two walks, each looking at the three kept notes, at most one note past the cut beside each
    // and one more, and at one note per empty clip.
    EXPECT_LE(steps, 2 * (2 * 3 + 1 + kEmptyClips));
}

// The placing agrees with the plain walk over every note of every pass on random projects:
// unordered and equal positions, clips that repeat, cut, fall short by a hair, or miss.
TEST(FlpImport, PlacingMatchesThePlainWalk) {
    // The fixed seed gives the same projects in each run, so a failing round can be repeated. The
    // unsigned product wraps at 32 bits, and the low 8 bits are shifted out because they repeat
    // with short periods. n must not be 0.
    std::uint32_t seed = 99;
    const auto next = [&](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (int round = 0; round < 100; ++round) {
        FlpProject p;
        p.ppq = 96;
        for (std::uint16_t ch = 0; ch < 3; ++ch)
            p.channels[ch] = chan(2, fmt::format("Lead {}", ch));
        for (std::uint16_t id = 1; id <= 3; ++id) {
            auto& notes = p.patterns[id].notes;
            const std::uint32_t count = next(40);
            for (std::uint32_t i = 0; i < count; ++i)
                notes.push_back({next(2) ? next(1500) : next(8) * 96, next(300),
                                 static_cast<std::uint16_t>(40 + next(40)),
                                 static_cast<std::uint16_t>(next(3)), 100});
        }
        const std::uint32_t items = 1 + next(12);
        for (std::uint32_t i = 0; i < items; ++i) {
            // Zero cuts a clip to nothing, and 16 or 32 beats can fit whole passes. The extra tick
            // tests the tolerance: over a 16-beat pattern the ratio is 2.0007, still two passes,
            // but over an 8-beat one it is 4.0013, which leaves one.
            const std::uint32_t lengths[] = {0, next(2000), 16 * 96, 32 * 96 + next(2), next(9000)};
            // The first item names a pattern, so the patterns are never laid end to end.
            p.playlist.push_back({next(20'000), lengths[next(5)],
                                  static_cast<std::uint16_t>(0x5001 + next(i == 0 ? 3 : 4))});
        }
        // The plain walk: every note of every pass, each tested against the clip's cut.
        std::map<std::uint16_t, std::vector<double>> want;
        for (const FlpPlaylistItem& item : p.playlist) {
            const auto id = static_cast<std::uint16_t>(item.item_index - kFlpItemBase);
            if (!p.patterns.contains(id)) continue;
            const auto& notes = p.patterns[id].notes;
            double end = 0;
            for (const FlpNote& n : notes)
                end = std::max(end, (static_cast<double>(n.position) + n.length) / p.ppq);
            // Rounds the last note end up to whole 4-beat bars: 4.0 stays 4, 4.1 becomes 8, and an
            // empty pattern still takes 4.
            const double lp = std::max(4.0 * std::ceil(end / 4.0), 4.0);
            const double start = item.position / p.ppq, length = item.length / p.ppq;
            std::size_t passes = 1;
            double cut = std::numeric_limits<double>::infinity();
            if (length > lp + 1e-6) {
                // The ratio may miss a whole number on either side, so both ends of the fraction
                // are tested: 1.9995 and 2.0005 both mean 2 passes.
                const double r = length / lp, f = r - std::floor(r);
                if (f < 0.001 || f > 0.999)
                    passes = static_cast<std::size_t>(std::min(std::round(r), 256.0));
            } else if (length < lp) {
                // The hair taken off keeps out a note that starts exactly at the clip's end, even
                // when rounding in the sums puts it slightly below.
                cut = start + length - 1e-9;
            }
            for (std::size_t k = 0; k < passes; ++k)
                for (const FlpNote& n : notes) {
                    // The lists are compared for exact equality, so the order of these additions
                    // matters: another grouping could differ in the last bit.
                    const double at = start + static_cast<double>(k) * lp + n.position / p.ppq;
                    if (at < cut) want[n.channel].push_back(at);
                }
        }
        auto song = read_flp(p, "song.flp");
        if (want.empty()) {
            EXPECT_FALSE(song) << round;
            continue;
        }
        ASSERT_TRUE(song) << song.error();
        ASSERT_EQ(song->tracks.size(), want.size()) << round;
        std::size_t t = 0;
        for (const auto& [ch, list] : want) EXPECT_EQ(starts(song->tracks[t++]), list) << round;
    }
}

class FlpImportFiles : public TempDirTest {};

TEST_F(FlpImportFiles, ChannelsBecomeTracks) {
    std::ofstream(path("kick.wav")) << "x";
    std::ofstream(path("loop.wav")) << "x";
    FlpProject p = one_pattern({});
    p.channels.clear();
    // Channels 0, 1 and 2 share one Drums track; the FPC channel joins it by its plugin although
    // it has no name. Channel 3 is also called Hat, but as kind 3 it keeps a track of its own.
    p.channels[0] = chan(0, "Kick", "C:\\s\\kick.wav");
    p.channels[1] = chan(2, "", "", "FPC");
    p.channels[2] = chan(2, "Hat");
    p.channels[3] = chan(3, "Hat");
    p.channels[4] = chan(2);
    p.channels[5] = chan(0, "", "C:\\s\\loop.wav");
    p.channels[6] = chan(0, "Lead", "lost.wav");
    p.channels[7] = chan(4, "Loop", "loop.wav");
    p.channels[8] = chan(4, "Unused", "loop.wav");
    p.channels[9] = chan(5, "Auto");
    auto& notes = p.patterns[1].notes;
    for (std::uint16_t ch = 0; ch < 10; ++ch) notes.push_back(note_at(ch * 0.25, ch, 1, 70));
    notes.push_back(note_at(3, 40));  // no such channel
    // Index 7 lies below 0x5000 and names the audio clip channel directly. No item names a
    // pattern, so pattern 1 is still laid out by itself. Channel 8 is not placed and yields no
    // track.
    p.playlist.push_back({2000, 4000, 7});
    p.playlist.push_back({500, 4000, 7});
    p.tempo = 128.5;
    auto song = read_flp(p, path("song.flp"));
    ASSERT_TRUE(song) << song.error();
    std::vector<std::string> names;
    for (const ImportedTrack& t : song->tracks) names.push_back(t.name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"Drums", "Hat", "Channel 5", "Channel 6", "Lead", "Loop"}));
    const ImportedTrack& drums = song->tracks[0];
    EXPECT_FALSE(drums.melodic);
    EXPECT_EQ(drums.channel, 9);
    ASSERT_EQ(drums.notes.size(), 3u);
    EXPECT_EQ(drums.notes[0].key, 36);  // the drum key before the sample search
    EXPECT_EQ(drums.notes[1].key, 70);  // FPC: unchanged
    EXPECT_EQ(drums.notes[2].key, 42);
    EXPECT_EQ(song->tracks[1].channel, 0);
    EXPECT_EQ(song->tracks[2].channel, 1);
    EXPECT_EQ(song->tracks[3].audio_clips.size(), 1u);  // a sampler whose sample is here
    EXPECT_EQ(song->tracks[3].audio_clips[0].path, path("loop.wav"));
    EXPECT_EQ(song->tracks[4].channel, 0);  // its sample was not found
    const auto& clips = song->tracks[5].audio_clips;
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(clips[0].start, 2);
    EXPECT_EQ(clips[1].start, 0.5);
    EXPECT_EQ(song->tempo, 128.5);
    ASSERT_EQ(song->tempo_map.size(), 1u);
    EXPECT_EQ(song->tempo_map[0].bpm, 128.5);
}

TEST(FlpImport, ErrorsAndTempos) {
    FlpProject lost;
    lost.channels[2] = chan(4, "", "C:\\nowhere\\loop.wav");
    lost.playlist.push_back({0, 96, 2});
    EXPECT_EQ(read_flp(lost, "").error(),
              "the project only uses samples that could not be found (1)");
    EXPECT_EQ(read_flp(FlpProject{}, "x.flp").error(),
              "no notes or audio clips found in this project");
    // A tempo outside the accepted range is dropped without failing the import.
    for (double tempo : {19.99, 400.5, 0.0}) {
        FlpProject p = one_pattern({note_at(0, 0)});
        p.tempo = tempo;
        auto song = read_flp(p, "song.flp");
        EXPECT_FALSE(song->tempo);
        EXPECT_TRUE(song->tempo_map.empty());
    }
    // The number in a made-up name is the channel id plus one, not the track's place: id 3 becomes
    // Channel 4 though it is the second track.
    FlpProject unnamed = one_pattern({note_at(0, 0), note_at(1, 3)});
    unnamed.channels[0] = chan(2);
    unnamed.channels[3] = chan(2);
    auto song = read_flp(unnamed, "song.flp");
    ASSERT_EQ(song->tracks.size(), 2u);
    EXPECT_EQ(song->tracks[0].name, "Channel 1");
    EXPECT_EQ(song->tracks[1].name, "Channel 4");
}

// The committed beat.flp of the script cases comes from here: with ZUNT_WRITE_FLP_FIXTURE set,
// the test also writes the project to that path.
TEST_F(FlpImportFiles, BeatProjectEndToEnd) {
    const testing::FlpBytes bytes = testing::flp_beat_project();
    if (const char* out = std::getenv("ZUNT_WRITE_FLP_FIXTURE"))
        std::ofstream(out, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    // The sample has to exist before the import, as the search looks for it on disk. beat.flp
    // itself is not written to this folder: its bytes are passed in, and its path supplies the
    // folder to search.
    fs::create_directories(dir_ / "Samples");
    std::ofstream(path("Samples/loop.wav")) << "x";
    auto song = import_music_file(path("beat.flp"), bytes);
    ASSERT_TRUE(song) << song.error();
    ASSERT_EQ(song->tracks.size(), 3u);
    const ImportedTrack& drums = song->tracks[0];
    EXPECT_EQ(drums.name, "Drums");
    ASSERT_EQ(drums.notes.size(), 12u);  // the bar twice: four FPC notes and two kicks each time
    EXPECT_EQ(std::ranges::count(drums.notes, 36, &Note::key), 4);
    EXPECT_EQ(song->tracks[1].name, "Sub Bass");
    EXPECT_EQ(song->tracks[1].program, 38);
    EXPECT_EQ(song->tracks[1].source_instrument, "Sytrus");
    EXPECT_EQ(song->tracks[1].notes.size(), 4u);
    EXPECT_EQ(song->tracks[2].name, "Loop");
    ASSERT_EQ(song->tracks[2].audio_clips.size(), 1u);
    EXPECT_EQ(song->tracks[2].audio_clips[0].path, path("Samples/loop.wav"));
    EXPECT_EQ(song->tempo, 128.5);
    const auto lanes = read_flp_automation(bytes);
    ASSERT_EQ(lanes.size(), 1u);
    EXPECT_EQ(lanes[0].name, "Sytrus - Filter cutoff");
    EXPECT_EQ(lanes[0].target, "Sytrus");
    EXPECT_EQ(lanes[0].points.size(), 3u);
}

}  // namespace
}  // namespace zunt::daw
