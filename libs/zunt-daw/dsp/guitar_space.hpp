#pragma once
// The Reverb node's tuning, worked out from its parameters at every update: the room type's row,
// the eight network lines' delays (in samples, scaled by size) and their feedback gains for the
// decay, the input scale that keeps the network's energy level, damping, pre-delay, modulation
// depth and the diffusers in use.

#include <array>
#include <span>

namespace zunt::daw::dsp {

struct RigReverbTuning {
    int type = 0;                  // 0 small, 1 room, 2 hall
    std::array<float, 8> delay{};  // network line target delays, samples
    std::array<float, 8> gain{};   // network line feedback gains
    float input_scale = 0;         // never under 0.02
    float damp = 1;                // one-pole damping coefficient
    float predelay = 1;            // samples
    float tone_hz = 20;            // input high-pass corner
    float mod_depth = 0;           // samples
    float mix = 0;
    int diffusers = 4;                      // 6 or 4
    std::array<float, 6> diffuser_delay{};  // samples
    float diffuser_gain = 0;
};

// `params` in the Reverb kind's order: type, size, decay, damping, predelay, mix, tone, mod.
RigReverbTuning rig_reverb_tuning(std::span<const float> params, float fs);

}  // namespace zunt::daw::dsp
