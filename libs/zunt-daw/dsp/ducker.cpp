/*
 * Lowers a stereo signal by a gain curve that falls, holds and recovers after a trigger or a key
 * crossing. Key levels and triggers are left in the effect before a sub-block; `process` then uses
 * them up, restarts one shared envelope at the frame asked for and multiplies both channels by its
 * gain. There is a single envelope state, so a new duck replaces the running one and carries on
 * from its gain. The meter samples the same envelope function, so picture and sound agree.
 */
#include "ducker.hpp"

#include <algorithm>
#include <cmath>

#include "zunt/daw/fx_params.hpp"

namespace zunt::daw::dsp {
namespace {

// More triggers than one sub-block brings; more still only cost an allocation outside `process`.
constexpr std::size_t kPendingRoom = 256;

// Turns a reduction in dB into a linear gain: 13.5 dB gives 10^-0.675, about 0.211.
float floor_of(float depth_db) {
    return std::pow(10.0f, -depth_db / 20.0f);
}

// Smoothstep from `from` to `to` at position c (0..1).
float smooth(float from, float to, float c) {
    return from + (to - from) * (3.0f - 2.0f * c) * c * c;
}

// The envelope of a duck from `from` to `floor` at `t` seconds.
float duck_gain(const DuckerSettings& s, float from, float floor, float t) {
    if (t < s.attack_s)
        return smooth(from, floor, std::clamp(t / std::max(s.attack_s, 0.0001f), 0.0f, 1.0f));
    if (t - s.attack_s < s.hold_s) return floor;
    const float c =
        std::clamp((t - s.attack_s - s.hold_s) / std::max(s.release_s, 0.001f), 0.0f, 1.0f);
    // The release climbs to 1 wherever the duck started. With a curve of 1.6, half the release
    // time has recovered about a third of the way.
    return floor + (1.0f - floor) * std::pow(c, s.curve);
}

}  // namespace

void ducker_apply_param(DuckerSettings& s, std::string_view name, float v) {
    // Squaring the attack and release values gives short times more of the range: an attack of 0.5
    // makes 10.5 ms, about half of what a straight scale would.
    v = std::clamp(v, 0.0f, 1.0f);
    if (name == "depth")
        s.depth_db = v * 30.0f;
    else if (name == "attack")
        s.attack_s = std::max(v * v * 0.04f + 0.0005f, 0.0005f);
    else if (name == "hold")
        s.hold_s = v * 0.2f;
    else if (name == "release")
        s.release_s = v * v * 1.17f + 0.03f;
    else if (name == "curve")
        s.curve = v * 3.6f + 0.4f;
    else if (name == "thresh")
        s.threshold = std::pow(10.0f, (v * 44.0f - 50.0f) / 20.0f);
    else if (name == "mix")
        s.mix = v;
}

std::vector<float> ducker_curve(const DuckerSettings& s, std::size_t n) {
    // A single point would divide 0 by n - 1 = 0 below.
    n = std::max<std::size_t>(n, 2);
    const float floor = floor_of(s.depth_db);
    const float total = 1.15f * (s.attack_s + s.hold_s + s.release_s);
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) * total / static_cast<float>(n - 1);
        out[i] = duck_gain(s, 1.0f, floor, t);
    }
    return out;
}

DuckerEffect::DuckerEffect(float rate) : rate_(rate) {
    pending_.reserve(kPendingRoom);
}

void DuckerEffect::set_param(std::string_view name, float value) {
    ducker_apply_param(settings_, name, value);
}

void DuckerEffect::key_level(std::optional<float> level) {
    if (!level) {
        // A missing key counts as below the threshold, so the next level above it arms a duck
        // again.
        key_above_ = false;
        return;
    }
    const bool above = *level > settings_.threshold;
    if (above && !key_above_) armed_ = true;
    key_above_ = above;
}

void DuckerEffect::set_triggers(std::span<const DuckTrigger> triggers) {
    pending_.assign(triggers.begin(), triggers.end());
}

std::vector<float> DuckerEffect::meter() const {
    return ducker_curve(settings_, 64);
}

void DuckerEffect::start_duck(float from, float floor) {
    start_ = from;
    target_ = std::min(floor, from);
    elapsed_ = 0.0f;
    active_ = true;
}

float DuckerEffect::envelope_gain() const {
    return duck_gain(settings_, start_, target_, elapsed_);
}

void DuckerEffect::process(std::span<float> stereo) {
    // At rest the gain is put back to exactly 1, since the last frame of a release can stop just
    // short of it.
    if (pending_.empty() && !armed_ && !active_) {
        current_ = 1.0f;
        return;
    }
    // Stable insertion sort by frame: a sub-block brings a handful, and it allocates nothing.
    for (std::size_t i = 1; i < pending_.size(); ++i)
        for (std::size_t j = i; j > 0 && pending_[j].frame < pending_[j - 1].frame; --j)
            std::swap(pending_[j], pending_[j - 1]);
    if (armed_) {
        start_duck(current_, floor_of(settings_.depth_db));
        armed_ = false;
    }
    const std::size_t frames = stereo.size() / 2;
    const float step = 1.0f / rate_;
    const float total = settings_.attack_s + settings_.hold_s + settings_.release_s;
    float previous = current_;
    std::size_t next = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        // Triggers on the same frame all start from the same `previous`, so the last of them sets
        // the floor. Those past the block's end are dropped by the clear below.
        for (; next < pending_.size() && pending_[next].frame <= i; ++next) {
            const float s = std::clamp(pending_[next].strength, 0.0f, 1.0f);
            start_duck(previous, floor_of((0.55f + 0.45f * s) * settings_.depth_db));
        }
        float gain = 1.0f;
        if (active_) {
            // The gain is read before time moves on, so a duck's first frame still has its
            // starting gain.
            gain = envelope_gain();
            elapsed_ += step;
            if (elapsed_ > total) active_ = false;
        }
        const float g = 1.0f + (gain - 1.0f) * settings_.mix;
        stereo[2 * i] *= g;
        stereo[2 * i + 1] *= g;
        previous = gain;
    }
    // Kept without the mix, so a duck in the next sub-block starts from the envelope and not from
    // the blended output.
    current_ = previous;
    pending_.clear();
}

FxMaker ducker_maker() {
    return FxMaker{"Ducker", fx_param_specs("Ducker"), [](float rate) -> std::unique_ptr<Effect> {
                       return std::make_unique<DuckerEffect>(rate);
                   }};
}

}  // namespace zunt::daw::dsp
