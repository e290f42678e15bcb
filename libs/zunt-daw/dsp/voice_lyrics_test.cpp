/*
 * Pins down in exact numbers how lyrics become segments: which symbols the inventory knows, how
 * text parses into onset, nucleus and coda, what one consonant gives, and how whole lyrics fill a
 * note. Timed notes go through timed(), which fixes the settings and returns the active list, and
 * durations() and total() reduce that list to comparable lengths. Untimed notes call
 * lyric_segments directly because they also need the pending list. Expected values rest on the
 * phoneme table and on single-precision arithmetic, so a change to either shifts them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "voice_lyrics.hpp"

namespace zunt::daw::dsp {
namespace {

constexpr float kLyricRate = 48000.0f;
// No table entry has these values, so a segment with an f1 of 111 can only have taken it from
// here.
constexpr Formants kNow = {111, 222, 333};  // a singer's current formants

// The default duration is half a second at 48 kHz. The pending coda is dropped, so this suits only
// notes of known length.
std::vector<VoiceSegment> timed(std::string_view lyric, float duration = 24000.0f,
                                bool legato = false) {
    return lyric_segments(lyric, duration, legato, kLyricRate, 0.5f, 0.0f, kNow).active;
}

std::vector<std::uint32_t> durations(const std::vector<VoiceSegment>& segs) {
    std::vector<std::uint32_t> d;
    for (const VoiceSegment& s : segs) d.push_back(s.duration);
    return d;
}

std::uint32_t total(const std::vector<VoiceSegment>& segs) {
    std::uint32_t sum = 0;
    for (const VoiceSegment& s : segs) sum += s.duration;
    return sum;
}

TEST(VoiceLyrics, TheInventoryHoldsExactlyItsSymbols) {
    int known = 0;
    // Walks the code points that UTF-8 writes in one or two bytes, which covers each symbol in the
    // table.
    for (int c = 0; c < 0x800; ++c) {
        std::string text;
        if (c < 0x80) {
            text = std::string(1, static_cast<char>(c));
        } else {
            // U+0259 becomes 0xC9 0x99: 0x259 >> 6 is 9 and its low six bits are 0x19.
            text = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
        }
        if (phoneme_lookup(text)) ++known;
    }
    // This counts distinct symbols, not rows, so a duplicated row would lower the count even
    // though the table's size stayed the same.
    EXPECT_EQ(known, 82);
    // "ts" and "aa" are short enough to reach the table search and fail there; U+1D00 takes three
    // bytes and is turned away by its length.
    for (std::string_view unknown : {"A", "1", " ", "", "ts", "\u1D00", "aa"})
        EXPECT_FALSE(phoneme_lookup(unknown)) << unknown;
    const auto schwa = phoneme_lookup("\u0259");
    ASSERT_TRUE(schwa);
    EXPECT_EQ(schwa->f1, 500.0f);
    EXPECT_EQ(schwa->cls, PhonemeClass::Vowel);
    const auto sh = phoneme_lookup("\u0283");
    ASSERT_TRUE(sh);
    EXPECT_EQ(sh->noise_freq, 3500.0f);
    EXPECT_EQ(sh->noise_amp, 0.34f);
    EXPECT_EQ(phoneme_lookup("\u0294")->duration, 0.035f);
}

// The worked examples at 48 kHz, "cons" 0.5 and 24,000 samples.
TEST(VoiceLyrics, SyllablesBecomeTheirSegments) {
    struct Case {
        const char* lyric;
        std::vector<std::uint32_t> lengths;  // 0: the vowel, whatever the rest leaves
    };
    // With "cons" at 0.5 the consonant scale works out at 1.05. For "m" that is 0.06 × 1.05 ×
    // 48,000 = 3,024 on paper, but single precision lands just below and truncation gives 3,023.
    // The last case shows capitals, digits and broken UTF-8 being skipped; its literal is split so
    // that the "a" is not read as part of the hex escape.
    const Case cases[] = {
        {"ma", {3023, 20977}},
        {"ka", {2015, 604, 1108, 24000 - 2015 - 604 - 1108}},
        {"ga", {2015, 604, 24000 - 2015 - 604}},
        {"p\u02B0a", {2015, 604, 2772, 24000 - 2015 - 604 - 2772}},
        {"ak\u031A", {24000 - 2015, 2015}},
        {"ak", {24000 - 2015 - 604 - 1108, 2015, 604, 1108}},
        {"ai", {14880, 24000 - 14880}},
        {"aja", {24000 - 2520, 2520}},
        {"mm", {24000 - 3023, 3023}},
        {"ts", {2015, 4536, 24000 - 2015 - 4536}},
        {"t s", {2015, 604, 1108, 5544, 24000 - 2015 - 604 - 1108 - 5544}},
        {"t\u0361\u0283", {2015, 4536, 24000 - 2015 - 4536}},
        {"\u02C8m.a\u02D0", {3023, 20977}},
        {"MA1 #m\xff\xc3"
         "a\xe0\x80",
         {3023, 20977}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lyric);
        EXPECT_EQ(durations(timed(c.lyric)), c.lengths);
    }

    const auto ma = timed("ma");
    EXPECT_EQ(ma[0].nasal, 1.0f);
    EXPECT_EQ(ma[0].voicing, 0.6f);
    EXPECT_EQ(ma[0].f2, 1100.0f);
    EXPECT_EQ(ma[1].f1, 730.0f);
    EXPECT_EQ(ma[1].voicing, 1.0f);
    EXPECT_EQ(ma[1].transition, 0.018f);

    // The segments are closure, burst, aspiration and vowel. The burst amplitude is written as a
    // float product because EXPECT_EQ compares exactly.
    const auto ka = timed("ka");
    EXPECT_EQ(ka[0].voicing, 0.0f);
    EXPECT_EQ(ka[0].f1, 730.0f) << "a stop takes the vowel's formants";
    EXPECT_EQ(ka[1].kind, kBurstSegment);
    EXPECT_EQ(ka[1].burst_freq, 2200.0f);
    EXPECT_EQ(ka[1].burst_bw, 1600.0f);
    EXPECT_EQ(ka[1].burst_amp, 1.4f * 0.55f);
    EXPECT_EQ(ka[2].aspiration, 0.55f);
    // The row for "g" has a voicing of 0, so this 0.2 comes from its voiced flag.
    EXPECT_EQ(timed("ga")[0].voicing, 0.2f);

    const auto ai = timed("ai");
    EXPECT_EQ(ai[1].f2, 2290.0f);
    // With no vowel the first nasal becomes the nucleus and is held, keeping its own voicing of
    // 0.6, while the second is the coda.
    const auto mm = timed("mm");
    EXPECT_EQ(mm[0].voicing, 0.6f);
    EXPECT_EQ(mm[0].nasal, 1.0f);
    EXPECT_EQ(mm[1].nasal, 1.0f);
    EXPECT_EQ(timed("aja")[1].f2, 2290.0f) << "the glide stays a consonant before a vowel";
}

TEST(VoiceLyrics, ParsingReadsModifiersAndAffricates) {
    const VoiceSyllable ts = parse_syllable("ts");
    ASSERT_EQ(ts.onset.size(), 1u);
    EXPECT_EQ(ts.onset[0].cls, PhonemeClass::Affricate);
    EXPECT_EQ(ts.onset[0].duration, 0.1f);
    EXPECT_EQ(ts.onset[0].voicing, 0.0f);
    EXPECT_EQ(ts.onset[0].noise_freq, 7500.0f);
    // The space keeps the stop and the fricative from joining into an affricate.
    EXPECT_EQ(parse_syllable("t s").onset.size(), 2u);
    const VoiceSyllable dz = parse_syllable("d\u0291i");
    ASSERT_EQ(dz.onset.size(), 1u);
    EXPECT_TRUE(dz.onset[0].voiced);
    EXPECT_EQ(dz.onset[0].voicing, 0.3f);
    EXPECT_EQ(parse_syllable("\u0288\u0282a").onset[0].noise_freq, 3500.0f);

    // The leading modifier has no phoneme to act on and is ignored. The palatal mark after "m"
    // adds a glide of its own, shorter than the 0.05 s of a plain "j".
    const VoiceSyllable mods = parse_syllable("\u02B0k\u02B0\u0348m\u02B2a\u0303w\u0303");
    ASSERT_EQ(mods.onset.size(), 3u);
    EXPECT_TRUE(mods.onset[0].aspirated);
    EXPECT_TRUE(mods.onset[0].tense);
    EXPECT_EQ(mods.onset[2].duration, 0.03f);
    EXPECT_EQ(mods.onset[2].cls, PhonemeClass::Glide);
    ASSERT_EQ(mods.nucleus.size(), 2u) << "an off-glide joins the nucleus";
    EXPECT_TRUE(mods.nucleus[0].nasalized);
    EXPECT_EQ(mods.nucleus[1].cls, PhonemeClass::Vowel);
    EXPECT_TRUE(mods.coda.empty());

    const VoiceSyllable st = parse_syllable("st");
    EXPECT_EQ(st.onset.size(), 2u);
    EXPECT_TRUE(st.nucleus.empty());
    // A liquid between consonants serves as the nucleus but keeps its class.
    const VoiceSyllable syllabic = parse_syllable("sl\u0303n");
    ASSERT_EQ(syllabic.nucleus.size(), 1u);
    EXPECT_EQ(syllabic.nucleus[0].cls, PhonemeClass::Liquid);
    EXPECT_EQ(syllabic.onset.size(), 1u);
    EXPECT_EQ(syllabic.coda.size(), 1u);
}

TEST(VoiceLyrics, ConsonantSegmentsByClass) {
    const Formants ctx = {700, 1100, 2400};
    // Takes the first phoneme found in onset, nucleus, coda order, so a lone vowel or syllabic
    // consonant can be tested too.
    const auto segs = [&](std::string_view text, bool coda = false, float scale = 1.05f) {
        const VoiceSyllable s = parse_syllable(text);
        const VoicePhoneme& p = !s.onset.empty()     ? s.onset[0]
                                : !s.nucleus.empty() ? s.nucleus[0]
                                                     : s.coda.at(0);
        return consonant_segments(p, ctx, coda, kLyricRate, scale);
    };
    EXPECT_TRUE(segs("a").empty());
    EXPECT_EQ(durations(segs("r")), (std::vector<std::uint32_t>{1764, 1764})) << "a trill";
    EXPECT_EQ(segs("r")[0].f1, 400.0f);
    EXPECT_EQ(durations(segs("\u027E")), (std::vector<std::uint32_t>{1511}));
    EXPECT_EQ(durations(segs("k\u0348")), (std::vector<std::uint32_t>{3528, 604}))
        << "tense: long closure, no aspiration";
    EXPECT_EQ(durations(segs("\u0294")), (std::vector<std::uint32_t>{2015}));
    const auto sh = segs("s\u02B0");
    ASSERT_EQ(sh.size(), 2u);
    EXPECT_EQ(sh[0].noise_amp, 0.34f);
    EXPECT_EQ(sh[1].aspiration, 0.4f);
    // The frication of an affricate is a burst segment, scaled by the fricative's own amplitude.
    const auto tsh = segs("t\u0283\u02B0");
    ASSERT_EQ(tsh.size(), 3u);
    EXPECT_EQ(tsh[1].kind, kBurstSegment);
    EXPECT_EQ(tsh[1].burst_amp, 0.8f * 0.34f);
    EXPECT_EQ(tsh[2].duration, tsh[0].duration);
    EXPECT_EQ(tsh[2].aspiration, 0.45f);
    const auto h = segs("\u0266");
    EXPECT_EQ(h[0].voicing, 0.5f);
    EXPECT_EQ(h[0].aspiration, 0.6f);
    // The scale never goes below 0.3, and no segment below 8 samples.
    EXPECT_EQ(segs("m", false, 0.0f)[0].duration, seconds_to_samples(0.3f * 0.06f, kLyricRate));
    // At 100 Hz a burst of about 12 ms would be a single sample, so the minimum of 8 applies.
    EXPECT_EQ(consonant_segments(*phoneme_lookup("k"), ctx, false, 100.0f, 1.0f)[1].duration, 8u);
}

TEST(VoiceLyrics, ShortNotesSqueezeTheConsonants) {
    // "ka" in 2,000 samples: 3,727 samples of consonants into 900.
    const auto ka = timed("ka", 2000.0f);
    ASSERT_EQ(ka.size(), 4u);
    // 900 is 45% of the note. The closure becomes 2,015 × 0.2415 = 486 samples, and the vowel's
    // minimum then takes the total past 2,000.
    const float ratio = 900.0f / 3727.0f;
    EXPECT_EQ(ka[0].duration, static_cast<std::uint32_t>(2015.0f * ratio));
    EXPECT_EQ(ka[2].duration, static_cast<std::uint32_t>(1108.0f * ratio));
    EXPECT_EQ(ka[3].duration, 1440u) << "the vowel keeps 0.03 s";
    EXPECT_EQ(total(timed("ka", 4000.0f)), 4000u);
    // A tiny note: every consonant at least 4 samples, the vowel at least 0.03 s.
    EXPECT_EQ(durations(timed("sta", 20.0f)), (std::vector<std::uint32_t>{5, 4, 4, 4, 1440}));
    // There is no nucleus here, so a default vowel with an f1 of 600 closes the syllable. The
    // squeezed consonants stay within 900 samples, so the unsigned subtraction below cannot wrap.
    const auto st = timed("st", 2000.0f);
    EXPECT_EQ(st.back().duration, std::max(2000u - total({st.begin(), st.end() - 1}), 1440u));
    EXPECT_EQ(st.back().f1, 600.0f);
    EXPECT_EQ(st.back().f3, 2500.0f);
}

TEST(VoiceLyrics, LyricsSplitIntoSyllablesAndKeepCodas) {
    // The doubled hyphen makes no empty syllable, and the two real ones share the note equally.
    const auto two = timed("la--la", 24000.0f);
    ASSERT_EQ(two.size(), 4u);
    EXPECT_EQ(total(two), 24000u);
    EXPECT_EQ(two[0].duration + two[1].duration, 12000u);
    EXPECT_EQ(durations(timed("la-")), durations(timed("la")));
    // Legato skips only the first syllable's stops and fricatives.
    EXPECT_EQ(timed("ka-ka", 24000.0f, true).size(), 5u);
    // A nasal is neither stop nor fricative, so legato keeps it.
    EXPECT_EQ(timed("ma", 24000.0f, true).size(), 2u);

    struct Empty {
        const char* lyric;
        bool legato;
        float vowel;
        float f1;
    };
    // 4 × 0.125 is 0.5, which rounds up to "e", while 0.124 stays on "a". Legato ignores the vowel
    // setting and holds the current formants.
    for (const Empty& e :
         {Empty{"", false, 0.0f, 730}, Empty{"--", false, 0.125f, 390},
          Empty{"", false, 0.124f, 730}, Empty{"", true, 0.5f, 111}, Empty{"", false, 1.0f, 300}}) {
        const auto out =
            lyric_segments(e.lyric, 24000.0f, e.legato, kLyricRate, 0.5f, e.vowel, kNow);
        ASSERT_EQ(out.active.size(), 1u);
        EXPECT_EQ(out.active[0].f1, e.f1) << e.lyric << " " << e.vowel;
        EXPECT_EQ(out.active[0].duration, 24000u);
        EXPECT_TRUE(out.pending.empty());
    }

    // An untimed "kan": k, then a until note-off; n waits for it.
    const auto kan = lyric_segments("kan-ba", 0.0f, false, kLyricRate, 0.5f, 0.0f, kNow);
    // The held vowel gets 28,800,000 samples, ten minutes at 48 kHz, and the second syllable "ba"
    // is not sung at all.
    EXPECT_EQ(durations(kan.active), (std::vector<std::uint32_t>{2015, 604, 1108, 28800000}));
    ASSERT_EQ(kan.pending.size(), 1u);
    EXPECT_EQ(kan.pending[0].nasal, 1.0f);
    EXPECT_EQ(kan.pending[0].duration, 3023u);
    // A duration of exactly 1 still counts as unknown length.
    const auto legato_kan = lyric_segments("kan", 1.0f, true, kLyricRate, 0.5f, 0.0f, kNow);
    EXPECT_EQ(legato_kan.active.size(), 1u) << "the stop is skipped, the vowel held";
    EXPECT_EQ(legato_kan.pending.size(), 1u);
}

}  // namespace
}  // namespace zunt::daw::dsp
