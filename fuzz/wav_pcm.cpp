// Fuzz target: a WAV file's bytes through the plain PCM reader that spares FFmpeg's libraries,
// checked against FFmpeg: whatever the reader takes must decode through FFmpeg to the same lists,
// channels and rate, bit for bit; whatever it declines leaves the input at its start.
#include <cstring>
#include <span>

#include "audio_input.hpp"
#include "fuzz_target.hpp"
#include "wav_pcm.hpp"

namespace {

bool same_floats(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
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
    if (!ffmpeg || !same_floats(plain->stereo, ffmpeg->stereo) ||
        !same_floats(plain->mono, ffmpeg->mono) || plain->channels != ffmpeg->channels ||
        plain->sample_rate != ffmpeg->sample_rate)
        __builtin_trap();
    return 0;
}
