// Fuzz target: the IT sample decompressor on any bytes. The first byte picks the sample width
// (bit 0), stereo (bit 1) and double delta (bit 2); the next two give the frame count (up to
// 65535, so blocks of both widths run out and are padded); the rest is the compressed stream.
// Every channel comes back exactly that many frames long.
#include <cstdlib>
#include <span>

#include "fuzz_target.hpp"
#include "interchange/tracker_module.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const bool sixteen = data[0] & 1, stereo = data[0] & 2, double_delta = data[0] & 4;
    const std::uint32_t frames = data[1] | static_cast<std::uint32_t>(data[2]) << 8;
    const auto out = zunt::daw::decompress_it_sample(std::span(data, size), 3, frames, sixteen,
                                                     stereo ? 2 : 1, double_delta);
    if (out.size() != (stereo ? 2u : 1u)) std::abort();
    for (const auto& channel : out)
        if (channel.size() != frames) std::abort();
    return 0;
}
