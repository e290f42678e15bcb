// Fuzz target: any bytes as a language model's answer to the mix prompt. It takes no more roles
// than it counts, never a word that names no role, and a style it sets lies in its ranges; read
// again into the same state it counts the same and changes nothing.
#include <cstdlib>
#include <string_view>

#include "api/api_mix.hpp"
#include "fuzz_target.hpp"
#include "mixai/mix_assist.hpp"

namespace {

bool within(float v, float lo, float hi) {
    return v >= lo && v <= hi;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zunt::daw;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    MixState mix;
    const std::size_t taken = mix_answer_read(mix, text);
    if (mix.overrides.size() > taken) std::abort();
    for (const auto& [track, role] : mix.overrides)
        if (mix_role_word(role).empty()) std::abort();
    if (mix.style) {
        const MixStyle& s = *mix.style;
        if (!within(s.loudness, -24, -6) || !within(s.brightness, -1, 1) ||
            !within(s.punch, 0, 1) || !within(s.width, 0, 1))
            std::abort();
    }
    const auto overrides = mix.overrides;
    const bool styled = mix.style.has_value();
    if (mix_answer_read(mix, text) != taken || mix.overrides != overrides ||
        mix.style.has_value() != styled)
        std::abort();
    return 0;
}
