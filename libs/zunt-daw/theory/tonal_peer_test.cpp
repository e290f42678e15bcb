// Two tables checked against the npm package tonal (scripts/setup installs it when the npm
// registry can be reached; the test skips without it): the chord qualities' intervals, the ninth
// of "add9" folded into the octave, and the spelling of the 24 keys, which must use flats exactly
// where the key's signature has flats.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "theory/keys.hpp"
#include "zunt/common/test_command.hpp"

namespace zunt::daw {
namespace {

TEST(TonalPeer, ChordIntervalsAndKeySpellings) {
    if (!have_program("node") || !have_program("npm"))
        GTEST_SKIP() << "node and npm are not installed";
    const std::string root = run_command_output("npm root -g 2>/dev/null").first;
    const std::string node_path = root.substr(0, root.find('\n'));
    if (!std::filesystem::exists(node_path + "/tonal"))
        GTEST_SKIP() << "the npm package tonal is not installed (scripts/setup installs it when "
                        "the npm registry can be reached)";
    nlohmann::json suffixes = nlohmann::json::array();
    for (const ChordQuality& q : chord_qualities()) suffixes.push_back(std::string(q.suffix));
    nlohmann::json keys = nlohmann::json::array();
    for (int minor = 0; minor < 2; ++minor)
        for (std::uint8_t t = 0; t < 12; ++t)
            keys.push_back({std::string(note_name(t, Key{t, minor == 1})), minor == 1});
    const auto [out, status] =
        run_command_output("NODE_PATH='" + node_path + "' node '" ZUNT_TONAL_TABLES "' '" +
                           suffixes.dump() + "' '" + keys.dump() + "'");
    ASSERT_EQ(status, 0) << out;
    const nlohmann::json r = nlohmann::json::parse(out);

    for (std::size_t i = 0; i < kChordQualityCount; ++i) {
        const ChordQuality& q = chord_qualities()[i];
        ASSERT_FALSE(r["chords"][i].is_null()) << "tonal has no chord C" << q.suffix;
        std::vector<int> theirs;
        for (int semitones : r["chords"][i]) theirs.push_back(semitones % 12);
        std::sort(theirs.begin(), theirs.end());
        const std::vector<int> ours(q.intervals.begin(), q.intervals.begin() + q.tones);
        EXPECT_EQ(ours, theirs) << "C" << q.suffix;
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const Key key{static_cast<std::uint8_t>(i % 12), i >= 12};
        const std::string signature = r["signatures"][i];
        const bool flats = note_name(1, key) == "Db";
        if (!signature.empty()) {
            EXPECT_EQ(flats, signature[0] == 'b') << key_text(key);
        }
        // The spelled tonic is the key tonal knows by that name (never seven accidentals and
        // more, never a double accidental).
        EXPECT_LE(signature.size(), 6u) << key_text(key);
    }
}

}  // namespace
}  // namespace zunt::daw
