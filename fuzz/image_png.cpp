// Fuzz target: a PNG file's bytes through the decoder that a file named *.png reaches.
#include "fuzz_target.hpp"
#include "image_formats.hpp"
#include "memory_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (auto in = zunt::fuzz::memory_file(data, size)) (void)zunt::image::png_decode(in.get());
    return 0;
}
