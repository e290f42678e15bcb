// Fuzz target: a sampler configuration text through the strict reader; whatever reads is written,
// and the text must read back to the same record and write the same text again. A configuration
// that reads then builds a sampler whose every zone gets a short looped sample in memory, and a
// few notes across the keys and velocities are played, released and rendered, so that extreme
// loop points, envelopes, tunings and insert settings reach the voices.
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "dsp/sampler.hpp"
#include "fuzz_target.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zunt::daw::dsp;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto config = sampler_config_from_json(text);
    if (!config) return 0;
    const std::string written = sampler_config_to_json(*config);
    auto back = sampler_config_from_json(written);
    if (!back || !(*back == *config) || sampler_config_to_json(*back) != written) std::abort();

    if (config->zones.size() > 64) return 0;
    static const auto sample = [] {
        auto s = std::make_shared<SampleData>();
        s->rate = 44100;
        for (int i = 0; i < 300; ++i) {
            s->samples.push_back(static_cast<float>(i % 50) / 50.0f - 0.5f);
            s->samples.push_back(static_cast<float>(i % 30) / 30.0f - 0.5f);
        }
        return std::shared_ptr<const SampleData>(s);
    }();
    for (auto& zone : config->zones) zone.file.assign(1, 'x');  // every zone loads the sample
    auto sampler = sampler_from_config(sampler_config_to_json(*config), std::nullopt, 48000.0f,
                                       [](const std::string&) { return sample; });
    if (!sampler) std::abort();
    std::vector<float> buffer(128);
    for (std::uint8_t key : {0, 36, 60, 61, 127}) {
        for (float velocity : {0.0f, 0.3f, 1.0f})
            (*sampler)->note_on_pan(key, velocity, 0, 0.5f, 0.5f);
        (*sampler)->note_on_pan(key, 0.8f, -1, 0.5f, 0.0f);
        for (int block = 0; block < 3; ++block) (*sampler)->render(buffer);
        (*sampler)->note_off(key);
        (*sampler)->render(buffer);
    }
    (*sampler)->all_notes_off();
    (*sampler)->render(buffer);
    return 0;
}
