// Fuzz target: a WAV file's bytes through the plain PCM reader that spares FFmpeg's libraries,
// checked against FFmpeg: whatever the reader takes must decode through FFmpeg to the same lists,
// channels and rate, bit for bit; whatever it declines leaves the input at its start. One known
// difference is left out: FFmpeg sniffs the payload of a 16-bit track, and when it looks like a
// compressed stream (MP3 or AC-3 frames, video start codes) re-cuts the packets by that format
// while still decoding them as PCM; the reader gives the samples as stored. For 16-bit tracks only
// the channels and rate are compared.
#include <cstring>
#include <span>

#include "audio_input.hpp"
#include "fuzz_target.hpp"
#include "wav_pcm.hpp"

namespace {

bool same_floats(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// The width of the samples the reader took: the fmt chunk's bits field, found by the tag.
bool sixteen_bit(std::span<const std::uint8_t> bytes) {
    for (std::size_t at = 12; at + 24 <= bytes.size();) {
        const std::uint32_t size = bytes[at + 4] | bytes[at + 5] << 8 | bytes[at + 6] << 16 |
                                   static_cast<std::uint32_t>(bytes[at + 7]) << 24;
        if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0)
            return (bytes[at + 22] | bytes[at + 23] << 8) == 16;
        at += 8 + std::size_t{size} + (size & 1);
    }
    return false;
}

}  // namespace

// FFmpeg's libraries are loaded once before the runs, as for the `audio` target.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    (void)zunt::music::decode_audio_bytes({});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zunt::music;
    const std::span<const std::uint8_t> bytes(data, size);
    MemorySource source(bytes);
    const auto plain = read_plain_wav(source, zunt::kMaxDecodedFrames);
    if (!plain) {
        if (source.position() != 0 || source.os_error != 0) __builtin_trap();
        return 0;
    }
    MemorySource again(bytes);
    const auto ffmpeg = decode_with_ffmpeg(again, "", zunt::kMaxDecodedFrames);
    if (!ffmpeg || plain->channels != ffmpeg->channels || plain->sample_rate != ffmpeg->sample_rate)
        __builtin_trap();
    if (!sixteen_bit(bytes) &&
        (!same_floats(plain->stereo, ffmpeg->stereo) || !same_floats(plain->mono, ffmpeg->mono)))
        __builtin_trap();
    return 0;
}
