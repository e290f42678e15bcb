/*
 * Checks the genre table, the voice and part lookups, the plan's text form and the section forms.
 * Most plan tests start from one small house plan, change it through text and compare the written
 * result, so reader and writer are exercised together. Form tests compare names and bar counts as
 * separate lists, which leaves energies to a few direct checks.
 */
#include "songgen/song_plan.hpp"

#include <gtest/gtest.h>

#include <set>

#include "theory/keys.hpp"

namespace zunt::daw {
namespace {

// The values differ from SongPlan's defaults wherever a test expects a field to stay put, so a
// skipped field can be told from a reset one. Its form has two sections, one fewer than the parser
// accepts, so its structure can be read back only by matching the existing text.
SongPlan house_plan() {
    SongPlan plan;
    plan.genre = "house";
    plan.bpm = 124;
    plan.minor = true;
    plan.tonic = 9;
    plan.sections = {{"intro", 0.3, 8}, {"drop", 1.0, 16}};
    plan.parts = {"drums", "sub bass"};
    plan.human = 0.3;
    plan.seed = 7;
    return plan;
}

// The exact line for house_plan(); a change to the field order, the separators or the words for
// empty fields must be repeated here.
constexpr std::string_view kHouseText =
    "genre=house; bpm=124; key=A minor; prog=auto; chorus=same; structure=intro 8, drop 16; "
    "parts=drums, sub bass; voice=none; human=0.30; seed=7";

std::vector<std::uint32_t> bars_of(std::span<const SongSection> sections) {
    std::vector<std::uint32_t> bars;
    for (const SongSection& s : sections) bars.push_back(s.bars);
    return bars;
}
std::vector<std::string> names_of(std::span<const SongSection> sections) {
    std::vector<std::string> names;
    for (const SongSection& s : sections) names.push_back(s.name);
    return names;
}

TEST(SongGenres, TableAndLookup) {
    const auto rows = genre_table();
    ASSERT_EQ(rows.size(), 26u);
    // Shared by all rows, so an alias listed twice fails even across genres. As each row's first
    // alias is its own name, this also keeps a name from being another row's alias.
    std::set<std::string_view> aliases;
    for (const GenreProfile& row : rows) {
        // An assertion rather than an expectation, because the next check reads the first alias.
        ASSERT_FALSE(row.aliases.empty());
        EXPECT_EQ(row.aliases[0], row.name);
        for (std::string_view alias : row.aliases)
            EXPECT_TRUE(aliases.insert(alias).second) << alias;
    }
    struct Case {
        std::string_view text;
        std::string_view row;
    };
    // Covers trimming, letter case and aliases. The empty text, "polka" and "deep house music"
    // reach the fallback row, the last one because a genre word inside a longer text does not
    // count.
    for (const Case& c : std::initializer_list<Case>{{" Drum And Bass ", "drum and bass"},
                                                     {"dnb", "drum and bass"},
                                                     {"D&B", "drum and bass"},
                                                     {"K-Pop", "pop"},
                                                     {"", "pop"},
                                                     {"polka", "pop"},
                                                     {"deep house music", "pop"},
                                                     {"Gabber", "hardstyle"},
                                                     {"hip-hop", "hip hop"}})
        EXPECT_EQ(genre_lookup(c.text).name, c.row) << c.text;
    const GenreProfile& dnb = genre_lookup("jungle");
    EXPECT_EQ(dnb.bpm, 174);
    EXPECT_EQ(dnb.form, FormKind::Club);
    EXPECT_EQ(dnb.instruments.size(), 6u);
}

TEST(SongGenres, VoiceRangesAndPartRoles) {
    EXPECT_EQ(voice_range("robot"), (std::pair<std::uint8_t, std::uint8_t>{48, 67}));
    EXPECT_EQ(voice_range("choir"), (std::pair<std::uint8_t, std::uint8_t>{55, 74}));
    EXPECT_EQ(voice_range("aria"), (std::pair<std::uint8_t, std::uint8_t>{60, 79}));
    struct Case {
        std::string_view part;
        PartRole role;
    };
    // Several names contain or resemble words of more than one role, which pins the order of tests
    // in part_role_of: "pluck bass" is Bass although "pluck" alone is Arp.
    for (const Case& c : std::initializer_list<Case>{{"Sub Bass", PartRole::Bass},
                                                     {"pluck bass", PartRole::Bass},
                                                     {"laser lead", PartRole::Melody},
                                                     {"brass", PartRole::Melody},
                                                     {"dark pad", PartRole::Pad},
                                                     {"strings", PartRole::Pad},
                                                     {"pluck", PartRole::Arp},
                                                     {"stab chord", PartRole::Chords},
                                                     {"drum loop", PartRole::Chords},
                                                     {"Drums", PartRole::Drums}})
        EXPECT_EQ(part_role_of(c.part), c.role) << c.part;
}

// Checks a full round trip: write the plan, spoil the fields the text carries, read the line and
// write it again. Then every key goes through text, and a few spellings are checked.
TEST(SongPlanText, WritesAndReadsBack) {
    SongPlan plan = house_plan();
    EXPECT_EQ(song_plan_text(plan), kHouseText);
    SongPlan back = plan;
    back.bpm = 90;
    // The text carries no energies, so this odd value can survive only if the reader leaves
    // sections with an unchanged structure alone.
    back.sections[0].energy = 0.123;
    back.parts.clear();
    back.seed = 1;
    back.tonic = 0;
    back.minor = false;
    back.human = 0;
    song_plan_apply_text(back, kHouseText);
    EXPECT_EQ(song_plan_text(back), kHouseText);
    EXPECT_EQ(back.sections[0].energy, 0.123);  // the same structure keeps its energies

    for (int tonic = 0; tonic < 12; ++tonic) {
        for (bool minor : {false, true}) {
            SongPlan p = house_plan();
            p.tonic = static_cast<std::uint8_t>(tonic);
            p.minor = minor;
            SongPlan q = house_plan();
            // The target starts five semitones away and in the opposite mode, so neither half of
            // the key can pass by being left as it was.
            q.tonic = static_cast<std::uint8_t>((tonic + 5) % 12);
            q.minor = !minor;
            song_plan_apply_text(q, song_plan_text(p));
            EXPECT_EQ(q.tonic, tonic);
            EXPECT_EQ(q.minor, minor);
            EXPECT_EQ(song_plan_text(q), song_plan_text(p));
        }
    }
    SongPlan sharp = house_plan();
    // Tonic 3 is expected as Eb in both modes, never as D#.
    sharp.tonic = 3;
    EXPECT_NE(song_plan_text(sharp).find("key=Eb minor;"), std::string::npos);
    sharp.minor = false;
    EXPECT_NE(song_plan_text(sharp).find("key=Eb major;"), std::string::npos);
    sharp.bpm = 97.5;
    EXPECT_NE(song_plan_text(sharp).find("bpm=97.5;"), std::string::npos);
}

// Each case applies one text to a fresh house plan and looks for one field in the written line.
// Values that cannot be read must leave the house value, such as seed 7 or bpm 124, while
// out-of-range numbers are clamped.
TEST(SongPlanText, ReadsFieldByField) {
    struct Case {
        std::string_view text;
        std::string_view field;  // the written field to check after reading
    };
    // The two long seeds sit on either side of the 64-bit limit: the one ending in 615 is the
    // largest that fits, the one ending in 616 overflows and is skipped.
    const std::initializer_list<Case> cases = {
        {"bpm=300", "bpm=220"},
        {"BPM = 300", "bpm=220"},
        {"seed=4 2", "seed=7"},
        {"seed=", "seed=7"},
        {"voice=Aria", "voice=aria"},
        {"voice=NONE", "voice=none"},
        {"parts=Drums, , Sub Bass", "parts=drums, sub bass;"},
        {"BPM = 90", "bpm=90"},
        {"bpm=fast", "bpm=124"},
        {"bpm=nan", "bpm=124"},
        {"bpm=10", "bpm=40"},
        {"bpm=100; bpm=90", "bpm=90"},
        {"seed=+42", "seed=42"},
        {"seed=-42", "seed=7"},
        {"seed=+", "seed=7"},
        {"seed=12a", "seed=7"},
        {"seed=18446744073709551616", "seed=7"},
        {"seed=18446744073709551615", "seed=18446744073709551615"},
        {"human=nan", "human=0.30"},
        {"human=2", "human=1.00"},
        {"parts= Drums , ,Sub Bass", "parts=drums, sub bass;"},
        {"parts=", "parts=;"},
        {"voice=None", "voice=none"},
        {"voice=Kai", "voice=kai"},
        {"chorus=SAME", "chorus=same"},
        {"chorus=vi IV I V", "chorus=vi IV I V"},
        {"prog=AUTO", "prog=auto"},
        {"prog=Am F C G", "prog=Am F C G"},
        {"genre=Gabber", "genre=hardstyle"},
        {"genre=polka", "genre=pop"},
        {"key=D# minor", "key=Eb minor"},
        {"key=nothing", "key=A minor"},
        {"tempo 120; tempo=120", "bpm=124"},
        {"structure=hello", "structure=intro 8, drop 16;"},
    };
    for (const Case& c : cases) {
        SongPlan plan = house_plan();
        song_plan_apply_text(plan, c.text);
        // This is a substring search, so a longer value with the same beginning would also match;
        // a semicolon at the end of the expected field pins where the value stops, as in "parts=;"
        // for an empty list.
        EXPECT_NE(song_plan_text(plan).find(c.field), std::string::npos)
            << c.text << " -> " << song_plan_text(plan);
    }
}

TEST(SongPlanText, StructureTakesTheGenreFormAtItsPlace) {
    SongPlan plan = house_plan();
    song_plan_apply_text(plan, "genre=ambient; structure=intro 8, theme 16, climax 8");
    ASSERT_EQ(plan.sections.size(), 3u);
    // These energies belong to the section words. The score form's own intro, theme and climax
    // have 0.2, 0.45 and 0.95, so the check shows that the genre's form does not supply them.
    EXPECT_EQ(plan.sections[0].energy, 0.3);
    EXPECT_EQ(plan.sections[1].energy, 0.55);
    EXPECT_EQ(plan.sections[2].energy, 1.0);

    // Without bar counts the form kind shows: the score form's theme has 16 bars, the club form
    // (house, before the genre changes) has none and gives 8.
    SongPlan first = house_plan();
    song_plan_apply_text(first, "genre=ambient; structure=intro, theme, climax");
    EXPECT_EQ(bars_of(first.sections), (std::vector<std::uint32_t>{8, 16, 8}));
    SongPlan second = house_plan();
    song_plan_apply_text(second, "structure=intro, theme, climax; genre=ambient");
    EXPECT_EQ(bars_of(second.sections), (std::vector<std::uint32_t>{8, 8, 8}));
    EXPECT_EQ(second.genre, "ambient");
}

TEST(SongForms, DefaultForms) {
    // At length 1 the short, medium and long sections are 4, 8 and 16 bars.
    EXPECT_EQ(bars_of(default_form_sections(FormKind::Club, 1)),
              (std::vector<std::uint32_t>{8, 8, 16, 8, 8, 16, 8}));
    EXPECT_EQ(bars_of(default_form_sections(FormKind::Song, 1)),
              (std::vector<std::uint32_t>{4, 16, 8, 16, 8, 8, 8, 4}));
    EXPECT_EQ(bars_of(default_form_sections(FormKind::Score, 1)),
              (std::vector<std::uint32_t>{8, 16, 16, 8, 8}));
    // Half length would make a short section 2 bars, but the minimum is 4; medium and long
    // sections halve to 4 and 8.
    EXPECT_EQ(bars_of(default_form_sections(FormKind::Club, 0.5)),
              (std::vector<std::uint32_t>{4, 4, 8, 4, 4, 8, 4}));
    // At 0.1 even a long section rounds to zero units, so every section is raised to the four-bar
    // minimum.
    for (const SongSection& s : default_form_sections(FormKind::Song, 0.1)) EXPECT_EQ(s.bars, 4u);
    // Here 1.5 rounds up to 2 units of four bars for the short sections, while medium and long
    // ones are exactly 3 and 6 units: 8, 12 and 24 bars.
    EXPECT_EQ(bars_of(default_form_sections(FormKind::Song, 1.5)),
              (std::vector<std::uint32_t>{8, 24, 12, 24, 12, 12, 12, 8}));
    // Not-a-number and negative lengths fall to the minimum, and 1e300 is capped before the
    // integer cast, so none of them yields an empty section.
    for (double x : {std::numeric_limits<double>::quiet_NaN(), -3.0, 1e300})
        for (const SongSection& s : default_form_sections(FormKind::Club, x)) EXPECT_GE(s.bars, 4u);
}

TEST(SongForms, FormsFromWords) {
    struct Case {
        std::string_view text;
        FormKind kind;
        std::vector<std::string> names;  // empty: none
        std::vector<std::uint32_t> bars;
    };
    // The same words under two form kinds show where missing counts come from: verse is 16 bars in
    // the song form but 8 in the club form, which has no verse. "pre chorus" makes two sections
    // and "pre-chorus" one, since a hyphen belongs to a word. The no-break space separates words,
    // and 4294967297, which is 2^32 + 1, is refused instead of wrapping to 1.
    const std::vector<Case> cases = {
        {"Structure: intro 8, verse 16, chorus 8, outro 4",
         FormKind::Song,
         {"intro", "verse", "chorus", "outro"},
         {8, 16, 8, 4}},
        {"intro, verse, chorus", FormKind::Song, {"intro", "verse", "chorus"}, {4, 16, 8}},
        {"intro, verse, chorus", FormKind::Club, {"intro", "verse", "chorus"}, {8, 8, 8}},
        {"intro 4, verse 100, outro", FormKind::Song, {"intro", "verse", "outro"}, {4, 16, 4}},
        {"intro 4, verse 0, outro", FormKind::Song, {"intro", "verse", "outro"}, {4, 16, 4}},
        {"pre chorus, drop", FormKind::Club, {"build", "chorus", "drop"}, {8, 8, 16}},
        {"pre-chorus, drop, outro", FormKind::Club, {"build", "drop", "outro"}, {8, 16, 8}},
        {"hook refrain BREAKDOWN BUILDUP",
         FormKind::Club,
         {"chorus", "chorus", "break", "build"},
         {8, 8, 8, 8}},
        {"verse 8 bars, chorus 8", FormKind::Song, {}, {}},
        {"hello world", FormKind::Song, {}, {}},
        {"intro 8 the structure should be intro 4, drop 16, outro 4",
         FormKind::Club,
         {"intro", "drop", "outro"},
         {4, 16, 4}},
        {"form: verse 2\u00a0chorus 3 bridge 4294967297",
         FormKind::Song,
         {"verse", "chorus", "bridge"},
         {2, 3, 8}},
    };
    for (const Case& c : cases) {
        const auto sections = form_sections_from_text(c.text, c.kind);
        if (c.names.empty()) {
            EXPECT_FALSE(sections) << c.text;
            continue;
        }
        // Stops the test here when there is no form, because the next lines dereference it.
        ASSERT_TRUE(sections) << c.text;
        EXPECT_EQ(names_of(*sections), c.names) << c.text;
        EXPECT_EQ(bars_of(*sections), c.bars) << c.text;
    }
    const auto energies = form_sections_from_text("intro verse chorus drop break", FormKind::Club);
    ASSERT_TRUE(energies);
    // The word table gives chorus 0.88; no chorus in the default song form has that energy.
    EXPECT_EQ((*energies)[2].energy, 0.88);
    // Matching is exact, so the capital makes this an unknown word, and unknown words map to
    // "verse".
    EXPECT_EQ(canonical_section_word("Chorus"), "verse");
    EXPECT_EQ(canonical_section_word("refrain"), "chorus");
    EXPECT_TRUE(chorus_like_section("climax"));
    EXPECT_FALSE(chorus_like_section("verse"));
    // The superscript two counts as a number and stays in its word, while the stray byte 0xFF is
    // ill-formed UTF-8 and separates words just as punctuation does. Letter case is left alone.
    EXPECT_EQ(form_words("Ça-va, x²\xff!ß"), (std::vector<std::string_view>{"Ça-va", "x²", "ß"}));
}

}  // namespace
}  // namespace zunt::daw
