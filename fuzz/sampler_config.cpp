// Fuzz target: a sampler configuration text through the strict reader; whatever reads is written,
// and the text must read back to the same record and write the same text again.
#include <cstdlib>
#include <string_view>

#include "dsp/sampler_config.hpp"
#include "fuzz_target.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zunt::daw::dsp;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto config = sampler_config_from_json(text);
    if (!config) return 0;
    const std::string written = sampler_config_to_json(*config);
    auto back = sampler_config_from_json(written);
    if (!back || !(*back == *config) || sampler_config_to_json(*back) != written) std::abort();
    return 0;
}
