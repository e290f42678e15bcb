// Standard MIDI File bytes: variable-length numbers, events and chunks.

#include "zunt/music/smf_write.hpp"

#include <algorithm>
#include <cstddef>

namespace zunt::music {

// Splits the value into groups of seven bits from the low end, then writes them in reverse, with
// the top bit set on all but the last. 200 splits into 0x48 and 0x01 and is written as 0x81 0x48.
void SmfTrackWriter::number(std::uint32_t value) {
    // Keeping 28 bits bounds the loop to the four groups the array holds.
    value &= 0x0FFFFFFF;
    std::uint8_t groups[4];
    int count = 0;
    // The body runs before the test so that zero still writes its one byte.
    do {
        groups[count++] = std::uint8_t(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (count > 1) bytes_.push_back(std::uint8_t(groups[--count] | 0x80));
    bytes_.push_back(groups[0]);
}

// The status is written every time, never left out as running status. Data bytes lose their top
// bit, which would make them read as a status: 200 is stored as 72. For the kinds 0xC0 and 0xD0
// data2 is ignored.
void SmfTrackWriter::channel(std::uint32_t delta, std::uint8_t status, std::uint8_t data1,
                             std::uint8_t data2) {
    number(delta);
    bytes_.push_back(status);
    bytes_.push_back(data1 & 0x7F);
    std::uint8_t kind = status & 0xF0;
    if (kind != 0xC0 && kind != 0xD0) bytes_.push_back(data2 & 0x7F);
}

void SmfTrackWriter::meta(std::uint32_t delta, std::uint8_t type,
                          std::span<const std::uint8_t> payload) {
    number(delta);
    bytes_.push_back(0xFF);
    bytes_.push_back(type & 0x7F);
    number(std::uint32_t(payload.size()));
    bytes_.insert(bytes_.end(), payload.begin(), payload.end());
}

void SmfTrackWriter::tempo(std::uint32_t delta, std::uint32_t micros_per_quarter) {
    // Three bytes, highest first: 600000 is 0x0927C0 and gives 09 27 C0. Bits above the 24th are
    // dropped.
    std::uint8_t value[3] = {std::uint8_t(micros_per_quarter >> 16),
                             std::uint8_t(micros_per_quarter >> 8),
                             std::uint8_t(micros_per_quarter)};
    meta(delta, 0x51, value);
}

void SmfTrackWriter::track_name(std::uint32_t delta, std::string_view name) {
    meta(delta, 0x03, std::span(reinterpret_cast<const std::uint8_t*>(name.data()), name.size()));
}

// This has to be the last event of a track, as SmfTrackReader stops at it. smf_file_bytes adds
// none of its own.
void SmfTrackWriter::end_of_track(std::uint32_t delta) {
    meta(delta, 0x2F, {});
}

namespace {

void put_be(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(std::uint8_t(value >> (8 * i)));
}

}  // namespace

std::vector<std::uint8_t> smf_file_bytes(std::uint16_t format, std::uint16_t ticks_per_quarter,
                                         std::span<const SmfTrackWriter> tracks) {
    std::vector<std::uint8_t> out = {'M', 'T', 'h', 'd'};
    // The header's length: three fields of two bytes follow.
    put_be(out, 6, 4);
    put_be(out, format, 2);
    put_be(out, std::uint32_t(tracks.size()), 2);
    put_be(out, ticks_per_quarter, 2);
    // The whole size first: the chunks are copied once, however many there are.
    std::size_t size = out.size();
    // Each track takes an 8-byte head, its tag and length, besides its events.
    for (const SmfTrackWriter& track : tracks) size += 8 + track.bytes().size();
    std::size_t at = out.size();
    out.resize(size);
    for (const SmfTrackWriter& track : tracks) {
        const std::size_t n = track.bytes().size();
        const std::uint8_t head[8] = {'M',
                                      'T',
                                      'r',
                                      'k',
                                      std::uint8_t(n >> 24),
                                      std::uint8_t(n >> 16),
                                      std::uint8_t(n >> 8),
                                      std::uint8_t(n)};
        std::copy(head, head + 8, out.begin() + std::ptrdiff_t(at));
        std::copy(track.bytes().begin(), track.bytes().end(), out.begin() + std::ptrdiff_t(at + 8));
        // at is the start of the next chunk's head. It advances by the same amounts that were
        // summed into size, so after the last track it equals size.
        at += 8 + n;
    }
    return out;
}

}  // namespace zunt::music
