// The workstation's own effect constructors, by display name. An effect of the parameter table
// joins here once it is built; until then `fx_create` makes no slot for its name.
#include "fx_constructor_table.hpp"

#include "dsp/basic_fx.hpp"

namespace zunt::daw {

std::span<const FxMaker> fx_builtin_makers() { return dsp::basic_fx_makers(); }

}  // namespace zunt::daw
