// Process entry of the interpreter; everything else lives in runtime/startup.cpp.
#include "runtime/startup.hpp"

int main() {
    zunt::process_setup();
    return zunt::start_up();
}
