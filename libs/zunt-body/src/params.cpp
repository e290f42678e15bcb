// Reading and writing the parameter map by the table's rules.
#include <algorithm>
#include <cmath>

#include "zunt/body/params.hpp"

namespace zunt::body {

// The match is exact, case included; a null result means the table has no such row. The pointer
// refers to the table's constant array, so it stays valid.
const BodyParamSpec* body_param_spec_find(std::string_view name) {
    for (const BodyParamSpec& row : body_param_table())
        if (row.name.size() == name.size() && row.name == name) return &row;
    return nullptr;
}

BodyParams body_params_default() {
    BodyParams params;
    for (const BodyParamSpec& row : body_param_table()) params.emplace(row.name, row.def);
    return params;
}

// A value held in the map wins, even for a name the table lacks; 0 comes back only when neither
// knows the name.
double body_params_get(const BodyParams& params, std::string_view name) {
    if (auto it = params.find(name); it != params.end()) return it->second;
    const BodyParamSpec* row = body_param_spec_find(name);
    return row ? row->def : 0.0;
}

bool body_params_set(BodyParams& params, std::string_view name, double value) {
    const BodyParamSpec* row = body_param_spec_find(name);
    if (!row) return false;
    // std::clamp would let a NaN through, and an infinity would land on a limit, so both become
    // the default.
    const double stored = std::isfinite(value) ? std::clamp(value, row->min, row->max) : row->def;
    params.insert_or_assign(std::string(name), stored);
    return true;
}

}  // namespace zunt::body
