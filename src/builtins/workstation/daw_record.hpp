#pragma once
// The workstation's record in the runtime state: the "st_" key-value store and the pixel canvas's
// clip and theme, there from the start of the run, and the workstation's state, made by the first
// "daw_", "fs_" or "dlg_" call (which also installs the crash log and opens the sound output).

#include <memory>
#include <string>
#include <unordered_map>

#include "platform/audio/audio_device.hpp"
#include "runtime/builtins.hpp"
#include "builtins/workstation/px_canvas.hpp"
#include "runtime/interp.hpp"
#include "zunt/daw/script_api.hpp"

namespace zunt {

struct DawRecord final : ComponentRecord {
    static constexpr Component kSlot = Component::Daw;
    std::unordered_map<std::string, Value> store;
    std::unique_ptr<daw::DawState> state;
    px::PxState px;                     // changed only by px_clip, px_unclip and px_theme
    canvas::CoverageCache glyph_masks;  // what px_text filled, for the same glyphs again
};

// The sound system the workstation opens its output on (the process's ALSA layer unless a test
// gives another); null restores the default.
void daw_bridge_use_audio(platform::AudioSystem* system);

// The conversions between script values and the workstation's.
daw::DawValue value_to_daw_value(const Value& v);
Value daw_value_to_value(const daw::DawValue& v);

// A number argument: Bool 1 or 0, Number as it is, a text that reads whole as a decimal number,
// anything else or a missing argument the fallback.
double daw_arg_number(const Args& args, std::size_t i, double fallback);

// The pixel canvas's builtins: a value, or none when the name is not one of them.
BridgeResult px_call(Interp& st, std::string_view name, Args& args);

// The bridge: a value, a runtime error, or none when the name is not the workstation's.
BridgeResult daw_runtime_call(Interp& st, std::string_view name, Args& args);

}  // namespace zunt
