// Colour arguments of the widget builtins.
#include "builtins/graphics/color_args.hpp"

#include "zunt/canvas/convert.hpp"

namespace zunt {

using namespace canvas;

std::uint32_t args_rgb(const Args& args, std::size_t index, std::uint32_t def) {
    if (index + 2 >= args.size()) return def;
    std::uint32_t word = 0;
    for (std::size_t i = index; i < index + 3; ++i) {
        auto n = value_to_number(args[i]);
        if (!n) return def;
        // Earlier channels move up a byte each turn, so 1, 2, 3 build 0x1, 0x102, 0x10203. The
        // mask keeps a large channel out of its neighbours.
        word = word << 8 | (trunc_sat<std::uint32_t>(*n) & 0xff);
    }
    return word;
}

}  // namespace zunt
