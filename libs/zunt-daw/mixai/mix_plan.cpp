// The mix plan: per track a fader move towards the level its role wants, EQ where it crowds a
// band, a compressor where it peaks far above its average; then a spread of the centred
// instruments across the stereo field and a master move towards the loudness target. Each move
// says why in plain words. Applying carries out the moves the user kept on the live project.

#include "zunt/common/format_to.hpp"
#include <fmt/ranges.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "mixai/mix_assist.hpp"

namespace zunt::daw {
namespace {

bool is_one_of(MixRole role, std::initializer_list<MixRole> roles) {
    return std::ranges::find(roles, role) != roles.end();
}

// The active level (dBFS) a role should sit at.
float role_target(MixRole role, float punch) {
    switch (role) {
        case MixRole::drums:
        case MixRole::bass: return punch > 0.6f ? -18.0f : -19.0f;
        case MixRole::vocal: return -18;
        case MixRole::lead: return -20;
        case MixRole::chords: return -24;
        case MixRole::pad: return -27;
        case MixRole::fx: return -30;
        default: return -24;
    }
}

constexpr float kPanPattern[8] = {0.35f, -0.35f, 0.6f, -0.6f, 0.2f, -0.2f, 0.8f, -0.8f};

MixAction action(std::string kind, std::initializer_list<float> values, std::string reason,
                 const MixTrackRow* row) {
    MixAction out;
    out.kind = std::move(kind);
    std::ranges::copy(values, out.values.begin());
    out.value_count = values.size();
    out.reason = std::move(reason);
    if (row) {
        out.track = static_cast<std::int32_t>(row->index);
        out.serial = row->serial;
    }
    return out;
}

// The EQ move for a row, if it needs one.
std::optional<MixAction> eq_move(const MixTrackRow& row, const MixStyle& style) {
    const float* bands = row.measure.bands;
    const MixRole role = row.role;
    float low = 0, mid = 0, high = 0;
    std::vector<std::string> why;
    if (!is_one_of(role, {MixRole::drums, MixRole::bass}) && (bands[0] > -20 || bands[1] > -8)) {
        low = -6;
        why.push_back(fmt::format(
            "low end ({:.0f} dB below 250 Hz) that the bass and kick own: low shelf -6 dB",
            std::max(bands[0], bands[1])));
    }
    if (is_one_of(role, {MixRole::chords, MixRole::pad, MixRole::other}) && bands[2] > -7) {
        mid = -3;
        why.push_back(
            fmt::format("a build-up at 250-800 Hz ({:.0f} dB of its energy): mid -3 dB", bands[2]));
    }
    if (style.brightness <= 0 && bands[5] > -9 && role != MixRole::drums) {
        high = -3;
        why.push_back(fmt::format("a lot of air above 6 kHz ({:.0f} dB): high shelf -3 dB", bands[5]));
    } else if (style.brightness > 0.3f && is_one_of(role, {MixRole::vocal, MixRole::lead}) &&
               bands[4] < -14) {
        high = 2 * std::min(style.brightness, 1.0f) + 1;
        why.emplace_back("dull presence: high shelf up a little for the brighter style");
    } else if (style.brightness < -0.3f &&
               is_one_of(role, {MixRole::lead, MixRole::chords, MixRole::pad})) {
        high = -1.5f;
    }
    if (low == 0 && mid == 0 && high == 0) return std::nullopt;
    return action("eq", {low, mid, high}, fmt::format("{}: {}", row.name, fmt::join(why, "; ")),
                  &row);
}

}  // namespace

std::vector<MixAction> mix_plan(std::span<const MixTrackRow> rows, const MixStyle& style,
                                float master_level, float master_loudness) {
    std::vector<MixAction> plan;
    double power_before = 0, power_after = 0;
    const float crest_limit = 15 - 3 * style.punch;
    const float ratio = 2 + 2 * style.punch;
    std::vector<const MixTrackRow*> centred;
    for (const MixTrackRow& row : rows) {
        const MixMeasure& m = row.measure;
        if (m.active_db < -80 || m.activity < 0.02f) continue;
        const float target = role_target(row.role, style.punch);
        const float delta = std::clamp((target - m.active_db) * 0.8f, -9.0f, 9.0f);
        const double power = std::pow(10.0, m.rms_db / 10.0);
        double power_moved = power;
        if (std::fabs(delta) >= 0.8f) {
            const float level =
                std::clamp(row.level * std::pow(10.0f, delta / 20), 0.02f, 1.5f);
            plan.push_back(action(
                "gain", {level},
                fmt::format("{} sits at {:.0f} dB where it plays, a {} wants about {:.0f}: fader "
                            "{:+.1f} dB",
                            row.name, m.active_db, mix_role_word(row.role), target, delta),
                &row));
            power_moved = power * std::pow(10.0, delta / 10.0);
        }
        if (auto eq = eq_move(row, style)) plan.push_back(std::move(*eq));
        if (is_one_of(row.role, {MixRole::drums, MixRole::bass, MixRole::vocal}) &&
            !row.has_compressor && m.crest_db > crest_limit) {
            plan.push_back(action(
                "comp", {std::clamp(m.active_db + 3, -40.0f, -6.0f), ratio},
                fmt::format("{}: peaks {:.0f} dB above its average, a {:.1f}:1 compressor keeps "
                            "it steady",
                            row.name, m.crest_db, ratio),
                &row));
        }
        if (is_one_of(row.role, {MixRole::lead, MixRole::chords, MixRole::pad, MixRole::other}) &&
            std::fabs(row.pan) < 0.05f)
            centred.push_back(&row);
        power_before += power;
        power_after += power_moved;
    }

    if (style.width > 0.05f && centred.size() >= 2) {
        const float scale = std::min(1.0f, style.width);
        const auto leads = std::ranges::count_if(
            centred, [](const MixTrackRow* row) { return row->role == MixRole::lead; });
        for (std::size_t k = 0; k < centred.size(); ++k) {
            const MixTrackRow& row = *centred[k];
            if (row.role == MixRole::lead && leads == 1) continue;  // the one lead stays centred
            const float pan = std::clamp(kPanPattern[k % 8] * scale * 1.6f, -0.85f, 0.85f);
            plan.push_back(action("pan", {pan},
                                  fmt::format("{} shares the middle with {} other instruments: "
                                              "pan {:+.0f}%",
                                              row.name, centred.size() - 1, pan * 100),
                                  &row));
        }
    }

    const double change =
        power_before > 0 ? 10 * std::log10(power_after / power_before) : 0.0;
    const auto predicted = static_cast<float>(master_loudness + change);
    if (master_loudness > -69 && std::fabs(style.loudness - predicted) >= 0.7f) {
        const float c = std::clamp(style.loudness - predicted, -12.0f, 12.0f);
        plan.push_back(action(
            "master", {std::clamp(master_level * std::pow(10.0f, c / 20), 0.2f, 1.8f)},
            fmt::format("the mix is at about {:.1f} LUFS after these moves; the master goes "
                        "{:+.1f} dB toward {:.0f} LUFS (the limiter stays on)",
                        predicted, c, style.loudness),
            nullptr));
    }
    return plan;
}

std::set<std::uint64_t> mix_leave_out(std::string_view text) {
    std::set<std::uint64_t> out;
    while (true) {
        const std::size_t comma = text.find(',');
        std::string_view piece = text.substr(0, comma);
        const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
        while (!piece.empty() && blank(piece.front())) piece.remove_prefix(1);
        while (!piece.empty() && blank(piece.back())) piece.remove_suffix(1);
        if (piece.starts_with('+')) piece.remove_prefix(1);
        std::uint64_t position = 0;
        const auto [end, err] = std::from_chars(piece.data(), piece.data() + piece.size(), position);
        if (!piece.empty() && err == std::errc{} && end == piece.data() + piece.size() &&
            piece.front() != '-' && piece.front() != '+')
            out.insert(position);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return out;
}

namespace {

std::optional<float> param_value(const FxSlot& slot, std::string_view name) {
    for (const FxParamSpec& p : slot.params)
        if (p.name == name) return p.value;
    return std::nullopt;
}

// The first slot of that name on the chain, made and appended when there is none and the chain
// has room; `made` tells whether it was.
FxSlot* slot_for(FxChain& chain, std::string_view name, float rate, bool& made) {
    made = false;
    if (!fx_chain_has(chain, name)) {
        if (chain.size() >= kMaxChainEffects) return nullptr;
        std::optional<FxSlot> slot = fx_create(name, rate);
        if (!slot) return nullptr;
        chain.push_back(std::move(*slot));
        made = true;
    }
    return fx_chain_find(chain, name);
}

// Sets named parameters and tells whether any value moved.
bool set_params(FxSlot& slot, std::initializer_list<std::pair<std::string_view, float>> values) {
    bool moved = false;
    for (const auto& [name, value] : values) {
        const auto before = param_value(slot, name);
        fx_slot_set_param_named(slot, name, value);
        moved = moved || before != param_value(slot, name);
    }
    return moved;
}

bool set_if_finite(float& field, float value) {
    if (!std::isfinite(value) || field == value) return false;
    field = value;
    return true;
}

// Carries out one action on its track; true when the project changed.
bool apply_to_track(Track& track, const MixAction& act, float rate) {
    const auto& v = act.values;
    if (act.kind == "gain") return set_if_finite(track.level, std::clamp(v[0], 0.0f, 1.5f));
    if (act.kind == "pan") return set_if_finite(track.pan, std::clamp(v[0], -1.0f, 1.0f));
    if (act.kind == "comp") {
        bool made = false;
        FxSlot* slot = slot_for(track.effects, "Compressor", rate, made);
        if (!slot) return false;
        const bool moved = set_params(*slot, {{"threshold", (v[0] + 60) / 60},
                                              {"ratio", (v[1] - 1) / 19},
                                              {"attack", 0.08f},
                                              {"release", 0.18f}});
        return made || moved;
    }
    if (act.kind == "eq") {
        bool made = false;
        FxSlot* slot = slot_for(track.effects, "EQ", rate, made);
        if (!slot) return false;
        bool moved = false;
        const std::string_view bands[3] = {"low", "mid", "high"};
        for (std::size_t b = 0; b < 3; ++b) {
            const auto old = param_value(*slot, bands[b]);
            if (!old || !std::isfinite(v[b])) continue;
            const float now =
                std::clamp(((*old - 0.5f) * 24 + v[b]) / 24 + 0.5f, 0.0f, 1.0f);
            moved = set_params(*slot, {{bands[b], now}}) || moved;
        }
        return made || moved;
    }
    return false;
}

}  // namespace

std::size_t mix_apply(Project& project, std::span<const MixAction> plan,
                      const std::set<std::uint64_t>& leave_out, float rate) {
    std::size_t applied = 0;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        if (leave_out.contains(i)) continue;
        const MixAction& act = plan[i];
        if (act.track == -1) {
            if (act.kind != "master") continue;
            const bool limiter_was_off = !project.limiter;
            project.limiter = true;
            const bool moved =
                set_if_finite(project.master_level, std::clamp(act.values[0], 0.0f, 2.0f));
            if (moved || limiter_was_off) ++applied;
            continue;
        }
        if (act.track < 0 || static_cast<std::size_t>(act.track) >= project.tracks.size())
            continue;
        Track& track = project.tracks[static_cast<std::size_t>(act.track)];
        if (track.serial != act.serial) continue;  // another track sits at that index now
        if (apply_to_track(track, act, rate)) ++applied;
    }
    return applied;
}

}  // namespace zunt::daw
