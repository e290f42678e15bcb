// The defaults of the instrument interface that read and write parameters through `params` and
// `set_param`.
#include "zunt/daw/instrument.hpp"

namespace zunt::daw {

std::optional<float> Instrument::get_param(std::string_view name) const {
    for (const Param& p : params())
        if (p.name == name) return p.value;
    return std::nullopt;
}

std::vector<SavedParam> Instrument::save_params() const {
    std::vector<SavedParam> saved;
    for (const Param& p : params()) saved.push_back({std::string(p.name), p.value});
    return saved;
}

void Instrument::load_params(std::span<const SavedParam> saved) {
    for (const SavedParam& p : saved) set_param(p.name, p.value);
}

}  // namespace zunt::daw
