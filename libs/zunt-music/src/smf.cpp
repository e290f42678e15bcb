// The Standard MIDI File reader: header, chunks and track events.
#include "zunt/music/smf.hpp"

#include <fmt/format.h>

#include <cstring>

namespace zunt::music {

namespace {

std::uint32_t be32(const std::uint8_t* p) {
    // Each byte is widened before its shift: promoted to a signed int, a first byte of 0x80 or
    // more would not fit when shifted by 24.
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
std::uint16_t be16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

// Frames per second of the SMPTE codes (the header holds them negated); 29 is drop-frame, whose
// rate is this exact double.
std::optional<double> smpte_rate(std::int8_t code) {
    switch (code) {
        case -24: return 24.0;
        case -25: return 25.0;
        case -29: return 29.970027923583984;
        case -30: return 30.0;
        default: return std::nullopt;
    }
}

// Data bytes of a channel message by its kind: program change and channel pressure take one.
std::size_t data_count(std::uint8_t status) {
    const std::uint8_t kind = status & 0xF0;
    return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

}  // namespace

// Checks the header, then walks the chunks by their lengths alone. Events are not looked at, so a
// track with broken events still opens and fails later in SmfTrackReader.
Result<SmfFile> smf_open(std::span<const std::uint8_t> bytes, SmfCutChunks cut) {
    const std::size_t size = bytes.size();
    if (size < 8 || std::memcmp(bytes.data(), "MThd", 4) != 0)
        return fail("not a Standard MIDI File");
    const std::uint32_t header_length = be32(bytes.data() + 4);
    // The size is known to be at least 8 here, so the subtraction cannot wrap.
    if (header_length > size - 8) return fail("chunk length past the end of the file");
    // A longer header is accepted: its first six bytes are read and the walk below starts after
    // its full length.
    if (header_length < 6) return fail("header chunk too short");
    const std::uint8_t* h = bytes.data() + 8;
    SmfFile file;
    file.format = be16(h);
    if (file.format > 2) return fail(fmt::format("unknown format {}", file.format));
    const std::uint16_t track_count = be16(h + 2);
    const std::uint16_t division = be16(h + 4);
    // The top bit selects SMPTE time. 0xE728 has the high byte 0xE7, which is -25 as a signed
    // byte, so 25 frames per second, and the low byte 0x28, so 40 ticks per frame.
    if (division & 0x8000) {
        const auto code = static_cast<std::int8_t>(division >> 8);
        const auto rate = smpte_rate(code);
        if (!rate) return fail(fmt::format("unknown SMPTE frame rate {}", -int{code}));
        file.timing.smpte = true;
        file.timing.frames_per_second = *rate;
        file.timing.ticks_per_frame = static_cast<std::uint8_t>(division & 0xFF);
        if (file.timing.ticks_per_frame == 0) return fail("time division of zero");
    } else {
        file.timing.ticks_per_quarter = division;
        if (division == 0) return fail("time division of zero");
    }

    std::size_t pos = 8 + std::size_t{header_length};
    // pos never passes size, because a length is checked before it is added; size - pos therefore
    // cannot wrap. Fewer than 8 bytes left cannot hold a chunk head and end the walk without an
    // error.
    while (file.tracks.size() < track_count && size - pos >= 8) {
        const std::uint32_t length = be32(bytes.data() + pos + 4);
        // Unless the caller asked to fail, a cut track keeps the bytes that are there, while a cut
        // chunk of another kind leaves only the flag. Nothing can follow either, so the walk
        // stops.
        if (length > size - pos - 8) {
            if (cut == SmfCutChunks::Fail) return fail("chunk length past the end of the file");
            if (std::memcmp(bytes.data() + pos, "MTrk", 4) == 0)
                file.tracks.push_back(bytes.subspan(pos + 8));
            file.cut_short = true;
            break;
        }
        if (std::memcmp(bytes.data() + pos, "MTrk", 4) == 0)
            file.tracks.push_back(bytes.subspan(pos + 8, length));
        pos += 8 + std::size_t{length};
    }
    return file;
}

// Seven bits a byte, highest group first, with the top bit set on all but the last: 0x81 0x48 is 1
// × 128 + 72 = 200. Four bytes give 28 bits, so the value cannot overflow.
Result<std::uint32_t> SmfTrackReader::read_number() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        if (pos_ >= bytes_.size()) return fail("event past the end of its track");
        const std::uint8_t b = bytes_[pos_++];
        value = value << 7 | (b & 0x7F);
        if (!(b & 0x80)) return value;
    }
    return fail("variable-length number too long");
}

Result<std::span<const std::uint8_t>> SmfTrackReader::read_bytes(std::size_t count) {
    // Comparing with what remains avoids the sum pos_ + count, which could wrap. On failure the
    // position stays put.
    if (count > bytes_.size() - pos_) return fail("event past the end of its track");
    auto out = bytes_.subspan(pos_, count);
    pos_ += count;
    return out;
}

// Gives one event a call, and an empty optional once the end event was returned or the bytes run
// out between events. A track without an end event thus finishes normally.
Result<std::optional<SmfEvent>> SmfTrackReader::next() {
    if (ended_ || pos_ >= bytes_.size()) return std::nullopt;
    SmfEvent e;
    ZUNT_TRY(delta, read_number());
    e.delta = delta;
    if (pos_ >= bytes_.size()) return fail("event past the end of its track");
    std::uint8_t status = bytes_[pos_];
    // Meta and SysEx events carry their own length and leave running_ alone, so a channel message
    // after them may still omit its status.
    if (status == 0xFF) {
        ++pos_;
        ZUNT_TRY(type, read_bytes(1));
        ZUNT_TRY(length, read_number());
        ZUNT_TRY(payload, read_bytes(length));
        e.kind = SmfEventKind::Meta;
        e.status = status;
        e.meta_type = type[0];
        e.payload = payload;
        if (e.meta_type == kMetaEndOfTrack) ended_ = true;
        return e;
    }
    if (status == 0xF0 || status == 0xF7) {
        ++pos_;
        ZUNT_TRY(length, read_number());
        ZUNT_TRY(payload, read_bytes(length));
        e.kind = SmfEventKind::SysEx;
        e.status = status;
        e.payload = payload;
        return e;
    }
    // Only the channel messages and the three statuses handled above have a length known here, so
    // another status cannot be skipped over.
    if (status >= 0xF0) return fail(fmt::format("unexpected status byte 0x{:02X}", status));
    // A byte below 0x80 is already the first data byte, so pos_ stays on it and the last channel
    // status applies. Stored statuses have the top bit set, which leaves 0 free to mean none yet.
    if (status & 0x80) {
        ++pos_;
        running_ = status;
    } else if (running_ == 0) {
        return fail("running status with no status before it");
    } else {
        status = running_;
    }
    ZUNT_TRY(data, read_bytes(data_count(status)));
    for (std::uint8_t b : data)
        if (b & 0x80) return fail(fmt::format("data byte 0x{:02X} out of range", b));
    e.kind = SmfEventKind::Channel;
    e.status = status;
    e.data1 = data[0];
    e.data2 = data.size() > 1 ? data[1] : 0;
    return e;
}

}  // namespace zunt::music
