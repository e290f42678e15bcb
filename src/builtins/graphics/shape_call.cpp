// The shape call: its thirteen numeric arguments and the drawing hook.
#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>

#include "builtins/graphics/gfx_support.hpp"
#include "builtins/graphics/shape_names.hpp"
#include "builtins/registry.hpp"
#include "zunt/shapes/shape_draw.hpp"

namespace zunt {

using namespace shapes;

Result<ShapeCallArgs> read_shape_call_args(const Args& args) {
    // Defaults of positions 0-12, in argument order.
    double n[13] = {0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
    const std::size_t given = std::min(args.size(), std::size(n));
    for (std::size_t i = 0; i < given; ++i) {
        ZUNT_TRY(v, value_to_number(args[i]));
        n[i] = v;
    }
    ShapeCallArgs call;
    for (std::size_t i = 0; i < 3; ++i) {
        call.position[i] = static_cast<float>(n[i]);
        call.scale[i] = static_cast<float>(n[3 + i]);
        call.rotation[i] = static_cast<float>(n[6 + i]);
        call.params[i] = static_cast<float>(n[10 + i]);
    }
    call.draw_mode = to_i32(n[9]);
    return call;
}

EvalResult shape_call(Interp& st, std::string_view canonical, const Args& args) {
    Result<ShapeCallArgs> call = read_shape_call_args(args);
    if (!call) return runtime_error(std::move(call.error()));
    shape_call_draw(st, canonical, *call);
    return Value::unit();
}

// The mesh is built (and cached) even when the draw mode draws nothing.
void shape_call_draw(Interp& st, std::string_view canonical, const ShapeCallArgs& call) {
    const ShapeTransform placement{call.position, call.scale, call.rotation};
    std::optional<ShapeMesh> mesh = shape_build_transformed(canonical, placement, call.params[0],
                                                            call.params[1], call.params[2]);
    if (mesh) shape_mesh_draw(gfx_of(st), *mesh, call.draw_mode);
}

namespace {

// Shape kinds answer to their names in every language once the builtin names have passed.
BridgeResult shape_by_name(Interp& st, std::string_view name, Args& args) {
    std::optional<std::string_view> canonical = shape_kind_canonical_name(name);
    if (!canonical) return std::nullopt;
    return shape_call(st, *canonical, args);
}

}  // namespace

void install_shape_builtins(BuiltinTable& t) {
    t.shape_names = shape_by_name;
    t.is_shape_name = [](std::string_view name) {
        return shape_kind_canonical_name(name).has_value();
    };
}

}  // namespace zunt
