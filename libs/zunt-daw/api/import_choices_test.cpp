/*
 * Checks how an import reads its choices and finds where automation lands, without starting an
 * engine. Most tests are tables: each row gives an input and the answer expected, and a loop
 * prints the input when a row fails. The order of tracks and candidates in the tables matters,
 * since several answers depend on which match comes first. The one instrument built here only
 * supplies real parameter names to compare with.
 */
#include "import_choices.hpp"

#include <gtest/gtest.h>

#include "zunt/daw/instrument_hosting.hpp"

namespace zunt::daw {
namespace {

using Maybe = std::optional<std::string>;

TEST(ImportChoices, FileAndLibraryForms) {
    const LibraryPicks picks = {{"piano", "/lib/piano.wav"}, {"organ", std::nullopt}};
    struct Case {
        Maybe found;
        std::string choice;
        Maybe file, library;
    };
    // Each row goes through both functions, so a form that belongs to one must give none in the
    // other. "kitfile:" gives the empty text, not none. "lib:organ", stored without a pick, and
    // "lib:cowbell", not stored, both give none. In the last row the found path wins over the pick
    // for "piano".
    const Case cases[] = {
        {std::nullopt, "kitfile:/samples/kit", "/samples/kit", std::nullopt},
        {std::nullopt, "kitfile:", "", std::nullopt},
        {std::nullopt, "lib:piano", std::nullopt, "/lib/piano.wav"},
        {std::nullopt, "kitlib:piano", std::nullopt, "/lib/piano.wav"},
        {std::nullopt, "lib:organ", std::nullopt, std::nullopt},
        {std::nullopt, "lib:cowbell", std::nullopt, std::nullopt},
        {std::nullopt, "library:x", std::nullopt, std::nullopt},
        {std::nullopt, "kitfile", std::nullopt, std::nullopt},
        {"/found.wav", "kitlib:piano", "/found.wav", "/found.wav"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(choice_file_path(c.found, c.choice), c.file) << c.choice;
        EXPECT_EQ(resolve_library_choice(c.found, c.choice, picks), c.library) << c.choice;
    }
    // The cut is at the first double blank only, so the later one stays in the name.
    EXPECT_EQ(text_after_double_blank("000:081  Saws  Wide"), "Saws  Wide");
    EXPECT_EQ(text_after_double_blank("Saws Wide"), "Saws Wide");
}

TEST(ImportChoices, PairsOfNumberAndText) {
    using Pairs = std::vector<std::pair<double, std::string>>;
    const auto N = [](double x) { return DawValue::num(x); };
    const auto S = [](std::string s) { return DawValue::str(std::move(s)); };
    EXPECT_EQ(choice_pairs({N(0), S("auto"), N(1), S("lib:kick")}, 2),
              (Pairs{{0, "auto"}, {1, "lib:kick"}}));
    // The second item of the first chunk is a number, so its text is empty. The last chunk has one
    // item, a text, which gives -1 and no text.
    EXPECT_EQ(choice_pairs({N(0), N(5), S("x")}, 2), (Pairs{{0, ""}, {-1, ""}}));
    // With chunks of three the third item is skipped.
    EXPECT_EQ(choice_pairs({S("a"), S("b"), S("c")}, 3), (Pairs{{-1, "b"}}));
    // A chunk size of 0 must give an empty list.
    EXPECT_TRUE(choice_pairs({N(1)}, 0).empty());
}

std::vector<ImportedTrack> imported(
    std::initializer_list<std::pair<std::string, std::string>> rows) {
    std::vector<ImportedTrack> tracks;
    for (const auto& [name, source] : rows) {
        tracks.emplace_back();
        tracks.back().name = name;
        tracks.back().source_instrument = source;
    }
    return tracks;
}

TEST(ImportChoices, ImportedTrackByName) {
    const auto tracks = imported({{"Lead", "Sytrus"}, {"BASS", ""}, {"ba", "bass"}, {"Pad", ""}});
    struct Case {
        std::string name;
        std::optional<std::size_t> found;
    };
    // "  Bass  " gives 1, not 2: names are compared over all tracks before source instruments.
    // "ba" gives 2 because equality beats being held in "BASS". "a" gives 0, the first name that
    // holds it. Blank names must give none, although the empty text is held in every name.
    const Case cases[] = {
        {"  Bass  ", 1},    {"sytrus", 0},         {"bass line", 1},
        {"ba", 2},          {"pad swell", 3},      {"a", 0},
        {"", std::nullopt}, {" \t", std::nullopt}, {"drums", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(find_imported_track(tracks, c.name), c.found) << c.name;
    // A second name is found when no first name matches; "ba" is too short to hold or be held.
    EXPECT_EQ(find_imported_track(imported({{"ba", ""}, {"Low", "bass"}}), "bass"), 1u);
    EXPECT_EQ(find_imported_track(imported({{"ba", ""}}), "bass"), std::nullopt);
    EXPECT_EQ(find_imported_track({}, "bass"), std::nullopt);
}

TEST(ImportChoices, ProjectTrackByImportName) {
    std::vector<Track> tracks;
    for (const char* name : {"Lead", "Leader", "Lead - Synth", "Lead-x"})
        tracks.push_back(track_new(name, TrackKind::Instrument, 0, nullptr));
    // The search starts at 1, past the exact "Lead". "Leader" and "Lead-x" lack the " - " after
    // the name, so 2 is the answer.
    EXPECT_EQ(find_track_by_import_name(1, 4, tracks, "Lead"), 2u);
    EXPECT_EQ(find_track_by_import_name(0, 4, tracks, "Lead"), 0u);
    // An end of 9 lies past the four tracks and must not be read that far.
    EXPECT_EQ(find_track_by_import_name(3, 9, tracks, "Lead"), std::nullopt);
    EXPECT_EQ(find_track_by_import_name(0, 4, tracks, "Leader"), 1u);
}

TEST(ImportChoices, ParameterForAnAutomationTarget) {
    using Names = std::vector<std::string>;
    struct Case {
        std::string target;
        Names candidates;
        Maybe chosen;
    };
    // A volume, pan or pitch target falls back to its fixed name only when no candidate scores, so
    // "Volume" gives "vol" beside "cutoff" but "Volume" when that is offered. "reverb mix" beats
    // the earlier "mix" by two shared words to one.
    const Case cases[] = {
        {"Volume", {"cutoff", "reso"}, "vol"},
        {"Volume", {"cutoff", "Volume"}, "Volume"},
        {"Master Vol", {}, "vol"},
        {"Filter Volume", {"cutoff", "gain"}, "cutoff"},  // two words: the best match stands
        {"Pitch", {"cutoff"}, "bend"},
        {"Pan", {"cutoff"}, "pan"},
        {"Pan", {"Panning"}, "Panning"},
        {"Cutoff", {"fx 1.2 cutoff", "cut"}, "cut"},  // score 3 against 2
        {"Cutoff", {"cut", "filter"}, "cut"},         // a tie keeps the first
        {"Cutoff", {"bus cutoff", "fx cutoff"}, "bus cutoff"},
        {"Mod X", {"reso", "cutoff"}, "cutoff"},
        {"Reverb Mix", {"mix", "reverb mix"}, "reverb mix"},
        {"Hello", {"cutoff"}, std::nullopt},
        {"", {"cutoff"}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(param_for_automation_target(c.target, c.candidates), c.chosen) << c.target;
}

TEST(ImportChoices, ShiftedPointsAndParameterNames) {
    const std::vector<AutoPoint> points = {{0, 0.5f}, {2.5, 1}};
    const auto moved = shift_points(points, 8);
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(moved[0].beat, 8);
    // 2.5 + 8 is exact in binary, so plain equality is enough.
    EXPECT_EQ(moved[1].beat, 10.5);
    EXPECT_EQ(moved[1].value, 1);
    const auto synth = instrument_create("synth", 48000);
    const auto names = instrument_param_names(*synth);
    ASSERT_EQ(names.size(), synth->params().size());
    // The first and last names pin the parameter order as well as the count.
    EXPECT_EQ(names.front(), "wave");
    EXPECT_EQ(names.back(), "fenv sustain");
}

}  // namespace
}  // namespace zunt::daw
