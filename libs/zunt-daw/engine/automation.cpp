// Automation playback: each lane's value at the song position applied by its name, and the slot
// parameter write that automation and the script side share.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "render_parts.hpp"

namespace zunt::daw {

namespace detail {

namespace {

// An unsigned decimal with an optional leading "+"; advances `text` past it.
std::optional<std::size_t> read_index(std::string_view& text) {
    // After the sign a digit must follow, so "+7" reads as 7 while "+", "++1" and "-1" give none,
    // as does a number too large for std::size_t.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    std::size_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc()) return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return value;
}

// The track index counts only for track entries; on the master it is ignored, which is why the
// master's caller can pass 0.
bool is_touched(const DawEngine& engine, bool master, std::size_t track, std::string_view name) {
    return std::any_of(engine.touched.begin(), engine.touched.end(), [&](const TouchedParam& t) {
        return t.master == master && (master || t.track == track) && t.name == name;
    });
}

// "vol", the "fx" form, or false for any other name (left to the caller).
bool apply_common(std::string_view name, float v, float& level, FxChain& chain) {
    if (name == "vol") {
        level = std::clamp(v, 0.0f, 2.0f);
        return true;
    }
    // Any name starting with "fx" counts as handled, even when it is malformed, names a slot
    // beyond the chain or carries a value that is not finite. Such a lane is dropped here and
    // never reaches the instrument.
    if (!name.starts_with("fx")) return false;
    auto target = parse_fx_lane(name);
    if (target && target->first < chain.size() && std::isfinite(v))
        fx_slot_set_param(chain[target->first], target->second, v);
    return true;
}

}  // namespace

// "fx2.5" gives slot 2 and parameter 5. "fx2", "fx2." and "fx2.5x" give none, since both numbers
// and the end of the name are required.
std::optional<std::pair<std::size_t, std::size_t>> parse_fx_lane(std::string_view name) {
    if (!name.starts_with("fx")) return std::nullopt;
    name.remove_prefix(2);
    auto slot = read_index(name);
    if (!slot || name.empty() || name.front() != '.') return std::nullopt;
    name.remove_prefix(1);
    auto param = read_index(name);
    if (!param || !name.empty()) return std::nullopt;
    return std::pair{*slot, *param};
}

void apply_track_automation(DawEngine& engine, std::size_t index, const SubBlock& sb) {
    Track& track = engine.project.tracks[index];
    for (const AutoLane& lane : track.automation) {
        auto v = lane_value_at(lane, sb.pos);
        // A lane without a value here, or whose parameter was touched lately, leaves the current
        // setting as it is.
        if (!v || is_touched(engine, false, index, lane.param)) continue;
        if (apply_common(lane.param, *v, track.level, track.effects)) continue;
        // Names are tried in order: the common ones, then "pan", and whatever remains goes to the
        // instrument if the track has one.
        if (lane.param == "pan") track.pan = std::clamp(*v, -1.0f, 1.0f);
        else if (track.instrument) track.instrument->set_param(lane.param, *v);
    }
}

void apply_master_automation(DawEngine& engine, const SubBlock& sb) {
    Project& project = engine.project;
    for (const AutoLane& lane : project.master_automation) {
        auto v = lane_value_at(lane, sb.pos);
        if (!v || is_touched(engine, true, 0, lane.param)) continue;
        // The result is not needed: the master has no pan or instrument to fall back on, so other
        // names do nothing.
        apply_common(lane.param, *v, project.master_level, project.master_effects);
    }
}

void apply_automation(DawEngine& engine, const SubBlock& sb) {
    // A touch holds its lane off for 0.4 seconds, 19200 samples at 48000. Expired entries go
    // before the lanes are applied, so a lane takes over again in the same sub-block.
    const double window = 0.4 * engine.sample_rate;
    std::erase_if(engine.touched, [&](const TouchedParam& t) {
        return static_cast<double>(engine.sample_counter - t.counter) >= window;
    });
    for (std::size_t i = 0; i < engine.project.tracks.size(); ++i)
        apply_track_automation(engine, i, sb);
    apply_master_automation(engine, sb);
}

}  // namespace detail

}  // namespace zunt::daw
