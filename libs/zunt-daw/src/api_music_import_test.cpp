/*
 * Runs the MIDI scan builtin through the script call path on files built byte by byte in a
 * temporary folder. Each test writes a file, calls the builtin on a fresh quiet state, and
 * compares the flat result list as texts. Failed imports are read back through the status builtin,
 * so the order of calls within a test matters.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>
#include <string>
#include <vector>

#include "api_test_kit.hpp"
#include "zunt/common/test_dir.hpp"
#include "zunt/music/midi_builder.hpp"

namespace zunt::daw {
namespace {

using music::testing::midi_file;
using music::testing::MidiTrack;
using testing::call;
using testing::S;
using testing::str_of;

// A list result as texts: numbers in their shortest form, texts quoted.
std::vector<std::string> scan_items(const DawResult& r) {
    std::vector<std::string> out;
    // A result of the wrong shape becomes one placeholder entry, so the tests that expect an empty
    // list fail on it instead of passing.
    if (r.kind != DawResult::Kind::Value || !r.value.as_list()) return {"(not a list)"};
    for (const DawValue& v : *r.value.as_list())
        out.push_back(v.as_str() ? "'" + *v.as_str() + "'" : fmt::format("{}", *v.as_num()));
    return out;
}

class MidiScan : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        state = testing::quiet_state();
    }
    void write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        std::ofstream(path(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    std::string status() { return str_of(call(*state, "daw_status")); }

    std::unique_ptr<DawState> state;
};

TEST_F(MidiScan, EightValuesPerTrack) {
    // The raw bytes are a track name event, bank select 3 and program 81, both on channel index 2,
    // which the scan reports as channel 3.
    MidiTrack lead;
    lead.raw(0, {0xFF, 0x03, 0x04, 'L', 'e', 'a', 'd'}).raw(0, {0xB2, 0, 3}).raw(0, {0xC2, 81});
    lead.on(0, 2, 60, 100).off(480, 2, 60).on(0, 2, 62, 100).off(480, 2, 62).end();
    MidiTrack drums;
    drums.on(0, 9, 36, 100).off(120, 9, 36).end();
    write("song.mid", midi_file(1, 480, {lead, drums}));
    EXPECT_EQ(scan_items(call(*state, "daw_midi_scan", {S(path("song.mid"))})),
              (std::vector<std::string>{"'Lead'", "81", "3", "2", "3", "'Saw Lead'", "0", "0",
                                        "'Drums'", "-1", "10", "1", "0", "'Drums'", "0", "0"}));
}

TEST_F(MidiScan, FailuresGiveAnEmptyList) {
    EXPECT_TRUE(scan_items(call(*state, "daw_midi_scan", {S(path("missing.mid"))})).empty());
    EXPECT_EQ(status(), "");  // an unreadable file leaves the status alone
    write("bad.mid", {'M', 'T', 'h', 'd'});
    EXPECT_TRUE(scan_items(call(*state, "daw_midi_scan", {S(path("bad.mid"))})).empty());
    EXPECT_EQ(status(), "MIDI import failed: midi parse: not a Standard MIDI File");
    // The tag at offset 1080 marks a tracker module, so the failure expected is the module one and
    // not the MIDI parser's.
    std::vector<std::uint8_t> module(1084, 0);
    for (int i = 0; i < 4; ++i) module[1080 + i] = "M.K."[i];
    write("tune.mod", module);
    EXPECT_TRUE(scan_items(call(*state, "daw_midi_scan", {S(path("tune.mod"))})).empty());
    EXPECT_EQ(status(), "MIDI import failed: tracker modules cannot be read yet");
}

}  // namespace
}  // namespace zunt::daw
