/*
 * Checks how audio files are named, decoded, found and remembered, using small files written into
 * a temporary folder. Most tests go through project_audio_fetch or audio_map_get with a fresh
 * AudioMap, then compare record pointers and the map's decode count to tell a shared record from a
 * second decode. Files that could be confused hold different sample values, so the first sample
 * shows which one was read. Tests of relative paths move the process's working directory, which
 * the fixture puts back afterwards.
 */
#include "zunt/daw/shared_audio.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <cmath>
#include <fstream>
#include <limits>

#include "zunt/daw/testing/alloc_count_for_tests.hpp"
#include "zunt/common/test_dir.hpp"
#include "zunt/music/flac_builder.hpp"
#include "zunt/music/wav_builder.hpp"

namespace zunt::daw {
namespace {

namespace fs = std::filesystem;
using music::testing::raw_f32;
using music::testing::wav_file;
using music::testing::WavFormat;

// A stereo float WAV of `frames` frames whose left channel holds `marker` throughout.
void write_wav(const std::string& path, float marker, std::size_t frames = 16, int rate = 8000) {
    std::vector<std::uint64_t> samples;
    for (std::size_t i = 0; i < frames; ++i) {
        samples.push_back(raw_f32(marker));
        // The right channel holds the negated marker, so swapped or mixed channels would show.
        // Samples are interleaved: 16 frames make 32 values.
        samples.push_back(raw_f32(-marker));
    }
    fs::create_directories(fs::path(path).parent_path());
    auto bytes = wav_file(WavFormat::Float, 32, 2, rate, samples);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Saves the working directory around each test. It belongs to the whole process, so a test that
// left it moved would change what relative paths mean in the tests after it.
class SharedAudioTest : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        old_cwd_ = fs::current_path();
    }
    void TearDown() override {
        // Put back before the base teardown, so that teardown does not run from inside a folder of
        // the test.
        fs::current_path(old_cwd_);
        TempDirTest::TearDown();
    }
    fs::path old_cwd_;
};

TEST(AudioStem, LastExtensionOffDotNamesWhole) {
    struct Case {
        const char* path;
        const char* stem;
    };
    // Only the last extension goes, a leading dot starts no extension, and the dot in the folder
    // "b.c" plays no part.
    for (Case c : {Case{"/x/take.01.wav", "take.01"}, Case{"/x/.hidden", ".hidden"},
                   Case{"..", ".."}, Case{"/x/", ""}, Case{"", ""}, Case{"kick", "kick"},
                   Case{"a/b.c/d.flac", "d"}}) {
        EXPECT_EQ(audio_stem(c.path), c.stem) << c.path;
    }
}

TEST_F(SharedAudioTest, DecodeKeepsStereoRateNameAndPath) {
    write_wav(path("take.01.wav"), 0.5f, 10, 22050);
    auto audio = audio_decode_file(path("take.01.wav"));
    ASSERT_TRUE(audio) << audio.error();
    EXPECT_EQ((*audio)->name, "take.01");
    EXPECT_EQ((*audio)->path, path("take.01.wav"));
    EXPECT_EQ((*audio)->rate, 22050u);
    // 10 frames of two channels.
    ASSERT_EQ((*audio)->samples.size(), 20u);
    EXPECT_EQ((*audio)->samples[0], 0.5f);
    EXPECT_EQ((*audio)->samples[1], -0.5f);
    EXPECT_TRUE((*audio)->renditions.renditions.empty());

    auto missing = audio_decode_file(path("none.wav"));
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("none.wav"), std::string::npos) << missing.error();
}

