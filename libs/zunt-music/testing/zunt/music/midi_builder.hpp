#pragma once
// Test helper: Standard MIDI Files built byte by byte in code, so each test shows the events it
// feeds the reader. A track holds raw event bytes; `midi_file` wraps tracks in their chunks.

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace zunt::music::testing {

// The variable-length form of a delta time or a length.
inline std::vector<std::uint8_t> vlq(std::uint32_t value) {
    std::vector<std::uint8_t> out{static_cast<std::uint8_t>(value & 0x7F)};
    while (value >>= 7) out.insert(out.begin(), static_cast<std::uint8_t>(0x80 | (value & 0x7F)));
    return out;
}

struct MidiTrack {
    std::vector<std::uint8_t> bytes;

    // A delta time followed by raw bytes (running status and odd events are written this way).
    MidiTrack& raw(std::uint32_t delta, std::initializer_list<std::uint8_t> event) {
        const auto d = vlq(delta);
        bytes.insert(bytes.end(), d.begin(), d.end());
        bytes.insert(bytes.end(), event);
        return *this;
    }
    MidiTrack& on(std::uint32_t delta, std::uint8_t channel, std::uint8_t key,
                  std::uint8_t velocity) {
        return raw(delta, {static_cast<std::uint8_t>(0x90 | channel), key, velocity});
    }
    MidiTrack& off(std::uint32_t delta, std::uint8_t channel, std::uint8_t key) {
        return raw(delta, {static_cast<std::uint8_t>(0x80 | channel), key, 64});
    }
    MidiTrack& tempo(std::uint32_t delta, std::uint32_t micros_per_quarter) {
        return raw(delta, {0xFF, 0x51, 0x03, static_cast<std::uint8_t>(micros_per_quarter >> 16),
                           static_cast<std::uint8_t>(micros_per_quarter >> 8),
                           static_cast<std::uint8_t>(micros_per_quarter)});
    }
    MidiTrack& end(std::uint32_t delta = 0) { return raw(delta, {0xFF, 0x2F, 0x00}); }
};

inline void put_be(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A whole file: the header (format, track count, division as written in the header) and one
// chunk per track.
inline std::vector<std::uint8_t> midi_file(std::uint16_t format, std::uint16_t division,
                                           const std::vector<MidiTrack>& tracks) {
    std::vector<std::uint8_t> out{'M', 'T', 'h', 'd'};
    put_be(out, 6, 4);
    put_be(out, format, 2);
    put_be(out, static_cast<std::uint32_t>(tracks.size()), 2);
    put_be(out, division, 2);
    for (const MidiTrack& t : tracks) {
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        put_be(out, static_cast<std::uint32_t>(t.bytes.size()), 4);
        out.insert(out.end(), t.bytes.begin(), t.bytes.end());
    }
    return out;
}

// The SMPTE division word: frames per second (24, 25, 29, 30) and ticks per frame.
inline std::uint16_t smpte_division(int fps, std::uint8_t ticks_per_frame) {
    return static_cast<std::uint16_t>((static_cast<std::uint8_t>(-fps) << 8) | ticks_per_frame);
}

}  // namespace zunt::music::testing
