#pragma once
// Live MIDI input into the workstation: a keyboard on an input port plays one track. The
// connection's thread runs `midi_input_handler` for every message; note messages whose channel
// passes the filter become live notes on the target track, under the engine lock for that one
// note (and recorded by the engine while that track is armed). The target and the channel filter
// are atomics that the script thread writes and the handler reads at every message, so a change
// acts at once without reconnecting.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "platform/audio/midi_input.hpp"
#include "zunt/common/result.hpp"
#include "zunt/daw/engine.hpp"

namespace zunt::daw {

// Shared by the script thread and a connection's thread.
struct MidiInputShared {
    std::atomic<std::uint64_t> target{0};  // the track live input plays; not checked
    std::atomic<std::uint8_t> channel{0};  // 0: every channel; 1..16: only that one
};

struct LiveNoteMessage {
    std::uint8_t key = 0;  // 0..127
    float velocity = 0;    // velocity / 127, at least 0.05
    bool on = false;       // a note-on with a velocity above 0
};

// The live note a message asks for: three or more bytes, note on (0x90..0x9F) or note off
// (0x80..0x8F), on a channel the filter `channel` takes; none for every other message. Data
// bytes are read as their low 7 bits.
std::optional<LiveNoteMessage> midi_message_note(std::span<const std::uint8_t> message,
                                                 std::uint8_t channel);

// Plays the message's note on the shared target under the engine lock; false (after the failure
// hook) when playing it failed, which ends the connection's deliveries.
bool midi_input_handler(std::span<const std::uint8_t> message, DawEngine& engine,
                        const MidiInputShared& shared);

// Connects input port `port` of `system` to `engine`.
Result<std::unique_ptr<platform::MidiConnection>> midi_input_connect(
    platform::MidiSystem& system, std::size_t port, std::shared_ptr<DawEngine> engine,
    std::shared_ptr<MidiInputShared> shared);

}  // namespace zunt::daw
