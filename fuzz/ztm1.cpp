// Fuzz target: a ZTM1 model file's bytes through the reader; every count it declares is weighed
// against the bytes left, so no input may make it allocate beyond the file's own size.
#include <span>

#include "fuzz_target.hpp"
#include "runtime/game3d/model.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto model = zunt::game3d::ztm1_parse(std::span(data, size), "fuzz.ztm");
    if (!model) return 0;
    std::size_t kept = 0;
    for (const auto& g : model->groups) kept += g.triangles.size() + g.positions.size();
    return kept == static_cast<std::size_t>(-1) ? 1 : 0;
}
