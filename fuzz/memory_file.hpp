#pragma once
// The fuzz input as a read-only stdio stream, for the image decoders, which read open files.

#include <cstdio>
#include <memory>

#include "fuzz_target.hpp"

namespace zunt::fuzz {

struct StreamCloser {
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};
using Stream = std::unique_ptr<std::FILE, StreamCloser>;

// Null for an empty input, which no stream can be made of.
inline Stream memory_file(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return nullptr;
    // Opened for reading only: the buffer is never written through.
    return Stream(fmemopen(const_cast<std::uint8_t*>(data), size, "rb"));
}

}  // namespace zunt::fuzz
