// Fuzz target: an audio file's bytes through the decoder, as the in-memory decode reads them: the
// probe limited to the five containers, the track choice, the packet loop and the conversion of
// each decoded block. FFmpeg is Debian's build and carries no coverage, so the fuzzer explores
// our side of it (stated lengths, block layouts, sample formats, damaged and cut streams).
#include <span>

#include "fuzz_target.hpp"
#include "zunt/music/decoded_audio.hpp"

// Called once before the runs: FFmpeg's libraries are loaded here, since a process that loads them
// at its first input spends longer on it than an input may take under the sanitizers.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    (void)zunt::music::decode_audio_bytes({});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)zunt::music::decode_audio_bytes(std::span(data, size));
    return 0;
}
