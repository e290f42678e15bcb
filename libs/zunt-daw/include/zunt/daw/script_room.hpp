#pragma once
// The room that the DSP scripts of one project share for their delay lines. A delay line holds
// two seconds of samples for every voice of its script (a Script Synth with sixteen of them takes
// 49 MB at 48 kHz, a Script FX 6 MB), so a project or a script that asked for hundreds of them
// would end the whole process in an allocation failure. All the scripts of a project hold at most
// `script_room_limit()` bytes of delay line together: 512 MB, ten of the heaviest instruments at
// 48 kHz, or a hundred and sixty tracks whose instrument has a one-delay echo.
//
// A room is opened on the thread that builds scripts, for as long as the building lasts: the
// project loader opens the whole limit and every script host it builds takes its part in order;
// a builtin that adds or replaces a script opens what the rest of the project leaves. A script
// host takes its delay memory from the thread's room before it makes its states, and refuses the
// script when the room is short. With no room open a host takes what it needs (one host alone
// stays below the limit at any sample rate up to 384 kHz).

#include <cstddef>

#include "zunt/common/result.hpp"

namespace zunt::daw {

inline constexpr std::size_t kScriptMaxDelayBytes = 512'000'000;

// The limit in force: kScriptMaxDelayBytes, or what a test set for a smaller project.
std::size_t script_room_limit();
// Sets the limit (0 puts back kScriptMaxDelayBytes); for tests.
void script_room_set_limit(std::size_t bytes);

class ScriptRoom {
  public:
    // Opens a room of `bytes` on this thread for as long as it lives; the room open before comes
    // back after it.
    explicit ScriptRoom(std::size_t bytes);
    ~ScriptRoom();
    ScriptRoom(const ScriptRoom&) = delete;
    ScriptRoom& operator=(const ScriptRoom&) = delete;

    // Takes `bytes` from this thread's room, or fails naming the limit and by how much the delay
    // lines would pass it; with no room open it always succeeds.
    static Result<void> take(std::size_t bytes);

  private:
    std::size_t left_;
    ScriptRoom* outer_;
};

}  // namespace zunt::daw
