/*
 * Pins the exact wording of the texts that ask for parameter automation and checks that the worked
 * example obeys its own format. The tests build the expected text from literals and one shared
 * pattern list, then compare it with what the articulate functions return. The example's answer is
 * also fed to the answer parser, which ties the wording to the code that reads replies. The last
 * test joins the pieces: example first, then the prompt for a real group.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "articulate/artic.hpp"

namespace zunt::daw {
namespace {

// Written out by hand rather than taken from the code under test, so that a changed description
// shows up as a failure. The prompt tests reuse it, so one edit to the real list fails several
// tests at once.
constexpr std::string_view kPatternList =
    "wobble (smooth LFO up and down every cycle), pump (ducks on every beat then recovers, "
    "sidechain style), stutter (hard on/off gating), sweep (slow rise and fall over a few bars), "
    "riser (builds up over each phrase then resets), build (one long build across the whole "
    "section), fade (one long fall across the whole section), swell (each note swells up and "
    "back), pluck (each note starts high and decays), open (each note starts closed and opens), "
    "gate (high while a note plays, low between notes), steps (a staircase climbing every cycle), "
    "random (sample-and-hold jumps), breathe (very slow gentle movement), drift (slow random "
    "walk), hold (leave it alone)";

TEST(ArticTexts, SystemTextAndPatternList) {
    const std::string_view system = artic_system_text();
    // The size catches a change anywhere in the middle, which the checks of the beginning and the
    // end would miss.
    EXPECT_EQ(system.size(), 577u);
    EXPECT_EQ(system.find('\n'), std::string_view::npos);
    EXPECT_TRUE(system.starts_with("You are a sound designer who writes parameter automation"));
    EXPECT_TRUE(
        system.ends_with(" pitch only drifts a little. Do not give every parameter the "
                         "same pattern. Answer with one JSON array and nothing else."));
    EXPECT_EQ(artic_pattern_list_text(), kPatternList);
}

TEST(ArticTexts, WorkedExampleAnswersInTheFormatItAsksFor) {
    const std::string example = artic_example_text();
    const std::string head = std::string(
                                 "<|user|>\n"
                                 "Track: Bass (Zunt Growl), 140 BPM, 16 bars. Request: tense "
                                 "build into a drop\n"
                                 "Patterns: ") +
                             std::string(kPatternList) +
                             "\n"
                             "Cycle lengths in beats: 0.25 0.5 1 2 4 8 16\n"
                             "Parameters:\n"
                             "0 cut (filter / brightness) now 0.40\n"
                             "1 res (resonance) now 0.25\n"
                             "2 drive (drive / distortion) now 0.30\n"
                             "3 rv mix (effect mix / amount) now 0.10\n"
                             "4 a det (pitch / tuning) now 0.50\n"
                             "<|assistant|>\n";
    // Has to stop the test on failure: the substr below takes head.size() as its start and throws
    // when the example is shorter than that.
    ASSERT_TRUE(example.starts_with(head));
    const std::string answer = example.substr(head.size());
    EXPECT_EQ(answer, R"([{"p":0,"pattern":"riser","rate":16,"lo":0.2,"hi":0.95},)"
                      R"({"p":1,"pattern":"sweep","rate":8,"lo":0.25,"hi":0.7},)"
                      R"({"p":2,"pattern":"swell","rate":4,"lo":0.3,"hi":0.8},)"
                      R"({"p":3,"pattern":"breathe","rate":8,"lo":0.1,"hi":0.4},)"
                      R"({"p":4,"pattern":"drift","rate":4,"lo":0.45,"hi":0.55}])"
                      "\n");
    // The example's answer reads back as five entries, one per parameter.
    const auto entries = artic_answer_parse(answer);
    // Stops before the indexing below when the answer gives fewer entries.
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[4].pattern, "drift");
    EXPECT_EQ(entries[0].rate, 16.0);
    // Compared with a float literal, since 0.95 has no exact binary form and the double 0.95 would
    // differ from the float.
    EXPECT_EQ(entries[0].hi, 0.95f);
}

// Three parameters whose values test the two-decimal form: 0.333 has to appear as 0.33 and 0.5 as
// 0.50. The second one has two different names, and the prompt is expected to show "Delay Time",
// not "fx1.0".
std::vector<ArticParam> lead_group() {
    return {{"cutoff", "cutoff", 0, 0.5f, ArticClass::filter},
            {"fx1.0", "Delay Time", 0, 0.333f, ArticClass::space},
            {"pan", "pan", 0, 0.25f, ArticClass::stereo}};
}

TEST(ArticTexts, PromptOfAGroup) {
    const auto group = lead_group();
    const std::string tail =
        "Cycle lengths in beats: 0.25 0.5 1 2 4 8 16\n"
        "Parameters:\n"
        "0 cutoff (filter / brightness) now 0.50\n"
        "1 Delay Time (space / reverb / delay) now 0.33\n"
        "2 pan (stereo position) now 0.25\n";
    // A request of only white space counts as none and gives the default wording. The tempo 127.5
    // gives 128 under half-to-even rounding too; the 2.5 bars below, expected as 3, tell the two
    // rules apart.
    EXPECT_EQ(artic_prompt_text("Lead (Zunt Prism)", 127.5, 8, " \t", group),
              "Track: Lead (Zunt Prism), 128 BPM, 8 bars. Request: something musical and varied\n"
              "Patterns: " +
                  std::string(kPatternList) + "\n" + tail);
    // Tempo and bars round halves away from zero; the request is shown trimmed, as given.
    EXPECT_TRUE(artic_prompt_text("Lead", 126.49, 2.5, "  fade out at the end ", {})
                    .starts_with("Track: Lead, 126 BPM, 3 bars. Request: fade out at the end\n"));
    // With no parameters the heading stays and nothing follows it.
    EXPECT_TRUE(artic_prompt_text("Lead", 90, 4, "", {}).ends_with("Parameters:\n"));
}

TEST(ArticTexts, WholePromptIsExampleThenRequestThenAnEmptyLine) {
    const auto group = lead_group();
    const std::string prompt = artic_full_prompt("Lead", 120, 8, "", group);
    const std::string example = artic_example_text();
    ASSERT_TRUE(prompt.starts_with(example));
    // The group's prompt already ends in a line break, so the added one makes the empty line that
    // closes the whole prompt.
    EXPECT_EQ(prompt.substr(example.size()),
              "<|user|>\n" + artic_prompt_text("Lead", 120, 8, "", group) + "\n");
    EXPECT_TRUE(prompt.ends_with("now 0.25\n\n"));
}

}  // namespace
}  // namespace zunt::daw
