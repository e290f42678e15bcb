#pragma once
// The sampler's whole setup as one value record, and its JSON text. The sampler answers its
// "config" query with the text, a sampler track keeps it in the project document, and building the
// track's sampler reads it back. The text is compact JSON with every key of a record in
// declaration order (a zone's "fx" only where it differs from the defaults); the reader takes each
// record as an object or as an array of its fields in that order, strictly, and stops at the first
// fault with a message that names it and where reading stopped.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "insert.hpp"
#include "zunt/common/result.hpp"

namespace zunt::daw::dsp {

// A point of an envelope: time in seconds, value.
using EnvPoint = std::pair<float, float>;
using EnvLoop = std::pair<std::uint64_t, std::uint64_t>;  // first and last point

struct Env {
    std::vector<EnvPoint> pts;
    std::optional<std::uint64_t> sustain;
    std::optional<EnvLoop> looped;
    // The last point of a sustain loop that starts at `sustain`; none: the sustain is one point.
    std::optional<std::uint64_t> sustain_end = std::nullopt;
    bool operator==(const Env&) const = default;
};

// How a voice walks its point envelopes, and when the main envelope's fade runs.
// - Sampler: the sustain and the loop hold only while the key is down; once it is released the
//   envelope runs on from where it stood, and the fade runs.
// - FastTracker (XM): the sustain holds while the key is down, unless the loop comes first; the
//   loop goes on after the release (unless the sustain point is its last); the fade runs from the
//   release.
// - ImpulseTracker (IT): while the key is down the sustain, if any, is the only loop; the loop
//   goes on after the release; the fade runs from the release when the envelope loops, else from
//   the moment the envelope has passed its last point, key down or not.
// Under both tracker rules a loop whose last point is not later than its first holds there, and a
// released voice without a fade ends once its time passes the envelope's last point (a tracker's
// next note on the channel would cut it; a voice has no channel).
enum class EnvRules : std::uint8_t { Sampler = 0, FastTracker = 1, ImpulseTracker = 2 };

// One key and velocity range of the sampler; a new zone holds these values.
struct Zone {
    std::string name;
    std::string file;
    std::uint8_t root = 60;
    std::uint8_t lo = 0;
    std::uint8_t hi = 127;
    std::uint8_t vlo = 1;
    std::uint8_t vhi = 127;
    float tune = 0.0f;           // cents
    float vol = 0.0f;            // dB
    float pan = 0.0f;            // -1..1
    std::uint8_t loop_mode = 0;  // 0 none, 2 back and forth, any other forward
    std::uint32_t loop_start = 0;
    std::uint32_t loop_end = 0;
    bool one_shot = false;
    std::uint32_t start = 0;
    std::uint32_t end = 0;  // 0: the sample's end
    bool reverse = false;
    float track = 1.0f;  // semitones per key from the root
    InsertParams fx;
    bool operator==(const Zone&) const = default;
};

// The setup; a record read from `{"zones":[]}` holds these values. The fields after `rnd_res`
// are written only where they differ from these values.
struct Config {
    std::string name;
    std::vector<Zone> zones;
    float attack = 0.0f;
    float decay = 0.3f;
    float sustain = 1.0f;
    float release = 0.25f;
    float tune = 0.0f;  // semitones
    float gain = 0.0f;  // dB
    float cutoff = 1.0f;
    float reso = 0.0f;
    std::vector<EnvPoint> env;  // the main envelope, an amplitude factor
    std::optional<std::uint64_t> env_sustain;
    std::optional<EnvLoop> env_loop;
    float fade = 0.0f;  // seconds
    Env pan_env;
    Env pitch_env;
    Env filter_env;
    float it_cut = 0.0f;  // 0..127
    float rnd_vol = 0.0f;
    float rnd_pan = 0.0f;
    float rnd_cut = 0.0f;
    float rnd_res = 0.0f;
    std::optional<std::uint64_t> env_sustain_end;  // as an `Env`'s `sustain_end`, for `env`
    std::uint8_t env_rules = 0;                    // an `EnvRules`; other values: Sampler
    // Under a tracker's rules, its tick in seconds: a note-off lets go of the envelopes one tick
    // late (the fade still runs from the note-off itself). 0: at once.
    float env_tick = 0.0f;
    // A voice's gain follows the velocity to this power: 0.8 eases soft notes up, 1 plays a
    // velocity as that amplitude (a tracker's volume).
    float vel_curve = 0.8f;
    bool operator==(const Config&) const = default;
};

// A zone of the new-zone values for a name and a file path.
Zone sampler_zone_new(std::string name, std::string file);

// The document text. A value that is not finite is written as the reader's value for its absent
// key (0.0 where the key is required), so every text read back.
std::string sampler_config_to_json(const Config& config);

// The record the text holds, or the reader's message ending in " at line L column C".
Result<Config> sampler_config_from_json(std::string_view text);

}  // namespace zunt::daw::dsp
