// Colours of the sheet pages.

#include "notation/sheet_colours.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace zunt::daw {

namespace {

// Computes colours packed as 0xRRGGBB for notes and drum rows, and writes them as hex text.
// note_colours starts from a pitch hue or a given base and shifts it towards black or white with
// colour_mix; both round their channels through channel_byte. Drum keys are looked up in a table
// built at compile time from kDrumRows. Nothing here keeps state between calls.
std::uint32_t channel_byte(float v) {
    const float r = std::round(v);
    return r <= 0 ? 0u : r >= 255 ? 255u : static_cast<std::uint32_t>(r);
}

constexpr std::uint8_t kCrashKeys[] = {49, 57, 52, 55};
constexpr std::uint8_t kRideKeys[] = {51, 59, 53, 56};
constexpr std::uint8_t kOpenHatKeys[] = {46};
constexpr std::uint8_t kHatKeys[] = {42, 44};
constexpr std::uint8_t kPercKeys[] = {39, 54, 69, 70, 75, 76, 77, 80, 81};
constexpr std::uint8_t kSnareKeys[] = {37, 38, 40};
constexpr std::uint8_t kTomKeys[] = {41, 43, 45, 47, 48, 50};
constexpr std::uint8_t kKickKeys[] = {35, 36};

// The position is the row number, from 0 for 'C' to 7 for 'K'. Row 4, 'P', is also the fallback
// for unlisted keys, so moving it means changing that number in both places that use it.
constexpr SheetDrumRow kDrumRows[] = {
    {'C', 0xE8B23A, kCrashKeys}, {'R', 0x9AA8B8, kRideKeys}, {'O', 0x58C8E8, kOpenHatKeys},
    {'H', 0x3AA0D8, kHatKeys},   {'P', 0xC878E8, kPercKeys}, {'S', 0xE8584A, kSnareKeys},
    {'T', 0x5AC878, kTomKeys},   {'K', 0xF08A2A, kKickKeys},
};

constexpr std::array<std::uint8_t, 128> drum_row_table() {
    std::array<std::uint8_t, 128> rows{};
    for (auto& r : rows) r = 4;
    // Rows are written in order, so a key listed twice would end in the later row. Key 36 gets 7.
    // The bound must follow the number of rows.
    for (std::uint8_t i = 0; i < 8; ++i)
        for (std::uint8_t k : kDrumRows[i].keys) rows[k] = i;
    return rows;
}
constexpr auto kDrumRowOfKey = drum_row_table();

}  // namespace

std::uint32_t colour_mix(std::uint32_t from, std::uint32_t to, float k) {
    std::uint32_t out = 0;
    for (int shift : {16, 8, 0}) {
        // Signed, because the difference can be negative: from 200 to 100 with k 0.25 gives 200 -
        // 25 = 175.
        const auto f = static_cast<std::int32_t>((from >> shift) & 0xFF);
        const auto t = static_cast<std::int32_t>((to >> shift) & 0xFF);
        const float v = static_cast<float>(f) + static_cast<float>(t - f) * k;
        out |= channel_byte(v) << shift;
    }
    return out;
}

void append_colour_hex(std::string& out, std::uint32_t colour) {
    static constexpr char kDigits[] = "0123456789abcdef";
    out += '#';
    // Goes from the top digit down and always writes six, so 0x00FF08 becomes "#00ff08" and bits
    // above the 24th are dropped.
    for (int shift = 20; shift >= 0; shift -= 4) out += kDigits[(colour >> shift) & 0xF];
}

std::string colour_hex(std::uint32_t colour) {
    std::string s;
    append_colour_hex(s, colour);
    return s;
}

std::uint32_t pitch_class_colour(std::uint32_t pc) {
    // Multiplying by 7 orders the hues by fifths: class 0 gets 0 degrees, 7 gets 49 % 12 = 1 and
    // so 30, and 2 gets 60.
    const float hue = static_cast<float>(((7 * pc) % 12) * 30);
    const float h = hue / 60.0f;
    const float c = 0.7056f;
    const float x = c * (1.0f - std::fabs(std::fmod(h, 2.0f) - 1.0f));
    // Lifts every channel: the lowest is 0.2744 and the highest 0.98. Class 0 gives 250, 70, 70.
    const float m = 0.2744f;
    float r = c, g = 0, b = x;
    switch (static_cast<int>(h)) {
        case 0: r = c, g = x, b = 0; break;
        case 1: r = x, g = c, b = 0; break;
        case 2: r = 0, g = c, b = x; break;
        case 3: r = 0, g = x, b = c; break;
        case 4: r = x, g = 0, b = c; break;
        // The hue is at most 330, so h stays below 6 and only sector 5 lands here, using the
        // values set above.
        default: break;
    }
    return channel_byte((r + m) * 255.0f) << 16 | channel_byte((g + m) * 255.0f) << 8 |
           channel_byte((b + m) * 255.0f);
}

std::pair<std::uint32_t, std::uint32_t> note_colours(bool dark, std::uint8_t scheme,
                                                     std::uint32_t paper, std::uint32_t ink,
                                                     std::uint8_t key, std::uint32_t base) {
    const std::uint32_t pc = key % 12u;
    const int octave = key / 12;
    switch (scheme) {
        case 1: {
            const std::uint32_t c = pitch_class_colour(pc);
            return {colour_mix(c, 0xFFFFFF, 0.45f), colour_mix(c, 0x000000, 0.25f)};
        }
        case 2: return {paper, ink};
        case 3: {
            const std::uint32_t target = dark ? 0x000000 : 0xFFFFFF;
            // Octaves up to 2 stay at the base colour, and from 9 on the full 0.6 applies. Key 60
            // is octave 5, so k is 0.6 * 3 / 7, about 0.26.
            const float k = 0.6f * std::clamp(static_cast<float>(octave - 2) / 7.0f, 0.0f, 1.0f);
            return {colour_mix(base, target, k), colour_mix(base, 0x000000, 0.4f)};
        }
        default: {
            const std::uint32_t fill = pitch_class_colour(pc);
            return {fill, colour_mix(fill, dark ? 0xFFFFFF : 0x000000, 0.45f)};
        }
    }
}

std::span<const SheetDrumRow> sheet_drum_rows() {
    return kDrumRows;
}

std::size_t sheet_drum_row(std::uint8_t key) {
    // The table has 128 entries, so the test also keeps larger keys from reading past its end.
    return key < 128 ? kDrumRowOfKey[key] : 4;
}

}  // namespace zunt::daw
