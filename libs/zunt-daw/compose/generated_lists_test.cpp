// Regression lists of the seeded generators: every groove and every arpeggio order at seed 7,
// kept in testdata/ (their first bars checked against the rows and the generator's first units,
// in drum_pattern_test.cpp and rhythm_test.cpp). Any change of a draw's order or of the arithmetic
// changes the music of saved part settings, and shows here. ZUNT_UPDATE_GOLDEN=1 writes the files
// anew.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "compose/drum_pattern.hpp"
#include "compose/rhythm.hpp"

namespace zunt::daw {
namespace {

std::string listing(const std::vector<NoteEvent>& notes) {
    std::string out;
    for (const NoteEvent& n : notes)
        out += fmt::format("{} {} {} {}\n", n.start, n.length, n.velocity, n.key);
    return out;
}

void check_listing(const std::string& name, const std::string& got) {
    const std::string path = std::string(ZUNT_COMPOSE_TESTDATA) + "/" + name;
    if (std::getenv("ZUNT_UPDATE_GOLDEN")) std::ofstream(path) << got;
    std::ifstream in(path);
    ASSERT_TRUE(in) << path;
    std::stringstream want;
    want << in.rdbuf();
    EXPECT_EQ(got, want.str()) << name;
}

TEST(GeneratedLists, EveryGrooveAtSeed7) {
    for (std::string_view groove : drum_grooves()) {
        const SpecPairs pairs = spec_pairs_from_text(
            "bars=8;density=0.8;fills=0.7;swing=0.25;pattern=" + std::string(groove));
        const PartSpec wanted = part_spec_from_pairs(std::span(&pairs, 1), Key{}, PartRole::Drums);
        SeededRng rng = seeded_rng_new(7);
        check_listing(fmt::format("drums_{}.txt", groove),
                      listing(drum_pattern_notes(wanted, rng)));
    }
}

TEST(GeneratedLists, EveryArpeggioOrderAtSeed7) {
    const std::vector<std::uint8_t> chord = {48, 55, 60, 64, 67};
    for (std::string_view order : {"up", "down", "updown", "pingpong", "random"}) {
        SeededRng rng = seeded_rng_new(7);
        std::vector<NoteEvent> notes =
            arpeggiate(chord, order, rhythm_mask_parse("euclid:5,8"), 0, 8, 0.25, 0.8, rng);
        const auto second = arpeggiate(chord, order, {}, 8, 4, 1.0 / 3, 1.2, rng);
        notes.insert(notes.end(), second.begin(), second.end());
        check_listing(fmt::format("arp_{}.txt", order), listing(notes));
    }
}

}  // namespace
}  // namespace zunt::daw
