#pragma once
// "Sampler" (kind word "sampler"): plays decoded sample files through key and velocity zones. Its
// whole setup is one `Config` (sampler_config.hpp); beside it one shared, read-only sample slot
// per zone (empty where the file did not load). A note starts one voice in every zone whose slot
// is filled and that holds its key and velocity (layers, no round robin); at most 40 voices sound,
// the oldest giving way. Voices run an ADSR or the main point envelope, the pan, pitch and filter
// envelopes, forward or back-and-forth loops, reverse play and a state-variable low-pass, and add
// into the block, or into their zone's part of a scratch buffer where the zone's insert chain is
// on, which then runs once per frame for that zone.
//
// Everything `render` and the note calls need is made where the zones change (`zones_changed`, on
// the script thread): voice room for 40, the insert states with their echo and reverb buffers, the
// scratch; so the render thread never allocates. `render` works through its buffer in pieces of 64
// frames, and its sound does not depend on how the frames are cut into calls.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "insert.hpp"
#include "sample_file.hpp"
#include "sampler_config.hpp"
#include "zunt/daw/instrument.hpp"

namespace zunt::daw::dsp {

struct SamplerVoice {
    std::size_t zone = 0;
    double position = 0;   // sample frames
    double direction = 1;  // +1 forward, -1 backward
    double step = 1;       // frames per output frame before the pitch envelope and bend
    std::uint64_t serial = 0;
    std::array<float, 4> filter{};  // two integrator states per channel
    float level = 0;
    float gain = 0;
    float left_gain = 0, right_gain = 0;
    // Seconds on each point envelope, in double: a loop keeps its rate however long it is held.
    double main_time = 0, pan_time = 0, pitch_time = 0, filter_time = 0;
    float pan = 0;
    float fade = 1;
    float cutoff = 0, reso = 0;
    std::uint32_t release_wait = 0;  // frames until a released voice's envelopes let go, 0 none
    std::uint8_t key = 0;
    std::uint8_t stage = 0;  // 0 attack, 1 decay, 2 sustain, 3 release
    bool held = true;
    bool quick = false;
};

class Sampler final : public Instrument {
  public:
    static constexpr std::size_t kMaxVoices = 40;
    static constexpr std::size_t kBlockFrames = 64;
    // Bounds on what a configuration text may ask for.
    static constexpr std::size_t kMaxZones = 16384;
    static constexpr std::size_t kMaxDelayZones = 512;  // zones with echo or reverb lines
    // Points of one envelope: a voice looks its envelopes up at every frame.
    static constexpr std::size_t kMaxEnvPoints = 1024;

    // An empty sampler: no zones, the default settings.
    explicit Sampler(float rate);

    // Installs a setup with one sample slot per zone (missing slots are empty, extra ones dropped).
    void set_config(Config config, std::vector<std::shared_ptr<const SampleData>> samples);
    const Config& config() const { return config_; }
    Config& config() { return config_; }  // call `zones_changed` after editing the zones
    const std::vector<std::shared_ptr<const SampleData>>& samples() const { return samples_; }
    void set_error(std::string error) { error_ = std::move(error); }
    // Makes what the zones' settings need before the next render.
    void zones_changed();
    // Appends a zone with its sample slot; call `zones_changed` after.
    void add_zone(Zone zone, std::shared_ptr<const SampleData> sample);
    // Removes a zone with its sample slot and its insert state (its echo and reverb go with it,
    // so no later zone takes them over); every voice stops, as their zone numbers moved.
    void remove_zone(std::size_t zone);
    const std::vector<SamplerVoice>& voices() const { return voices_; }
    const std::vector<ZoneInsert>& inserts() const { return inserts_; }

    void note_on_pan(std::uint8_t key, float velocity, float pan, float cutoff,
                     float reso) override;
    void note_off(std::uint8_t key) override;
    void all_notes_off() override { voices_.clear(); }
    void render(std::span<float> stereo) override;
    std::vector<Param> params() const override;
    void set_param(std::string_view name, float value) override;
    // Sets each saved parameter that differs from what `params` reports for it now. A sampler
    // built from its configuration document and then given the state saved beside it keeps the
    // document's exact values, those the parameter's range cannot hold among them.
    void load_params(std::span<const SavedParam> saved) override;
    // Its configuration and samples, the pitch bend it would save, its random draws from their
    // seed and its zones' echo and reverb silent.
    std::unique_ptr<Instrument> at_rest(float rate) const override;
    std::string_view name() const override { return "Sampler"; }
    std::string query(std::string_view name) const override;
    // The verbs of `sampler_command` (sampler_tools.hpp), loading files with `load_sample_file`.
    std::vector<double> command(std::string_view verb, std::span<const double> numbers,
                                std::string_view text) override;
    bool cut_invariant() const override { return true; }

  private:
    void start_voice(std::size_t zone, std::uint8_t key, float vf, float pan, bool quick);
    void render_block(std::span<float> out, std::size_t frames);
    float draw();

    Config config_;
    std::vector<std::shared_ptr<const SampleData>> samples_;
    std::vector<SamplerVoice> voices_;
    std::string error_;
    std::vector<ZoneInsert> inserts_;
    std::vector<std::uint8_t> active_;  // per zone: its insert chain is on
    // Per point envelope (main, pan, pitch, filter): the points last looked at and whether their
    // times never fall, found again when the points are not those any more or the zones change.
    struct EnvOrder {
        const EnvPoint* points = nullptr;
        std::size_t size = 0;
        bool ordered = false;
    };
    std::array<EnvOrder, 4> env_order_{};
    std::vector<float> scratch_;
    std::uint64_t counter_ = 0;
    float rate_;
    float bend_ = 0.5f;
    float bend_range_ = 1.0f / 23.0f;
    std::uint32_t random_ = 0x5EED1234u;
};

// How many of the zones have echo or reverb lines.
std::size_t sampler_line_zones(const Config& config);
// The bounds' messages: "more than 16384 zones", "more than 512 zones with echo or reverb". A
// command refuses an edit past a bound with its message, as the reader refuses such a text.
std::string sampler_zones_text();
std::string sampler_line_zones_text();

// A sampler from its configuration text: "sampler config: {}" with the reader's message when the
// text does not read, or "sampler config: more than 16384 zones" ("... 512 zones with echo or
// reverb", "an envelope of more than 1024 points") past the bounds. With a base folder, relative
// zone files are joined to it (backslashes become slashes). Each zone's file is loaded in zone
// order; one that fails leaves its slot empty and its "{path}: {message}" as the sampler's error
// (the last failure wins); one that loads sets a loop end of 0, or one past the sample, to the
// sample's frame count.
Result<std::unique_ptr<Sampler>> sampler_from_config(std::string_view text,
                                                     const std::optional<std::string>& base,
                                                     float rate,
                                                     const SampleLoader& loader = load_sample_file);

}  // namespace zunt::daw::dsp
