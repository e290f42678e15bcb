#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "articulate/artic.hpp"

namespace zunt::daw {
namespace {

template <typename T>
std::string optional_text(const std::optional<T>& x) {
    return x ? fmt::format("{}", *x) : "-";
}

// The entries as "p:pattern:rate:lo:hi" pieces joined by blanks.
std::string entries_text(const std::vector<ArticEntry>& entries) {
    std::string out;
    for (const ArticEntry& e : entries) {
        if (!out.empty()) out += ' ';
        out += fmt::format("{}:{}:{}:{}:{}", e.p, e.pattern, optional_text(e.rate),
                           optional_text(e.lo), optional_text(e.hi));
    }
    return out;
}

TEST(ArticAnswer, EntriesFoundWhereverTheModelPutThem) {
    struct Case {
        std::string_view answer;
        std::string_view entries;
    };
    const Case cases[] = {
        // The whole text is not JSON; the slice from the first "[" to the last "]" is.
        {R"(Sure! [{"p": 1, "pattern": "Wobble", "rate": "1/2"}] Enjoy.)", "1:Wobble:0.5:-:-"},
        {R"([{"p":0,"pattern":"riser","rate":16,"lo":0.2,"hi":0.95},{"p":1,"pattern":"sweep"}])",
         "0:riser:16:0.2:0.95 1:sweep:-:-:-"},
        // An object: the first member holding an array, in key order ("moves" before "notes").
        {R"({"notes": [1, 2], "moves": [{"p": 0, "pattern": "sweep"}]})", "0:sweep:-:-:-"},
        {R"({"p": 2, "pattern": "drift"})", "2:drift:-:-:-"},
        // Loose objects; a closing brace before any opening one is ignored.
        {R"(} First {"p": 0, "shape": "sweep"}, then {"i": 1, "type": "gate"}.)",
         "0:sweep:-:-:- 1:gate:-:-:-"},
        // Loose objects inside brackets that do not make JSON.
        {R"([{"p": 0, "pat": "pump"} {"id": "2", "articulation": "fade"}])",
         "0:pump:-:-:- 2:fade:-:-:-"},
        {R"({"p": 0, "pattern": "sweep"} {broken})", "0:sweep:-:-:-"},
        // Synonyms of the keys; numbers written as text.
        {R"([{"param": 3, "shape": "lfo", "beats": " 4 ", "low": "0.1", "high": "1/4"}])",
         "3:lfo:4:0.1:0.25"},
        {R"([{"index": 4, "period": 2, "min": 0, "max": 1}, {"p": 5, "every": 8, "from": 0.3,
             "to": 0.6}])",
         "4::2:0:1 5::8:0.3:0.6"},
        // The first present key decides, even when its value is unusable.
        {R"([{"p": "x", "index": 1}, {"p": 2, "rate": "fast", "beats": 4}])", "2::-:-:-"},
        // Positions: text, negative, too large, fractional, not a number at all.
        {R"([{"p": "3"}, {"p": -1}, {"p": 1000}, {"p": 2.9}, {"p": true}, {"p": null}])",
         "3::-:-:- 2::-:-:-"},
        {R"([{"p": 999.99}, {"p": -0.5}, {"p": "nan"}, {"p": "inf"}])", "999::-:-:-"},
        // A pattern that is not text gives the empty pattern.
        {R"([{"p": 0, "pattern": 5}])", "0::-:-:-"},
        // Of two entries for one position the first wins; of one key given twice, the last.
        {R"([{"p": 0, "pattern": "sweep"}, {"p": 0, "pattern": "gate"}, {"p": 1, "p": 4}])",
         "0:sweep:-:-:- 4::-:-:-"},
        // Fractions: a zero or unreadable part gives nothing.
        {R"([{"p": 0, "rate": "1/0", "lo": "a/2", "hi": " 3 / 4 "}])", "0::-:-:0.75"},
        // Nothing usable.
        {"", ""},
        {"no json here", ""},
        {"[1, 2, 3]", ""},
        {R"([{"pattern": "sweep"}])", ""},
        {"\"text\"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(entries_text(artic_answer_parse(c.answer)), c.entries) << c.answer;
}

TEST(ArticAnswer, EntryReadKeepsTheFirstEntryOfAPosition) {
    using J = nlohmann::json;
    std::vector<ArticEntry> entries;
    artic_entry_read(J::parse(R"({"p": 1, "pattern": "sweep", "lo": 0.1})"), entries);
    artic_entry_read(J::parse(R"({"i": 1.5, "pattern": "gate"})"), entries);
    artic_entry_read(J::parse(R"({"id": "0", "type": "fade", "to": "1/2"})"), entries);
    artic_entry_read(J::parse(R"([{"p": 2}])"), entries);
    artic_entry_read(J::parse(R"({"pattern": "drift"})"), entries);
    EXPECT_EQ(entries_text(entries), "1:sweep:-:0.1:- 0:fade:-:-:0.5");
}

TEST(ArticAnswer, NumbersInTextIncludeInfinityAndNotANumber) {
    using J = nlohmann::json;
    EXPECT_EQ(artic_json_number(J(0.25)), 0.25);
    EXPECT_EQ(artic_json_number(J(7)), 7.0);
    EXPECT_EQ(artic_json_number(J("  -2.5e1 ")), -25.0);
    EXPECT_EQ(artic_json_number(J("inf")), INFINITY);
    EXPECT_EQ(artic_json_number(J("-inf")), -INFINITY);
    EXPECT_TRUE(std::isnan(artic_json_number(J("nan")).value_or(0)));
    EXPECT_EQ(artic_json_number(J("1/4")), 0.25);
    EXPECT_EQ(artic_json_number(J("-1 / 8")), -0.125);
    EXPECT_EQ(artic_json_number(J("1/2/3")), std::nullopt);  // "2/3" is no number
    EXPECT_EQ(artic_json_number(J("2/0")), std::nullopt);
    EXPECT_EQ(artic_json_number(J("4 beats")), std::nullopt);
    EXPECT_EQ(artic_json_number(J("")), std::nullopt);
    EXPECT_EQ(artic_json_number(J(true)), std::nullopt);
    EXPECT_EQ(artic_json_number(J::array({1})), std::nullopt);
    // Beyond the float range the low and high values read as infinities.
    const auto entries = artic_answer_parse(R"([{"p": 0, "lo": 1e300, "hi": "-1e39"}])");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].lo, INFINITY);
    EXPECT_EQ(entries[0].hi, -INFINITY);
}

