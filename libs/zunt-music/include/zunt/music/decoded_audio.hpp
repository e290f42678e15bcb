#pragma once
// Audio files (MP3, AAC in MP4, FLAC, Ogg Vorbis, WAV) decoded into 32-bit float samples at the
// file's own rate: the one decoder of the program. Sample loaders, music tracks, the analyses and
// the workstation all take a `DecodedAudio`; nothing is resampled, callers convert the rate where
// they need to.
//
// The containers and codecs are FFmpeg's (libavformat, libavcodec, libavutil), loaded with dlopen
// on the first decode: they pull in about a hundred shared libraries, which a script that never
// decodes must not pay for at start. Only the five formats above are probed and decoded. A plain
// PCM WAV file (integer or float samples, the common headers) is read without them, with the same
// result, since loading them would cost more than the whole read. Each decoded block becomes
// stereo and mono with its own channel count as it arrives, so a stream whose layout changes
// midway stays right, and no interleaved copy of the whole file is kept.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "zunt/common/result.hpp"

namespace zunt::music {

struct DecodedAudio {
    std::vector<float> stereo;      // left, right per frame; a mono source gives left = right
    std::vector<float> mono;        // per frame, the mean of every source channel (in f32)
    std::size_t channels = 1;       // source channels of the last decoded block, at least 1
    std::uint32_t sample_rate = 0;  // of the last decoded block; callers resample themselves
    float duration = 0;             // frames / max(sample_rate, 1), in f32
};

// Opens and decodes a file. Failures: "PATH: {system text} (os error N)" when it cannot be
// opened, "probe failed: ...", "no audio track", "decoder: ...", "read: ..." for a failing read,
// "decoded zero samples", and decoded_frames_error() (zunt/common/audio_limit.hpp) for a track
// that states or decodes to more than kMaxDecodedFrames frames, found before that much is stored,
// and "audio too long for its size: more than N frames per byte of CODEC" for a stream that
// decodes to more frames than its bytes can hold (a small file stating no length that would fill
// gigabytes), found after a few seconds of sound.
// A malformed packet is skipped; a file cut short gives what precedes the cut. Safe to call from
// any thread; keeps no state between calls.
Result<DecodedAudio> decode_audio_file(const std::string& path);

// The same for bytes already in memory (no file name, so no extension hint); the bytes are
// copied, the caller's buffer is not kept.
Result<DecodedAudio> decode_audio_bytes(std::span<const std::uint8_t> bytes);

}  // namespace zunt::music
