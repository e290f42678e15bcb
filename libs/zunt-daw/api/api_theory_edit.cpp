// The theory builtins that rewrite one note clip: a voiced chord written at a beat, corrections of
// doubtful notes planned (and on request applied), and the clip moved into another key.
//
// Correction and key moves work on the cached analysis, which names notes by their position. An
// edit of any builtin family makes the cache analyse again, but the engine may commit a recording
// between the analysis and the write; so both write only while the clip still holds as many notes
// as the analysis read, and otherwise leave it as it is.
#include <algorithm>
#include <array>
#include <memory>
#include <numeric>
#include <vector>

#include "api_arms.hpp"
#include "api_theory_arms.hpp"
#include "compose/voicing.hpp"
#include "engine_hold.hpp"
#include "theory/analysis_cache.hpp"
#include "theory/correction_plan.hpp"
#include "theory/key_change.hpp"

namespace zunt::daw {
namespace {

constexpr std::uint8_t kVoicingLow = 48, kVoicingHigh = 76;
constexpr std::uint64_t kLastQuality = kChordQualityCount - 1;

// The notes of the analysed clip while it still holds the notes the analysis read; null
// otherwise. The caller holds the engine lock.
NoteList* analysed_notes(Project& project, std::span<const DawValue> args,
                         const ClipAnalysis& analysis) {
    NoteList* notes = note_clip_notes(project, arg_index(args, 0).index, arg_index(args, 1).index);
    return notes && notes->size() == analysis.notes.size() ? notes : nullptr;
}

}  // namespace

DawResult th_insert_chord(DawState& state, DawEngine& e, std::span<const DawValue> args) {
    const double beat = std::max(arg_num(args, 2), 0.0);
    const double length = std::max(arg_num_or(args, 3, 0.25), 0.25) * 0.97;
    const std::uint8_t root = arg_pitch_class(args, 4);
    const auto quality =
        static_cast<std::uint8_t>(std::min(arg_index(args, 5).index, kLastQuality));
    std::size_t added = 0;
    {
        EngineHold hold(e);
        NoteList* notes =
            note_clip_notes(e.project, arg_index(args, 0).index, arg_index(args, 1).index);
        if (!notes) return num(0);
        const std::vector<std::uint8_t> keys = voice_chord(
            root, quality, held_keys_at(notes->list(), beat), kVoicingLow, kVoicingHigh);
        std::vector<Note>& list = notes->edit();
        for (std::uint8_t key : keys) {
            Note n;
            n.start = beat;
            n.length = length;
            n.velocity = 0.8f;
            n.key = key;
            list.push_back(std::move(n));
        }
        added = keys.size();
    }
    mark(state);
    return num(static_cast<double>(added));
}

DawResult th_autocorrect(DawState& state, DawEngine& e, std::span<const DawValue> args) {
    const auto analysis =
        cached_clip_analysis(state, arg_index(args, 0).index, arg_index(args, 1).index);
    if (!analysis) return DawResult::of(DawValue::list({}));
    const auto options = static_cast<std::uint32_t>(arg_index(args, 2).index);
    const double strength = std::clamp(arg_num_or(args, 4, 0.75), 0.0, 1.0);
    const CorrectionPlan plan = plan_clip_corrections(*analysis, options, strength);
    const std::array<std::uint32_t, 5> counts = correction_counts(plan);
    const std::uint64_t total = std::accumulate(counts.begin(), counts.end(), std::uint64_t{0});
    if (arg_flag(args, 3) && total > 0) {
        {
            EngineHold hold(e);
            if (NoteList* notes = analysed_notes(e.project, args, *analysis))
                apply_correction_plan(*notes, plan);
        }
        mark(state);
    }
    DawList out{DawValue::num(static_cast<double>(total))};
    for (std::uint32_t c : counts) out.push_back(DawValue::num(c));
    return DawResult::of(DawValue::list(std::move(out)));
}

DawResult th_retune(DawState& state, DawEngine& e, std::span<const DawValue> args) {
    const auto analysis =
        cached_clip_analysis(state, arg_index(args, 0).index, arg_index(args, 1).index);
    if (!analysis) return num(0);
    const std::uint8_t tonic = arg_pitch_class(args, 2);
    const bool minor = arg_flag(args, 3);
    if (tonic == analysis->key_tonic && minor == analysis->key_minor) return num(0);
    const std::vector<NoteEvent> moved =
        notes_to_key(analysis->notes, analysis->key_minor, analysis->key_tonic, minor, tonic);
    std::size_t changed = 0;
    {
        EngineHold hold(e);
        NoteList* notes = analysed_notes(e.project, args, *analysis);
        if (notes && !moved.empty()) {
            std::vector<Note>& list = notes->edit();
            for (std::size_t i = 0; i < list.size(); ++i) {
                if (list[i].key == moved[i].key) continue;
                list[i].key = moved[i].key;
                ++changed;
            }
        }
    }
    mark(state);
    return num(static_cast<double>(changed));
}

}  // namespace zunt::daw
