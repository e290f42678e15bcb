// The note repairs of a whole project: `daw_fix_scan` reports what the correction plan would change
// in each melodic note clip, `daw_fix_run` applies it in passes until nothing is left, the count
// stops falling or the pass limit is reached, and `daw_fix_report` returns what the last run did.
//
// Each clip costs two short holds of the engine lock: one to copy what its analysis reads, one to
// write its plan. Between them the analysis and the plan run on the copy, so the render thread
// never waits for them. The write checks the clip again: it must still be a note clip holding as
// many notes as the analysis read (a recording committed in between would shift the positions the
// plan names). A clip that fails the check keeps its notes and marks nothing; its fixes still
// count in the pass total, so a project that keeps changing under the run still ends.
#include <algorithm>
#include <array>
#include <numeric>
#include <optional>
#include <vector>

#include "api_arms.hpp"
#include "api_fix.hpp"
#include "api_theory_arms.hpp"
#include "structure/arrange.hpp"
#include "engine_hold.hpp"
#include "theory/clip_analysis.hpp"
#include "theory/correction_plan.hpp"

namespace zunt::daw {

CorrectionPlan (*fix_planner_for_tests)(const ClipAnalysis&, std::uint32_t, double) = nullptr;
void (*fix_between_holds_for_tests)(DawEngine&) = nullptr;

namespace {

constexpr std::uint64_t kMostPasses = 12;

struct FixOptions {
    std::uint32_t options = 0;
    double strength = 0.75;
};

FixOptions fix_options(std::span<const DawValue> args, std::size_t strength_at) {
    return {static_cast<std::uint32_t>(arg_index(args, 0).index),
            arg_num_or(args, strength_at, 0.75)};
}

// The counts of a clip: the total, then one per fix flag.
using FixCounts = std::array<std::uint64_t, 6>;

FixCounts counts_of(const CorrectionPlan& plan) {
    const std::array<std::uint32_t, 5> kinds = correction_counts(plan);
    FixCounts out{};
    std::copy(kinds.begin(), kinds.end(), out.begin() + 1);
    out[0] = std::accumulate(kinds.begin(), kinds.end(), std::uint64_t{0});
    return out;
}

struct PlannedClip {
    std::size_t note_count = 0;  // notes the analysis read
    CorrectionPlan plan;
    FixCounts counts{};
};

// The plan of one clip; none when the clip cannot be analysed (any more).
std::optional<PlannedClip> plan_clip(DawEngine& e, const ClipLabel& entry, const FixOptions& o) {
    std::optional<ClipAnalysisInput> input;
    {
        EngineHold hold(e);
        input = clip_analysis_input(e.project.tracks, entry.track, entry.clip);
    }
    if (!input) return std::nullopt;
    const ClipAnalysis analysis = analyse_clip_input(std::move(*input));
    PlannedClip out;
    out.note_count = analysis.notes.size();
    out.plan = fix_planner_for_tests ? fix_planner_for_tests(analysis, o.options, o.strength)
                                     : plan_clip_corrections(analysis, o.options, o.strength);
    out.counts = counts_of(out.plan);
    return out;
}

// Writes the plan when the clip still holds the notes it was made from; whether it did.
bool write_plan(DawEngine& e, const ClipLabel& entry, const PlannedClip& planned) {
    EngineHold hold(e);
    const Project& project = e.project;
    if (entry.track >= project.tracks.size() ||
        project.tracks[entry.track].kind == TrackKind::Audio)
        return false;
    NoteList* notes = note_clip_notes(e.project, entry.track, entry.clip);
    if (!notes || notes->size() != planned.note_count) return false;
    apply_correction_plan(*notes, planned.plan);
    return true;
}

std::vector<ClipLabel> fixable_clips(DawEngine& e) {
    EngineHold hold(e);
    return melodic_clip_labels(e.project.tracks);
}

void push_record(DawList& out, const ClipLabel& entry, const FixCounts& counts) {
    out.push_back(DawValue::num(static_cast<double>(entry.track)));
    out.push_back(DawValue::num(static_cast<double>(entry.clip)));
    out.push_back(DawValue::str(entry.label));
    for (std::uint64_t c : counts) out.push_back(DawValue::num(static_cast<double>(c)));
}

// The run goes on while the totals fall: it stops, unconverged, once three passes in a row have
// not fallen.
bool stalled(std::span<const std::uint64_t> history) {
    const std::size_t n = history.size();
    return n >= 3 && history[n - 1] >= history[n - 2] && history[n - 2] >= history[n - 3];
}

}  // namespace

DawResult fix_scan(DawState&, DawEngine& e, std::span<const DawValue> args) {
    const FixOptions o = fix_options(args, 1);
    DawList out;
    for (const ClipLabel& entry : fixable_clips(e))
        if (const auto planned = plan_clip(e, entry, o)) push_record(out, entry, planned->counts);
    return DawResult::of(DawValue::list(std::move(out)));
}

DawResult fix_run(DawState& state, DawEngine& e, std::span<const DawValue> args) {
    const FixOptions o = fix_options(args, 2);
    const std::uint64_t passes =
        std::clamp<std::uint64_t>(arg_index(args, 1).index, 1, kMostPasses);
    const std::vector<ClipLabel> entries = fixable_clips(e);
    std::vector<FixCounts> run(entries.size(), FixCounts{});
    std::vector<std::uint64_t> history;
    bool converged = false;
    while (history.size() < passes) {
        std::uint64_t total = 0;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const auto planned = plan_clip(e, entries[i], o);
            if (!planned || planned->counts[0] == 0) continue;
            if (fix_between_holds_for_tests) fix_between_holds_for_tests(e);
            total += planned->counts[0];
            if (!write_plan(e, entries[i], *planned)) continue;
            mark(state);
            for (std::size_t k = 0; k < run[i].size(); ++k) run[i][k] += planned->counts[k];
        }
        history.push_back(total);
        if (total == 0) {
            converged = true;
            break;
        }
        if (stalled(history)) break;
    }
    DawList report;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (run[i][0] > 0) push_record(report, entries[i], run[i]);
    state.last_fix_report = std::move(report);
    DawList out{DawValue::num(converged ? 1 : 0),
                DawValue::num(static_cast<double>(history.size())),
                DawValue::num(static_cast<double>(
                    std::accumulate(history.begin(), history.end(), std::uint64_t{0})))};
    for (std::uint64_t t : history) out.push_back(DawValue::num(static_cast<double>(t)));
    return DawResult::of(DawValue::list(std::move(out)));
}

DawResult fix_report(DawState& state, DawEngine&, std::span<const DawValue>) {
    return DawResult::of(DawValue::list(state.last_fix_report));
}

}  // namespace zunt::daw
