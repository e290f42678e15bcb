#pragma once
// Ready-made 3D shapes are drawn by calling them by name: `cube(...)`, `球(...)`, `d20(...)`. The
// dispatcher offers a name here only after user functions, the bridges and the builtin names have
// passed on it, so a builtin that shares a shape's name always wins.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "zunt/common/result.hpp"
#include "runtime/builtins.hpp"

namespace zunt {

// The canonical name of the shape kind that `name` selects, compared byte for byte (no case
// folding: "Cube" is no shape); none for any other text. Never allocates.
std::optional<std::string_view> shape_kind_canonical_name(std::string_view name) noexcept;

// The numbers of a shape call, by argument position: 0-2 position, 3-5 scale, 6-8 rotation
// angles in radians, 9 draw mode, 10-12 the kind's three shape parameters.
struct ShapeCallArgs {
    std::array<float, 3> position{0.0f, 0.0f, 0.0f};
    std::array<float, 3> scale{1.0f, 1.0f, 1.0f};
    std::array<float, 3> rotation{0.0f, 0.0f, 0.0f};
    std::int32_t draw_mode = 0;
    std::array<float, 3> params{0.0f, 0.0f, 0.0f};
};

// Reads the first 13 arguments strictly as numbers, in order; the first that is no number is the
// error. Missing positions keep their defaults; later arguments are ignored.
Result<ShapeCallArgs> read_shape_call_args(const Args& args);

// Builds the shape `canonical` placed by `call` and draws it with the graphics state.
void shape_call_draw(Interp& st, std::string_view canonical, const ShapeCallArgs& call);

// A call of a shape name: reads the arguments and draws, or fails on the first bad argument
// without drawing. Unit on success.
EvalResult shape_call(Interp& st, std::string_view canonical, const Args& args);

}  // namespace zunt