TEST_F(SharedAudioTest, DecodeRepairsSamplesNoSoundHas) {
    // Not finite: silence; finite but far past full scale: held at 30 dB over it; the rest as is.
    struct Case {
        float stored, decoded;
    };
    // The bound is 32, about 30.1 dB over full scale, so 31.5 lies just inside it and must come
    // through untouched.
    const float inf = std::numeric_limits<float>::infinity();
    for (const Case c : {Case{inf, 0}, Case{-inf, 0}, Case{std::nanf(""), 0}, Case{1e30f, 32},
                         Case{-1e30f, -32}, Case{31.5f, 31.5f}, Case{0.5f, 0.5f}}) {
        // The same path is rewritten for each case. That works because audio_decode_file reads the
        // file directly and no map can answer with an earlier case.
        write_wav(path("bad.wav"), c.stored, 4);
        auto audio = audio_decode_file(path("bad.wav"));
        ASSERT_TRUE(audio) << audio.error();
        EXPECT_EQ((*audio)->samples[0], c.decoded) << c.stored;
        // The negated value takes the same repair on the right channel. Where silence is expected
        // this compares with -0, which equals 0.
        EXPECT_EQ((*audio)->samples[1], -c.decoded) << c.stored;
    }
}

TEST_F(SharedAudioTest, OneFileUnderTwoSpellingsDecodesOnce) {
    write_wav(path("drums.wav"), 0.25f);
    AudioMap map;
    // All three spellings lead to one canonical path and so to one key; equal pointers prove that
    // the record is shared, not merely equal in content.
    auto a = project_audio_fetch("drums.wav", dir_.string(), map);
    auto b = project_audio_fetch("./drums.wav", dir_.string(), map);
    auto c = project_audio_fetch(path("drums.wav"), std::nullopt, map);
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
    EXPECT_EQ(map.decodes, 1u);
}

TEST_F(SharedAudioTest, TheDocumentFolderComesBeforeTheWorkingDirectory) {
    write_wav(path("cwd/audio/kick.wav"), 0.1f);
    write_wav(path("song1/audio/kick.wav"), 0.2f);
    write_wav(path("song2/audio/kick.wav"), 0.3f);
    // The working directory has a kick of its own at the same relative path, so a search that
    // began there would return 0.1 for both songs.
    fs::current_path(path("cwd"));
    AudioMap map;
    auto first = project_audio_fetch("audio/kick.wav", path("song1"), map);
    auto second = project_audio_fetch("audio/kick.wav", path("song2"), map);
    auto plain = project_audio_fetch("audio/kick.wav", std::nullopt, map);
    ASSERT_TRUE(first && second && plain);
    EXPECT_EQ(first->samples[0], 0.2f) << "the project's own file, not the working directory's";
    EXPECT_EQ(second->samples[0], 0.3f) << "a second project with the same text finds its own";
    EXPECT_EQ(plain->samples[0], 0.1f);
    EXPECT_EQ(resolve_project_path("audio/kick.wav", path("song1")), path("song1/audio/kick.wav"));
    // Without a base the path comes back as written, not made absolute.
    EXPECT_EQ(resolve_project_path("audio/kick.wav", std::nullopt), "audio/kick.wav");
}

TEST_F(SharedAudioTest, AFileBelowTheAudioFolderIsFoundByName) {
    write_wav(path("song/audio/a.wav"), 0.4f);
    AudioMap map;
    // Neither song/loops/a.wav nor loops/a.wav exists, so the third candidate, the bare name in
    // the song's audio folder, is the one found.
    auto audio = project_audio_fetch("loops/a.wav", path("song"), map);
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->path, path("song/audio/a.wav"));
    EXPECT_EQ(project_audio_fetch("loops/a.wav", path("song"), map), audio);
    EXPECT_EQ(map.decodes, 1u);
}

TEST_F(SharedAudioTest, AFileChangedOnDiskIsDecodedAgain) {
    write_wav(path("v.wav"), 0.5f, 16);
    AudioMap map;
    auto before = project_audio_fetch(path("v.wav"), std::nullopt, map);
    // The length changes along with the marker: 24 frames hold 192 bytes of samples against 128,
    // so the key differs even if both writes get the same modification time.
    write_wav(path("v.wav"), 0.75f, 24);
    auto after = project_audio_fetch(path("v.wav"), std::nullopt, map);
    ASSERT_TRUE(before && after);
    EXPECT_NE(before, after);
    EXPECT_EQ(after->samples[0], 0.75f);
    EXPECT_EQ(before->samples[0], 0.5f) << "a clip holding the old decode keeps it";
}

