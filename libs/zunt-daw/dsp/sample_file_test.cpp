/*
 * Checks how sample files are loaded, converted and cached, with a shell script standing in for
 * ffmpeg so that runs and their outcomes can be steered. The fixture fills a temporary folder with
 * the script and a ready WAV, then points the environment at them before a test loads anything. A
 * load that needs converting starts the script, which logs its arguments and acts as the current
 * mode says; the tests read back the result, the log and the cache folder. Environment changes are
 * stacked and undone newest first. Two tests need no fixture, and the last runs the real ffmpeg
 * where it is installed.
 */
#include "sample_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/process/child_process.hpp"
#include "platform/window/scoped_env.hpp"
#include "zunt/common/test_dir.hpp"
#include "zunt/daw/audio_file.hpp"
#include "zunt/music/wav_builder.hpp"

namespace zunt::daw::dsp {
namespace {

namespace fs = std::filesystem;
using platform::ScopedEnv;

// Stands in for ffmpeg: logs its arguments, one run a line, then does what FAKE_MODE says with
// the file after "-i" and the last argument.
constexpr const char* kFakeFfmpeg = R"(#!/bin/sh
PATH=/usr/bin:/bin
printf '%s\n' "$*" >> "$FAKE_LOG"
prev=; in=; out=
for a; do
  if [ "$prev" = "-i" ]; then in=${a#file:}; fi
  prev=$a; out=$a
done
case "$FAKE_MODE" in
  copy) cp "$FAKE_WAV" "$out" ;;
  sox) exec sox -t aiff "$in" -b 16 "$out" ;;
  fail) echo partial > "$out"; exit 1 ;;
  garbage) echo "not a wav file" > "$out" ;;
  hang) exec sleep 30 ;;
esac
)";

