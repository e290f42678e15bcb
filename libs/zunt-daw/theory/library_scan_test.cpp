/*
 * Tests the cache helpers on plain strings first, then whole surveys of a temporary folder. The
 * folder tests build small MIDI files, scan, alter something on disk and scan again. The
 * `described` count tells whether an entry was imported or came from the cache, and the number of
 * files in ".theory" tells whether a new cache name was used. Rows of expected names and texts
 * guard the cache format, on which files from earlier surveys depend.
 */
#include "theory/library_scan.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zunt/common/test_dir.hpp"
#include "zunt/common/whole_file.hpp"
#include "zunt/music/midi_builder.hpp"

namespace zunt::daw::library_scan_test {

namespace fs = std::filesystem;
using music::testing::midi_file;
using music::testing::MidiTrack;

// The fixed hash value guards the algorithm: a change to it would give existing cache files names
// that are no longer looked up.
TEST(LibraryCache, KeyHashAndName) {
    EXPECT_EQ(library_cache_key(1234, 1700000000, "sub/take.mid"), "1234-1700000000-sub/take.mid");
    EXPECT_EQ(library_cache_hash("1234-1700000000"), 0x1a15424ae77d9e91u);
    EXPECT_EQ(library_cache_hash(""), 0u);
    struct Case {
        std::string_view stem, name;
    };
    // Each replaced character gives its own underscore, so the blank and the bracket in "Song
    // (take two)" become two. Accented letters, Japanese characters, an Arabic digit and "½" stay.
    // The literal "a\xff" "b/.." is split because a "b" straight after the escape would be read as
    // another hex digit.
    const Case cases[] = {
        {"Song (take two)", "Song__take_two__ff.txt"},
        {"My Song", "My_Song_ff.txt"},
        {"Caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xd9\xa3\xc2\xbd", "Caf\xc3\xa9_\xe6\x97\xa5\xe6\x9c\xac_\xd9\xa3\xc2\xbd_ff.txt"},
        {"a\xff" "b/..", "a_b____ff.txt"},
        {".hidden", "_hidden_ff.txt"},
        {"", "_ff.txt"},
    };
    for (const Case& c : cases) EXPECT_EQ(library_cache_name(c.stem, 0xff), c.name) << c.stem;
}

// Expects none wherever the third part is not one finite number.
TEST(LibraryCache, ReadsThreeLinesAndRefusesDamage) {
    struct Case {
        std::string_view text;
        std::optional<LibraryEntry> entry;
    };
    // Empty story and fields are valid as long as both line feeds are there. "8\n9" fails because
    // the third part runs to the end of the text, and "nan" and "inf" are refused though they name
    // floating-point values.
    const Case cases[] = {
        {"A story.\nkey=C major;bpm=120\n8", LibraryEntry{"A story.", "key=C major;bpm=120", 8}},
        {"s\nf\n 2.5 \n", LibraryEntry{"s", "f", 2.5}},
        {"\n\n0", LibraryEntry{"", "", 0}},
        {"s\nf", std::nullopt},
        {"s\nf\n", std::nullopt},
        {"s\nf\neight", std::nullopt},
        {"s\nf\n8\n9", std::nullopt},
        {"s\nf\nnan", std::nullopt},
        {"s\nf\ninf", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = library_cache_read(c.text);
        // Must stop the test on a mismatch, since the lines below read both values.
        ASSERT_EQ(got.has_value(), c.entry.has_value()) << c.text;
        if (!got) continue;
        EXPECT_EQ(got->story, c.entry->story);
        EXPECT_EQ(got->fields, c.entry->fields);
        EXPECT_EQ(got->bars, c.entry->bars);
        EXPECT_EQ(library_cache_text(*got), library_cache_text(*c.entry));
    }
    EXPECT_EQ(library_cache_text({"s", "f", 2.5}), "s\nf\n2.5");
}

// A one-track song of the keys, one a beat, `beats` long in all.
std::vector<std::uint8_t> song(std::vector<std::uint8_t> keys, std::uint32_t last_beat = 0) {
    // Each key sounds for 480 ticks, one beat at the 480 handed to midi_file. A nonzero
    // `last_beat` adds one more note of that many beats on the first key, so `keys` must not be
    // empty then.
    MidiTrack t;
    for (std::uint8_t k : keys) t.on(0, 0, k, 100).off(480, 0, k);
    if (last_beat > 0) t.on(0, 0, keys.front(), 100).off(480 * last_beat, 0, keys.front());
    t.end();
    return midi_file(1, 480, {t});
}

// Gives each test a temporary folder with helpers to fill it and to list what a survey left there.
class LibraryScanFolder : public TempDirTest {
  protected:
    void put(const std::string& relative, const std::vector<std::uint8_t>& bytes) {
        const fs::path p = dir_ / relative;
        // Lets tests name files in sub-folders that do not exist yet.
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    std::vector<std::string> cache_files() const {
        std::vector<std::string> out;
        // With the error code, a missing ".theory" folder gives an empty list and no exception.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir_ / ".theory", ec))
            out.push_back(e.path().filename().string());
        // Directory iteration has no fixed order, so the names are sorted to make results
        // comparable.
        std::sort(out.begin(), out.end());
        return out;
    }
    static std::vector<std::string> paths(const LibraryScan& scan) {
        std::vector<std::string> out;
        for (const LibraryRecord& r : scan.records) out.push_back(r.path);
        return out;
    }
};

// Three of the seven files yield a record. "d.wav" is not taken as music, ".hidden" is skipped,
// "1/2/3/4/5" is one level too deep, and "f.mid" is found but does not import.
TEST_F(LibraryScanFolder, FindsDescribesAndCachesEachFileOnce) {
    const auto c_major = song({60, 64, 67, 72, 67, 64, 60}, 9);
    put("a.MID", c_major);
    put("b.midi", song({62, 66, 69, 74}));
    put("c.flp", song({57, 60, 64}));  // the import reads the content, not the extension
    put("d.wav", c_major);
    put(".hidden/e.mid", c_major);
    put("1/2/3/4/5/x.mid", c_major);
    put("f.mid", {'n', 'o', 't', ' ', 'm', 'i', 'd', 'i'});

    const LibraryScan first = library_scan(dir_.string());
    const std::string root = dir_.string();
    EXPECT_EQ(paths(first),
              (std::vector<std::string>{root + "/a.MID", root + "/b.midi", root + "/c.flp"}));
    EXPECT_EQ(first.described, 3u);
    EXPECT_EQ(cache_files().size(), 3u);  // none for the file that does not import
    const LibraryRecord& a = first.records[0];
    EXPECT_EQ(a.stem, "a");
    EXPECT_EQ(a.entry.bars, 4);  // 7 beats and a 9-beat note after them: 16 beats
    EXPECT_NE(a.entry.story, "");
    EXPECT_NE(a.entry.fields.find("key="), std::string::npos) << a.entry.fields;

    // Nothing has changed on disk, so all three entries must come from the cache and equal the
    // first ones. "f.mid" fails to import again and so does not count as described.
    const LibraryScan second = library_scan(dir_.string());
    EXPECT_EQ(second.described, 0u);
    ASSERT_EQ(second.records.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(second.records[i].path, first.records[i].path);
        EXPECT_EQ(second.records[i].entry.story, first.records[i].entry.story);
        EXPECT_EQ(second.records[i].entry.fields, first.records[i].entry.fields);
        EXPECT_EQ(second.records[i].entry.bars, first.records[i].entry.bars);
    }

    // A new modification time: only that file is described again, under a new cache name.
    fs::last_write_time(dir_ / "b.midi", fs::last_write_time(dir_ / "b.midi") + std::chrono::hours(1));
    // The hour's shift changes the whole seconds in the key. The old cache file of "b.midi" stays,
    // which makes 3 + 1 = 4 files.
    EXPECT_EQ(library_scan(dir_.string()).described, 1u);
    EXPECT_EQ(cache_files().size(), 4u);
}

// Damages the cache file while the music file keeps its size, time and path, so the same cache
// name is looked up again.
TEST_F(LibraryScanFolder, ADamagedCacheFileIsWrittenAgain) {
    put("My Song.mid", song({60, 64, 67}));
    ASSERT_EQ(library_scan(dir_.string()).records.size(), 1u);
    const std::vector<std::string> names = cache_files();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(names[0].starts_with("My_Song_")) << names[0];
    const std::string cache = (dir_ / ".theory" / names[0]).string();
    const std::string good = read_regular_file(cache).value();
    // "several" in the place of the bar count is no number, so the text is refused although it has
    // three lines.
    std::ofstream(cache, std::ios::trunc) << "A story.\nkey=C major\nseveral";

    const LibraryScan again = library_scan(dir_.string());
    EXPECT_EQ(again.described, 1u);
    ASSERT_EQ(again.records.size(), 1u);
    EXPECT_EQ(again.records[0].stem, "My Song");
    // Equal text shows that the file was overwritten and that describing the same music twice
    // gives the same result.
    EXPECT_EQ(read_regular_file(cache).value(), good);
}

// Makes stem, size and time equal, leaving the relative path as the one part of the key that
// differs.
TEST_F(LibraryScanFolder, FilesOfOneStemSizeAndTimeInTwoFoldersKeepTheirOwnEntries) {
    put("one/take.mid", song({60, 64, 67, 72, 60, 64, 67, 72}));
    // The same tune a semitone higher: equal in bytes, yet different enough in key to give other
    // fields.
    put("two/take.mid", song({61, 65, 68, 73, 61, 65, 68, 73}));
    const auto when = fs::last_write_time(dir_ / "one/take.mid");
    // Copies the time over, because two files written one after the other could fall into
    // different seconds.
    fs::last_write_time(dir_ / "two/take.mid", when);
    ASSERT_EQ(fs::file_size(dir_ / "one/take.mid"), fs::file_size(dir_ / "two/take.mid"));

    const LibraryScan first = library_scan(dir_.string());
    EXPECT_EQ(first.described, 2u);
    EXPECT_EQ(cache_files().size(), 2u);
    const LibraryScan second = library_scan(dir_.string());
    ASSERT_EQ(second.records.size(), 2u);
    EXPECT_EQ(second.described, 0u);
    EXPECT_NE(second.records[0].entry.fields, second.records[1].entry.fields);
    // Together with the line above this shows that the second file got its own entry back from the
    // cache and not its neighbour's.
    EXPECT_EQ(second.records[1].entry.fields, first.records[1].entry.fields);
}

// 2500 files exceed the limit of 2000 by 500.
TEST_F(LibraryScanFolder, OnlyTheFirstFilesInOrderAreSurveyed) {
    const auto bytes = song({60});
    // Zero padding to four digits makes byte order equal number order, so the last file kept is
    // "1999".
    for (int i = 0; i < 2500; ++i) put(fmt::format("{:04}.mid", i), bytes);
    const LibraryScan scan = library_scan(dir_.string());
    ASSERT_EQ(scan.records.size(), kLibraryScanLimit);
    EXPECT_EQ(scan.records.back().stem, "1999");
    // A folder that does not exist gives an empty survey, not an error.
    EXPECT_TRUE(library_scan(path("missing")).records.empty());
}

}  // namespace zunt::daw::library_scan_test
