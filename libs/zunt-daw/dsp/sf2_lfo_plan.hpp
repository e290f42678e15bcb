#pragma once
// The SoundFont voice's LFO updates, worked out eight at a time. Every 16 frames a voice steps
// its LFO clock and takes the two triangle LFOs' values, the volume LFO's gain (a power of ten)
// and, when the low-pass's cutoff moves with the modulation LFO, new filter coefficients (a power
// of two and a tangent): three library calls per update. The clock advances by a fixed step and
// nothing else feeds those values, so a voice's coming updates are known ahead; working out eight
// of them at once puts the calls in vector lanes (`lane_math`, each lane the library's own bits)
// and the voice then reads one row per update. The pitch is left to the caller: it also follows
// the pitch bend, which may change between updates.

#include <array>
#include <cstddef>

#include "sf2_bank.hpp"

namespace zunt::daw::dsp {

struct Sf2LfoPlan {
    static constexpr std::size_t kRows = 8;
    std::size_t next = kRows;  // the row of the next update; kRows: none worked out
    std::array<float, kRows> clock{}, mod_lfo{}, vib_lfo{}, lfo_gain{};
    std::array<float, kRows> cutoff_cents{};  // the cutoff each row's coefficients are for
    std::array<float, kRows> g{}, a1{}, a2{}, a3{};
    bool coefficients = false;  // whether g and a1..a3 were worked out for these rows
};

// What stays fixed over a voice's life that the rows depend on.
struct Sf2LfoInputs {
    const Sf2Zone& zone;
    float step;                 // the clock's step per update, in seconds
    float rate;                 // the instrument's sample rate
    float k;                    // the low-pass's damping
    bool filtered;              // whether the voice has a low-pass
    float current_cutoff_cents; // the cutoff the voice's coefficients are now for
};

// Fills the plan's rows with the next eight updates after the clock `clock`, the filter
// coefficients only when the voice has a low-pass and some row's cutoff differs from the one it
// now has; `next` goes to the first row. Each row holds the very values one update at a time
// gives: the cutoff in hertz is 8.176 times 2^(cents / 1200), kept between 20 Hz and 0.45 of the
// rate; g = tan(pi f / rate), a1 = 1 / (1 + g (g + k)), a2 = g a1, a3 = g a2; the gain is
// 10^(lfo dB / 20).
void plan_lfos(Sf2LfoPlan& plan, const Sf2LfoInputs& in, float clock);

}  // namespace zunt::daw::dsp
