// The song build's last step: movement for the freshly built tracks. A first pass writes a
// filter-cutoff curve along the song's form and, in club genres, a beat-by-beat volume pump in
// the drops, straight into the tracks under one engine hold (so the render thread sees none of
// the new lanes or all of them; `daw_call` cannot be used inside, as the engine lock is not
// recursive). A second pass runs the articulation builtins on leads and basses with empty
// answers, letting the tool choose every pattern; it holds no lock, each builtin takes its own.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "api_song_build.hpp"
#include "engine_hold.hpp"
#include "import_choices.hpp"
#include "theory/theory_text.hpp"

namespace zunt::daw {
namespace {

constexpr std::uint8_t kShapingDrums = 5;
// The beat just before a section's end where its closing cutoff point sits.
constexpr double kShapingTail = 0.01;

// Removes every lane of `param` and appends one with `points`.
void shaping_lane_replace(Track& track, std::string_view param, std::vector<AutoPoint> points) {
    std::erase_if(track.automation, [&](const AutoLane& lane) { return lane.param == param; });
    track.automation.push_back(AutoLane{std::string(param), std::move(points)});
}

// The cutoff curve: each section opens (build), sits lower (intro, break), closes (outro) or
// stays at the base value.
void shaping_cutoff_lane(Track& track, const SongShapingInput& in) {
    if (!track.instrument) return;
    const std::vector<std::string> names = instrument_param_names(*track.instrument);
    const std::optional<std::string> target = param_for_automation_target("filter cutoff", names);
    if (!target || *target == "vol" || *target == "pan") return;
    double base = 0.7;
    const std::vector<Param> params = track.instrument->params();
    const auto same = std::ranges::find(params, *target, &Param::name);
    if (same != params.end()) base = std::max(static_cast<double>(same->value), 0.55);
    std::vector<AutoPoint> points;
    const std::size_t sections = std::min(in.plan.sections.size(), in.section_starts.size());
    for (std::size_t i = 0; i < sections; ++i) {
        const SongSection& section = in.plan.sections[i];
        const double s = in.section_starts[i];
        const double length = section.bars * 4.0;
        double a = base, b = base;
        if (section.name == "build") {
            a = 0.4 * base;
        } else if (section.name == "intro" || section.name == "break") {
            a = b = 0.55 * base;
        } else if (section.name == "outro") {
            b = 0.3 * base;
        }
        points.push_back({s, static_cast<float>(a)});
        points.push_back({s + length - kShapingTail, static_cast<float>(b)});
    }
    shaping_lane_replace(track, *target, std::move(points));
}

// The drop pump: the track's level dips on every beat of each drop and recovers.
void shaping_pump_lane(Track& track, const SongShapingInput& in) {
    const double v = std::clamp(track.level / 1.5, 0.0, 1.0);
    const auto full = static_cast<float>(v), ducked = static_cast<float>(0.35 * v);
    std::vector<AutoPoint> points{{0, full}};
    const std::size_t sections = std::min(in.plan.sections.size(), in.section_starts.size());
    for (std::size_t i = 0; i < sections; ++i) {
        if (in.plan.sections[i].name != "drop") continue;
        const double s = in.section_starts[i];
        const double e = s + in.plan.sections[i].bars * 4.0;
        for (double b = s; b < e - kShapingTail; b += 1) {
            points.push_back({b, ducked});
            points.push_back({b + 0.45, full});
        }
        points.push_back({e, full});
    }
    if (points.size() >= 2) shaping_lane_replace(track, "vol", std::move(points));
}

void shaping_first_pass(DawState& state, const SongShapingInput& in) {
    const std::shared_ptr<DawEngine> engine = state.output->engine;
    EngineHold hold(*engine);
    Project& p = engine->project;
    for (const SongBuildPart& part : in.parts) {
        const std::uint8_t role = part_articulation_role(part.name);
        if (role == kShapingDrums || part.track >= p.tracks.size()) continue;
        Track& track = p.tracks[part.track];
        shaping_cutoff_lane(track, in);
        if (in.genre.form == FormKind::Club && (role == 1 || role == 4) && part.name != "riser")
            shaping_pump_lane(track, in);
    }
}

void shaping_articulation_pass(DawState& state, const SongShapingInput& in) {
    for (const SongBuildPart& part : in.parts) {
        if ((part_articulation_role(part.name) & 5) != 0) continue;
        const std::string lower = theory_lower(part.name);
        const std::string request =
            lower.find("wobble") != std::string::npos || lower.find("growl") != std::string::npos
                ? fmt::format("{} wobble on the drops", in.request)
                : std::string(in.request);
        const std::array begin{
            DawValue::str("single"), DawValue::num(static_cast<double>(part.track)),
            DawValue::num(2),        DawValue::num(static_cast<double>(in.plan.seed)),
            DawValue::num(0.55),     DawValue::str(request)};
        const double groups = call_number(state, "daw_artic_begin", begin);
        for (double i = 0; i < groups; ++i) {
            const std::array apply{DawValue::num(i), DawValue::str("")};
            (void)daw_call(state, "daw_artic_apply", apply);
        }
        (void)daw_call(state, "daw_artic_end", {});
    }
}

}  // namespace

void song_build_shaping(DawState& state, const SongShapingInput& input) {
    shaping_first_pass(state, input);
    shaping_articulation_pass(state, input);
}

}  // namespace zunt::daw
