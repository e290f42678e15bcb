// Fuzz target: any bytes as a key text, a chord token and a progression in that key (or C major),
// and a style name. A key that reads is a pitch class and spells back to itself; every chord is in
// the quality table and writes a numeral that reads back to the same chord.
#include <cstdlib>
#include <string_view>

#include "fuzz_target.hpp"
#include "theory/keys.hpp"
#include "theory/style_presets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zunt::daw;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto key = key_from_text(text);
    if (key && (key->tonic > 11 || key_from_text(key_text(*key)) != key)) std::abort();
    const Key k = key.value_or(Key{});
    auto chords = parse_progression(text, k);
    if (const auto one = parse_chord_token(text, k)) chords.push_back(*one);
    for (const ProgressionChord& c : chords) {
        if (c.root > 11 || c.quality >= kChordQualityCount) std::abort();
        if (parse_chord_token(roman_numeral(c.quality, c.root, k), k) != c) std::abort();
        (void)chord_name(Chord{0, 1, c.quality, c.root, static_cast<std::uint8_t>(size), 0}, k);
    }
    (void)style_preset_find(text);
    return 0;
}
