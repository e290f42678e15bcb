// Sample files decoded for sampler zones.
#include "sample_file.hpp"

#include <utility>

#include "zunt/music/decoded_audio.hpp"

namespace zunt::daw::dsp {

Result<std::shared_ptr<const SampleData>> load_sample_file(const std::string& path) {
    auto decoded = music::decode_audio_file(path);
    if (!decoded) return fail(std::move(decoded.error()));
    auto data = std::make_shared<SampleData>();
    data->samples = std::move(decoded->stereo);
    data->rate = decoded->sample_rate;
    return std::shared_ptr<const SampleData>(std::move(data));
}

}  // namespace zunt::daw::dsp
