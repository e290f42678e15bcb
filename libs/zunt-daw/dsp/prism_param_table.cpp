// The wavetable synthesiser's 83 base parameters: name and default, in block order.
#include "prism_tables.hpp"

namespace zunt::daw::dsp {

namespace {

// clang-format off
constexpr PrismBaseRow kBase[] = {
    {"a wave", 0.3f},
    {"a warp", 0.0f},
    {"a uni", 0.34f},
    {"a det", 0.25f},
    {"a sprd", 0.6f},
    {"a oct", 0.5f},
    {"a fine", 0.5f},
    {"a lvl", 0.8f},
    {"b wave", 0.5f},
    {"b warp", 0.0f},
    {"b uni", 0.17f},
    {"b det", 0.3f},
    {"b sprd", 0.5f},
    {"b oct", 0.5f},
    {"b semi", 0.5f},
    {"b fine", 0.5f},
    {"b lvl", 0.0f},
    {"mode", 0.0f},
    {"amt", 0.5f},
    {"sub", 0.2f},
    {"sub w", 0.0f},
    {"noise", 0.0f},
    {"noise c", 0.3f},
    {"hum", 0.0f},
    {"hum d", 0.4f},
    {"ftype", 0.25f},
    {"cut", 0.7f},
    {"res", 0.2f},
    {"drive", 0.1f},
    {"keytr", 0.5f},
    {"fenv", 0.62f},
    {"comb", 0.0f},
    {"comb t", 0.5f},
    {"comb fb", 0.5f},
    {"amp a", 0.02f},
    {"amp d", 0.4f},
    {"amp s", 0.8f},
    {"amp r", 0.3f},
    {"flt a", 0.02f},
    {"flt d", 0.4f},
    {"flt s", 0.3f},
    {"flt r", 0.3f},
    {"l1 rate", 0.4f},
    {"l1 shp", 0.0f},
    {"l2 rate", 0.3f},
    {"l2 shp", 0.25f},
    {"glide", 0.0f},
    {"bend", 0.5f},
    {"whl", 0.0f},
    {"drift", 0.3f},
    {"vel", 0.5f},
    {"out", 0.7f},
    {"tempo", 0.57f},
    {"scale", 0.0f},
    {"root", 0.0f},
    {"stretch", 0.5f},
    {"t0", 0.5f},
    {"t1", 0.5f},
    {"t2", 0.5f},
    {"t3", 0.5f},
    {"t4", 0.5f},
    {"t5", 0.5f},
    {"t6", 0.5f},
    {"t7", 0.5f},
    {"t8", 0.5f},
    {"t9", 0.5f},
    {"t10", 0.5f},
    {"t11", 0.5f},
    {"hz mix", 0.0f},
    {"hz 1", 0.75f},
    {"hz 2", 0.6f},
    {"ph mix", 0.0f},
    {"ph rate", 0.3f},
    {"ph dep", 0.6f},
    {"ph fb", 0.4f},
    {"ph st", 0.67f},
    {"ch mix", 0.0f},
    {"ch rate", 0.3f},
    {"dl mix", 0.0f},
    {"dl time", 0.57f},
    {"dl fb", 0.4f},
    {"rv mix", 0.15f},
    {"rv size", 0.6f},
};
// clang-format on
static_assert(std::size(kBase) == kPrismBaseParams);

}  // namespace

// Returns a view of the static table, valid for the whole run and not to be freed. A row's
// position is its parameter's place in the block, so inserting or moving a row shifts the ones
// after it; the static_assert catches a changed row count but not a changed order. The rows t0 to
// t11 must stay together, since prism_tuning_from reads them as kPmT0 + k. The defaults give a
// neutral tuning: scale 0 selects 12 equal steps, while 0.5 for stretch and for the twelve offsets
// adds nothing.
std::span<const PrismBaseRow> prism_base_params() {
    return kBase;
}

}  // namespace zunt::daw::dsp
