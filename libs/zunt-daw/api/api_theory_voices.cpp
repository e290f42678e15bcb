// The theory builtins that write new voices from a clip's notes: harmony voices under or over a
// melody, into a new clip "Harmony" on a target track, and the piano roll's arpeggiator, which
// rolls chosen held chords into arpeggios in place.
//
// Both read the live clips, so they compute their notes under the engine lock; the harmony's
// request and analysis are read before it is taken. Chosen note positions come from a list
// argument only; any other value (or an empty list) chooses every note.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "api_arms.hpp"
#include "api_theory_arms.hpp"
#include "compose/clip_arpeggio.hpp"
#include "engine_hold.hpp"
#include "theory/analysis_cache.hpp"
#include "theory/harmoniser.hpp"
#include "theory/note_analysis.hpp"
#include "theory/part_settings.hpp"
#include "theory/theory_text.hpp"
#include "theory_values.hpp"

namespace zunt::daw {
namespace {

constexpr double kShortestRate = 0.0625, kLongestRate = 4;
constexpr std::uint64_t kMostOctaves = 4;
// The other track's notes needed before chords are read from them.
constexpr std::size_t kFewestSourceNotes = 3;

std::vector<std::uint64_t> chosen_positions(std::span<const DawValue> args, std::size_t i) {
    return i < args.size() ? value_list_indices(args[i]) : std::vector<std::uint64_t>{};
}

Note note_from_event(const NoteEvent& e) {
    Note n;
    n.start = e.start;
    n.length = e.length;
    n.velocity = e.velocity;
    n.key = e.key;
    return n;
}

// The chords of the source track's notes inside the melody clip's window [start, start +
// length), rebased to it; none when fewer than three notes sound there.
std::vector<Chord> window_chords(const Track& source, double start, double length) {
    const double end = start + length;
    std::vector<NoteEvent> events;
    for (const Clip& clip : source.clips) {
        if (!(clip.start < end && clip.start + clip.length > start)) continue;
        for (const NoteEvent& e : clip_note_events(clip)) {
            if (!(e.start < end && e.start + e.length > start)) continue;
            const double from = std::max(e.start - start, 0.0);
            events.push_back({from, std::max(e.start + e.length - start - from, 0.03), e.velocity,
                              e.key});
        }
    }
    if (events.size() < kFewestSourceNotes) return {};
    const bool line = notes_per_onset(events) < 1.4;
    return chords_of_notes(events, std::clamp(length, 4.0, 16384.0), line ? 4 : 2, line ? 1 : 0);
}

// The arpeggio's step in beats: a note rate ("1/16" is a quarter beat), a number of beats, or a
// sixteenth of a beat when neither reads above that.
double arpeggio_rate(std::span<const DawValue> args) {
    const double rate = parse_note_rate(arg_str(args, 3));
    if (rate > kShortestRate) return rate;
    const double beats = arg_num(args, 3);
    return beats > 0 ? std::clamp(beats, kShortestRate, kLongestRate) : kShortestRate;
}

}  // namespace

DawResult th_harm_summary(DawState&, DawEngine&, std::span<const DawValue> args) {
    return DawResult::of(DawValue::str(harmony_summary(harmony_request_parse(arg_str(args, 0)))));
}

DawResult th_harmonize(DawState& state, DawEngine& e, std::span<const DawValue> args) {
    const HarmonyRequest request = harmony_request_parse(arg_str(args, 4));
    const std::vector<std::uint64_t> positions = chosen_positions(args, 2);
    const std::size_t track = arg_index(args, 0).index, clip = arg_index(args, 1).index;
    const auto analysis = cached_clip_analysis(state, track, clip);
    if (!analysis) return num(0);
    const double source = arg_num(args, 3);
    const std::size_t target = arg_index(args, 5).index;
    std::size_t written = 0;
    {
        EngineHold hold(e);
        std::vector<Track>& tracks = e.project.tracks;
        if (track >= tracks.size() || clip >= tracks[track].clips.size()) return num(0);
        const double start = tracks[track].clips[clip].start;
        const double length = tracks[track].clips[clip].length;
        const std::vector<NoteEvent> melody = select_note_events(analysis->notes, positions);
        if (melody.empty() || target >= tracks.size()) return num(0);
        std::vector<Chord> chords;
        const std::uint64_t from = spec_whole(source);
        if (source >= 0 && from != track && from < tracks.size() && !tracks[from].clips.empty())
            chords = window_chords(tracks[from], start, length);
        if (chords.empty()) chords = analysis->chords;
        const std::vector<NoteEvent> harmony =
            harmonise(melody, chords, analysis->key_regions, analysis->key_minor,
                      analysis->key_tonic, request);
        if (harmony.empty()) return num(0);
        Clip out = clip_new("Harmony", start, length);
        std::vector<Note> notes;
        notes.reserve(harmony.size());
        for (const NoteEvent& n : harmony) notes.push_back(note_from_event(n));
        out.content = NoteContent{NoteList(std::move(notes))};
        tracks[target].clips.push_back(std::move(out));
        written = harmony.size();
    }
    mark(state);
    return num(static_cast<double>(written));
}

DawResult roll_arp(DawState& state, DawEngine& e, std::span<const DawValue> args) {
    const double rate = arpeggio_rate(args);
    const std::string order = theory_lower(arg_str(args, 4));
    const int octaves = static_cast<int>(std::clamp<std::uint64_t>(arg_index(args, 5).index, 1,
                                                                   kMostOctaves));
    const double gate = std::clamp(arg_num(args, 6), 0.05, 1.5);
    const std::string rhythm = arg_str(args, 7);
    const std::uint64_t seed = arg_index(args, 8).index;
    std::vector<std::uint64_t> positions = chosen_positions(args, 2);
    std::size_t added = 0;
    {
        EngineHold hold(e);
        NoteList* notes =
            note_clip_notes(e.project, arg_index(args, 0).index, arg_index(args, 1).index);
        if (!notes) return num(0);
        if (positions.empty()) {
            positions.resize(notes->size());
            for (std::size_t i = 0; i < positions.size(); ++i) positions[i] = i;
        } else {
            // Positions past the notes are dropped; a note named twice is chosen once.
            std::vector<bool> seen(notes->size());
            std::erase_if(positions, [&](std::uint64_t p) {
                if (p >= seen.size() || seen[p]) return true;
                seen[p] = true;
                return false;
            });
        }
        const std::vector<NoteEvent> arpeggio =
            roll_arpeggio(notes_at_indices(notes->list(), positions), rate, order, octaves, gate,
                          rhythm, seed);
        std::vector<bool> chosen(notes->size());
        for (std::uint64_t p : positions) chosen[p] = true;
        std::vector<Note>& list = notes->edit();
        std::size_t kept = 0;
        for (std::size_t i = 0; i < list.size(); ++i)
            if (!chosen[i]) list[kept++] = std::move(list[i]);
        list.resize(kept);
        list.reserve(list.size() + arpeggio.size());
        for (const NoteEvent& n : arpeggio) list.push_back(note_from_event(n));
        added = arpeggio.size();
    }
    mark(state);
    return num(static_cast<double>(added));
}

}  // namespace zunt::daw
