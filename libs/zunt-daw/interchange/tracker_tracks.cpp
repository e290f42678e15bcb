// The player's raw tracks made into imported tracks: notes in order, lanes scaled to the
// workstation's 0..1 conventions and thinned, names, the drum guess and the shared sampler set-ups.
#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include <fmt/format.h>

#include "drum_names.hpp"
#include "music_files.hpp"
#include "tracker_import.hpp"

namespace zunt::daw {

namespace {

// Each accumulator that holds notes becomes one imported track: its notes are moved out and put in
// order, its raw lanes are scaled to workstation values and then thinned by tolerance, and a name
// and sampler set-up are attached. Pitch and volume lanes that are still too long are cut by
// stride and counted for one message at the end. Tracks with the same instrument number share one
// set-up, built on first use. The accumulators give up their notes, so they can't be assembled
// twice.
constexpr std::size_t kLanePointLimit = 30000;

// Points closer than `tolerance` to the last kept one within `window` beats of it are dropped.
std::vector<AutoPoint> thinned(const std::vector<AutoPoint>& points, float tolerance,
                               double window) {
    // Each point is measured against the last kept one, not its neighbour, so a slow ramp still
    // leaves points: with tolerance 0.004, the values 0.500, 0.503, 0.506 keep the first and
    // third. A flat lane keeps a point once per window.
    std::vector<AutoPoint> out;
    for (const AutoPoint& p : points) {
        if (!out.empty() && std::abs(p.value - out.back().value) < tolerance &&
            p.beat < out.back().beat + window)
            continue;
        out.push_back(p);
    }
    return out;
}

// Past the limit, the first point and every k-th after it; whether it thinned them.
bool reduce_points(std::vector<AutoPoint>& points) {
    if (points.size() <= kLanePointLimit) return false;
    // The stride is rounded up so that the result always fits: 30001 points give k = 2 and keep
    // 15001.
    const std::size_t k = 1 + points.size() / kLanePointLimit;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < points.size(); i += k) points[kept++] = points[i];
    points.resize(kept);
    return true;
}

template <typename F>
std::vector<AutoPoint> scaled(const std::vector<TrackerLanePoint>& raw, F&& f) {
    std::vector<AutoPoint> out;
    out.reserve(raw.size());
    for (const auto& [beat, v] : raw) out.push_back({beat, f(v)});
    return out;
}

}  // namespace

Result<std::vector<ImportedTrack>> assemble_imported_tracks(
    const TrackerModule& module, std::span<TrackAccumulator> tracks, std::string_view path,
    std::span<const std::uint8_t> bytes, const std::string& sample_folder, TrackerSampleFiles files,
    std::vector<std::string>* left_out) {
    std::size_t thinned_lanes = 0;
    TrackerSampleFolder folder = plan_tracker_sample_folder(path, bytes, sample_folder);
    folder.write = files == TrackerSampleFiles::Written;
    std::map<std::uint32_t, std::optional<dsp::Config>> setups;
    std::vector<ImportedTrack> out;
    for (TrackAccumulator& acc : tracks) {
        // The instrument lookup below subtracts 1 from the instrument count, which would wrap
        // round if there were none.
        if (acc.notes.empty() || module.instruments.empty()) continue;
        ImportedTrack t;
        t.notes = std::move(acc.notes);
        const auto before = [](const Note& a, const Note& b) {
            return a.start < b.start || (a.start == b.start && a.key < b.key);
        };
        // (A sort would take a buffer as large as the notes, which mostly come in order.)
        if (!std::is_sorted(t.notes.begin(), t.notes.end(), before))
            std::stable_sort(t.notes.begin(), t.notes.end(), before);

        // The bend range is the widest bend rounded up to a whole number from 1 to 24, and 0.5 is
        // the centre. A widest bend of 1.5 gives range 2 and the value 1.5 / 4 + 0.5 = 0.875;
        // bends beyond 24 are clipped.
        float widest = 0;
        for (const auto& p : acc.pitch) widest = std::max(widest, std::abs(p.second));
        const float range = acc.pitch.empty() ? 1.0f : std::clamp(std::ceil(widest), 1.0f, 24.0f);
        t.bend_range = range;
        t.pitch_lane =
            thinned(scaled(acc.pitch,
                           [&](float v) { return std::clamp(v / (2 * range) + 0.5f, 0.0f, 1.0f); }),
                    0.0006f, 2);
        // A lane that stays at the centre is dropped before the stride cut, so it isn't counted as
        // thinned.
        if (std::all_of(t.pitch_lane.begin(), t.pitch_lane.end(),
                        [](const AutoPoint& p) { return std::abs(p.value - 0.5f) <= 0.002f; }))
            t.pitch_lane.clear();
        if (reduce_points(t.pitch_lane)) ++thinned_lanes;

        t.volume_lane = thinned(
            scaled(acc.volume, [](float v) { return std::clamp(v / 64.0f * 0.9f, 0.0f, 1.5f); }),
            0.004f, 2);
        if (reduce_points(t.volume_lane)) ++thinned_lanes;
        // The gain comes after scaling and thinning, so the tolerance and the 1.5 ceiling apply to
        // the level without it.
        for (AutoPoint& p : t.volume_lane) p.value *= module.mix_gain;

        std::vector<AutoPoint> cutoff =
            thinned(scaled(acc.cutoff, tracker_cutoff_level), 0.002f, 4);
        // A cutoff lane that stays fully open says nothing and is left out; an empty one passes
        // the same test.
        if (!std::all_of(cutoff.begin(), cutoff.end(),
                         [](const AutoPoint& p) { return p.value > 0.995f; }))
            t.param_lanes.push_back({"cutoff", std::move(cutoff)});
        std::vector<AutoPoint> reso = thinned(
            scaled(acc.resonance, [](float v) { return std::clamp(v / 127.0f, 0.0f, 1.0f); }),
            0.002f, 4);
        if (!std::all_of(reso.begin(), reso.end(),
                         [](const AutoPoint& p) { return p.value < 0.002f; }))
            t.param_lanes.push_back({"reso", std::move(reso)});

        const TrackerInstrument& inst =
            module
                .instruments[std::min<std::size_t>(acc.instrument, module.instruments.size() - 1)];
        std::string name =
            utf8_from_code_points(trim_white_space(utf8_code_points_lossy(inst.name)));
        if (name.empty()) name = fmt::format("Instrument {}", std::uint64_t{acc.instrument} + 1);
        t.name = acc.channel ? fmt::format("{} (ch {})", name, std::uint64_t{*acc.channel} + 1)
                             : std::move(name);

        // The lookup goes by key, so a stored set-up without a value also counts as found and
        // isn't built again.
        auto setup = setups.find(acc.instrument);
        if (setup == setups.end()) {
            ZUNT_TRY(made, build_tracker_sampler(module, acc.instrument, folder));
            setup = setups.emplace(acc.instrument, std::move(made)).first;
        }
        t.sampler = setup->second;
        t.percussive = name_is_drum(inst.name);
        t.level = module.mix_gain * 0.8f;
        t.pan = 0;
        t.melodic = true;
        t.program = 0;
        t.bank = 0;
        t.named = true;
        t.channel = 0;
        out.push_back(std::move(t));
    }
    if (left_out && thinned_lanes > 0)
        left_out->push_back(
            fmt::format("{} lane(s) thinned to {} points", thinned_lanes, kLanePointLimit));
    return out;
}

}  // namespace zunt::daw
