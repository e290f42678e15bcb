// Process entry of the interpreter: installs the builtin families; everything else lives in
// runtime/startup.cpp.
#include "builtins/registry.hpp"
#include "runtime/startup.hpp"

int main() {
    zunt::process_setup();
    zunt::install_builtins();
    return zunt::start_up();
}
