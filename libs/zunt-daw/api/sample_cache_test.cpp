#include "sample_cache.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../dsp/sampler_config.hpp"
#include "zunt/common/test_dir.hpp"
#include "zunt/music/flac_builder.hpp"
#include "zunt/music/wav_builder.hpp"

namespace zunt::daw {
namespace {

namespace fs = std::filesystem;

// A mono 16-bit WAV of `frames` frames at the level `level`.
void write_level_wav(const std::string& path, std::size_t frames, int level) {
    auto bytes = music::testing::wav_levels(1, 8000, frames, [level](int) { return level; });
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Rewrites the file with a modification time later than its last one.
void rewrite_later(const std::string& path, std::size_t frames, int level) {
    const auto before = fs::last_write_time(path);
    write_level_wav(path, frames, level);
    fs::last_write_time(path, before + std::chrono::seconds(5));
}

using SampleCacheTest = TempDirTest;

TEST_F(SampleCacheTest, SharesWhileHeldAndLoadsAgainOnceFreed) {
    write_level_wav(path("a.wav"), 50, 1000);
    SampleCache cache;
    auto first = sample_cache_get(cache, path("a.wav"));
    ASSERT_TRUE(first) << first.error();
    // Another spelling of the same file shares the decode.
    auto second = sample_cache_get(cache, (dir_ / "." / "a.wav").string());
    ASSERT_TRUE(second);
    EXPECT_EQ(first->get(), second->get());
    EXPECT_EQ(cache.loads.load(), 1u);
    EXPECT_TRUE(sample_cache_holds(cache, path("a.wav")));
    EXPECT_FALSE(sample_cache_holds(cache, path("b.wav")));

    // Held weakly: once no one holds the samples they are gone, and the next get loads again.
    std::weak_ptr<const dsp::SampleData> watch = *first;
    first->reset();
    second->reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(sample_cache_holds(cache, path("a.wav")));
    ASSERT_TRUE(sample_cache_get(cache, path("a.wav")));
    EXPECT_EQ(cache.loads.load(), 2u);
}

TEST_F(SampleCacheTest, RewrittenFileIsLoadedAnew) {
    write_level_wav(path("a.wav"), 50, 1000);
    SampleCache cache;
    auto old = sample_cache_get(cache, path("a.wav"));
    ASSERT_TRUE(old);
    rewrite_later(path("a.wav"), 70, 2000);
    auto now = sample_cache_get(cache, path("a.wav"));
    ASSERT_TRUE(now);
    EXPECT_EQ((*old)->frames(), 50u);
    EXPECT_EQ((*now)->frames(), 70u);
    EXPECT_EQ(cache.loads.load(), 2u);
    EXPECT_TRUE(sample_cache_holds(cache, path("a.wav")));
}

// A zone's file touched or rewritten after it was loaded is still the one a sampler plays, while
// one of its samples does; a file never loaded is not.
TEST_F(SampleCacheTest, PlayedFileIsKnownInEveryStateItHasHad) {
    write_level_wav(path("a.wav"), 50, 1000);
    write_level_wav(path("b.wav"), 50, 1000);
    SampleCache cache;
    auto held = sample_cache_get(cache, path("a.wav"));
    ASSERT_TRUE(held);
    rewrite_later(path("a.wav"), 70, 2000);
    EXPECT_FALSE(sample_cache_holds(cache, path("a.wav")));
    EXPECT_TRUE(sample_cache_plays(cache, (dir_ / "." / "a.wav").string()));
    EXPECT_FALSE(sample_cache_plays(cache, path("b.wav")));
    EXPECT_FALSE(sample_cache_plays(cache, path("none.wav")));
    held->reset();
    EXPECT_FALSE(sample_cache_plays(cache, path("a.wav")));
}

TEST_F(SampleCacheTest, MissingFileFailsAndStoresNothing) {
    SampleCache cache;
    auto got = sample_cache_get(cache, path("none.wav"));
    ASSERT_FALSE(got);
    EXPECT_NE(got.error().find(path("none.wav")), std::string::npos) << got.error();
    EXPECT_TRUE(cache.files.empty());
}

// Zones naming one broken file under three spellings load it once, and each gets the reason; the
// failure is kept until the file changes.
TEST_F(SampleCacheTest, AFailureIsLoadedOnceForEverySpelling) {
    const auto flac = music::testing::flac_constant_blocks(4200);
    std::ofstream(path("x"), std::ios::binary)
        .write(reinterpret_cast<const char*>(flac.data()),
               static_cast<std::streamsize>(flac.size()));
    SampleCache cache;
    const std::vector<std::string> paths{path("x"), dir_.string() + "/./x",
                                         dir_.string() + "/.//x"};
    const SamplePreload preload = sample_preload(cache, paths);
    ASSERT_EQ(preload.by_path.size(), 3u);
    for (const auto& [spelling, got] : preload.by_path) {
        ASSERT_FALSE(got) << spelling;
        EXPECT_EQ(got.error(),
                  "audio too long for its size: more than 2048 frames per byte of flac")
            << spelling;
    }
    EXPECT_FALSE(sample_cache_get(cache, path("x")));
    EXPECT_EQ(cache.loads.load(), 1u);

    write_level_wav(path("x"), 50, 1000);
    const auto now = sample_cache_get(cache, dir_.string() + "/./x");
    ASSERT_TRUE(now) << now.error();
    EXPECT_EQ((*now)->frames(), 50u);
    EXPECT_EQ(cache.loads.load(), 2u);
}

TEST_F(SampleCacheTest, LoaderAnswersFromThePreloadWithoutLoadingAgain) {
    write_level_wav(path("a.wav"), 50, 1000);
    write_level_wav(path("later.wav"), 30, 1000);
    SampleCache cache;
    const std::vector<std::string> paths{path("a.wav"), path("gone.wav"), path("a.wav")};
    SamplePreload preload = sample_preload(cache, paths);
    EXPECT_EQ(cache.loads.load(), 1u);
    ASSERT_EQ(preload.by_path.size(), 2u);
    dsp::SampleLoader load = sample_loader(preload, cache);

    auto a = load(path("a.wav"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->get(), preload.by_path.at(path("a.wav"))->get());
    // A failure is given again as it was, even once the file is there.
    write_level_wav(path("gone.wav"), 10, 1000);
    EXPECT_FALSE(load(path("gone.wav")));
    // A path the preload did not see goes through the cache.
    auto later = load(path("later.wav"));
    ASSERT_TRUE(later);
    EXPECT_EQ((*later)->frames(), 30u);
    EXPECT_EQ(cache.loads.load(), 2u);
}

TEST(ProjectSamplePaths, ZoneFilesOfSamplerTracksJoinedToTheBase) {
    dsp::Config config;
    config.zones = {dsp::sampler_zone_new("a", "kit/a.wav"), dsp::sampler_zone_new("b", ""),
                    dsp::sampler_zone_new("c", "/abs/c.wav")};
    ProjectDoc doc = project_doc_new();
    auto add = [&doc](const char* instrument, std::string text) {
        TrackDoc& t = doc.tracks.emplace_back();
        t.instrument = instrument;
        t.config = std::move(text);
    };
    add("sampler", dsp::sampler_config_to_json(config));
    add("script", dsp::sampler_config_to_json(config));  // not a sampler: its config is not read
    add("sampler", "{\"zones\": 3}");                    // does not read: names nothing
    add("sampler", "");
    const std::vector<std::string> expected{"/songs/x/kit/a.wav", "/abs/c.wav"};
    EXPECT_EQ(project_sample_paths(doc, "/songs/x"), expected);
    EXPECT_EQ(project_sample_paths(doc, std::nullopt),
              (std::vector<std::string>{"kit/a.wav", "/abs/c.wav"}));
}

}  // namespace
}  // namespace zunt::daw
