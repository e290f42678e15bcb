#pragma once
// Sample files as a sampler zone plays them: interleaved stereo f32 at the file's own rate,
// shared read-only between the zones, samplers and project loads that name the same file.
//
// Our own decoder reads the common formats. Whatever it refuses as unsupported (and a few
// containers sent there by their extension) is converted by the outside program ffmpeg into a
// 16-bit WAV in a private cache folder, named after a hash of the source path and length, and
// decoded from there. The folder lives in the user's cache folder with mode 0700 and is used
// only when it is ours and no link, so nobody else can plant a file or a link there; ffmpeg
// writes a file of its own that takes the cache name only after a clean exit, so a failed or
// cut conversion never stands in for a done one, and a cache file older than its source is made
// again.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zunt/common/result.hpp"

namespace zunt::daw::dsp {

struct SampleData {
    std::vector<float> samples;  // left, right per frame
    std::uint32_t rate = 0;      // Hz, the file's own
    std::size_t frames() const { return samples.size() / 2; }
};

// Decodes a sample file for a zone, converting it with ffmpeg where our decoder cannot. Errors:
// the decoder's message, "{path}: format not supported (install ffmpeg to read it)", "{path}:
// {system text}" for a source that cannot be looked up, "ffmpeg: {system text}" when it cannot
// start, "{path}: ffmpeg could not read it" (also after two minutes of converting), a cache folder
// we may not use, and the decoder's message for the converted file.
Result<std::shared_ptr<const SampleData>> load_sample_file(const std::string& path);

// How a sampler built from its configuration gets a zone's samples: `load_sample_file`, or a
// cache of samples decoded earlier in front of it.
using SampleLoader =
    std::function<Result<std::shared_ptr<const SampleData>>(const std::string& path)>;

// The file a zone names as a sampler built with a base folder loads it: a relative name joined to
// the base (one "/" between them; a relative base taken from the working folder), every backslash
// then turned into "/"; an empty or absolute name, or no base, leaves it as it is.
std::string zone_file_path(const std::string& file, const std::optional<std::string>& base);

// Where ffmpeg is looked for after the absolute PATH entries, and how long it may convert.
struct SampleConverter {
    std::vector<std::string> fallbacks{"/usr/bin/ffmpeg", "/usr/local/bin/ffmpeg",
                                       "/opt/homebrew/bin/ffmpeg"};
    std::chrono::milliseconds limit{120'000};
};

// `load_sample_file` with a converter of the caller's (tests narrow it). A name of its own, so
// that `load_sample_file` stays one function that converts to a `SampleLoader`.
Result<std::shared_ptr<const SampleData>> load_sample_file_with(const std::string& path,
                                                                const SampleConverter& converter);

// The cache name's hash of a source path and its length in bytes: FNV-1a with the 64-bit prime
// over the path's bytes and then the length's 8 little-endian bytes, from a basis of our own.
std::uint64_t sample_cache_hash(std::string_view path, std::uint64_t length);

// The conversion cache folder, "zididuroded-samples" in $XDG_CACHE_HOME (when absolute), else in
// ~/.cache: made with mode 0700 where missing, its mode narrowed to 0700 when it is ours; an error
// when there is no cache folder, or what is there is no folder of ours (a link, another user's).
Result<std::string> sample_cache_folder();

}  // namespace zunt::daw::dsp
