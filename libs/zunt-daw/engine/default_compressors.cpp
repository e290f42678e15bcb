/*
 * Puts a "Compressor" slot with fixed settings at the front of an effect chain that has none. The
 * two public functions hand their own table of values to one shared routine, which creates the
 * slot, sets its parameters and only then inserts it. A second call finds the slot by name and
 * leaves the chain alone.
 */
#include "zunt/daw/default_compressors.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "zunt/daw/fx_hosting.hpp"

namespace zunt::daw {
namespace {

struct Setting {
    std::string_view param;
    float value;
};

using Settings = std::array<Setting, 5>;

// The values are on the parameters' own scale, not in decibels: by the mapping the tests check,
// threshold 0.833 is 0.833 * 60 - 60, about -10 dB, and makeup 0.5417 is about 1 dB.
constexpr Settings kMaster = {{{"threshold", 0.833f},
                               {"ratio", 0.0526f},
                               {"attack", 0.146f},
                               {"release", 0.192f},
                               {"makeup", 0.5417f}}};
constexpr Settings kTrack = {{{"threshold", 0.767f},
                              {"ratio", 0.079f},
                              {"attack", 0.06f},
                              {"release", 0.13f},
                              {"makeup", 0.5417f}}};

void ensure_compressor(FxChain& chain, const Settings& settings, float rate) {
    constexpr std::string_view kName = "Compressor";
    if (chain.size() >= kMaxChainEffects) return;
    if (std::ranges::any_of(chain, [&](const FxSlot& s) { return s.name == kName; })) return;
    std::optional<FxSlot> slot = fx_create(kName, rate);
    if (!slot) return;
    for (const Setting& s : settings) {
        // Parameters are matched by name, so their order in the effect does not matter; a name the
        // effect lacks is passed over.
        const auto it = std::ranges::find_if(slot->params,
                                             [&](const FxParamSpec& p) { return p.name == s.param; });
        if (it != slot->params.end())
            fx_slot_set_param(*slot, static_cast<std::size_t>(it - slot->params.begin()), s.value);
    }
    chain.insert(chain.begin(), std::move(*slot));
}

}  // namespace

void ensure_master_compressor(FxChain& master_chain, float rate) {
    ensure_compressor(master_chain, kMaster, rate);
}

void ensure_track_compressor(FxChain& track_chain, float rate) {
    ensure_compressor(track_chain, kTrack, rate);
}

}  // namespace zunt::daw
