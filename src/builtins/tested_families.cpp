// The subsystems a family test program installs: those the build names in ZUNT_TESTED_SUBSYSTEMS
// (the core, the subsystem under test and those its scripts call), or every one.
#include "builtins/family_test.hpp"

namespace zunt::family_test {

void install_tested_families(BuiltinTable& t) {
#ifdef ZUNT_TESTED_SUBSYSTEMS
    for (void (*install)(BuiltinTable&) : {ZUNT_TESTED_SUBSYSTEMS}) install(t);
#else
    for (const Subsystem& s : subsystems()) s.install(t);
#endif
}

}  // namespace zunt::family_test
