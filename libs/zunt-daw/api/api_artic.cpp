// The "daw_artic_" builtins: a script drives the articulation tool through them. `begin` offers
// the parameters of the chosen tracks in groups and reads the request words into a new run;
// `system` and `prompt` give the texts for a model; `apply` turns one group's answer into
// automation lanes; `info` sums the run up and `end` drops it. The run lives in the DawState and
// is touched only by the script thread; `begin` holds the engine lock while it reads the tracks,
// `prompt` and `apply` hold it throughout, the others never take it.
#include "api_artic.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "api_arms.hpp"
#include "api_song.hpp"
#include "articulate/artic.hpp"
#include "engine_hold.hpp"
#include "zunt/common/unicode_text.hpp"

namespace zunt::daw {
namespace {

constexpr std::size_t kArticTrackParams = 40;  // a track's offer in every mode but "random"
constexpr std::size_t kArticGroupSize = 10;
constexpr std::uint64_t kArticMostRandom = 64;

// One track's offered parameters.
struct ArticOffer {
    std::uint64_t track = 0;
    std::vector<ArticParam> params;
};

// The tracks a mode lists: the one track of "single" (none past the last), else every track
// that is not a drum track.
std::vector<std::uint64_t> artic_listed_tracks(const Project& p, std::string_view mode,
                                               std::uint64_t single) {
    std::vector<std::uint64_t> out;
    if (mode == "single") {
        if (single < p.tracks.size()) out.push_back(single);
        return out;
    }
    for (std::size_t t = 0; t < p.tracks.size(); ++t)
        if (p.tracks[t].instrument_kind != "drums") out.push_back(t);
    return out;
}

// Mode "random": k parameters drawn from all offers, gathered again track by track.
std::vector<ArticOffer> artic_random_pick(std::vector<ArticOffer> offers, std::uint64_t seed,
                                          std::uint64_t k) {
    std::vector<ArticParam> all;
    for (ArticOffer& o : offers)
        for (ArticParam& param : o.params) all.push_back(std::move(param));
    if (all.size() >= 2) {
        ArticRng rng = ArticRng::seeded(seed);
        for (std::size_t i = all.size() - 1; i >= 1; --i)
            std::swap(all[i], all[rng.next_mod(i + 1)]);
    }
    if (all.size() > k) all.resize(k);
    std::ranges::stable_sort(all, {}, &ArticParam::track);
    std::vector<ArticOffer> out;
    for (ArticParam& param : all) {
        if (out.empty() || out.back().track != param.track) out.push_back({param.track, {}});
        out.back().params.push_back(std::move(param));
    }
    return out;
}

DawResult artic_begin(DawState& state, DawEngine& e, std::span<const DawValue> args) {
    const std::string mode = arg_str(args, 0);
    auto run = std::make_shared<ArticRun>();
    std::vector<ArticOffer> offers;
    {
        EngineHold hold(e);
        const Project& p = e.project;
        for (std::uint64_t t : artic_listed_tracks(p, mode, arg_index(args, 1).index)) {
            std::vector<ArticParam> params = artic_params_collect(p.tracks[t], t, run->drawn_lanes);
            if (params.empty()) continue;
            if (mode != "random") {
                artic_sort_by_class(params);
                if (params.size() > kArticTrackParams) params.resize(kArticTrackParams);
            }
            offers.push_back({t, std::move(params)});
        }
    }
    run->seed = saturating_index(std::fabs(arg_num(args, 3))) + 11;
    if (mode == "random")
        offers = artic_random_pick(
            std::move(offers), run->seed,
            std::clamp<std::uint64_t>(arg_index(args, 2).index, 1, kArticMostRandom));
    for (ArticOffer& o : offers) {
        run->tracks.push_back(o.track);
        for (std::size_t at = 0; at < o.params.size(); at += kArticGroupSize) {
            const std::size_t end = std::min(at + kArticGroupSize, o.params.size());
            run->groups.emplace_back(std::make_move_iterator(o.params.begin() + at),
                                     std::make_move_iterator(o.params.begin() + end));
        }
    }
    run->default_amount = static_cast<float>(std::clamp(arg_num(args, 4), 0.0, 1.0));
    run->request = unicode_lower(arg_str(args, 5));
    artic_request_read(*run);
    const auto groups = static_cast<double>(run->groups.size());
    state.artic_run = std::move(run);
    return num(groups);
}

// The group an index names in the current run; null without a run or past the last group.
const std::vector<ArticParam>* artic_group(const DawState& state, std::uint64_t g) {
    const ArticRun* run = state.artic_run.get();
    return run && g < run->groups.size() ? &run->groups[g] : nullptr;
}

DawResult artic_prompt(DawState& state, DawEngine& e, std::span<const DawValue> args) {
    const std::vector<ArticParam>* group = artic_group(state, arg_index(args, 0).index);
    EngineHold hold(e);
    const Project& p = e.project;
    if (!group || group->front().track >= p.tracks.size()) return DawResult::of(DawValue::str(""));
    const std::uint64_t t = group->front().track;
    const Track& track = p.tracks[t];
    const std::string label = track.instrument
                                  ? fmt::format("{} ({})", track.name, track.instrument->name())
                                  : track.name;
    const ArticSection section = artic_section_range(p, t);
    return DawResult::of(DawValue::str(artic_full_prompt(
        label, p.bpm, (section.end - section.start) / 4, state.artic_run->request, *group)));
}

// Replaces the points of the track's lane named `key`, appending the lane when there is none.
void artic_lane_write(Track& track, std::string_view key, std::vector<AutoPoint> points) {
    auto lane = std::ranges::find(track.automation, key, &AutoLane::param);
    if (lane == track.automation.end()) {
        track.automation.push_back(AutoLane{std::string(key), {}});
        lane = track.automation.end() - 1;
    }
    lane->points = std::move(points);
}

DawResult artic_apply(DawState& state, DawEngine& e, std::span<const DawValue> args) {
    const std::uint64_t g = arg_index(args, 0).index;
    const std::vector<ArticParam>* group = artic_group(state, g);
    if (!group) return num(0);
    ArticRun& run = *state.artic_run;
    const std::vector<ArticEntry> entries = artic_answer_parse(arg_str(args, 1));
    const std::vector<const ArticEntry*> by_param = artic_entries_by_param(entries, group->size());
    std::uint64_t written = 0;
    {
        EngineHold hold(e);
        Project& p = e.project;
        const std::uint64_t t = group->front().track;
        const ArticSection section = artic_section_range(p, t);
        Track* track = t < p.tracks.size() ? &p.tracks[t] : nullptr;
        const std::vector<ArticOnset> onsets =
            track ? artic_note_onsets(*track) : std::vector<ArticOnset>{};
        for (std::size_t k = 0; k < group->size(); ++k) {
            const ArticParam& param = (*group)[k];
            std::vector<AutoPoint> points =
                artic_render(param, k, g, by_param[k], run, section, onsets);
            if (points.size() < 2 || !track) continue;
            artic_lane_write(*track, param.key, std::move(points));
            ++written;
        }
        run.lanes_written += written;
    }
    mark(state);
    return num(static_cast<double>(written));
}

DawResult artic_info(const DawState& state) {
    const ArticRun* run = state.artic_run.get();
    if (!run) return DawResult::of(DawValue::str(""));
    const std::unordered_set<std::uint64_t> tracks(run->tracks.begin(), run->tracks.end());
    const std::string drawn =
        run->drawn_lanes > 0 ? fmt::format(" ({} you drew yourself left alone)", run->drawn_lanes)
                             : std::string();
    return DawResult::of(DawValue::str(fmt::format(
        "{} automation lane{} on {} track{}{}", run->lanes_written,
        run->lanes_written == 1 ? "" : "s", tracks.size(), tracks.size() == 1 ? "" : "s", drawn)));
}

}  // namespace

DawResult daw_artic_dispatch(DawState& state, std::string_view name,
                             std::span<const DawValue> args) {
    // The engine this call started with lives until it returns, even when the output is replaced.
    const std::shared_ptr<DawEngine> engine = state.output->engine;
    if (name == "daw_artic_begin") return artic_begin(state, *engine, args);
    if (name == "daw_artic_prompt") return artic_prompt(state, *engine, args);
    if (name == "daw_artic_system")
        return DawResult::of(DawValue::str(std::string(artic_system_text())));
    if (name == "daw_artic_apply") return artic_apply(state, *engine, args);
    if (name == "daw_artic_info") return artic_info(state);
    if (name == "daw_artic_end") {
        state.artic_run.reset();
        return DawResult::unit();
    }
    return unknown_builtin(name);
}

}  // namespace zunt::daw
