#pragma once
// The process-wide tables of "Zunt Prism", the wavetable synthesiser: the bank of single-cycle
// waveforms its oscillators read (8 shapes, each at 7 band-limited levels of 2,048 samples, so
// high notes do not alias), the names of its 631 parameters with the map from name to index, and
// its 385 built-in presets in 22 groups. Each is built once per process by whichever thread asks
// first (a function-local static: concurrent callers wait) and read-only afterwards; an instrument
// asks for all of them when it is made on the script thread, so the render thread only reads.
// The `*_build` functions make a fresh copy each call, for tests and the benchmark.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "patch_preset.hpp"
#include "zunt/daw/instrument.hpp"

namespace zunt::daw::dsp {

// ---- the wavetable bank ----

struct PrismWavetables {
    static constexpr std::size_t kShapes = 8;
    static constexpr std::size_t kLevels = 7;
    static constexpr std::size_t kSize = 2048;
    // The harmonics level k keeps: 1..kHarmonics[k].
    static constexpr std::array<std::uint32_t, kLevels> kHarmonics = {64, 32, 16, 8, 4, 2, 1};
    // shape × level × sample, one cycle per row; every level of a shape is scaled by the peak of
    // its full 64-harmonic sum, so the levels of one shape match in amplitude.
    std::vector<float> samples;
    const float* table(std::size_t shape, std::size_t level) const {
        return samples.data() + (shape * kLevels + level) * kSize;
    }
};

// The harmonic amplitudes a1..a64 of a shape (index h - 1).
std::array<float, 64> prism_shape_harmonics(std::size_t shape);
std::unique_ptr<PrismWavetables> prism_wavetables_build();
const PrismWavetables& prism_wavetables();

// The band-limited level choice for one rate: the most that a copy's frequency, times 1 + 2 warp,
// may be at each level 0..5 (0.45 rate / 64 .. 0.45 rate / 2), so that the harmonics a level keeps
// stay at or below 0.45 rate; above the last, level 6 (even when the fundamental alone is higher).
struct PrismLevelLimits {
    std::array<float, 6> most;
};

inline PrismLevelLimits prism_level_limits(float rate) {
    PrismLevelLimits l{};
    for (std::size_t k = 0; k < 6; ++k)
        l.most[k] = 0.45f * rate / static_cast<float>(PrismWavetables::kHarmonics[k]);
    return l;
}

// `spread` is the copy's frequency (10 Hz at least) times 1 + 2 warp.
inline std::size_t prism_level_of(const PrismLevelLimits& l, float spread) {
    std::size_t level = 0;
    for (float most : l.most) level += spread > most ? 1 : 0;
    return level;
}

inline std::size_t prism_wavetable_level(float freq, float warp, float rate) {
    return prism_level_of(prism_level_limits(rate), std::max(freq, 10.0f) * (1.0f + 2.0f * warp));
}

// The phase after the warp: the first half of the cycle squeezed into 0..m, the second stretched
// over m..1, with the knee m = 0.5 - 0.45 warp; no change below a warp of 0.001.
inline float prism_warp_phase(float phase, float warp) {
    if (warp < 0.001f) return phase;
    const float m = 0.5f - 0.45f * warp;
    return phase < m ? phase * 0.5f / m : 0.5f + (phase - m) * 0.5f / (1.0f - m);
}

// One row read at a phase in 0..1 with linear interpolation (a phase of 1 wraps to the start).
inline float prism_table_read(const float* row, float phase) {
    const float x = phase * static_cast<float>(PrismWavetables::kSize);
    const float fl = __builtin_floorf(x);
    const auto i0 =
        static_cast<std::uint32_t>(static_cast<std::int32_t>(fl)) & (PrismWavetables::kSize - 1);
    const std::uint32_t i1 = (i0 + 1) & (PrismWavetables::kSize - 1);
    return row[i0] + (row[i1] - row[i0]) * (x - fl);
}

// What an oscillator reads while its shape position and warp stay: the two neighbouring shapes
// (level 0 of each; level k lies k rows further), the weight of the upper one and the warp.
struct PrismShapeBlend {
    const float* lower;
    const float* upper;
    float blend;
    float warp;
    float spread;  // 1 + 2 warp: how far the warp pushes the harmonics up
};

// Shape position 0..7 (a blend of shapes g = min(trunc(position), 6) and g + 1), warp 0..1.
inline PrismShapeBlend prism_shape_blend(const PrismWavetables& bank, float position, float warp) {
    const float whole = __builtin_truncf(position);
    const std::size_t g = whole >= 6.0f ? 6 : static_cast<std::size_t>(whole);
    return {bank.table(g, 0), bank.table(g + 1, 0), position - static_cast<float>(g), warp,
            1.0f + 2.0f * warp};
}

// The offset of the level row a copy at `freq` Hz reads.
inline std::size_t prism_level_row(const PrismShapeBlend& b, const PrismLevelLimits& limits,
                                   float freq) {
    return prism_level_of(limits, std::max(freq, 10.0f) * b.spread) * PrismWavetables::kSize;
}

// One sample at phase 0..1 from both shapes at the level `row` gives.
inline float prism_blend_read_row(const PrismShapeBlend& b, std::size_t row, float phase) {
    const float p = prism_warp_phase(phase, b.warp);
    const float lo = prism_table_read(b.lower + row, p);
    const float hi = prism_table_read(b.upper + row, p);
    return lo * (1.0f - b.blend) + hi * b.blend;
}

// One sample of a copy at `freq` Hz and phase 0..1: both shapes at the copy's level.
inline float prism_blend_read(const PrismShapeBlend& b, const PrismLevelLimits& limits, float freq,
                              float phase) {
    return prism_blend_read_row(b, prism_level_row(b, limits, freq), phase);
}

inline float prism_wavetable_lookup(const PrismWavetables& bank, float position, float warp,
                                    float freq, float phase, float rate) {
    return prism_blend_read(prism_shape_blend(bank, position, warp), prism_level_limits(rate), freq,
                            phase);
}

// ---- parameters ----

inline constexpr std::size_t kPrismParamCount = 631;
inline constexpr std::size_t kPrismBaseParams = 83;
inline constexpr std::size_t kPrismEnvelopeFirst = 83;   // eight blocks of 36
inline constexpr std::size_t kPrismEnvelopeParams = 36;  // len, time, loop, int, x0..x15, y0..y15
inline constexpr std::size_t kPrismMatrixFirst = 371;    // 13 sources × 20 destinations
inline constexpr std::size_t kPrismSources = 13;
inline constexpr std::size_t kPrismDestinations = 20;

// Indexes of the base parameters, in table order.
enum PrismParam : std::uint16_t {
    kPmAWave,
    kPmAWarp,
    kPmAUni,
    kPmADet,
    kPmASprd,
    kPmAOct,
    kPmAFine,
    kPmALvl,
    kPmBWave,
    kPmBWarp,
    kPmBUni,
    kPmBDet,
    kPmBSprd,
    kPmBOct,
    kPmBSemi,
    kPmBFine,
    kPmBLvl,
    kPmMode,
    kPmAmt,
    kPmSub,
    kPmSubW,
    kPmNoise,
    kPmNoiseC,
    kPmHum,
    kPmHumD,
    kPmFtype,
    kPmCut,
    kPmRes,
    kPmDrive,
    kPmKeytr,
    kPmFenv,
    kPmComb,
    kPmCombT,
    kPmCombFb,
    kPmAmpA,
    kPmAmpD,
    kPmAmpS,
    kPmAmpR,
    kPmFltA,
    kPmFltD,
    kPmFltS,
    kPmFltR,
    kPmL1Rate,
    kPmL1Shp,
    kPmL2Rate,
    kPmL2Shp,
    kPmGlide,
    kPmBend,
    kPmWhl,
    kPmDrift,
    kPmVel,
    kPmOut,
    kPmTempo,
    kPmScale,
    kPmRoot,
    kPmStretch,
    kPmT0,
    kPmHzMix = 68,
    kPmHz1,
    kPmHz2,
    kPmPhMix,
    kPmPhRate,
    kPmPhDep,
    kPmPhFb,
    kPmPhSt,
    kPmChMix,
    kPmChRate,
    kPmDlMix,
    kPmDlTime,
    kPmDlFb,
    kPmRvMix,
    kPmRvSize
};
static_assert(kPmRvSize == kPrismBaseParams - 1);

// Modulation destinations, in matrix order.
enum PrismDest : std::uint8_t {
    kDPit,
    kDAwv,
    kDAwp,
    kDAlv,
    kDBwv,
    kDBwp,
    kDBlv,
    kDAmt,
    kDCut,
    kDRes,
    kDDrv,
    kDCmb,
    kDSub,
    kDNos,
    kDPan,
    kDDet,
    kDBpt,
    kDAmp,
    kDHum,
    kDSpr
};

struct PrismBaseRow {
    std::string_view name;
    float default_value;
};
std::span<const PrismBaseRow> prism_base_params();

using PrismParams = std::array<float, kPrismParamCount>;

struct PrismParamTable {
    std::vector<std::string> names;                             // all 631, in block order
    std::unordered_map<std::string_view, std::uint16_t> index;  // keys view `names`
    PrismParams defaults;
};
std::unique_ptr<PrismParamTable> prism_param_table_build();
const PrismParamTable& prism_param_table();

// ---- presets ----

inline constexpr std::size_t kPrismPresetCount = 385;


// The embedded texts and the static name list.
std::span<const std::string_view> prism_preset_name_list();
std::string_view prism_bank_text();
std::string_view prism_group_text();

// The bank text split into presets, each body read as a patch text.
std::vector<PatchPreset> prism_preset_bank_parse(std::string_view text);
const std::vector<PatchPreset>& prism_preset_bank();
// (preset, group) pairs read from a group text.
std::vector<std::pair<std::string, std::string>> prism_group_pairs_parse(std::string_view text);
const std::vector<std::pair<std::string, std::string>>& prism_group_pairs();

}  // namespace zunt::daw::dsp
