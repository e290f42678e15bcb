#pragma once
// The workstation's one stereo reverberator and the delay memories its chorus-like owners share.
// `Reverb` is a comb-and-allpass design: per channel six damped feedback combs in parallel, then
// three allpasses in series, fed by one mono mix of the input and added to the dry signal; the
// right channel's filters are 23 samples longer, which is all of its stereo width. The "Reverb"
// effect, the synthesised instruments and the vocal effects each own one, built once for their
// rate and run from their render with no allocation or locking. `StereoDelayLines` is a pair of
// zeroed 120 ms lines whose owner writes, reads and wraps the positions itself.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zunt::daw::dsp {

// One feedback comb: its fixed-length memory, the next slot and the feedback low-pass state.
struct ReverbComb {
    std::vector<float> buffer;
    std::uint32_t position = 0;
    float store = 0.0f;
};

// One Schroeder allpass stage of gain 0.5.
struct ReverbAllpass {
    std::vector<float> buffer;
    std::uint32_t position = 0;
};

struct Reverb {
    std::array<ReverbComb, 6> left_combs;
    std::array<ReverbComb, 6> right_combs;
    std::array<ReverbAllpass, 3> left_allpasses;
    std::array<ReverbAllpass, 3> right_allpasses;
    float wet = 0.25f;      // level of the reverberated signal added to each channel
    float feedback = 0.8f;  // comb feedback gain; the owner keeps it below 1
    float damping = 0.4f;   // weight of the old state in the comb's feedback low-pass, 0..1
};

// One delay memory: zeroed samples, the write slot and one state value for the owner.
struct DelayLine {
    std::vector<float> buffer;
    std::uint32_t write_position = 0;
    float state = 0.0f;
};

struct StereoDelayLines {
    DelayLine left;
    DelayLine right;
};

// The length of a filter of `base` samples at 44.1 kHz shifted by `offset`, at `rate`: the f32 sum
// times rate / 44100, truncated toward zero (negative to 0, saturating at the top).
std::uint32_t reverb_line_length(std::uint32_t base, std::uint32_t offset, float rate);

// A reverb for `rate`: zeroed filters, wet 0.25, feedback 0.8, damping 0.4. Below 130 Hz, where
// the shortest allpass would have no samples, each filter keeps one sample.
Reverb reverb_new(float rate);

// Adds the reverberation of an interleaved stereo block to it in place; an odd last sample is
// left untouched. The state carries over to the next block.
void reverb_process(Reverb& reverb, std::span<float> block);

// Two zeroed lines of trunc(rate × 0.12) + 8 samples each, positions and states 0.
StereoDelayLines stereo_delay_lines_new(float rate);

}  // namespace zunt::daw::dsp
