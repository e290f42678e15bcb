// The one place that lists every subsystem of builtin families.
#include "builtins/registry.hpp"
#include "builtins/subsystems.hpp"

#include <mutex>

namespace zunt {

namespace {

// Installation follows this order, so a body set by two entries would end up as the later one's.
constexpr Subsystem kSubsystems[] = {
    {"core", install_core_subsystem},       {"graphics", install_graphics_subsystem},
    {"game", install_game_subsystem},       {"sound", install_sound_subsystem},
    {"speech", install_speech_subsystem},   {"workstation", install_workstation_subsystem},
    {"network", install_network_subsystem}, {"body", install_body_subsystem},
    {"crypto", install_crypto_subsystem},
};

}  // namespace

std::span<const Subsystem> subsystems() {
    return kSubsystems;
}

void install_builtins() {
    // Concurrent first callers wait here until the whole table is filled. If an install throws,
    // the flag stays unset and the next call starts again from the first subsystem.
    static std::once_flag once;
    std::call_once(once, [] {
        for (const Subsystem& s : kSubsystems) s.install(builtin_registry());
    });
}

}  // namespace zunt
