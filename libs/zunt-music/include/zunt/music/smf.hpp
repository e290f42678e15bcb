#pragma once
// Standard MIDI Files at the level of bytes: the header chunk, the track chunks and the events of
// a track one by one, with running status, meta events and system-exclusive events. Formats 0, 1
// and 2 and both time bases (ticks per quarter note, SMPTE frames) are read. What the events mean
// (tempo map, notes) is the caller's business: the note reader of midi_file.hpp and the
// workstation's MIDI import share this reader.
//
// Leniency where real files stray: chunks of unknown type are skipped, a track without its
// end-of-track event ends with its chunk, bytes after the declared tracks are ignored, and meta and
// system-exclusive events leave the running status in place (strict files never lean on it there).
// Errors are short texts without a prefix; a chunk length past the end of the file (unless the
// caller keeps such a chunk, cut at the end) and a data byte with no status before it are errors.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zunt/common/result.hpp"

namespace zunt::music {

struct SmfTiming {
    bool smpte = false;                   // true: frames per second and ticks per frame
    std::uint16_t ticks_per_quarter = 0;  // the musical time base (not smpte), at least 1
    double frames_per_second = 0;         // smpte: 24, 25, 29.970027923583984 or 30
    std::uint8_t ticks_per_frame = 0;     // smpte, at least 1
};

struct SmfFile {
    std::uint16_t format = 0;  // 0 one track, 1 simultaneous tracks, 2 independent sequences
    SmfTiming timing;
    std::vector<std::span<const std::uint8_t>> tracks;  // each track chunk's body, in file order
    // A chunk ran past the end of the file and was kept as far as it goes, as the last track
    // (only with `SmfCutChunks::Keep`); its last event may be cut too.
    bool cut_short = false;
};

enum class SmfCutChunks : bool { Fail, Keep };

// Reads the header and finds the track chunks; the spans point into `bytes`. A chunk whose length
// runs past the end of the file fails, or with `Keep` ends the file as far as it goes.
Result<SmfFile> smf_open(std::span<const std::uint8_t> bytes,
                         SmfCutChunks cut = SmfCutChunks::Fail);

enum class SmfEventKind : std::uint8_t { Channel, Meta, SysEx };

inline constexpr std::uint8_t kMetaEndOfTrack = 0x2F;
inline constexpr std::uint8_t kMetaSetTempo = 0x51;

struct SmfEvent {
    std::uint32_t delta = 0;  // ticks after the previous event of the track
    SmfEventKind kind = SmfEventKind::Channel;
    std::uint8_t status = 0;  // channel: 0x80..0xEF (message in the high nibble, channel low)
    std::uint8_t data1 = 0;   // channel message data; data2 is 0 for one-byte messages
    std::uint8_t data2 = 0;
    std::uint8_t meta_type = 0;             // meta events
    std::span<const std::uint8_t> payload;  // meta and system-exclusive bytes
};

// The events of one track in order.
class SmfTrackReader {
  public:
    explicit SmfTrackReader(std::span<const std::uint8_t> track) : bytes_(track) {}
    // The next event, or none after the end-of-track event or the last byte of the chunk.
    Result<std::optional<SmfEvent>> next();

  private:
    Result<std::uint32_t> read_number();
    Result<std::span<const std::uint8_t>> read_bytes(std::size_t count);

    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
    std::uint8_t running_ = 0;  // status of the last channel message, 0 before any
    bool ended_ = false;
};

}  // namespace zunt::music
