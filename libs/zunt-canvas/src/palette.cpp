// The named cosine palettes.
#include "zunt/canvas/palette.hpp"

#include <cmath>

#include "zunt/canvas/convert.hpp"

namespace zunt::canvas {
namespace {

struct NamedPalette {
    std::string_view name;
    Palette palette;
};

// Entry 0 doubles as the fallback of palette_by_name, so the order of the table's first line
// matters.
constexpr NamedPalette kPalettes[] = {
#define ZP(name, ra, rb, rf, rp, ga, gb, gf, gp, ba, bb, bf, bp) \
    {name, {{{{ra, rb, rf, rp}, {ga, gb, gf, gp}, {ba, bb, bf, bp}}}}},
#include "palette_table.inc"
#undef ZP
};

// Keeps NaN (std::clamp would too, but only by the order of its comparisons).
float clamp_unit(float v) noexcept {
    if (v < 0.0f) return 0.0f;
    if (v > 1.0f) return 1.0f;
    return v;
}

}  // namespace

// The search skips entry 0, since an unmatched name returns it anyway. The reference points into
// the constant table and stays valid.
const Palette& palette_by_name(std::string_view name) noexcept {
    for (std::size_t i = 1; i < std::size(kPalettes); ++i)
        if (kPalettes[i].name == name) return kPalettes[i].palette;
    return kPalettes[0].palette;
}

std::array<float, 3> palette_sample(const Palette& p, float t) noexcept {
    std::array<float, 3> out;
    for (std::size_t i = 0; i < 3; ++i) {
        const PaletteChannel& c = p.rgb[i];
        // The factor is 2 pi, so f counts cycles per unit of t. With a = b = 0.5, f = 1 and p = 0,
        // t = 0 gives 1 and t = 0.5 gives 0.
        out[i] = clamp_unit(c.a + c.b * std::cos(6.2831855f * (c.f * t + c.p)));
    }
    return out;
}

// Components must not exceed 1, as palette_sample ensures, or they run into the next channel.
// Fractions are cut: 0.5 becomes 127.
std::uint32_t palette_pack(float r, float g, float b) noexcept {
    return trunc_sat<std::uint32_t>(r * 255.0f) << 16 | trunc_sat<std::uint32_t>(g * 255.0f) << 8 |
           trunc_sat<std::uint32_t>(b * 255.0f);
}

std::uint32_t palette_color(const Palette& p, float t) noexcept {
    const auto c = palette_sample(p, t);
    return palette_pack(c[0], c[1], c[2]);
}

}  // namespace zunt::canvas