// Makes the parent folders first, since opening a stream does not, and replaces what the file
// held. Tests rely on that to rewrite a source with other bytes at the same path.
void write_bytes(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The samples are a constant level, since the tests tell one file from another by frame count and
// rate alone.
std::string wav_text(std::size_t frames, int rate) {
    auto bytes = music::testing::wav_levels(1, rate, frames, [](int) { return 1000; });
    return std::string(bytes.begin(), bytes.end());
}

bool can_execute(const char* path) {
    return ::access(path, X_OK) == 0;
}

// Runs a program to its end; true on exit status 0.
bool run(const std::vector<std::string>& argv) {
    // A program that cannot be started gives an empty result, which counts as a failed run just as
    // a bad exit status does.
    auto r = platform::run_child(argv, platform::ChildOutput::Null);
    return r && r->exit.success();
}

class SampleFileTest : public TempDirTest {
  protected:
    // The base class goes first, because the lines after it write into `dir_`. PATH is then cut
    // down to the folder of the script, so an ffmpeg installed on the machine is not found there.
    void SetUp() override {
        TempDirTest::SetUp();
        write_bytes(dir_ / "bin" / "ffmpeg", kFakeFfmpeg);
        // A file written by a stream has no execute permission, and without it the script could
        // not be started as a program.
        fs::permissions(dir_ / "bin" / "ffmpeg", fs::perms::owner_all);
        // 300 frames at 22050 Hz is a mark of its own: a test that reads these numbers knows that
        // its samples came through the converter in copy mode.
        write_bytes(dir_ / "converted.wav", wav_text(300, 22050));
        env_.emplace_back(std::make_unique<ScopedEnv>("PATH", path("bin").c_str()));
        env_.emplace_back(std::make_unique<ScopedEnv>("XDG_CACHE_HOME", path("cache").c_str()));
        env_.emplace_back(std::make_unique<ScopedEnv>("FAKE_LOG", path("runs.log").c_str()));
        env_.emplace_back(std::make_unique<ScopedEnv>("FAKE_WAV", path("converted.wav").c_str()));
        mode("copy");
        // The default fallbacks name system paths, so leaving them in would let an installed
        // ffmpeg run in the tests that expect none to be found.
        converter_.fallbacks.clear();
    }
    void TearDown() override {
        while (!env_.empty()) env_.pop_back();  // newest first, so each restores what it found
        TempDirTest::TearDown();
    }
    // Each call stacks another setting on top of the earlier ones instead of replacing them;
    // `TearDown` takes them off in reverse, back to what the process started with.
    void mode(const char* m) { env_.emplace_back(std::make_unique<ScopedEnv>("FAKE_MODE", m)); }
    // Gives one entry a run. A log that was never written fails to open and so reads as an empty
    // list, which is how the tests see that the converter did not start.
    std::vector<std::string> runs() const {
        std::ifstream in(dir_ / "runs.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    fs::path cache() const { return dir_ / "cache" / "zididuroded-samples"; }
    std::vector<std::string> cache_files() const {
        std::vector<std::string> names;
        // With the error code, a cache folder that does not exist gives an empty list instead of
        // an exception. The names are sorted below because a folder is listed in no fixed order.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(cache(), ec))
            names.push_back(e.path().filename());
        std::ranges::sort(names);
        return names;
    }
    // The cache name of a source as the loader forms it.
    std::string cache_name(const std::string& source) const {
        // Sixteen hex digits for the 64-bit hash and one place for the closing zero; smaller
        // hashes are padded with zeros to the same width.
        char hex[17];
        std::snprintf(
            hex, sizeof hex, "%016llx",
            static_cast<unsigned long long>(sample_cache_hash(source, fs::file_size(source))));
        return std::string(hex) + ".wav";
    }
    auto load(const std::string& p) { return load_sample_file_with(p, converter_); }

    std::vector<std::unique_ptr<ScopedEnv>> env_;
    SampleConverter converter_;
};

// Fixed results hold the hash still, since a change would give existing conversions new names and
// have them made again. The largest length sets all eight of its bytes, so a length cut to 32 bits
// would show.
TEST(SampleCacheHash, KnownValues) {
    struct Case {
        const char* path;
        std::uint64_t length;
        std::uint64_t hash;
    };
    for (Case c : {Case{"", 0, 0x47fe0d7eaf8e51e3}, Case{"/x/a.ape", 1234, 0x09bd1619a683e69c},
                   Case{"kit/tone.wav", ~std::uint64_t{0}, 0xaa9216e4ce3b5c5e}})
        EXPECT_EQ(sample_cache_hash(c.path, c.length), c.hash) << c.path;
}

TEST(ZoneFilePath, JoinsRelativeNamesToTheBase) {
    struct Case {
        const char* file;
        std::optional<std::string> base;
        const char* path;
    };
    // A drive letter does not make a name absolute here, so "C:\x.wav" is joined to "/s" as
    // "/s/C:/x.wav". The two cases without a base show that backslashes are turned when a join
    // takes place and are otherwise kept.
    for (const Case& c : {Case{"kit/kick.wav", "/songs/a", "/songs/a/kit/kick.wav"},
                          Case{"C:\\x.wav", "/s", "/s/C:/x.wav"},
                          Case{"kit/kick.wav", std::nullopt, "kit/kick.wav"},
                          Case{"kit\\kick.wav", std::nullopt, "kit\\kick.wav"},
                          Case{"/abs/k.wav", "/s", "/abs/k.wav"}, Case{"", "/s", ""},
                          Case{"k.wav", "/s/", "/s/k.wav"}})
        EXPECT_EQ(zone_file_path(c.file, c.base), c.path) << c.file;
    // A relative base is taken from the working folder, so a name joined once (the configuration a
    // sampler keeps, built again by undo) is not joined a second time.
    const std::string once = zone_file_path("k.wav", "song");
    EXPECT_EQ(once, std::filesystem::current_path().string() + "/song/k.wav");
    EXPECT_EQ(zone_file_path(once, "song"), once);
}

// The 100 frames at 8000 Hz differ from the 300 at 22050 Hz that the script would deliver, so a
// conversion could not pass for a native read. The cache folder must not even have been made.
TEST_F(SampleFileTest, NativeFileNeverTouchesConverterOrCache) {
    write_bytes(dir_ / "tone.wav", wav_text(100, 8000));
    auto got = load(path("tone.wav"));
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ((*got)->frames(), 100u);
    EXPECT_EQ((*got)->rate, 8000u);
    EXPECT_TRUE(runs().empty());
    EXPECT_FALSE(fs::exists(dir_ / "cache"));
}

TEST_F(SampleFileTest, OggInsideRiffDecodesFromItsMark) {
    std::vector<float> tone(2 * 4000);
    // Halving the index gives both channels of a frame the same value: a ramp that starts again
    // after 40 frames, which is 400 Hz at this rate, and peaks at 0.25 * 39 / 40, about 0.24.
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.25f * static_cast<float>((i / 2) % 40) / 40;
    AudioFileSettings settings;
    settings.sample_rate = 16000;
    settings.format = "ogg";
    ASSERT_TRUE(write_audio_file(settings, tone, path("inner.ogg")));
    std::ifstream in(dir_ / "inner.ogg", std::ios::binary);
    std::stringstream ogg;
    ogg << in.rdbuf();
    // A RIFF head the decoder cannot read, junk, then the stream well inside the first 4096 bytes.
    std::string riff = "RIFF\x10\x00\x00\x00WAVEjunk" + std::string(3000, 'j') + ogg.str();
    write_bytes(dir_ / "wrapped.wav", riff);
    auto got = load(path("wrapped.wav"));
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ((*got)->rate, 16000u);
    EXPECT_NEAR(static_cast<double>((*got)->frames()), 4000.0, 100.0);
    EXPECT_TRUE(runs().empty());
}

// What reaches the converter: by extension (compared lower-cased) or by the decoder's refusal.
TEST_F(SampleFileTest, ConvertsByExtensionOrWhenUnsupported) {
    struct Case {
        const char* name;
        // A tag rather than the contents: "aiff" has sox make a real AIFF file, and any other text
        // has the 64 bytes of `not_audio` written.
        const char* bytes;
        bool converts;
    };
    // These bytes are no audio in any format. They convert where the extension alone decides;
    // elsewhere the decoder fails on them without calling the format unsupported, so the converter
    // is not tried. A bare ".ape" counts as a name without an extension.
    const std::string not_audio(64, 'z');
    for (Case c : {Case{"Song.M4A", "z", true}, Case{"x.opus", "z", true}, Case{"x.WV", "z", true},
                   Case{".ape", "z", false}, Case{"a.ape.txt", "z", false},
                   Case{".ape", "aiff", true}, Case{"tone.aiff", "aiff", true}}) {
        SCOPED_TRACE(c.name);
        // The source and the log of the case before are cleared, so that the run count below
        // belongs to this case alone.
        fs::remove_all(dir_ / "src");
        fs::remove(dir_ / "runs.log");
        const fs::path source = dir_ / "src" / c.name;
        // An AIFF (which our decoder refuses) is converted for real, by sox behind the fake.
        const bool aiff = std::string_view(c.bytes) == "aiff";
        if (aiff) {
            if (!can_execute("/usr/bin/sox")) continue;
            fs::create_directories(source.parent_path());
            ASSERT_TRUE(run({"/usr/bin/sox", "-n", "-r", "8000", "-c", "1", "-b", "16", "-t",
                             "aiff", source.string(), "synth", "0.1", "sine", "440"}));
        } else {
            write_bytes(source, not_audio);
        }
        mode(aiff ? "sox" : "copy");
        auto got = load(source.string());
        EXPECT_EQ(runs().size(), c.converts ? 1u : 0u);
        if (c.converts) {
            ASSERT_TRUE(got) << got.error();
            // A tenth of a second at 8000 Hz is 800 frames; the copied WAV has 300.
            EXPECT_EQ((*got)->frames(), aiff ? 800u : 300u);
            EXPECT_EQ((*got)->rate, aiff ? 8000u : 22050u);
        } else {
            EXPECT_FALSE(got);
        }
    }
}

TEST_F(SampleFileTest, ConverterCommandLine) {
    write_bytes(dir_ / "a b.wma", "z");
    ASSERT_TRUE(load(path("a b.wma")).has_value());
    ASSERT_EQ(runs().size(), 1u);
    const std::string expected_head =
        "-nostdin -y -hide_banner -loglevel error -protocol_whitelist file -i file:" +
        path("a b.wma") + " -c:a pcm_s16le " + cache().string() + "/";
    // Only the start is compared, because the last argument is a file name that the loader makes
    // up for the run; what is known of it is the folder and the ending.
    EXPECT_EQ(runs()[0].substr(0, expected_head.size()), expected_head);
    EXPECT_TRUE(runs()[0].ends_with(".wav"));
    // The file ffmpeg wrote is now the cache file; nothing else stays.
    EXPECT_EQ(cache_files(), std::vector<std::string>{cache_name(path("a b.wma"))});
    struct stat st {};
    ASSERT_EQ(::stat(cache().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(SampleFileTest, RelativeSourceReachesConverterAbsolute) {
    write_bytes(dir_ / "s" / "t.m4a", "z");
    const fs::path old = fs::current_path();
    fs::current_path(dir_);
    auto got = load("s/t.m4a");
    // The working folder is put back before the first assertion, since a failing one leaves the
    // test at once and would strand later tests in a folder that is about to be removed.
    fs::current_path(old);
    ASSERT_TRUE(got) << got.error();
    ASSERT_EQ(runs().size(), 1u);
    EXPECT_NE(runs()[0].find(" -i file:" + path("s/t.m4a") + " "), std::string::npos);
}

TEST_F(SampleFileTest, WithoutFfmpegTheFormatIsNotSupported) {
    // A relative PATH entry holding ffmpeg does not count: it would depend on the working folder.
    env_.emplace_back(std::make_unique<ScopedEnv>("PATH", "bin::./bin"));
    const fs::path old = fs::current_path();
    // From here the relative entries do lead to the script in "bin", so a lookup that accepted
    // them would start it and leave a line in the log.
    fs::current_path(dir_);
    // This source does not exist either, yet the error expected is the one about the format: the
    // converter is looked for before the source is looked up.
    auto got = load("/x/a.ape");
    fs::current_path(old);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "/x/a.ape: format not supported (install ffmpeg to read it)");
    EXPECT_TRUE(runs().empty());
}

TEST_F(SampleFileTest, FallbackFfmpegIsUsedWhenPathHasNone) {
    env_.emplace_back(std::make_unique<ScopedEnv>("PATH", "/nonexistent"));
    // The first entry does not exist, so the list has to be tried further until a usable program
    // is found.
    converter_.fallbacks = {path("nothing/ffmpeg"), path("bin/ffmpeg")};
    write_bytes(dir_ / "a.wma", "z");
    auto got = load(path("a.wma"));
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(runs().size(), 1u);
}

TEST_F(SampleFileTest, MissingSourceIsNotFoundWithoutStartingFfmpeg) {
    auto got = load(path("gone.opus"));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), path("gone.opus") + ": No such file or directory");
    EXPECT_TRUE(runs().empty());
}

TEST_F(SampleFileTest, SecondLoadReusesConversionUntilSourceIsNewer) {
    write_bytes(dir_ / "a.wma", "z");
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(load(path("a.wma")).has_value());
    EXPECT_EQ(runs().size(), 1u);
    // Rewritten at the same length: newer than its conversion, so converted again.
    const fs::path cached = cache() / cache_name(path("a.wma"));
    // The conversion is dated back ten seconds so that the rewritten source is clearly newer, even
    // where file times are coarse. Path and length stay the same, and with them the cache name, so
    // the time is the one thing that can tell.
    fs::last_write_time(cached, fs::last_write_time(cached) - std::chrono::seconds(10));
    write_bytes(dir_ / "a.wma", "y");
    ASSERT_TRUE(load(path("a.wma")).has_value());
    EXPECT_EQ(runs().size(), 2u);
    ASSERT_TRUE(load(path("a.wma")).has_value());
    EXPECT_EQ(runs().size(), 2u);
    EXPECT_EQ(cache_files().size(), 1u);
}

TEST_F(SampleFileTest, FailedConversionLeavesNoCacheFile) {
    for (const char* m : {"fail", "garbage", "hang"}) {
        SCOPED_TRACE(m);
        // Short enough to cut the "hang" mode, which would sleep for 30 seconds; the ten-second
        // check below shows that the load did not wait for it.
        converter_.limit = std::chrono::milliseconds(300);
        mode(m);
        write_bytes(dir_ / "a.ape", "z");
        const auto start = std::chrono::steady_clock::now();
        auto got = load(path("a.ape"));
        ASSERT_FALSE(got);
        // In "garbage" mode the script exits cleanly, so the failure comes from decoding its
        // output and carries another message.
        if (std::string_view(m) != "garbage") {
            EXPECT_EQ(got.error(), path("a.ape") + ": ffmpeg could not read it");
        }
        EXPECT_TRUE(cache_files().empty());
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        // The next load tries again rather than taking the failure as done. A real conversion
        // gets the usual time, which a busy machine may need to start the program.
        converter_.limit = SampleConverter{}.limit;
        mode("copy");
        EXPECT_TRUE(load(path("a.ape")));
        // The good conversion has the same path and length as the source of the next mode, so it
        // is removed lest it be found there instead of a run.
        fs::remove_all(cache());
    }
}

TEST_F(SampleFileTest, PlantedLinksAreNotFollowed) {
    write_bytes(dir_ / "a.wma", "z");
    write_bytes(dir_ / "victim", "keep me");
    // A link at the cache file's name: replaced, its target untouched.
    fs::create_directories(cache());
    // The name is the one the loader will use. A loader that took the link for a finished
    // conversion would not run the script, and one that wrote through it would change the victim.
    fs::create_symlink(dir_ / "victim", cache() / cache_name(path("a.wma")));
    ASSERT_TRUE(load(path("a.wma")).has_value());
    EXPECT_EQ(runs().size(), 1u);
    EXPECT_FALSE(fs::is_symlink(cache() / cache_name(path("a.wma"))));
    std::ifstream victim(dir_ / "victim");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), {}), "keep me");

    // A link in place of the folder: refused, nothing written where it points.
    fs::remove_all(cache());
    fs::create_directories(dir_ / "elsewhere");
    fs::create_directory_symlink(dir_ / "elsewhere", cache());
    auto got = load(path("a.wma"));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), cache().string() + ": not a private folder of this user");
    EXPECT_TRUE(fs::is_empty(dir_ / "elsewhere"));
}

