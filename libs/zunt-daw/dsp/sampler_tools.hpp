#pragma once
// The tools the sampler's commands edit and inspect zones with: a zone made from a sample file,
// the outline of a zone's waveform for drawing, the pitch of a zone's sample (so that its root key
// can follow it) and one insert setting stored by its number. They work on the sampler's two
// parallel lists, the configuration's zones and the loaded samples, one slot per zone.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sample_file.hpp"
#include "sampler.hpp"
#include "zunt/common/result.hpp"

namespace zunt::daw::dsp {

// A zone's name from its file path: the file name's stem (the whole name when it has no "." or
// only a leading one), lossy UTF-8; "sample" for a path without a file name.
std::string sampler_zone_name(std::string_view path);

// Loads the file and appends a zone for it (a new zone whose loop end is the sample's frame count)
// with its samples; the new zone's index, or the loader's message with nothing added.
Result<std::size_t> sampler_add_zone_from_file(Sampler& sampler, const std::string& path,
                                               const SampleLoader& loader = load_sample_file);

// The zone's waveform in `slices` equal slices: the lowest and highest mono value of each (both
// from 0), 2 x slices numbers; empty for no such zone, an empty slot, no slices or under 2 values.
std::vector<double> sampler_zone_peaks(const std::vector<std::shared_ptr<const SampleData>>& slots,
                                       std::size_t zone, std::size_t slices);

// The fundamental of a sample in Hz (40 to 2000) over the play region from `start` to `end` (0:
// the sample's end), from the difference function of up to 4096 frames of it; 0 when the region
// holds under 2048 frames or no period stands out.
float sample_pitch(const SampleData& data, std::uint32_t start, std::uint32_t end);

// `sample_pitch` of the zone's sample over the zone's play region; 0 without a sample.
float sampler_detect_pitch(const Sampler& sampler, std::size_t zone);

// The zone of a set-up that a single-key zone is made from: the first that holds key 60, else the
// first; none for a set-up without zones.
const Zone* main_zone(const Config& setup);

// A zone that sounds `source` at the single key `key` from a sample of `frames` frames: its name,
// file, tuning, pan and loop, its root moved with the key, playing whole when it does not loop;
// every other field a new zone's.
Zone single_key_zone(const Zone& source, std::uint8_t key, std::size_t frames);

// Stores one insert setting by its number (0 `filter` .. 13 `widen`), clamped to 0..1; a value
// that is not finite, or another number, changes nothing.
void zone_fx_set(InsertParams& fx, std::size_t field, float value);

// The 14 insert settings in declaration order.
std::vector<double> zone_fx_values(const InsertParams& fx);

// How the commands read files and measure pitches: a caller that holds the engine lock may hand
// in what it decoded and measured before taking it.
struct SamplerFiles {
    SampleLoader loader = load_sample_file;
    std::function<float(const SampleData&, std::uint32_t start, std::uint32_t end)> pitch =
        sample_pitch;
};

// The sampler's command verbs ("add", "add_lib", "merge", "set", "zfx", "env", "drop_env",
// "count", "zones", "peaks", "remove", "detect", "autoloop", "spread"): numbers and a text in, a
// list of numbers out; an unknown verb answers an empty list. A zone index is the first number
// (0 without one), cut toward zero, negative reading as 0; past the zones it names none.
std::vector<double> sampler_command(Sampler& sampler, std::string_view verb,
                                    std::span<const double> numbers, std::string_view text,
                                    const SamplerFiles& files = {});

}  // namespace zunt::daw::dsp
