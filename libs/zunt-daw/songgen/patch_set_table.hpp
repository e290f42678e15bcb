#pragma once
// The rows of the installation's own sounds (patch_set_table.cpp).

#include <array>
#include <string_view>

namespace zunt::daw {

// A Synth X sound: its name (shown as "Electronic: {name}"), the General MIDI program it starts
// from (0-based) and the parameter values it changes, as patch text.
struct ElectronicSound {
    std::string_view name;
    int program = 0;
    std::string_view changes;
};
extern const std::array<ElectronicSound, 14> kElectronicSounds;

// A drum kit: its name and the Zunt Membrane values it changes from the defaults, as patch text.
struct DrumKitSound {
    std::string_view name;
    std::string_view values;
};
extern const std::array<DrumKitSound, 17> kDrumKitSounds;

}  // namespace zunt::daw
