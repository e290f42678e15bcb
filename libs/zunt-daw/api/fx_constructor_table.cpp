// The workstation's own effect constructors, by display name, and the slots of DSP scripts. An effect of the parameter table
// joins here once it is built; until then `fx_create` makes no slot for its name.
#include "engine/constructor_tables.hpp"

#include <vector>

#include "dsp/basic_fx.hpp"
#include "dsp/ducker.hpp"
#include "dsp/guitar_rig.hpp"
#include "dsp/script_fx.hpp"
#include "dsp/vocal_halo.hpp"
#include "dsp/vocoder.hpp"
#include "dsp/vox_fx.hpp"
#include "dsp/vurorez.hpp"

namespace zunt::daw {

std::span<const FxMaker> fx_builtin_makers() {
    static const std::vector<FxMaker> makers = [] {
        std::vector<FxMaker> all;
        for (auto rows : {
                 dsp::basic_fx_makers(),
                 dsp::guitar_rig_makers(),
             })
            all.insert(all.end(), rows.begin(), rows.end());
        // One row per further effect, one line each.
        all.push_back(dsp::vocoder_maker());
        all.push_back(dsp::vurorez_maker());
        all.push_back(dsp::ducker_maker());
        all.push_back(dsp::vocal_halo_maker());
        all.push_back(dsp::vox_reverb_maker());
        all.push_back(dsp::vox_filter_maker());
        return all;
    }();
    return makers;
}

std::optional<FxSlot> fx_script_slot(std::string_view name, std::string_view config, float rate) {
    return dsp::script_fx_slot_from_config(name, config, rate);
}

}  // namespace zunt::daw
