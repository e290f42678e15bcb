#pragma once
// Public interface: the 47 named body parameters and the recipe's parameter map.
//
// Every number that shapes a body, its simulation, mesh, export, detail and listening run is a row
// of one constant table (params_table.cpp); the row index is the parameter's index for scripts, so
// the order is part of the interface. The map stores values by name in byte order (the order the
// recipe document writes them); a name the map lacks reads as its row's default, so readers never
// see a missing parameter, and every stored value lies within its row's range.

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zunt::body {

struct BodyParamSpec {
    std::string_view name;
    double def;
    double min;
    double max;
    std::string_view group;  // "body", "sim", "medium", "mic", "membrane", "mesh", "audio", ...
};

// The table's 47 rows in index order.
std::span<const BodyParamSpec> body_param_table();
inline constexpr std::size_t kBodyParamCount = 47;

// The row whose name equals `name` byte for byte.
const BodyParamSpec* body_param_spec_find(std::string_view name);

using BodyParams = std::map<std::string, double, std::less<>>;

// A map holding every row's default.
BodyParams body_params_default();

// The map's value, else the row's default, else 0 for a name outside the table.
double body_params_get(const BodyParams& params, std::string_view name);

// Stores a value for a table name: a value that is not finite becomes the default, any other is
// clamped to the row's range. False, with the map unchanged, for a name outside the table.
bool body_params_set(BodyParams& params, std::string_view name, double value);

}  // namespace zunt::body
