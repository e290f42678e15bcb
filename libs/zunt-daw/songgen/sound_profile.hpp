#pragma once
// A patch as the sound catalogue (soundcat.hpp) measured it.

namespace zunt::daw {

// What the sound catalogue measures of a patch, in the order its cache rows keep the values.
struct SoundProfile {
    float cents = 0;     // worst tuning error of the pitched test notes, cents; 0 when unpitched
    float clash = 0;     // 0..1: worst share of spectral peak power off the harmonic series
    float centroid = 0;  // spectral centroid of middle C, Hz
    float attack = 0;    // ms from note-on to 90 % of the peak level
    float sustain = 0;   // 0..1: level one second in, relative to the peak
    float low = 0;       // 0..1: share of a low C's power below 250 Hz
    bool pitched = false;
    bool operator==(const SoundProfile&) const = default;
};

}  // namespace zunt::daw
