// The singer's phoneme inventory: 82 symbols, each with its formants, voicing, frication band,
// nominal length and class. Stops, fricatives and aspirates carry neutral formants: they take the
// neighbouring vowel's when sung.
#include <array>
#include <string_view>

#include "voice_lyrics.hpp"

namespace zunt::daw::dsp {

namespace {

using enum PhonemeClass;

// One symbol with its sound. The symbol is held as UTF-8 bytes, one for ASCII letters and two for
// the rest, and is compared as bytes. The array's size is deduced from its rows, so adding a
// symbol also means changing the static_assert below it and the count the inventory test expects.
// Rows are grouped by class for reading only; the search does not depend on their order as long as
// no symbol appears twice.
struct PhonemeRow {
    std::string_view symbol;
    VoicePhoneme p;
};

constexpr PhonemeRow row(std::string_view symbol, float f1, float f2, float f3, float voicing,
                         float noise_freq, float noise_bw, float noise_amp, float duration,
                         PhonemeClass cls, bool voiced) {
    // The braces fill VoicePhoneme in the order its members are declared, so reordering that
    // struct would silently shift the columns. The list stops at voiced, which leaves aspirated,
    // unreleased, nasalized and tense at their default of false; those describe a modified sound
    // in a lyric, not the bare symbol. Not each length is sung as listed: "k" has 0.045 s and
    // U+0294 has 0.035 s, yet in the tests both start with 2,015 samples.
    return {symbol, VoicePhoneme{f1, f2, f3, voicing, noise_freq, noise_bw, noise_amp, duration,
                                 cls, voiced}};
}

// clang-format off
constexpr std::array kPhonemes = {
    // vowels
    row("a", 730, 1090, 2440, 1, 0, 1000, 0, 0.05f, Vowel, true),
    row("e", 390, 2090, 2800, 1, 0, 1000, 0, 0.05f, Vowel, true),
    row("i", 270, 2290, 3010, 1, 0, 1000, 0, 0.05f, Vowel, true),
    row("o", 400, 800, 2400, 1, 0, 1000, 0, 0.05f, Vowel, true),
    row("u", 300, 870, 2240, 1, 0, 1000, 0, 0.05f, Vowel, true),
    row("y", 270, 1900, 2200, 1, 0, 1000, 0, 0.05f, Vowel, true),
    row("\u0268", 300, 1700, 2400, 1, 0, 1000, 0, 0.05f, Vowel, true),
    row("\u0289", 290, 1500, 2200, 1, 0, 1000, 0, 0.05f, Vowel, true),
    row("\u026F", 300, 1350, 2400, 1, 0, 1000, 0, 0.05f, Vowel, true),
    row("\u026A", 390, 1990, 2550, 1, 0, 1000, 0, 0.05f, Vowel, true),
    row("\u028F", 400, 1600, 2400, 1, 0, 1000, 0, 0.05f, Vowel, true),
    row("\u028A", 440, 1020, 2240, 1, 0, 1000, 0, 0.05f, Vowel, true),
    row("\u00F8", 390, 1600, 2300, 1, 0, 1000, 0, 0.05f, Vowel, true),
    row("\u0258", 500, 1500, 2500, 1, 0, 1000, 0, 0.05f, Vowel, true),
    row("\u0259", 500, 1500, 2500, 1, 0, 1000, 0, 0.05f, Vowel, true),
    row("\u0275", 350, 1100, 2200, 1, 0, 1000, 0, 0.05f, Vowel, true),
    row("\u0264", 460, 1200, 2400, 1, 0, 1000, 0, 0.05f, Vowel, true),
    row("\u025B", 530, 1840, 2480, 1, 0, 1000, 0, 0.05f, Vowel, true),
    row("\u0153", 540, 1400, 2300, 1, 0, 1000, 0, 0.05f, Vowel, true),
    row("\u025C", 540, 1350, 2400, 1, 0, 1000, 0, 0.05f, Vowel, true),
    row("\u028C", 640, 1190, 2390, 1, 0, 1000, 0, 0.05f, Vowel, true),
    row("\u0254", 570, 840, 2410, 1, 0, 1000, 0, 0.05f, Vowel, true),
    row("\u00E6", 660, 1720, 2410, 1, 0, 1000, 0, 0.05f, Vowel, true),
    row("\u0250", 650, 1300, 2400, 1, 0, 1000, 0, 0.05f, Vowel, true),
    row("\u00E4", 720, 1250, 2440, 1, 0, 1000, 0, 0.05f, Vowel, true),
    row("\u0251", 750, 1000, 2400, 1, 0, 1000, 0, 0.05f, Vowel, true),
    row("\u0252", 700, 800, 2400, 1, 0, 1000, 0, 0.05f, Vowel, true),
    row("\u025A", 500, 1350, 1650, 1, 0, 1000, 0, 0.05f, Vowel, true),
    row("\u025D", 500, 1350, 1650, 1, 0, 1000, 0, 0.05f, Vowel, true),
    // glides
    row("j", 270, 2290, 3010, 0.85f, 0, 1000, 0, 0.05f, Glide, true),
    row("w", 300, 870, 2240, 0.85f, 0, 1000, 0, 0.05f, Glide, true),
    row("\u0265", 270, 1900, 2200, 0.85f, 0, 1000, 0, 0.05f, Glide, true),
    row("\u0270", 300, 1350, 2400, 0.85f, 0, 1000, 0, 0.05f, Glide, true),
    // nasals
    row("m", 250, 1100, 2500, 0.6f, 0, 1000, 0, 0.06f, Nasal, true),
    row("n", 250, 1700, 2600, 0.6f, 0, 1000, 0, 0.06f, Nasal, true),
    row("\u0272", 250, 2100, 2800, 0.6f, 0, 1000, 0, 0.06f, Nasal, true),
    row("\u014B", 250, 1500, 2500, 0.6f, 0, 1000, 0, 0.06f, Nasal, true),
    row("\u0274", 250, 1300, 2400, 0.6f, 0, 1000, 0, 0.06f, Nasal, true),
    // liquids
    row("l", 360, 1300, 2700, 0.8f, 0, 1000, 0, 0.05f, Liquid, true),
    row("\u026D", 350, 900, 2500, 0.8f, 0, 1000, 0, 0.05f, Liquid, true),
    row("\u026B", 350, 900, 2500, 0.8f, 0, 1000, 0, 0.05f, Liquid, true),
    row("\u028E", 300, 2000, 3000, 0.8f, 0, 1000, 0, 0.055f, Liquid, true),
    row("\u0279", 350, 1200, 1600, 0.8f, 0, 1000, 0, 0.05f, Liquid, true),
    row("\u027B", 350, 1200, 1600, 0.8f, 0, 1000, 0, 0.05f, Liquid, true),
    row("r", 400, 1400, 2300, 0.4f, 0, 1000, 0, 0.07f, Liquid, true),
    row("\u0280", 400, 1400, 2300, 0.4f, 0, 1000, 0, 0.07f, Liquid, true),
    row("\u027E", 400, 1400, 2300, 0.4f, 0, 1000, 0, 0.03f, Liquid, true),
    row("\u027D", 400, 1400, 2300, 0.4f, 0, 1000, 0, 0.03f, Liquid, true),
    // stops
    row("p", 500, 1500, 2500, 0, 1100, 1800, 0.55f, 0.045f, Stop, false),
    row("b", 500, 1500, 2500, 0, 1100, 1800, 0.55f, 0.045f, Stop, true),
    row("t", 500, 1500, 2500, 0, 4500, 2500, 0.55f, 0.045f, Stop, false),
    row("\u0288", 500, 1500, 2500, 0, 3500, 2200, 0.55f, 0.045f, Stop, false),
    row("d", 500, 1500, 2500, 0, 4500, 2500, 0.55f, 0.045f, Stop, true),
    row("\u0256", 500, 1500, 2500, 0, 3500, 2200, 0.55f, 0.045f, Stop, true),
    row("c", 500, 1500, 2500, 0, 3200, 2000, 0.55f, 0.045f, Stop, false),
    row("\u025F", 500, 1500, 2500, 0, 3200, 2000, 0.55f, 0.045f, Stop, true),
    row("k", 500, 1500, 2500, 0, 2200, 1600, 0.55f, 0.045f, Stop, false),
    row("q", 500, 1500, 2500, 0, 2200, 1600, 0.55f, 0.045f, Stop, false),
    row("g", 500, 1500, 2500, 0, 2200, 1600, 0.55f, 0.045f, Stop, true),
    row("\u0261", 500, 1500, 2500, 0, 2200, 1600, 0.55f, 0.045f, Stop, true),
    row("\u0294", 500, 1500, 2500, 0, 1000, 1000, 0, 0.035f, Stop, false),
    // fricatives
    row("f", 500, 1500, 2500, 0, 5500, 4500, 0.12f, 0.09f, Fricative, false),
    row("v", 500, 1500, 2500, 0.4f, 5500, 4500, 0.1f, 0.08f, Fricative, true),
    row("s", 500, 1500, 2500, 0, 7500, 3500, 0.34f, 0.11f, Fricative, false),
    row("z", 500, 1500, 2500, 0.4f, 7500, 3500, 0.26f, 0.09f, Fricative, true),
    row("x", 500, 1500, 2500, 0, 2500, 1500, 0.24f, 0.09f, Fricative, false),
    row("\u03C7", 500, 1500, 2500, 0, 2500, 1500, 0.24f, 0.09f, Fricative, false),
    row("\u0263", 500, 1500, 2500, 0.4f, 2500, 1500, 0.18f, 0.07f, Fricative, true),
    row("\u0281", 500, 1500, 2500, 0.4f, 2500, 1500, 0.18f, 0.07f, Fricative, true),
    row("\u0278", 500, 1500, 2500, 0, 4500, 4000, 0.09f, 0.09f, Fricative, false),
    row("\u03B2", 500, 1500, 2500, 0.4f, 4500, 4000, 0.08f, 0.08f, Fricative, true),
    row("\u03B8", 500, 1500, 2500, 0, 6000, 4000, 0.1f, 0.09f, Fricative, false),
    row("\u00F0", 500, 1500, 2500, 0.4f, 6000, 4000, 0.08f, 0.07f, Fricative, true),
    row("\u0283", 500, 1500, 2500, 0, 3500, 2200, 0.34f, 0.11f, Fricative, false),
    row("\u0282", 500, 1500, 2500, 0, 3500, 2200, 0.34f, 0.11f, Fricative, false),
    row("\u0292", 500, 1500, 2500, 0.4f, 3500, 2200, 0.26f, 0.09f, Fricative, true),
    row("\u0290", 500, 1500, 2500, 0.4f, 3500, 2200, 0.26f, 0.09f, Fricative, true),
    row("\u0255", 500, 1500, 2500, 0, 6000, 2500, 0.3f, 0.1f, Fricative, false),
    row("\u0291", 500, 1500, 2500, 0.4f, 6000, 2500, 0.24f, 0.09f, Fricative, true),
    row("\u00E7", 500, 1500, 2500, 0, 5000, 2500, 0.22f, 0.09f, Fricative, false),
    // aspirates
    row("h", 500, 1500, 2500, 0, 0, 1000, 0, 0.07f, Aspirate, false),
    row("\u0266", 500, 1500, 2500, 0, 0, 1000, 0, 0.07f, Aspirate, true),
};
// clang-format on

static_assert(kPhonemes.size() == 82);

}  // namespace

// Returns a copy of the entry, so a caller can set modifier flags or change the length of its own
// phoneme without touching the shared table. It does no parsing: the text must be exactly one
// symbol, with no modifier, space or second letter around it.
std::optional<VoicePhoneme> phoneme_lookup(std::string_view symbol) {
    // The highest code point in the table is U+03C7, and UTF-8 needs a third byte only from U+0800
    // on, so nothing longer than two bytes can match. A symbol from U+0800 up added to the table
    // would never be found until this limit was raised.
    if (symbol.empty() || symbol.size() > 2) return std::nullopt;
    // Compares length as well as bytes, so "aa" does not match "a", and the lead byte 0xC9 alone
    // does not match U+0259, which is 0xC9 0x99. The first match wins, so a later row with the
    // same symbol would never be reached.
    for (const PhonemeRow& r : kPhonemes)
        if (r.symbol == symbol) return r.p;
    // Text of a fitting length that is no symbol ends here, such as "A", "1" or "ts". An affricate
    // has no row of its own; the parser forms it from its stop and fricative.
    return std::nullopt;
}

}  // namespace zunt::daw::dsp
