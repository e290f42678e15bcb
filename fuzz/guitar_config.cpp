// Fuzz target: a guitar rig configuration text, as a project document hands it to the rig. A text
// the rig takes must answer a configuration that a fresh rig takes back to the same answer; the
// rig it built then processes a few blocks, which must stay finite and within the output clip.
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_target.hpp"
#include "zunt/daw/fx_hosting.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zunt::daw;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto slot = fx_create("Dazevevaz", 48000.0f);
    if (!slot || !slot->effect) std::abort();
    Effect& rig = *slot->effect;
    if (rig.command("load_config", {}, text).empty()) {
        if (rig.query("config") != R"({"input":0.5,"level":0.5,"mix":1.0,"nodes":[]})")
            std::abort();
        return 0;
    }
    const std::string config = rig.query("config");
    auto again = fx_create("Dazevevaz", 48000.0f);
    if (again->effect->command("load_config", {}, config).empty() ||
        again->effect->query("config") != config)
        std::abort();

    std::vector<float> block(512);
    for (int round = 0; round < 4; ++round) {
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = std::sin(0.03f * static_cast<float>(i + 512 * round)) * (round + 1);
        rig.process(block);
        for (float s : block)
            if (!std::isfinite(s) || std::fabs(s) > 2.5f + 4.0f) std::abort();
    }
    return 0;
}
