/*
 * Checks how texts, pair lists and JSON-like answers turn into part settings, and how finished
 * settings turn back into text. Most cases go through `spec_of`, which splits a text into pairs
 * and builds the settings as a single layer over a caller's key and role; tables of such cases pin
 * the limits and fallbacks. A randomised round trip ties the writer to the reader, so a change to
 * the format, limits or rounding of one has to be matched in the other. Style lookup, pair filters
 * and the low-level word and quote readers have tests of their own.
 */
#include "theory/part_settings.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "theory/style_presets.hpp"
#include "theory/theory_text.hpp"

namespace zunt::daw {
namespace {

// C major, the caller's key in tests where the key itself does not matter.
constexpr Key kSpecC{0, false};

// The role and key are only starting values: a "kind" or "key" pair in the text replaces them. The
// pairs need a named local because the one-element span points at it during the call.
PartSpec spec_of(std::string_view text, PartRole role = PartRole::Melody, Key key = kSpecC) {
    const SpecPairs pairs = spec_pairs_from_text(text);
    return part_spec_from_pairs(std::span(&pairs, 1), key, role);
}

// An exact name beats containment, so "hyperpop" finds itself and not "pop". Containment works
// both ways: "psytrance" contains the name "trance", while "witch" is part of the name "witch
// house". Blank text must find nothing, although an empty text is contained in every name.
TEST(StylePresetFind, ExactNameThenContainment) {
    struct Case {
        const char* text;
        const char* name;  // null: nothing
    };
    const Case cases[] = {
        {"Trance ", "trance"},
        {"psytrance", "trance"},
        {"dubstep", "dub"},
        {"lo-fi", nullptr},
        {"drum and bass", nullptr},
        {"house", "house"},
        {"pop", "pop"},
        {"k-pop", "pop"},
        {"a", "trance"},
        {"d", "deep house"},
        {"", nullptr},
        {"   ", nullptr},
        {"DEEP HOUSE", "deep house"},
        {"witch", "witch house"},
        {"hyperpop", "hyperpop"},
    };
    for (const Case& c : cases) {
        const StylePreset* p = style_preset_find(c.text);
        if (!c.name) {
            EXPECT_EQ(p, nullptr) << c.text;
        } else {
            // The assertion leaves the test on null, before the next line reads through the
            // pointer.
            ASSERT_NE(p, nullptr) << c.text;
            EXPECT_EQ(p->name, c.name) << c.text;
        }
    }
}

// Every progression of the table reads whole in the mode it is written for.
TEST(StylePresetFind, ProgressionsReadInTheirMode) {
    // The loop below would pass on an empty table, so the size is checked first.
    ASSERT_EQ(style_presets().size(), kStylePresetCount);
    for (const StylePreset& p : style_presets())
        for (std::string_view prog : p.progression_list()) {
            // A progression with n spaces must give n + 1 chords, so "i VI III VII" has 3 spaces
            // and needs 4. This relies on table entries being separated by single spaces without
            // outer blanks. A numeral the parser cannot read would make the chord count fall
            // short.
            std::size_t tokens = 0;
            for (char c : prog) tokens += c == ' ';
            EXPECT_EQ(parse_progression(prog, Key{0, p.minor}).size(), tokens + 1) << prog;
        }
}

// With no layers at all, the key and role come from the caller, the register from the role, and
// the rest from the record's defaults.
TEST(PartSpec, DefaultsByRole) {
    const PartSpec bass = part_spec_from_pairs({}, Key{9, true}, PartRole::Bass);
    EXPECT_EQ(bass.key, (Key{9, true}));
    EXPECT_EQ(bass.bars, 8u);
    EXPECT_EQ(bass.role, PartRole::Bass);
    EXPECT_EQ(bass.range_low, 28);
    EXPECT_EQ(bass.range_high, 52);
    EXPECT_EQ(bass.density, 0.5);
    EXPECT_EQ(bass.contour, "arch");
    EXPECT_EQ(bass.feel, "straight");
    EXPECT_EQ(bass.seed, 1u);
    EXPECT_EQ(bass.cpb, 1.0);
    EXPECT_EQ(bass.motif, 2u);
    EXPECT_EQ(bass.rate, 0.0);
    EXPECT_EQ(bass.gate, 0.9);
    EXPECT_EQ(bass.octaves, 2u);
    EXPECT_EQ(bass.swing, 0.0);
    EXPECT_EQ(bass.fills, 0.5);
}

TEST(PartSpec, ValuesOfTheKeys) {
    struct Case {
        const char* text;
        // A pointer to member lets one table and one loop cover different fields of the same type.
        double PartSpec::*field;
        double value;
    };
    // Finite numbers outside the limits are clamped (density 1.7 gives 1), but unreadable,
    // infinite or overflowing ones fall back to the default: density "inf" gives 0.5, not 1. For
    // rate, 0 means not set, so it escapes the lower limit that lifts 0.01 to 0.0625. A fraction
    // is of a whole note of 4 beats: 3/8 is 3 * 4 / 8 = 1.5.
    const Case numbers[] = {
        {"density=busy", &PartSpec::density, 0.8},
        {"density=1.7", &PartSpec::density, 1},
        {"density=Very Busy", &PartSpec::density, 0.95},
        {"density=loud", &PartSpec::density, 0.5},
        {"density=nan", &PartSpec::density, 0.5},
        {"density=inf", &PartSpec::density, 0.5},
        {"density=1e400", &PartSpec::density, 0.5},
        {"density= sparse ", &PartSpec::density, 0.2},
        {"cpb=8", &PartSpec::cpb, 4},
        {"cpb=0.1", &PartSpec::cpb, 0.25},
        {"cpb=nan", &PartSpec::cpb, 1},
        {"gate=0", &PartSpec::gate, 0.05},
        {"gate=-inf", &PartSpec::gate, 0.9},
        {"swing=2", &PartSpec::swing, 1},
        {"swing=NaN", &PartSpec::swing, 0},
        {"fills=inf", &PartSpec::fills, 0.5},
        {"fills=0.25", &PartSpec::fills, 0.25},
        {"rate=1/8", &PartSpec::rate, 0.5},
        {"rate=1/16", &PartSpec::rate, 0.25},
        {"rate=3/8", &PartSpec::rate, 1.5},
        {"rate=1/0", &PartSpec::rate, 0},
        {"rate=fast", &PartSpec::rate, 0},
        {"rate=8", &PartSpec::rate, 4},
        {"rate=0", &PartSpec::rate, 0},
        {"rate=0.01", &PartSpec::rate, 0.0625},
        {"rate=nan", &PartSpec::rate, 0},
        {"rate=1/nan", &PartSpec::rate, 0},
        {"rate=inf", &PartSpec::rate, 0},
    };
    for (const Case& c : numbers) EXPECT_EQ(spec_of(c.text).*c.field, c.value) << c.text;

    struct Count {
        const char* text;
        std::uint32_t PartSpec::*field;
        std::uint32_t value;
    };
    // Whole-number fields drop the fraction (7.9 gives 7) and treat odd numbers differently from
    // the fields above: "nan" goes to the lower limit and 1e400 to the upper one. Only text that
    // is no number, such as "many", gives the default of 8.
    const Count counts[] = {
        {"bars=0", &PartSpec::bars, 1},        {"bars=100", &PartSpec::bars, 64},
        {"bars=7.9", &PartSpec::bars, 7},      {"bars=many", &PartSpec::bars, 8},
        {"bars=-3", &PartSpec::bars, 1},       {"bars=nan", &PartSpec::bars, 1},
        {"bars=1e400", &PartSpec::bars, 64},   {"motif=0", &PartSpec::motif, 1},
        {"motif=9", &PartSpec::motif, 8},      {"octaves=3.5", &PartSpec::octaves, 3},
        {"octaves=99", &PartSpec::octaves, 4},
    };
    for (const Count& c : counts) EXPECT_EQ(spec_of(c.text).*c.field, c.value) << c.text;

    // Seeds saturate rather than wrap: negative numbers and "nan" give 0, and a number beyond 64
    // bits gives the largest value.
    EXPECT_EQ(spec_of("seed=-4").seed, 0u);
    EXPECT_EQ(spec_of("seed=nan").seed, 0u);
    EXPECT_EQ(spec_of("seed=1e30").seed, ~std::uint64_t{0});
    EXPECT_EQ(spec_of("seed=42.9").seed, 42u);
    EXPECT_EQ(spec_of("contour=RISE;feel=Swing;pattern=Walking;order=UpDown").contour, "rise");
    EXPECT_EQ(spec_of("order=UpDown").order, "updown");
    // Rhythm and style keep their letter case, unlike contour and order above.
    EXPECT_EQ(spec_of("rhythm=X-x.;style=Deep House").rhythm, "X-x.");
    EXPECT_EQ(spec_of("style=Deep House").style, "Deep House");
}

TEST(PartSpec, Ranges) {
    struct Case {
        const char* value;
        PartRole role;
        int low, high;
    };
    // "low" and "high" move the role's own register by an octave, so drums at 35-52 go to 23-40.
    // In a numeric pair the top is first cut to 120 and then at least 8 keys must remain: 112-200
    // becomes 112-120, but 113-200 would leave 7 and falls back to the role's register. A top of
    // 256 is refused, not cut. The word "Low" with a capital is not recognised.
    const Case cases[] = {
        {"low", PartRole::Melody, 48, 72},       {"high", PartRole::Melody, 72, 96},
        {"40-47", PartRole::Melody, 60, 84},     {"40-48", PartRole::Melody, 40, 48},
        {"40-127", PartRole::Melody, 40, 120},   {"x-50", PartRole::Melody, 60, 84},
        {"+40 - 60", PartRole::Melody, 40, 60},  {"40", PartRole::Melody, 60, 84},
        {"130-200", PartRole::Melody, 60, 84},   {"113-200", PartRole::Melody, 60, 84},
        {"112-200", PartRole::Melody, 112, 120}, {"40-256", PartRole::Melody, 60, 84},
        {"-5-40", PartRole::Melody, 60, 84},     {"low", PartRole::Bass, 16, 40},
        {"high", PartRole::Bass, 40, 64},        {"low", PartRole::Drums, 23, 40},
        {"Low", PartRole::Melody, 60, 84},
    };
    for (const Case& c : cases) {
        const PartSpec s = spec_of(std::string("range=") + c.value, c.role);
        EXPECT_EQ(s.range_low, c.low) << c.value;
        EXPECT_EQ(s.range_high, c.high) << c.value;
    }
}

TEST(PartSpec, KeyModeAndKind) {
    // An unreadable key keeps the caller's root, and the mode then still applies to it.
    const PartSpec a = spec_of("key=zz;mode=minor", PartRole::Melody, Key{2, false});
    EXPECT_EQ(a.key, (Key{2, true}));
    EXPECT_EQ(spec_of("mode=Minor", PartRole::Melody, Key{2, true}).key, (Key{2, false}));
    // A readable key brings its own mode, which outranks the separate "mode" pair.
    EXPECT_EQ(spec_of("key=F#m;mode=major").key, (Key{6, true}));
    EXPECT_EQ(spec_of("", PartRole::Melody, Key{4, true}).key, (Key{4, true}));
    // The progression is read in the final key, and "kind" picks the role and its register.
    const PartSpec b = spec_of("prog=i iv V;kind= Bassline ;key=A minor");
    EXPECT_EQ(b.role, PartRole::Bass);
    EXPECT_EQ(b.range_low, 28);
    // In A minor (root 9), iv lies 5 semitones up at 14, which wraps to 2, and V lies 7 up at 16,
    // which wraps to 4. "prog" stands before "key" in the text, so reading it as soon as it is met
    // would give roots in C.
    EXPECT_EQ(b.chords, (std::vector<ProgressionChord>{{9, 1}, {2, 1}, {4, 0}}));
    // An unknown kind leaves the caller's role in place.
    EXPECT_EQ(spec_of("kind=kazoo", PartRole::Pad).role, PartRole::Pad);
}

TEST(PartSpec, LayersAndTheLastPair) {
    const std::vector<SpecPairs> layers = {{{"bars", "4"}}, {{"bars", "12"}}};
    EXPECT_EQ(part_spec_from_pairs(layers, kSpecC, PartRole::Melody).bars, 12u);
    // The last pair wins even when its value is unreadable: the result is the default 8, not the
    // earlier 4. The same holds across layers below.
    EXPECT_EQ(spec_of("bars=4;bars=lots").bars, 8u);
    const std::vector<SpecPairs> unreadable_last = {{{"bars", "4"}}, {{"bars", "x"}}};
    EXPECT_EQ(part_spec_from_pairs(unreadable_last, kSpecC, PartRole::Melody).bars, 8u);
    EXPECT_EQ(spec_of("BARS = 5").bars, 5u);
}

TEST(PartSpec, StyleUnderAnExplicitFeel) {
    // The style fills in density, contour and pattern for the role, while the explicit feel stays
    // on top.
    const PartSpec s = spec_of("style=house;feel=swing", PartRole::Bass);
    EXPECT_EQ(s.density, 0.45);
    EXPECT_EQ(s.contour, "wave");
    EXPECT_EQ(s.feel, "swing");
    EXPECT_EQ(s.pattern, "offbeat");
    // "witch" goes through the same containment lookup as `style_preset_find` and lands on "witch
    // house".
    EXPECT_EQ(spec_of("style=witch", PartRole::Chords).pattern, "sustain");
    EXPECT_EQ(spec_of("style=witch", PartRole::Chords).cpb, 0.5);
    // This style gives an arpeggio no pattern, so the field stays empty until a pair sets it.
    EXPECT_EQ(spec_of("style=trance", PartRole::Arp).pattern, "");
    EXPECT_EQ(spec_of("style=trance;pattern=Gallop", PartRole::Arp).pattern, "gallop");
}

TEST(PartSpec, PairsOfAJsonAnswer) {
    // Synonym keys become the canonical ones (type, length, chords and scale here), and the
    // array's texts are joined by spaces into one progression.
    const SpecPairs pairs = part_spec_pairs_from_json(
        R"({"type": "Bass", "length": 4, "chords": ["ii7", "V7", "Imaj7"], "scale": "F major"})");
    EXPECT_EQ(
        pairs,
        (SpecPairs{{"kind", "Bass"}, {"bars", "4"}, {"prog", "ii7 V7 Imaj7"}, {"key", "F major"}}));
    const PartSpec s = part_spec_from_pairs(std::span(&pairs, 1), kSpecC, PartRole::Melody);
    EXPECT_EQ(s.role, PartRole::Bass);
    EXPECT_EQ(s.bars, 4u);
    EXPECT_EQ(s.key, (Key{5, false}));
    EXPECT_EQ(s.chords, (std::vector<ProgressionChord>{{7, 8}, {0, 6}, {5, 7}}));

    // A rhythm value that is really a feel word is filed under "feel".
    EXPECT_EQ(part_spec_pairs_from_json(R"({"rhythm": "swing"})"), (SpecPairs{{"feel", "swing"}}));
    // Number reading stops at the exponent, so 1e3 gives "1" and not 1000.
    EXPECT_EQ(part_spec_pairs_from_json(R"({"bars": 1e3})"), (SpecPairs{{"bars", "1"}}));
    // Nested keys in text order; true, null and objects give no pair; escapes are taken as they
    // are; an unclosed text ends the answer.
    EXPECT_EQ(
        part_spec_pairs_from_json(
            "Sure! {\"Part\": {\"Role\" : \"lead\", \"on\": true}, \"x\": null, "
            "\"say\": \"a \\\"b\\\" \\n\", \"Seed\":-7.5, \"Genre\": \"pop"),
        (SpecPairs{{"kind", "lead"}, {"say", "a \"b\" n"}, {"seed", "-7.5"}, {"genre", "pop"}}));
    // Numbers inside an array are skipped, and the missing comma after it does not stop the next
    // key from being read.
    EXPECT_EQ(part_spec_pairs_from_json(R"({"chord_progression": ["i", 3, "iv"] "k": "v"})"),
              (SpecPairs{{"prog", "i iv"}, {"k", "v"}}));
    EXPECT_TRUE(part_spec_pairs_from_json("").empty());
    EXPECT_TRUE(part_spec_pairs_from_json("\"a\":").empty());
}

TEST(PartSpec, CanonicalTextAndDescription) {
    PartSpec s =
        spec_of("key=Eb major;kind=chords;density=0.3;prog=I IV;cpb=0.25", PartRole::Melody);
    // Empty fields are written too. Density, gate, swing and fills get two fixed decimals, while
    // cpb and rate are written without padding.
    EXPECT_EQ(part_spec_to_text(s),
              "key=Eb major;bars=8;kind=chords;prog=I IV;density=0.30;contour=arch;feel=straight;"
              "pattern=;range=50-74;seed=1;style=;cpb=0.25;motif=2;rate=0;rhythm=;order=;gate=0.90;"
              "octaves=2;swing=0.00;fills=0.50");
    // An empty style or progression is left out together with its separator, and a chords part
    // shows no contour.
    EXPECT_EQ(part_spec_describe(s), "Eb major | 8 bars | chords | I IV | medium");
    EXPECT_EQ(part_spec_describe(spec_of("kind=chords;density=0.3")),
              "C major | 8 bars | chords | medium");
    EXPECT_EQ(part_spec_describe(spec_of("key=A minor;style=trance;prog=i VI III VII")),
              "A minor | 8 bars | melody | trance | i VI III VII | medium | arch");
    // A density of 0.29 is already "sparse" while 0.3 above is "medium". A melody keeps its
    // contour column even when the contour is empty, hence the trailing separator.
    EXPECT_EQ(part_spec_describe(spec_of("density=0.29;contour=")),
              "C major | 8 bars | melody | sparse | ");
    EXPECT_EQ(part_spec_describe(spec_of("density=0.65;kind=drums")),
              "C major | 8 bars | drums | busy");
}

// A random settings written and read back keeps every field: the two-decimal fields to two
// decimals, rate 0 included, with texts free of ";", "=" and outer blanks and seeds up to 2^53.
TEST(PartSpec, WrittenSpecsReadBack) {
    // The fixed seed makes each run draw the same 500 settings, so a failure can be repeated.
    std::mt19937_64 rng(5);
    const auto pick = [&](std::uint64_t n) { return rng() % n; };
    // The shift leaves 53 random bits, which a double holds exactly; dividing by 2^53 gives a
    // value from 0 up to but not including 1.
    const auto unit = [&] { return static_cast<double>(rng() >> 11) / 9007199254740992.0; };
    const std::vector<std::string> words = {
        "",          "arch",  "x x",        "swing",   "i VI III VII",
        "bVII IV I", "lo-fi", "deep house", "t\u00e9", "euclid:3,8"};
    for (int trial = 0; trial < 500; ++trial) {
        PartSpec s;
        s.key = Key{static_cast<std::uint8_t>(pick(12)), pick(2) == 1};
        s.bars = static_cast<std::uint32_t>(1 + pick(64));
        s.role = static_cast<PartRole>(pick(6));
        s.prog = words[pick(words.size())];
        // Chords are not written to the text, so the reader rebuilds them from `prog` and the key;
        // they must be made the same way here to compare equal.
        s.chords = parse_progression(s.prog, s.key);
        s.density = unit();
        // The reader lower-cases contour, feel, pattern and order, so they must start in lower
        // case to come back unchanged.
        s.contour = theory_lower(words[pick(words.size())]);
        s.feel = theory_lower(words[pick(words.size())]);
        s.pattern = theory_lower(words[pick(words.size())]);
        s.range_low = static_cast<std::uint8_t>(pick(100));
        // Keeps the register within what the reader accepts, at least 8 keys wide with a top of at
        // most 120. For a low of 99 the draw is 0..13, giving 107..120. A narrower range would be
        // read back as the role's default.
        s.range_high = static_cast<std::uint8_t>(s.range_low + 8 + pick(121 - s.range_low - 8));
        // Half of the seeds sit exactly on 2^53, the end of the range in which a double holds
        // every whole number.
        s.seed = pick(2) ? rng() >> 11 : (std::uint64_t{1} << 53);
        s.style = words[pick(words.size())];
        s.cpb = 0.25 + unit() * 3.75;
        s.motif = static_cast<std::uint32_t>(1 + pick(8));
        // A third of the trials leave the rate unset; the others start at the lower limit, so
        // clamping cannot change them.
        s.rate = pick(3) == 0 ? 0.0 : 0.0625 + unit() * 3.9375;
        s.rhythm = words[pick(words.size())];
        s.order = theory_lower(words[pick(words.size())]);
        s.gate = 0.05 + unit() * 1.45;
        s.octaves = static_cast<std::uint32_t>(1 + pick(4));
        s.swing = unit();
        s.fills = unit();
        const std::string text = part_spec_to_text(s);
        // The caller's key is a fixed E flat minor, so a text that lost its key would show up in
        // nearly every trial.
        const PartSpec r = part_spec_from_text(text, Key{3, true});
        SCOPED_TRACE(text);
        EXPECT_EQ(r.key, s.key);
        EXPECT_EQ(r.bars, s.bars);
        EXPECT_EQ(r.role, s.role);
        EXPECT_EQ(r.prog, s.prog);
        EXPECT_EQ(r.chords, s.chords);
        // Two decimals can be off by half of the last digit, 0.005; the tiny extra allows for
        // floating-point error.
        EXPECT_NEAR(r.density, s.density, 0.005 + 1e-12);
        EXPECT_EQ(r.contour, s.contour);
        EXPECT_EQ(r.feel, s.feel);
        EXPECT_EQ(r.pattern, s.pattern);
        EXPECT_EQ(r.range_low, s.range_low);
        EXPECT_EQ(r.range_high, s.range_high);
        EXPECT_EQ(r.seed, s.seed);
        EXPECT_EQ(r.style, s.style);
        // Compared exactly, as is rate, so the writer must give these enough digits to restore the
        // same double.
        EXPECT_EQ(r.cpb, s.cpb);
        EXPECT_EQ(r.motif, s.motif);
        EXPECT_EQ(r.rate, s.rate);
        EXPECT_EQ(r.rhythm, s.rhythm);
        EXPECT_EQ(r.order, s.order);
        EXPECT_NEAR(r.gate, s.gate, 0.005 + 1e-12);
        EXPECT_EQ(r.octaves, s.octaves);
        EXPECT_NEAR(r.swing, s.swing, 0.005 + 1e-12);
        EXPECT_NEAR(r.fills, s.fills, 0.005 + 1e-12);
        // Writing the rounded settings again must give the same text, so repeated saving does not
        // drift.
        EXPECT_EQ(part_spec_to_text(r), text);
    }
}

TEST(SpecPairFilters, StyleFieldsOfOneRole) {
    const std::string fields =
        "key=A minor;style=house;lead.density=0.7;bass.pattern=walking;prog=";
    // Another role's prefixed pair is skipped, and the empty shared "prog" gives no pair.
    EXPECT_EQ(part_spec_normalise(fields, PartRole::Bass),
              (SpecPairs{{"key", "A minor"}, {"style", "house"}, {"pattern", "walking"}}));
    // The last "key" decides even when it is empty, so the earlier C does not come back.
    EXPECT_EQ(part_spec_normalise("key=C;key=", PartRole::Bass), SpecPairs{});
    EXPECT_EQ(part_spec_normalise("key=;key=D", PartRole::Bass), (SpecPairs{{"key", "D"}}));
    EXPECT_EQ(part_spec_normalise("lead.contour=rise;arp.contour=fall", PartRole::Arp),
              (SpecPairs{{"contour", "fall"}}));
    // Among several borrowed melody contours the first one is taken, unlike the last-wins rule for
    // "key".
    EXPECT_EQ(part_spec_normalise("lead.contour=rise;lead.contour=wave", PartRole::Arp),
              (SpecPairs{{"contour", "rise"}}));
    EXPECT_EQ(part_spec_normalise("lead.contour=rise", PartRole::Melody),
              (SpecPairs{{"contour", "rise"}}));
    // A pad reads the "chords." prefix. Prefixed pairs are kept even when empty, unlike the shared
    // ones.
    EXPECT_EQ(part_spec_normalise("chords.pattern=pump;chords.gate=", PartRole::Pad),
              (SpecPairs{{"pattern", "pump"}, {"gate", ""}}));
    // The shared pairs come out in a fixed order, whatever their order in the text.
    EXPECT_EQ(part_spec_normalise("cpb=2;prog=i iv;style=dub;key=D", PartRole::Drums),
              (SpecPairs{{"key", "D"}, {"style", "dub"}, {"prog", "i iv"}, {"cpb", "2"}}));
    EXPECT_EQ(part_spec_normalise("", PartRole::Melody), SpecPairs{});
    // A bare style word, as the song generator's sketch passes it.
    EXPECT_EQ(part_spec_normalise(" synthwave ", PartRole::Melody),
              (SpecPairs{{"style", "synthwave"}}));
}

TEST(SpecPairFilters, AskedAndHarmonyPairs) {
    const SpecPairs model = {{"prog", "i iv"}, {"key", "D minor"}, {"bars", "4"}, {"cpb", "2"}};
    // The filter edits its argument in place, so each request works on its own copy.
    SpecPairs quiet = model;
    spec_pairs_keep_asked(quiet, "a calm bass part");
    EXPECT_EQ(quiet, (SpecPairs{{"bars", "4"}, {"cpb", "2"}}));
    SpecPairs asked = model;
    spec_pairs_keep_asked(asked, "a progression in the key of d");
    EXPECT_EQ(asked, model);
    // The request is searched for substrings, not whole words: "keyboard" contains "key", so the
    // key pair stays.
    SpecPairs keyboard = model;
    spec_pairs_keep_asked(keyboard, "keyboard chords");
    EXPECT_EQ(keyboard, model);
    EXPECT_EQ(spec_pairs_drop_harmony(model), (SpecPairs{{"bars", "4"}}));
}

TEST(TheoryText, WordsAndQuotedTexts) {
    // Hyphens, ">" and "|" part words just as blanks do, and so do the en dash and the wide
    // Unicode space below. A comma does not, and an invalid UTF-8 byte stays part of its word.
    EXPECT_EQ(description_words("8 bars -minor>dark|slow"),
              (std::vector<std::string_view>{"8", "bars", "minor", "dark", "slow"}));
    EXPECT_EQ(description_words("ii\u2013V"), (std::vector<std::string_view>{"ii", "V"}));
    EXPECT_TRUE(description_words("  \u2003 ").empty());
    EXPECT_EQ(description_words("a,b\xff c"), (std::vector<std::string_view>{"a,b\xff", "c"}));

    const std::string_view q = R"(x"say \"hi\" \n"rest)";
    // The position starts on the opening quote and ends just past the closing one, so a caller can
    // go on reading from there. A backslash is dropped and the character after it kept, so \n
    // gives a plain "n".
    std::size_t at = 1;
    EXPECT_EQ(quoted_text_read(q, at), "say \"hi\" n");
    EXPECT_EQ(q.substr(at), "rest");
    // Without a closing quote the text runs to the end, and a final backslash with nothing after
    // it is kept.
    const std::string_view open = "\"abc\\";
    at = 0;
    EXPECT_EQ(quoted_text_read(open, at), "abc\\");
    EXPECT_EQ(at, open.size());
}

}  // namespace
}  // namespace zunt::daw
