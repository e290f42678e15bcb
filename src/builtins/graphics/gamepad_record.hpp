#pragma once
// Gamepads as the run and the thread hold them: the run's pad table, absent until a `pad_poll`
// starts the gamepad library, and the choice of library that the pad table and the thread's
// gamepad context open (the system's, unless a test gives a fake). Script thread only.

#include <memory>

#include "platform/gamepad/gamepad.hpp"
#include "runtime/interp.hpp"
#include "zunt/gamepad/pad_table.hpp"

namespace zunt {

struct GamepadRecord : ComponentRecord {
    static constexpr Component kSlot = Component::Gamepads;
    std::unique_ptr<gamepad::PadTable> table;
};

// The library the calling thread's pad tables and gamepad context open from now on; null gives
// back the system's.
void use_gamepad_library(platform::GamepadLibrary* library);

}  // namespace zunt
