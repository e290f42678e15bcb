// The room of a project's DSP scripts: one per building thread, nested rooms stacked.
#include "zunt/daw/script_room.hpp"

#include <atomic>

#include <fmt/format.h>

namespace zunt::daw {
namespace {

// The innermost room of this thread. Rooms link back through outer_, so they must end in the
// reverse of the order they began, on the thread that made them.
thread_local ScriptRoom* open_room = nullptr;
std::atomic<std::size_t> room_limit{0};

double megabytes(std::size_t bytes) {
    return static_cast<double>(bytes) / 1e6;
}

}  // namespace

std::size_t script_room_limit() {
    const std::size_t set = room_limit.load();
    // Zero stands for "not set", so setting 0 brings the default back.
    return set ? set : kScriptMaxDelayBytes;
}

void script_room_set_limit(std::size_t bytes) {
    room_limit = bytes;
}

ScriptRoom::ScriptRoom(std::size_t bytes) : left_(bytes), outer_(open_room) {
    open_room = this;
}

ScriptRoom::~ScriptRoom() {
    open_room = outer_;
}

Result<void> ScriptRoom::take(std::size_t bytes) {
    ScriptRoom* room = open_room;
    // Only the innermost room is charged, and with no room open nothing is counted. Comparing
    // before subtracting keeps left_ from wrapping, and a refused request leaves it unchanged.
    if (!room || bytes <= room->left_) {
        if (room) room->left_ -= bytes;
        return {};
    }
    return fail(fmt::format(
        "delay lines of {:.1f} MB pass the {:.0f} MB the scripts of a project may hold together by "
        "{:.1f} MB",
        megabytes(bytes), megabytes(script_room_limit()), megabytes(bytes - room->left_)));
}

}  // namespace zunt::daw