// A 58 KB FLAC that states no length and whose blocks would decode to past the frame bound fails
// with the decoder's reason before its frames take much memory, and the failure is kept for the
// file: every spelling and every clip naming it cost one decode, until the file changes.
TEST_F(SharedAudioTest, AFailureIsRememberedUntilTheFileChanges) {
    const auto flac = music::testing::flac_constant_blocks(4200);
    std::ofstream(path("x"), std::ios::binary)
        .write(reinterpret_cast<const char*>(flac.data()),
               static_cast<std::streamsize>(flac.size()));
    // The spellings below are relative, so the file has to be in the working directory.
    fs::current_path(dir_);
    AudioMap map;
    // Set to zero before counting starts, and counting stops before the checks, so only the
    // failing decode is measured.
    testing_alloc::bytes() = 0;
    testing_alloc::counting() = true;
    const auto first = audio_map_get("x", map);
    testing_alloc::counting() = false;
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error(), "audio too long for its size: more than 2048 frames per byte of flac");
    // 32 << 20 is 33,554,432 bytes.
    EXPECT_LT(testing_alloc::bytes(), std::size_t{32} << 20);
    for (const char* spelling : {"x", "./x", ".//x"}) {
        const auto again = audio_map_get(spelling, map);
        ASSERT_FALSE(again) << spelling;
        EXPECT_EQ(again.error(), first.error()) << spelling;
    }
    // The candidates with the base and without it are the same file and meet the remembered
    // failure; the one in the audio folder does not exist. None of them adds a decode.
    EXPECT_EQ(project_audio_fetch("x", dir_.string(), map), nullptr);
    EXPECT_EQ(map.decodes, 1u);

    // A WAV now replaces the FLAC under the same name. Its size differs, so its key does too, and
    // the old failure no longer answers.
    write_wav(path("x"), 0.5f);
    const auto now = audio_map_get("./x", map);
    ASSERT_TRUE(now) << now.error();
    EXPECT_EQ((*now)->samples[0], 0.5f);
    EXPECT_EQ(map.decodes, 2u);
}

TEST_F(SharedAudioTest, NothingDecodableLeavesTheMapAlone) {
    std::ofstream(path("bad.wav")) << "not audio";
    AudioMap map;
    // The file exists and gets a key, so its failure is stored; the missing file has no key, and
    // the empty path yields no candidates at all.
    EXPECT_EQ(project_audio_fetch("bad.wav", dir_.string(), map), nullptr);
    EXPECT_EQ(project_audio_fetch("missing.wav", dir_.string(), map), nullptr);
    EXPECT_EQ(project_audio_fetch("", dir_.string(), map), nullptr);
    EXPECT_TRUE(map.files.empty());
    EXPECT_EQ(map.failures.size(), 1u);  // bad.wav; a missing file has nothing to remember
}

TEST_F(SharedAudioTest, ResolvingAProjectPath) {
    write_wav(path("song/fx/ir.wav"), 0.5f);
    // Makes "song/fx/ir.wav" reachable from the working directory. With the base it would be
    // song/song/fx/ir.wav, which does not exist, so the path as written is the one that matches.
    fs::current_path(dir_);
    const std::string base = path("song");
    struct Case {
        std::string path;
        std::optional<std::string> base;
        std::string expected;
    };
    // A path found nowhere comes back unchanged, and a base with a trailing slash gives no double
    // slash.
    for (const Case& c : {Case{"", base, ""}, Case{"nowhere.wav", base, "nowhere.wav"},
                          Case{"nowhere.wav", std::nullopt, "nowhere.wav"},
                          Case{"/no/such/file.wav", base, "/no/such/file.wav"},
                          Case{"fx/ir.wav", base, base + "/fx/ir.wav"},
                          Case{"fx/ir.wav", base + "/", base + "/fx/ir.wav"},
                          Case{"song/fx/ir.wav", base, "song/fx/ir.wav"},
                          Case{"song/fx/ir.wav", std::nullopt, "song/fx/ir.wav"}}) {
        EXPECT_EQ(resolve_project_path(c.path, c.base), c.expected) << c.path;
    }
}

}  // namespace
}  // namespace zunt::daw
