#pragma once
// Sample files as a sampler zone plays them: interleaved stereo f32 at the file's own rate,
// shared read-only between the zones, samplers and project loads that name the same file.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "zunt/common/result.hpp"

namespace zunt::daw::dsp {

struct SampleData {
    std::vector<float> samples;  // left, right per frame
    std::uint32_t rate = 0;      // Hz, the file's own
    std::size_t frames() const { return samples.size() / 2; }
};

// Decodes a sample file for a zone; the decoder's message on failure.
Result<std::shared_ptr<const SampleData>> load_sample_file(const std::string& path);

// How a sampler built from its configuration gets a zone's samples: `load_sample_file`, or a
// cache of samples decoded earlier in front of it.
using SampleLoader =
    std::function<Result<std::shared_ptr<const SampleData>>(const std::string& path)>;

}  // namespace zunt::daw::dsp
