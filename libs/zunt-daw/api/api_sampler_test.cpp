/*
 * Runs the sampler builtins by name through `call` and checks what they return along with what
 * they leave in the state: its status text and revision. The fixture writes the input files into a
 * temporary folder: real sine waves where a call has to decode sound, plain text where only names
 * matter or loading must fail. Steps inside a case build on each other, since tracks and zones are
 * addressed by index and search results depend on what was listed before, so reordering them
 * changes the expected numbers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "zunt/daw/testing/api_test_kit.hpp"
#include "zunt/common/test_dir.hpp"
#include "zunt/music/wav_builder.hpp"

namespace zunt::daw {
namespace {

using namespace zunt::daw::testing;

class SamplerBuiltins : public TempDirTest {
  protected:
    // A mono 16-bit WAV of a sine at `hz`, 44.1 kHz.
    std::string sine_wav(const std::string& name, double hz, std::size_t frames = 22050) {
        // Each element holds one sample's raw bits, not a signed value.
        std::vector<std::uint64_t> samples;
        for (std::size_t i = 0; i < frames; ++i) {
            // An amplitude of 12000 stays inside the signed 16-bit range, so the cast below cannot
            // overflow.
            const double x =
                12000 * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / 44100.0);
            // Going through uint16_t keeps a negative sample to its own 16 bits: -1 becomes
            // 0xFFFF, where widening it straight to 64 bits would set all the upper bits too.
            samples.push_back(static_cast<std::uint16_t>(static_cast<std::int16_t>(x)));
        }
        return write(
            name, music::testing::wav_file(music::testing::WavFormat::Pcm, 16, 1, 44100, samples));
    }
    // Names may contain subfolders, and an ofstream does not create them, so the parent is made
    // first. The stream is a temporary that closes at the end of its statement, so the bytes are
    // on disk before the path is handed to a builtin.
    std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const std::string p = path(name);
        std::filesystem::create_directories(std::filesystem::path(p).parent_path());
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return p;
    }
    // The content is text whatever the extension, so a ".wav" made here can be found by name but
    // not loaded.
    std::string text_file(const std::string& name) {
        const std::string text = "not a sound";
        return write(name, std::vector<std::uint8_t>(text.begin(), text.end()));
    }
    // Wrong kinds become placeholder texts, so a result that is no list fails an `empty()` check
    // instead of passing for an empty one.
    std::vector<std::string> texts_of(const DawResult& r) {
        std::vector<std::string> out;
        if (r.kind != DawResult::Kind::Value || !r.value.as_list()) return {"(no list)"};
        for (const DawValue& v : *r.value.as_list())
            out.push_back(v.as_str() ? *v.as_str() : "(no text)");
        return out;
    }
    std::unique_ptr<DawState> state = quiet_state();
};

TEST_F(SamplerBuiltins, ZoneVerbsOnASamplerTrack) {
    call(*state, "daw_track_add", {S("sampler")});
    call(*state, "daw_track_add", {S("synth")});
    const std::string tone = sine_wav("tone445.wav", 445);
    const std::uint64_t revision = state->revision;
    EXPECT_EQ(list_of(call(*state, "daw_smp_add", {N(0), S(tone)})), (std::vector<double>{0}));
    EXPECT_GT(state->revision, revision);
    const std::vector<double> zones = list_of(call(*state, "daw_smp_zones", {N(0)}));
    ASSERT_EQ(zones.size(), 20u);
    EXPECT_EQ(zones[0], 69);            // rooted at its pitch
    // 445 Hz lies 1200 * log2(445 / 440) = 19.6 cents above key 69 at 440 Hz, hence the negative
    // tuning.
    EXPECT_NEAR(zones[5], -19.6, 0.1);  // tuned down to it
    EXPECT_EQ(zones[16], 22050);
    EXPECT_EQ(zones[17], 44100);
    EXPECT_EQ(texts_of(call(*state, "daw_smp_names", {N(0)})),
              (std::vector<std::string>{"tone445"}));

    // A file that is no sound: [-1] and the sampler's message in the status.
    EXPECT_EQ(list_of(call(*state, "daw_smp_add", {N(0), S(text_file("notes.txt"))})),
              (std::vector<double>{-1}));
    EXPECT_TRUE(state->status.starts_with("Sampler: ")) << state->status;
    // Still the 20 numbers of one zone: the failed add left nothing behind.
    EXPECT_EQ(list_of(call(*state, "daw_smp_zones", {N(0)})).size(), 20u);

    EXPECT_EQ(list_of(call(*state, "daw_smp_set", {N(0), N(0), N(1), N(100)})),
              (std::vector<double>{1}));
    EXPECT_EQ(list_of(call(*state, "daw_smp_fx", {N(0), N(0)})).size(), 14u);
    EXPECT_EQ(list_of(call(*state, "daw_smp_env", {N(0), N(1)})),
              (std::vector<double>{-1, -1, -1, 0, 0}));
    // Two numbers come back for each of the 8 points asked for.
    EXPECT_EQ(list_of(call(*state, "daw_smp_peaks", {N(0), N(0), N(8)})).size(), 16u);
    EXPECT_EQ(list_of(call(*state, "daw_smp_detect", {N(0), N(0)})).size(), 2u);
    EXPECT_EQ(list_of(call(*state, "daw_smp_spread", {N(0)})), (std::vector<double>{1}));
    EXPECT_EQ(list_of(call(*state, "daw_smp_autoloop", {N(0), N(0)})), (std::vector<double>{1}));
    EXPECT_EQ(list_of(call(*state, "daw_smp_drop_env", {N(0)})), (std::vector<double>{1}));
    EXPECT_EQ(list_of(call(*state, "daw_smp_remove", {N(0), N(0)})), (std::vector<double>{1}));
    EXPECT_TRUE(list_of(call(*state, "daw_smp_zones", {N(0)})).empty());

    // A track index out of range gives an empty list, while the synth at index 1 gives the same
    // error as a name that does not exist.
    EXPECT_TRUE(list_of(call(*state, "daw_smp_set", {N(99), N(0)})).empty());
    EXPECT_EQ(error_of(call(*state, "daw_smp_set", {N(1), N(0)})), "unknown builtin daw_smp_set");
    EXPECT_EQ(error_of(call(*state, "daw_smp_nope", {N(0)})), "unknown builtin daw_smp_nope");
}

// An edit that would make the sampler's document unreadable is refused: [-1], the bound's message
// in the status, and the project left as it was.
TEST_F(SamplerBuiltins, ASetPastTheDocumentsBoundIsRefused) {
    call(*state, "daw_track_add", {S("sampler")});
    const std::string tone = sine_wav("tone.wav", 440, 4410);
    for (int i = 0; i < 513; ++i)
        ASSERT_EQ(list_of(call(*state, "daw_smp_add", {N(0), S(tone)})),
                  (std::vector<double>{static_cast<double>(i)}));
    // Zones 0 to 511 fill the bound exactly, so each of these sets must still succeed; the next
    // one, on zone 512, is the first refused.
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ(list_of(call(*state, "daw_smp_set", {N(0), N(i), N(108), N(0.5)})),
                  (std::vector<double>{1}));
    const std::uint64_t revision = state->revision;
    EXPECT_EQ(list_of(call(*state, "daw_smp_set", {N(0), N(512), N(108), N(0.5)})),
              (std::vector<double>{-1}));
    EXPECT_EQ(state->status, "Sampler: more than 512 zones with echo or reverb");
    EXPECT_EQ(state->revision, revision);
    // Read back from the zone itself, to show that the refused value was not kept.
    EXPECT_EQ(list_of(call(*state, "daw_smp_fx", {N(0), N(512)}))[8], 0);
}

TEST_F(SamplerBuiltins, FindRanksByWordsAndKeepsTheList) {
    const std::string a = path("A"), b = path("B");
    for (const char* name : {"A/kick_dry.wav", "B/dry_kick_long.wav", "A/kick/dry.wav",
                             "A/snare_dry.wav", "B/kick.wav"})
        text_file(name);
    // Folders are passed as one text joined by "|". The snare file lacks "kick" and B/kick.wav
    // lacks "dry", so neither is listed: every word has to match somewhere in the path, in any
    // case.
    const auto find = [&](const std::string& query, double limit) {
        return texts_of(call(*state, "daw_smp_find", {S(query), S(a + "|" + b), N(limit)}));
    };
    // Both words in the name first; "kick" only in the folder: 1 + 3 - 0.07.
    EXPECT_EQ(find("Kick Dry", 10),
              (std::vector<std::string>{a + "/kick_dry.wav", b + "/dry_kick_long.wav",
                                        a + "/kick/dry.wav"}));
    // A limit of 0 is raised to 1.
    EXPECT_EQ(find("Kick Dry", 0).size(), 1u);
    EXPECT_TRUE(find("  ", 10).empty());
    EXPECT_TRUE(texts_of(call(*state, "daw_smp_find", {S("kick"), S("|"), N(5)})).empty());

    for (int i = 0; i < 60; ++i) text_file("B/many/kick_" + std::to_string(i) + ".wav");
    // The list is kept for the same folders: the new files come only after a forget.
    EXPECT_EQ(find("kick", 100).size(), 4u);
    EXPECT_EQ(num_of(call(*state, "daw_smp_forget")), 1);
    // 4 earlier matches and 60 new ones make 64, yet a limit of 100 still returns 50, the most a
    // search gives.
    EXPECT_EQ(find("kick", 100).size(), 50u);
}

TEST_F(SamplerBuiltins, PickFindsALoadableFileOfTheRoots) {
    // No roots are set yet, so there is nothing to pick from.
    EXPECT_EQ(str_of(call(*state, "daw_smp_pick", {S("Acoustic Bass Drum")})), "");
    const std::string kick = sine_wav("lib/kick_01.wav", 60, 4410);
    text_file("lib/kick.wav");  // a better name that does not load
    EXPECT_EQ(num_of(call(*state, "daw_smp_roots_set", {S(path("lib"))})), 1);
    // Neither file name shares a word with the request, so the drum's name has to lead to "kick";
    // the pick then passes over the file that fails to load and takes the next.
    EXPECT_EQ(str_of(call(*state, "daw_smp_pick", {S("Acoustic Bass Drum")})), kick);
    EXPECT_EQ(str_of(call(*state, "daw_smp_pick", {S("Cowbell")})), "");
}

}  // namespace
}  // namespace zunt::daw
