// The 3D game layer: claims every "tm_", "coll_" and "pfx_" name.
#include <fmt/format.h>

#include "runtime/bridges.hpp"

namespace zunt {

EvalResult game3d_call(Interp&, std::string_view name, Args&) {
    return EvalResult::runtime(fmt::format("unknown game3d builtin '{}'", name));
}

}  // namespace zunt
