// Fuzz target: bytes a MIDI input port delivers, through the live input's message mapping and its
// handler. The first byte picks the channel filter (0..16); the rest is cut into messages, each
// prefixed by its own length byte (0..15), as a connection hands them over one at a time. Each
// message must map to nothing or to a note with a 7-bit key and a velocity in 0.05..1, and the
// handler must play it on an engine whose target track is the input's own choice.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <span>

#include "fuzz_target.hpp"
#include "zunt/daw/midi_input.hpp"

namespace {

zunt::daw::DawEngine& fuzz_engine() {
    static auto engine = std::make_unique<zunt::daw::DawEngine>(48000.0f, 1);
    return *engine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    zunt::daw::MidiInputShared shared;
    shared.channel = static_cast<std::uint8_t>(data[0] % 17);
    std::span<const std::uint8_t> rest(data + 1, size - 1);
    while (!rest.empty()) {
        const std::size_t n = std::min<std::size_t>(rest[0] & 0x0F, rest.size() - 1);
        const auto message = rest.subspan(1, n);
        rest = rest.subspan(1 + n);
        if (const auto note = zunt::daw::midi_message_note(message, shared.channel)) {
            if (note->key > 127 || !(note->velocity >= 0.05f && note->velocity <= 1.0f))
                std::abort();
        }
        shared.target = message.empty() ? 0 : message[0] % 3;
        if (!zunt::daw::midi_input_handler(message, fuzz_engine(), shared)) std::abort();
    }
    return 0;
}
