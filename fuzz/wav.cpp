// Fuzz target: a WAV file's bytes through the background track's reader.
#include "zunt/audio/wav.hpp"
#include "fuzz_target.hpp"
#include "memory_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (auto in = zunt::fuzz::memory_file(data, size)) (void)zunt::audio::read_wav_stereo(in.get());
    return 0;
}
