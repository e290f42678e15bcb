// The theory builtins that speak in part settings: the words the settings understand, a request
// (description, a language model's answer, settings already written) merged into one canonical
// settings text, a one-line summary of such a text, and a part generated from it into a clip.
//
// The marker "harmony=project" in a settings text asks for the clip's analysed chords in place of
// a written progression. Reading, the project harmony and generation run without the engine lock;
// only writing the notes into the clip takes it.
#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "api_arms.hpp"
#include "api_theory_arms.hpp"
#include "compose/part_generator.hpp"
#include "engine_hold.hpp"
#include "theory/analysis_cache.hpp"
#include "theory/part_settings.hpp"
#include "theory/style_presets.hpp"
#include "theory/theory_text.hpp"

namespace zunt::daw {
namespace {

constexpr std::string_view kProjectHarmony = "harmony=project";
constexpr Key kDefaultKey{0, true};  // C minor

std::string make_vocabulary() {
    std::string out = "styles: ";
    bool first = true;
    for (const StylePreset& p : style_presets()) {
        if (!first) out += ", ";
        out += p.name;
        first = false;
    }
    out +=
        ". kinds: melody, chords, bass, arp, pad. contours: arch, rise, fall, wave, flat. feels: "
        "straight, syncopated, offbeat, swing, driving, staccato, sustained. densities: sparse, "
        "medium, busy.";
    return out;
}

// The key of the analysed clip named by `track` and `clip`, else C minor; the analysis too.
std::shared_ptr<const ClipAnalysis> analysis_and_key(DawState& state, std::size_t track,
                                                     std::size_t clip, Key& key) {
    auto analysis = cached_clip_analysis(state, track, clip);
    key = analysis ? Key{analysis->key_tonic, analysis->key_minor} : kDefaultKey;
    return analysis;
}

// The analysed chords overlapping [start, start + bars × 4), laid end to end from the part's
// start; none unless at least two overlap.
std::vector<TimedChord> project_chords(const ClipAnalysis& analysis, double start, double bars) {
    const double span = bars * 4;
    std::vector<Chord> chords = analysis_chords_in_window(analysis.chords, start, start + span);
    sort_chords_by_start(chords);
    if (chords.size() < 2) return {};
    std::vector<TimedChord> timed;
    timed.reserve(chords.size());
    for (std::size_t i = 0; i < chords.size(); ++i) {
        const double from = i == 0 ? 0 : chords[i].start;
        const double next = i + 1 < chords.size() ? chords[i + 1].start : span;
        timed.push_back({from, std::max(next - from, 0.25), chords[i].root, chords[i].quality});
    }
    return timed;
}

}  // namespace

DawResult th_vocab(DawState&, DawEngine&, std::span<const DawValue>) {
    static const std::string vocabulary = make_vocabulary();
    return DawResult::of(DawValue::str(vocabulary));
}

DawResult th_spec(DawState& state, DawEngine&, std::span<const DawValue> args) {
    const std::string description = arg_str(args, 0);
    const SpecPairs described = spec_pairs_from_description(description);
    SpecPairs answered = part_spec_pairs_from_json(arg_str(args, 1));
    spec_pairs_keep_asked(answered, theory_lower(description));
    Key key;
    analysis_and_key(state, arg_index(args, 3).index, arg_index(args, 4).index, key);
    const PartRole role =
        part_spec_from_pairs(std::vector<SpecPairs>{answered, described}, key, PartRole::Melody)
            .role;
    std::vector<SpecPairs> layers;
    const std::string written = arg_str(args, 2);
    if (!written.empty()) layers.push_back(part_spec_normalise(written, role));
    layers.push_back(std::move(answered));
    layers.push_back(described);
    const PartSpec wanted = part_spec_from_pairs(layers, key, role);
    std::string text = part_spec_to_text(wanted);
    if (wanted.chords.empty()) text += fmt::format(";{}", kProjectHarmony);
    return DawResult::of(DawValue::str(std::move(text)));
}

DawResult th_spec_summary(DawState&, DawEngine&, std::span<const DawValue> args) {
    const std::string text = arg_str(args, 0);
    const PartSpec wanted = part_spec_from_text(text, kDefaultKey);
    std::string line = part_spec_describe(wanted);
    if (text.find(kProjectHarmony) != std::string::npos) {
        if (!wanted.prog.empty()) {
            const std::string shown = " | " + wanted.prog;
            for (std::size_t at = line.find(shown); at != std::string::npos; at = line.find(shown))
                line.erase(at, shown.size());
        }
        line += " | over the project's chords";
    }
    return DawResult::of(DawValue::str(std::move(line)));
}

DawResult th_generate(DawState& state, DawEngine& e, std::span<const DawValue> args) {
    const std::size_t track = arg_index(args, 0).index, clip = arg_index(args, 1).index;
    const std::string text = arg_str(args, 2);
    const double start = std::max(arg_num(args, 3), 0.0);
    const double mode = arg_num(args, 4);
    Key key;
    const auto analysis = analysis_and_key(state, track, clip, key);
    PartSpec wanted = part_spec_from_text(text, key);
    const double end = start + static_cast<double>(wanted.bars) * 4;
    if (wanted.chords.empty() && analysis && text.find(kProjectHarmony) != std::string::npos)
        wanted.timed_chords = project_chords(*analysis, start, wanted.bars);
    const std::vector<NoteEvent> part = generate_part(wanted);
    {
        EngineHold hold(e);
        NoteList* notes = note_clip_notes(e.project, track, clip);
        if (!notes) return num(0);
        if (mode < 0.5)
            notes->edit().clear();
        else if (mode > 1.5)
            remove_notes_in_window(*notes, start, end);
        std::vector<Note>& list = notes->edit();
        list.reserve(list.size() + part.size());
        for (const NoteEvent& n : part) {
            Note note;
            note.start = n.start + start;
            note.length = n.length;
            note.velocity = n.velocity;
            note.key = n.key;
            list.push_back(std::move(note));
        }
        Clip& target = e.project.tracks[track].clips[clip];
        target.length = std::max(target.length, end);
    }
    mark(state);
    return num(static_cast<double>(part.size()));
}

}  // namespace zunt::daw
