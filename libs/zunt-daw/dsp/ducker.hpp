#pragma once
// "Ducker": turns its track down for a moment whenever a duck trigger arrives (a note of a chosen
// key on another track, handed in by the engine per sub-block) or the sidechain key crosses its
// threshold upward. Every duck is the same fixed envelope, a smoothstep attack down to a floor, a
// hold and a release back to unity along c^curve, whose floor deepens with the trigger's strength.
// A new duck starts from the gain in effect and never aims above it, so overlapping ducks move
// smoothly and a weak trigger never lifts a deep duck early. `process` allocates nothing: the
// pending trigger list keeps room for more triggers than a sub-block brings, and they are sorted
// in place.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "zunt/daw/effect.hpp"
#include "zunt/daw/fx_hosting.hpp"

namespace zunt::daw::dsp {

// The ducker's settings in its own units.
struct DuckerSettings {
    float depth_db = 13.5f;  // reduction at full strength
    float attack_s = 0.004f;
    float hold_s = 0.03f;
    float release_s = 0.26f;
    float curve = 1.6f;      // exponent of the release shape
    float threshold = 0.1f;  // linear key level that arms a duck
    float mix = 1.0f;
};

// The settings a parameter write leaves (v clamped to 0..1); unknown names change nothing.
void ducker_apply_param(DuckerSettings& s, std::string_view name, float v);

// `n` (at least 2) gains of a full-strength duck, sampled evenly over 1.15 × (attack + hold +
// release) from its start; the mix is not applied.
std::vector<float> ducker_curve(const DuckerSettings& s, std::size_t n);

class DuckerEffect final : public Effect {
  public:
    explicit DuckerEffect(float rate);
    void process(std::span<float> stereo) override;
    void set_param(std::string_view name, float value) override;
    std::string_view name() const override { return "Ducker"; }
    void key_level(std::optional<float> level) override;
    void set_triggers(std::span<const DuckTrigger> triggers) override;
    std::vector<float> meter() const override;

    const DuckerSettings& settings() const { return settings_; }
    float current_gain() const { return current_; }
    bool active() const { return active_; }
    bool armed() const { return armed_; }

  private:
    // Starts a duck from `from` towards `floor` (never above `from`).
    void start_duck(float from, float floor);
    // The envelope's gain at the elapsed time.
    float envelope_gain() const;

    std::vector<DuckTrigger> pending_;
    float rate_;
    DuckerSettings settings_;
    float elapsed_ = 0.0f;  // seconds since the running duck began
    float start_ = 1.0f, target_ = 1.0f, current_ = 1.0f;
    bool active_ = false;
    bool key_above_ = false;  // the key was above the threshold in the previous sub-block
    bool armed_ = false;      // a key crossing starts a duck with the next sub-block
};

FxMaker ducker_maker();

}  // namespace zunt::daw::dsp
