/*
 * Checks the tag test, the event text decoding and the automation thinning against tables of small
 * inputs, and the audio file walk against real files in a temporary folder. Each table row holds
 * an input and its expected result, so a new case is usually one more row. The walk tests first
 * build a folder tree, then compare the paths found with the temporary folder cut off. They sort
 * the paths where the order within a folder is open, and compare them unsorted where the order
 * between folders is itself under test.
 */
#include "music_files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zunt/common/test_dir.hpp"
#include "zunt/daw/testing/bytes.hpp"

namespace zunt::daw {
namespace {

using testing::bytes_of;

TEST(ModTag, TagsAtOffset1080) {
    struct Case {
        std::size_t size;
        const char* tag;
        bool is_module;
        std::uint32_t channels;
    };
    // The sizes matter as much as the tags: 1083 bytes end one short of a whole tag, and 4000
    // shows that the tag need not end the file. "02CH" and "32CN" sit on the ends of the accepted
    // range, "01CH" and "33CH" just outside it.
    const Case cases[] = {
        {1084, "M.K.", true, 4},  {1084, "M!K!", true, 4},   {1084, "6CHN", true, 6},
        {1084, "OCTA", true, 8},  {1084, "16CH", true, 16},  {1084, "32CN", true, 32},
        {1084, "02CH", true, 2},  {1084, "33CH", false, 33}, {1084, "01CH", false, 1},
        {1084, "1xCH", false, 0}, {1084, "m.k.", false, 0},  {1083, "M.K.", false, 0},
        {4000, "8CHN", true, 8},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> file(c.size, 0);
        // The second bound keeps the 1083-byte file from being written past its end; it receives
        // only "M.K".
        for (std::size_t i = 0; i < 4 && 1080 + i < c.size; ++i) file[1080 + i] = c.tag[i];
        const auto [is_module, channels] = mod_channels_from_tag(file);
        EXPECT_EQ(is_module, c.is_module) << c.tag << " in " << c.size;
        // A refused tag whose row gives a count, such as "33CH" with 33, still has that count
        // checked; rows with false and 0 check the flag alone.
        if (c.is_module || c.channels) {
            EXPECT_EQ(channels, c.channels) << c.tag;
        }
    }
}

TEST(FlpText, DecodingsAndCleaning) {
    struct Case {
        std::vector<std::uint8_t> payload;
        std::string text;
    };
    // The explicit length 10 is needed because a string built from the bare literal would stop at
    // the inner zero. The literal with \x85 is split in two because the "b" after it would
    // otherwise be read as another hex digit.
    const Case cases[] = {
        {{'P', 0, 'i', 0, 'a', 0, 'n', 0, 'o', 0, 0, 0}, "Piano"},
        {bytes_of(std::string("Piano\0more", 10)), "Piano"},
        {{0xE9}, "\u00e9"},
        {bytes_of("Pi\tan\no"), "Piano"},
        {bytes_of("  Piano \xA0"), "Piano"},  // NBSP is white space too
        {bytes_of("a\x85"
                  "b\x7F"),
         "ab"},                                             // C1 controls and DEL go
        {{'a', 0, 'b'}, "a"},                               // odd count: Latin-1 to the zero
        {{'H', 0, 'i', 0, 'x'}, "H"},                       // UTF-16 with a byte extra
        {{'A', 0, 0x00, 0xD8, 'B', 0}, "A\uFFFDB"},         // an unpaired surrogate
        {{0x3D, 0xD8, 0x0A, 0xDE}, "=\u00d8\u00de"},        // second byte not 0: Latin-1
        {{'x', 0, 0x3D, 0xD8, 0x0A, 0xDE}, "x\U0001F60A"},  // a surrogate pair
        {{}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(flp_text(c.payload), c.text);
}

TEST(ThinAutomationPoints, KeepsWhatChangesEnough) {
    using P = std::vector<AutoPoint>;
    struct Case {
        P in;
        P out;
    };
    // The rows at 0.05 and 0.07 beat lie on either side of 1/16 = 0.0625: the same step of 0.02 is
    // dropped at the first and kept at the second. The row rising by 0.003 shows that the distance
    // is measured from the last kept point.
    const Case cases[] = {
        {{}, {}},
        {{{2, 0.3f}}, {{2, 0.3f}}},
        {{{1, 0.1f}, {1, 0.5f}, {1, 0.9f}}, {{1, 0.9f}}},
        {{{0, 0.5f}, {1, 0.502f}}, {{0, 0.5f}}},
        {{{0, 0.5f}, {0.05, 0.52f}}, {{0, 0.5f}}},
        {{{0, 0.5f}, {0.07, 0.52f}}, {{0, 0.5f}, {0.07, 0.52f}}},
        {{{0, 0}, {1, 0.003f}, {2, 0.006f}, {3, 0.009f}}, {{0, 0}, {2, 0.006f}}},
        {{{2, 1}, {0, 0}, {2, 0.5f}}, {{0, 0}, {2, 0.5f}}},  // sorted, equal beats kept in order
    };
    for (const Case& c : cases) {
        const P got = thin_automation_points(c.in);
        // A wrong size must end the test here, since the loop indexes both lists by the length of
        // one.
        ASSERT_EQ(got.size(), c.out.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            // Exact comparison works because thinning copies beats and values and never computes
            // new ones.
            EXPECT_EQ(got[i].beat, c.out[i].beat);
            EXPECT_EQ(got[i].value, c.out[i].value);
        }
    }
}

class AudioFileWalk : public TempDirTest {
  protected:
    // Creates a one-byte file along with the folders above it, since opening a stream for writing
    // makes no folders. The content is not audio, so the walk has to go by the name.
    void touch(const std::string& name) {
        std::filesystem::create_directories(std::filesystem::path(path(name)).parent_path());
        std::ofstream(path(name)).put('x');
    }
    // Cuts off as many characters as the temporary folder's path has, so expectations can read
    // "/top/..." wherever that folder lies.
    std::vector<std::string> names(const std::vector<AudioFileEntry>& found) {
        std::vector<std::string> out;
        for (const AudioFileEntry& e : found) out.push_back(e.path.substr(dir_.string().size()));
        return out;
    }
};

TEST_F(AudioFileWalk, ExtensionsCaseAndSubFolders) {
    // Seven of these ten count as audio. "readme.txt", "noext" and the bare ".wav" must be left
    // out, and "a.b" puts a dot in a folder name.
    for (const char* name :
         {"top/Kick.WAV", "top/snare.Wav", "top/loop.flac", "top/track.aiff", "top/pad.wv",
          "top/readme.txt", "top/.wav", "top/noext", "top/sub/hat.ogg", "top/a.b/c.mp3"})
        touch(name);
    const std::string folders[] = {path("top")};
    const auto found = list_audio_files(folders);
    auto got = names(found);
    // This has to stop the test on a mismatch, because the split below steps five entries into the
    // list.
    ASSERT_EQ(got.size(), 7u);
    // The top folder's files come before anything below it.
    std::vector<std::string> top(got.begin(), got.begin() + 5), below(got.begin() + 5, got.end());
    // Each part is sorted on its own, which leaves the order between the two parts under test.
    std::sort(top.begin(), top.end());
    std::sort(below.begin(), below.end());
    EXPECT_EQ(top, (std::vector<std::string>{"/top/Kick.WAV", "/top/loop.flac", "/top/pad.wv",
                                             "/top/snare.Wav", "/top/track.aiff"}));
    EXPECT_EQ(below, (std::vector<std::string>{"/top/a.b/c.mp3", "/top/sub/hat.ogg"}));
    const auto kick = std::find_if(found.begin(), found.end(), [](const AudioFileEntry& e) {
        return e.path.ends_with("Kick.WAV");
    });
    ASSERT_NE(kick, found.end());
    EXPECT_TRUE(kick->path_lower.ends_with("/top/kick.wav"));
    EXPECT_EQ(kick->path_lower.size(), kick->path.size());
    // A folder that was never created adds nothing to the list and raises no error.
    const std::string unreadable[] = {path("missing"), ""};
    EXPECT_TRUE(list_audio_files(unreadable).empty());
}

TEST_F(AudioFileWalk, LastFolderFirstWithItsSubFolders) {
    for (const char* name : {"a/x.wav", "b/y.wav", "b/sub/z.wav"}) touch(name);
    // The slash after "b" must not show up doubled in the results. With one file in each folder
    // the whole order is fixed, so the list is compared unsorted.
    const std::string folders[] = {path("a"), path("b/")};
    EXPECT_EQ(names(list_audio_files(folders)),
              (std::vector<std::string>{"/b/y.wav", "/b/sub/z.wav", "/a/x.wav"}));
}

TEST_F(AudioFileWalk, LinkLoopsWalkedOnce) {
    touch("loop/a.wav");
    // Two links back to their own folder: followed blindly, every level doubles the walk.
    std::filesystem::create_directory_symlink(".", path("loop/again"));
    // This link leads to the temporary folder, from which the walk meets "loop" a second time.
    std::filesystem::create_directory_symlink("..", path("loop/up"));
    // A link to a file is listed under its own name, beside its target: only folders are held to
    // one visit.
    std::filesystem::create_symlink("a.wav", path("loop/b.WAV"));
    const std::string folders[] = {path("loop")};
    auto got = names(list_audio_files(folders));
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"/loop/a.wav", "/loop/b.WAV"}));
}

TEST_F(AudioFileWalk, StopsAtTheFileLimit) {
    // Empty files in 3 folders of 1,000 and one of 1: one more than a limit of 3,000 (the default
    // limit, 200,000, is counted the same way; its files took six seconds to make).
    constexpr std::size_t kLimit = 3'000;
    // Folders 0 to 2 get 1,000 files each and folder 3 gets one, 3,001 in all.
    for (int f = 0; f <= 3; ++f) {
        const std::string folder = path("many/" + std::to_string(f));
        std::filesystem::create_directories(folder);
        // Files are created relative to this handle, so the folder's path is resolved once and not
        // for each file.
        const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(dir, 0);
        for (int i = 0; i < (f == 3 ? 1 : 1000); ++i) {
            const int fd = ::openat(dir, (std::to_string(i) + ".wav").c_str(),
                                    O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
            ASSERT_GE(fd, 0);
            ::close(fd);
        }
        ::close(dir);
    }
    const std::string folders[] = {path("many")};
    EXPECT_EQ(list_audio_files(folders, kLimit).size(), kLimit);
    // Finding all 3,001 without the small limit shows that the limit, not a missing file, cut the
    // count above.
    EXPECT_EQ(list_audio_files(folders).size(), kLimit + 1);
}

}  // namespace
}  // namespace zunt::daw
