/*
 * Exercises the two ways a sound's name is resolved, to a drum key and to a library file, and the
 * making of a kit zone from a sampler set-up. The search tests write tiny files below a temporary
 * folder and pass a loader that looks at nothing but their size, so the ranking and the kept file
 * list decide the results and no audio is decoded. The searches of one test share one library, so
 * their order matters: an earlier search decides which list a later one sees. The zone test needs
 * no files, since its loader makes up the samples.
 */
#include "sample_library.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zunt/common/test_dir.hpp"

namespace zunt::daw {
namespace {

// Each case is one kit: the keys taken so far carry over from name to name, so a name's expected
// key depends on the names before it.
TEST(DrumKeyFromName, KitsGetKeysOfTheirOwn) {
    struct Case {
        std::vector<std::string> names;  // one kit, in order
        std::vector<std::uint8_t> used;  // keys taken before
        std::vector<int> keys;
    };
    // The second snare finds 38 taken and falls to 60. A name that matches two sounds moves to the
    // second when the first is taken, 42 and then 46. With 60 and 61 taken a name without a drum
    // key gets 62.
    const Case cases[] = {
        {{"Kick", "Snare", "Snare 2"}, {}, {36, 38, 60}},
        {{"Low Floor Tom", "Tom 3", "Mid Tom"}, {}, {41, 50, 47}},
        {{"open hat hi-hat", "open hat hi-hat"}, {}, {42, 46}},
        {{"Bell tree"}, {60, 61}, {62}},
        {{"SHAKER", "Cabasa"}, {}, {69, 60}},
        {{"Glass"},
         [] {
             // Fills the whole fallback range, 68 keys from 60 to 127, so that the search for a
             // free key finds none and must settle for 127.
             std::vector<std::uint8_t> all;
             for (int k = 60; k <= 127; ++k) all.push_back(static_cast<std::uint8_t>(k));
             return all;
         }(),
         {127}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> used = c.used;
        std::vector<int> keys;
        for (const std::string& name : c.names) keys.push_back(drum_key_from_name(name, used));
        EXPECT_EQ(keys, c.keys) << c.names.front();
        // The list grows by one entry per name even when 127 is handed out a second time, so it
        // may hold duplicates, and the newest key is its last entry.
        EXPECT_EQ(used.size(), c.used.size() + c.names.size());
        EXPECT_EQ(used.back(), c.keys.back());
    }
}

class LibraryPick : public TempDirTest {
  protected:
    // Files that are not empty load as one frame: the search's choice, not decoding, is tested.
    static Result<std::shared_ptr<const dsp::SampleData>> one_frame(const std::string& path) {
        if (std::filesystem::file_size(path) == 0) return std::unexpected("empty");
        auto data = std::make_shared<dsp::SampleData>();
        // Samples are interleaved in pairs, so two values make one frame, the least a file needs
        // to be picked.
        data->samples = {0, 0};
        return data;
    }
    std::string file(const std::string& name, std::string_view bytes = "x") {
        const std::filesystem::path p = path(name);
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }
    std::optional<std::string> pick(std::string_view name) {
        return pick_library_sample(library, name, one_frame);
    }
    SampleLibrary library;
};

TEST_F(LibraryPick, QueriesInTurn) {
    const std::string kick = file("a/kick_01.wav");
    const std::string hard = file("a/kick_hard.wav");
    const std::string short_kick = file("b/kick.wav");
    const std::string empty_snare = file("a/snare.wav", "");
    const std::string folder_ride = file("b/ride/01.wav");
    const std::string piano = file("b/Grand Piano.WAV");
    library.folders = path("a") + "|" + path("b");
    struct Case {
        std::string name;
        std::optional<std::string> found;
    };
    // The score is 3 per word in the file name less 0.01 per byte: kick.wav gets 2.92, kick_01.wav
    // 2.89 and kick_hard.wav 2.87. With "hard" added, kick_hard.wav holds both words and gets
    // 5.87. Without words 01.wav leads with -0.06.
    const Case cases[] = {
        {"Acoustic Bass Drum", short_kick},  // "kick" after the phrases; the shortest name
        {"kick hard", hard},
        {"Ride Cymbal", folder_ride},  // "ride" only in the folder: 1 point
        {"snare", std::nullopt},       // the one snare does not load, and no other word is left
        {"grand piano", piano},
        {"drum", folder_ride},  // no file says drum; no key word: every file, the shortest name
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(pick(c.name), c.found) << c.name;
    (void)kick;
}

TEST_F(LibraryPick, ListsTheFoldersOnlyWhenTheirTextChanges) {
    EXPECT_EQ(pick("kick"), std::nullopt);  // no folders
    library.folders = path("lib");
    const std::string first = file("lib/kick_x.wav");
    EXPECT_EQ(pick("kick"), first);
    // The new file would win with 2.92 against 2.90 for kick_x.wav, so getting the old one next
    // proves that the folder was not listed again.
    const std::string better = file("lib/kick.wav");
    EXPECT_EQ(pick("kick"), first);  // the kept list
    // The added bar brings only an empty part, which names no folder; the changed text alone makes
    // the library list again.
    library.folders = path("lib") + "|";
    EXPECT_EQ(pick("kick"), better);
}

TEST(KitZoneFromConfig, OneZoneAtTheKitKey) {
    // Every file loads as 100 frames, but "gone.wav".
    const dsp::SampleLoader loader =
        [](const std::string& path) -> Result<std::shared_ptr<const dsp::SampleData>> {
        if (path == "gone.wav") return std::unexpected("gone.wav: no such file");
        auto data = std::make_shared<dsp::SampleData>();
        data->samples.assign(200, 0.0f);
        return data;
    };
    const auto zone = [](std::string name, int lo, int hi, int root, int loop_mode = 0,
                         std::uint32_t loop_end = 0) {
        dsp::Zone z = dsp::sampler_zone_new(name, name + ".wav");
        z.lo = static_cast<std::uint8_t>(lo);
        z.hi = static_cast<std::uint8_t>(hi);
        z.root = static_cast<std::uint8_t>(root);
        z.loop_mode = static_cast<std::uint8_t>(loop_mode);
        z.loop_start = 10;
        z.loop_end = loop_end;
        z.tune = 5;
        return z;
    };
    struct Case {
        std::vector<dsp::Zone> zones;
        int key;
        std::string name;  // of the zone taken
        int root;
        bool one_shot;
        std::uint32_t loop_end;
    };
    // The new root is the kit key plus the old root less 60: for "c" 72 + 50 - 60 = 62, for "d" 40
    // + 90 - 60 = 70, and for "h" 0 + 10 - 60 is held at 0. Neither "d" nor "e" holds key 60, so
    // the first is taken. A loop end of 5000 comes down to the 100 frames, while 50 stays.
    const Case cases[] = {
        {{zone("a", 0, 127, 60)}, 72, "a", 72, true, 100},
        {{zone("b", 70, 80, 50), zone("c", 0, 65, 50)}, 72, "c", 62, true, 100},
        {{zone("d", 70, 80, 90), zone("e", 61, 65, 50)}, 40, "d", 70, true, 100},
        {{zone("f", 0, 127, 60, 1, 5000)}, 36, "f", 36, false, 100},
        {{zone("g", 0, 127, 60, 2, 50)}, 36, "g", 36, false, 50},
        {{zone("h", 0, 127, 10)}, 0, "h", 0, true, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dsp::Config setup;
        setup.zones = c.zones;
        const auto made = kit_zone_from_config(setup, static_cast<std::uint8_t>(c.key), loader);
        ASSERT_TRUE(made && *made);
        const dsp::Zone& z = (*made)->zone;
        EXPECT_EQ(z.name, c.name);
        EXPECT_EQ(z.file, c.name + ".wav");
        EXPECT_EQ(z.lo, c.key);
        EXPECT_EQ(z.hi, c.key);
        EXPECT_EQ(z.root, c.root);
        EXPECT_EQ(z.one_shot, c.one_shot);
        EXPECT_EQ(z.loop_end, c.loop_end);
        EXPECT_EQ(z.tune, 5);
        EXPECT_EQ(z.track, 1.0f);
        EXPECT_EQ((*made)->samples->frames(), 100u);
    }
    // A set-up without zones is a success that holds nothing, unlike a file that fails to load,
    // which is an error with the loader's own text.
    const auto none = kit_zone_from_config(dsp::Config{}, 36, loader);
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
    dsp::Config gone;
    gone.zones.push_back(dsp::sampler_zone_new("gone", "gone.wav"));
    const auto failed = kit_zone_from_config(gone, 36, loader);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "gone.wav: no such file");
}

}  // namespace
}  // namespace zunt::daw
