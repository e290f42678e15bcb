#pragma once
// The per-channel records of the growl effect, shared by its chain and its stages.

#include <array>
#include <complex>
#include <cstdint>
#include <vector>

#include "vurorez.hpp"

namespace zunt::daw::dsp {

struct VurorezEffect::Channel {
    float prev_n = 0, prev_cur = 0;  // the shaper's half-sample smoothing
    VurorezCrusher crusher;
    float dc_prev = 0, dc = 0;  // the DC blocker's input and output
    // The resonator bank, one array per coefficient and state so its loop is vectorised.
    alignas(32) std::array<float, kVurorezBands> z1{}, z2{}, a1{}, a2{}, a3{}, k{};
    alignas(32) std::array<float, kVurorezBands> gains{}, shares{};
    float norm = 1;                             // the bank normalisation
    float lp = 0, prev_lp = 0, s1 = 0, s2 = 0;  // body low-pass and sub octave
    bool flip = false;
    std::vector<float> comb;
    float scan = 0;  // the scan position into the source, 0..1
};

struct VurorezEffect::Spectral {
    std::array<float, kVurorezFft> in{}, out{};
    std::size_t index = 0;
    std::uint64_t count = 0;
    std::array<float, kVurorezBins> cross{};  // the source's spectrum at the scan position
    bool cross_ready = false;
    std::array<float, kVurorezBins> gains{}, frozen_mag{}, frozen_phase{};
};

}  // namespace zunt::daw::dsp