TEST(ArticAnswer, DeepOrHugeAnswersGiveWhatTheyCan) {
    EXPECT_TRUE(artic_answer_parse(std::string(1'000'000, '[')).empty());
    EXPECT_TRUE(artic_answer_parse(std::string(1'000'000, '{')).empty());
    std::string braces = std::string(200, '{') + std::string(200, '}') + R"({"p": 1})";
    EXPECT_EQ(entries_text(artic_answer_parse(braces)), "1::-:-:-");
    std::string many = "[";
    for (int i = 0; i < 5000; ++i) many += fmt::format("{{\"p\": {}}},", i % 1200);
    many.back() = ']';
    EXPECT_EQ(artic_answer_parse(many).size(), 1000u);
}

TEST(ArticAnswer, EachPositionGetsItsEntryAndAThirdEqualOneIsDropped) {
    const auto entries = artic_answer_parse(R"([
        {"p": 4, "pattern": "sweep", "lo": 0.2, "hi": 0.8},
        {"p": 0, "pattern": "Sweep", "lo": 0.21, "hi": 0.8},
        {"p": 1, "pattern": "sweep", "lo": 0.24, "hi": 0.8},
        {"p": 2, "pattern": "sweep", "lo": 0.25, "hi": 0.8},
        {"p": 3, "pattern": "sweep", "hi": 0.8},
        {"p": 5, "pattern": " sweep", "lo": 0.2, "hi": 0.8},
        {"p": 7, "pattern": "sweep", "lo": 0.2, "hi": 0.8}])");
    const auto by_param = artic_entries_by_param(entries, 7);
    ASSERT_EQ(by_param.size(), 7u);
    std::vector<std::int64_t> p;
    for (const ArticEntry* e : by_param) p.push_back(e ? static_cast<std::int64_t>(e->p) : -1);
    // Positions 0, 1 and 4 share a key (lo 0.21, 0.24 and 0.2 all count as 4): 4 is the third.
    // Position 5's pattern is not trimmed, position 7 lies past the group.
    EXPECT_EQ(p, (std::vector<std::int64_t>{0, 1, 2, 3, -1, 5, -1}));
    EXPECT_EQ(by_param[0], &entries[1]);
    EXPECT_TRUE(artic_entries_by_param(entries, 0).empty());
    // Absent and not-a-number ranges are keys too: NaN counts as 0, absent does not.
    const auto loose = artic_answer_parse(R"([{"p": 0, "lo": "nan"}, {"p": 1, "lo": 0},
        {"p": 2}, {"p": 3}, {"p": 4, "lo": "0.01"}])");
    std::vector<bool> kept;
    for (const ArticEntry* e : artic_entries_by_param(loose, 5)) kept.push_back(e != nullptr);
    EXPECT_EQ(kept, (std::vector<bool>{true, true, true, true, false}));
}

TEST(ArticAnswer, PatternWordsAndNames) {
    struct Case {
        std::string_view word;
        std::optional<ArticPattern> pattern;
    };
    const Case cases[] = {
        {"Ramp Up", ArticPattern::riser},
        {" ramp up\t", ArticPattern::riser},
        {"ramp-up", std::nullopt},
        {"LFO", ArticPattern::wobble},
        {"s&h", ArticPattern::random},
        {"sample and hold", ArticPattern::random},
        {"trance gate", ArticPattern::stutter},
        {"gate", ArticPattern::gate},
        {"slow", ArticPattern::breathe},
        {"random walk", ArticPattern::drift},
        {"none", ArticPattern::hold},
        {"oscillate", ArticPattern::wobble},
        {"", std::nullopt},
        {"wobbly", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(artic_pattern_word(c.word), c.pattern) << c.word;
    // Every pattern's own name reads back as that pattern.
    for (std::size_t i = 0; i < kArticPatternCount; ++i) {
        const auto pattern = static_cast<ArticPattern>(i);
        EXPECT_EQ(artic_pattern_word(artic_pattern_name(pattern)), pattern) << i;
        EXPECT_FALSE(artic_pattern_description(pattern).empty());
    }
    EXPECT_EQ(artic_pattern_name(ArticPattern::hold), "hold");
    EXPECT_EQ(artic_pattern_description(ArticPattern::pump),
              "ducks on every beat then recovers, sidechain style");
}

}  // namespace
}  // namespace zunt::daw
