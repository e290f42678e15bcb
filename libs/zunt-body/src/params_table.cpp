// The body parameter table's rows (param_table.inc) as a constant array.
#include "zunt/body/params.hpp"

namespace zunt::body {
namespace {

constexpr BodyParamSpec kRows[] = {
#include "param_table.inc"
};
static_assert(std::size(kRows) == kBodyParamCount);

}  // namespace

std::span<const BodyParamSpec> body_param_table() {
    return kRows;
}

}  // namespace zunt::body
