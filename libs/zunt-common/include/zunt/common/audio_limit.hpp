#pragma once
// The bound on what one decode of an audio file may give, shared by every reader that turns a
// file into samples (the general decoder for files and for bytes in memory, the background
// track's WAV reader). Compressed audio packs tightly: a few hundred kilobytes of FLAC can state
// hours of silence, which as floats would be gigabytes. Each reader checks the frames it has before
// it stores a block, and reserves no more than the bound (and its input) allows, so no input makes
// it allocate more than the bound allows. A WAV's data chunk states its bytes and is refused past
// the bound from its header; a compressed stream's stated length is only a hint (a damaged header
// may overstate it by hours), so such a stream gives what it holds.

#include <cstdint>
#include <string>

namespace zunt {

// 2^28 frames: 93 minutes at 48 kHz, 101 at 44.1 kHz, past 4 hours at 16 kHz; as the decoder's
// stereo and mono lists 3 GiB.
inline constexpr std::uint64_t kMaxDecodedFrames = std::uint64_t{1} << 28;

// The highest sample rate a file's header may state, 2^20 Hz (past every real format's rates); a
// header stating 0 Hz or more than this is malformed.
inline constexpr std::uint32_t kMaxAudioRate = std::uint32_t{1} << 20;

// The refusal of a decode past `limit` frames.
inline std::string decoded_frames_error(std::uint64_t limit = kMaxDecodedFrames) {
    return "audio too long: more than " + std::to_string(limit) + " frames";
}

}  // namespace zunt
