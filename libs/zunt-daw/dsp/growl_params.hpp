#pragma once
// The growl's 207 parameters (names, order, defaults), its 106-preset bank in patch-text form,
// its band-limited wavetables and its two display curves ("filter" and "wave"). The name table,
// the bank and the wavetables are built once, on first use, and shared read-only by every growl.

#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "patch_bank.hpp"

namespace zunt::daw::dsp {

// Parameter indexes, in the order `params` lists them.
struct Gp {
    enum : std::size_t {
        Table,
        Pos,
        Detn,
        Stack,
        BWave,
        BRat,
        BFm,
        BLvl,
        Sub,
        Nois,
        Ftype,
        Cut,
        Res,
        Vow,
        Drv,
        Shaper,
        AmpA,
        AmpD,
        AmpS,
        AmpR,
        EnvA,
        EnvD,
        EnvS,
        EnvR,
        Glid,
        Wide,
        Dely,
        Verb,
        Out,
        Tempo,
        Bend,
        Whl,
        Hold,
        Lanes,                 // lane k (0..3), entry j (0..19) at Lanes + 20k + j
        Amounts = Lanes + 80,  // source s (0..6), destination d (0..9) at Amounts + 10s + d
        Talk = Amounts + 70,
        TRate,
        TGlid,
        TLen,
        TRes,
        TSh,
        Sync,
        SMod,
        TSteps,  // 16 Talk steps
        Count = TSteps + 16
    };
};

// Entries of one lane, after its base Lanes + 20k.
struct LaneEntry {
    enum : std::size_t { Len, Int, Loop, Trig, Steps };
};

inline constexpr std::size_t kGrowlSources = 7;
inline constexpr std::size_t kGrowlDests = 10;

using GrowlParams = std::array<float, Gp::Count>;

std::span<const std::string_view, Gp::Count> growl_param_names();
const GrowlParams& growl_default_params();
// The index of the parameter with exactly this name, or Gp::Count.
std::size_t growl_param_index(std::string_view name);

std::string_view growl_preset_bank_text();
std::span<const PatchPreset> growl_presets();
std::span<const std::string_view> growl_preset_names();

// One cycle of 2048 samples: table t (0..3), frame B or A, mip level m (0..5, 32 harmonics down to
// one).
inline constexpr std::size_t kWaveSize = 2048;
using WaveCycle = std::array<float, kWaveSize>;
const WaveCycle& growl_wave(std::size_t table, bool frame_b, std::size_t level);

// The display curves: the main filter's response and the current table's level-0 waves mixed by
// "pos". Points: 2 below 3, at most 1024.
std::vector<float> growl_filter_curve(const GrowlParams& p, std::size_t count);
std::vector<float> growl_wave_curve(const GrowlParams& p, std::size_t count);

// Formant frequencies (F1, F2, F3) of the vowels u, o, a, e, i.
inline constexpr float kGrowlVowels[5][3] = {
    {300, 870, 2240}, {570, 840, 2410}, {730, 1090, 2440}, {530, 1840, 2480}, {270, 2290, 3010}};

}  // namespace zunt::daw::dsp
