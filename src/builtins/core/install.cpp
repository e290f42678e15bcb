// The core families: values and texts, lists, math, scripts and their flow, files. Installed in
// this order.
#include "builtins/registry.hpp"
#include "builtins/subsystems.hpp"

namespace zunt {

void install_core_subsystem(BuiltinTable& t) {
    install_text_builtins(t);
    install_list_builtins(t);
    install_math_builtins(t);
    install_script_builtins(t);
    install_file_builtins(t);
}

}  // namespace zunt
