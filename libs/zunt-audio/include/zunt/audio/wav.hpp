#pragma once
// The background track's own RIFF/WAVE reader: integer PCM of 8 (unsigned), 16, 24 and 32 bits
// and 32-bit float samples, in the plain and the extensible format chunk, made into interleaved
// stereo (one channel doubled, the first two of more kept). It reads through an 8 KiB buffer and
// never trusts a chunk's stated size for more than the bytes that are really there.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "zunt/common/result.hpp"

namespace zunt::audio {

struct WavStereo {
    std::vector<float> samples;  // interleaved left, right
    std::uint32_t rate = 0;
};

// Reads an open file from its current position.
Result<WavStereo> read_wav_stereo(std::FILE* in);
// Opens and reads the file at `path` (taken as it is).
Result<WavStereo> load_wav_stereo(const std::string& path);

}  // namespace zunt::audio
