#pragma once
// Public interface: a recipe guessed from a recording, and the spectrum steps it is made of.
//
// The strongest spectral peaks become sources placed on the body (higher frequencies higher up,
// louder-left sources to the left), broadband noise an impulse at the chest, the decay of the
// level envelope the damping, the spectral centroid the membrane tension and the peak level the
// coupling. Every step leaves a note line, so the user can see why the guess came out as it did.

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "zunt/body/fft.hpp"
#include "zunt/body/peaks.hpp"
#include "zunt/body/state.hpp"
#include "zunt/common/result.hpp"

namespace zunt::body {

// The mean power |X[k]|² of bins 0 .. n/2 over frames of n samples a half frame apart, as long
// as a frame lies within the samples; the first frame is always taken, padded with zeros.
std::vector<float> power_spectrum_average(std::span<const float> samples, StftAnalyser& plan);

struct BodyEstimate {
    BodyRecipe recipe;               // the given recipe with the estimated entries and sources
    std::vector<std::string> notes;  // peak lines, broadband line, decay line, centroid line
};

// Guesses sources, "sr", "tension", "coupling", "damping" and "steps" from two channels at rate
// sr; the other parameters stay as `recipe` has them. Fails with "audio is too short to analyse"
// below 64 frames.
Result<BodyEstimate> body_estimate_from_audio(std::span<const float> left,
                                              std::span<const float> right, float sr,
                                              const BodyRecipe& recipe);

}  // namespace zunt::body
