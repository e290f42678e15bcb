// The tracker family's dispatcher with the module export as its only builtin.
#include "api_trk_dispatch_stub.hpp"

#include "api_trk_export.hpp"

namespace zunt::daw {

DawResult daw_trk_dispatch(DawState& state, std::string_view name, std::span<const DawValue> args) {
    if (name == "daw_trk_export") return daw_trk_export_call(state, args);
    return unknown_builtin(name);
}

}  // namespace zunt::daw