TEST_F(SampleFileTest, OpenCacheFolderIsNarrowed) {
    fs::create_directories(cache());
    fs::permissions(cache(), fs::perms::all);
    auto folder = sample_cache_folder();
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(*folder, cache().string());
    EXPECT_EQ(fs::status(cache()).permissions(), fs::perms::owner_all);
}

TEST_F(SampleFileTest, RealFfmpegConvertsOpus) {
    // Without the program there is nothing to compare with, so the test is skipped rather than
    // failed.
    if (!can_execute("/usr/bin/ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    env_.emplace_back(std::make_unique<ScopedEnv>("PATH", "/usr/bin:/bin"));
    ASSERT_TRUE(run({"/usr/bin/ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                     "sine=frequency=440:sample_rate=48000:duration=0.5", "-ac", "2", "-c:a",
                     "libopus", path("tone.opus")}));
    auto got = load(path("tone.opus"));
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ((*got)->rate, 48000u);
    // Half a second at 48000 Hz is 24000 frames, with 1000 either way since a lossy codec need not
    // keep the exact length. The peak below shows that the result is sound and not silence.
    EXPECT_NEAR(static_cast<double>((*got)->frames()), 24000.0, 1000.0);
    float peak = 0;
    for (float s : (*got)->samples) peak = std::max(peak, std::abs(s));
    EXPECT_GT(peak, 0.05f);
    EXPECT_EQ(cache_files().size(), 1u);
}

}  // namespace
}  // namespace zunt::daw::dsp
