#pragma once
// Building Standard MIDI Files in memory: the events of one track appended one at a time (delta
// time, then the event), and the header and track chunks put together into the file's bytes. The
// counterpart of the reader in smf.hpp; what the events mean is the caller's choice. Every event
// carries its own status byte (no running status), delta times keep their low 28 bits, and data
// bytes their low 7.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace zunt::music {

class SmfTrackWriter {
  public:
    // A channel message: status 0x80..0xEF with one or two data bytes (two for note messages).
    void channel(std::uint32_t delta, std::uint8_t status, std::uint8_t data1, std::uint8_t data2);
    void meta(std::uint32_t delta, std::uint8_t type, std::span<const std::uint8_t> payload);
    // Set Tempo with its 24-bit value.
    void tempo(std::uint32_t delta, std::uint32_t micros_per_quarter);
    void track_name(std::uint32_t delta, std::string_view name);
    void end_of_track(std::uint32_t delta);

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

  private:
    void number(std::uint32_t value);
    std::vector<std::uint8_t> bytes_;
};

// The whole file: "MThd" with the format, track count and ticks per quarter note, then one "MTrk"
// chunk per track.
std::vector<std::uint8_t> smf_file_bytes(std::uint16_t format, std::uint16_t ticks_per_quarter,
                                         std::span<const SmfTrackWriter> tracks);

}  // namespace zunt::music
