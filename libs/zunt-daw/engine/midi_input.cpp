// Live MIDI input: the message mapping and the handler each connection runs.
#include "zunt/daw/midi_input.hpp"

#include <algorithm>
#include <exception>
#include <mutex>

#include "zunt/common/failure.hpp"

namespace zunt::daw {

// Turns raw MIDI messages into live notes on the engine. The callback set up when connecting runs
// midi_input_handler, which parses each message with midi_message_note and plays the result while
// holding engine.lock. Messages that give no note return true before the lock is taken; false
// means an exception was caught and reported. The channel is read from MidiInputShared for each
// message, so a change applies without reconnecting.
std::optional<LiveNoteMessage> midi_message_note(std::span<const std::uint8_t> message,
                                                 std::uint8_t channel) {
    if (message.size() < 3) return std::nullopt;
    const std::uint8_t status = message[0];
    const std::uint8_t kind = status & 0xF0;
    if (kind != 0x80 && kind != 0x90) return std::nullopt;
    // Channel 0 accepts all channels; others count from 1 but the status nibble from 0, so 0x93
    // matches channel 4.
    if (channel != 0 && (status & 0x0F) + 1 != channel) return std::nullopt;
    const std::uint8_t velocity = message[2] & 0x7F;
    LiveNoteMessage note;
    note.key = message[1] & 0x7F;
    note.on = kind == 0x90 && velocity > 0;
    // The floor lifts quiet notes: velocity 6 gives 0.047 and becomes 0.05, while 7 stays at
    // 0.055.
    note.velocity = std::max(static_cast<float>(velocity) / 127.0f, 0.05f);
    return note;
}

bool midi_input_handler(std::span<const std::uint8_t> message, DawEngine& engine,
                        const MidiInputShared& shared) {
    const auto note = midi_message_note(message, shared.channel.load(std::memory_order_relaxed));
    if (!note) return true;
    const std::uint64_t target = shared.target.load(std::memory_order_relaxed);
    try {
        std::lock_guard<std::mutex> hold(engine.lock);
        engine_live_note(engine, static_cast<std::size_t>(target), note->key, note->velocity,
                         note->on);
    } catch (...) {
        report_thread_failure(std::current_exception());
        return false;
    }
    return true;
}

Result<std::unique_ptr<platform::MidiConnection>> midi_input_connect(
    platform::MidiSystem& system, std::size_t port, std::shared_ptr<DawEngine> engine,
    std::shared_ptr<MidiInputShared> shared) {
    auto connection = system.connect(port, [engine = std::move(engine), shared = std::move(shared)](
                                               std::span<const std::uint8_t> message) {
        return midi_input_handler(message, *engine, *shared);
    });
    if (!connection) return std::unexpected(std::move(connection.error()));
    return std::move(*connection);
}

}  // namespace zunt::daw
