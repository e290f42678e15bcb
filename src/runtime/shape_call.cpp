// The shape call: its thirteen numeric arguments and the drawing hook.
#include <algorithm>
#include <cstddef>
#include <utility>

#include "runtime/shape_names.hpp"

namespace zunt {

Result<ShapeCallArgs> read_shape_call_args(const Args& args) {
    // Defaults of positions 0-12, in argument order.
    double n[13] = {0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
    const std::size_t given = std::min(args.size(), std::size(n));
    for (std::size_t i = 0; i < given; ++i) {
        Result<double> v = value_to_number(args[i]);
        if (!v) return std::unexpected(std::move(v.error()));
        n[i] = *v;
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

// Meshes and their drawing are not built yet; until then a shape call only checks its arguments.
void shape_call_draw(Interp&, std::string_view, const ShapeCallArgs&) {}

}  // namespace zunt
