#pragma once
// The subsystems of builtin families, one folder each: a subsystem's install.cpp installs its
// families in order (registry.hpp lists them), and a test program installs only the subsystems it
// links.

#include <span>
#include <string_view>

#include "runtime/builtins.hpp"

namespace zunt {

struct Subsystem {
    std::string_view name;  // its folder
    void (*install)(BuiltinTable& t);
};

// Every subsystem, in the order install_builtins installs them. No two give a body to the same
// builtin or set the same bridge, so the order changes nothing in the table.
std::span<const Subsystem> subsystems();

void install_core_subsystem(BuiltinTable& t);
void install_graphics_subsystem(BuiltinTable& t);
void install_game_subsystem(BuiltinTable& t);
void install_sound_subsystem(BuiltinTable& t);
void install_speech_subsystem(BuiltinTable& t);
void install_workstation_subsystem(BuiltinTable& t);
void install_network_subsystem(BuiltinTable& t);
void install_body_subsystem(BuiltinTable& t);
void install_crypto_subsystem(BuiltinTable& t);

}  // namespace zunt
