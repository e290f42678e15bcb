// The "daw_vox_" builtins: a sung audio clip retuned to the notes of a MIDI track. Nothing is
// stored in the project besides the clip's new audio; the settings travel as arguments, and every
// tune writes a new file ("{} tuned.wav", then "{} tuned 2.wav" and on).
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "api_arms.hpp"
#include "api_vocal.hpp"
#include "theory/note_events.hpp"
#include "zunt/daw/engine.hpp"

namespace zunt::daw {
namespace {

namespace fs = std::filesystem;

// The pointer leads into the project's own clip list, so use it only while the engine lock is
// held. Null means that either index lies past its list.
const Clip* vox_clip_at(const Project& p, std::uint64_t track, std::uint64_t clip) {
    if (track >= p.tracks.size() || clip >= p.tracks[track].clips.size()) return nullptr;
    return &p.tracks[track].clips[clip];
}

// Answers with one flat list of three values per matching track: its index, its name and the
// number of its notes that sound under the clip. A clip that does not exist gives an empty list,
// not a failure. The whole scan runs under the engine lock.
DawResult vox_sources(DawEngine& e, std::span<const DawValue> args) {
    std::lock_guard hold(e.lock);
    const Project& p = e.project;
    const Clip* clip = vox_clip_at(p, arg_index(args, 0).index, arg_index(args, 1).index);
    DawList out;
    if (!clip) return DawResult::of(DawValue::list({}));
    const double from = clip->start, to = clip->start + clip->length;
    for (std::size_t t = 0; t < p.tracks.size(); ++t) {
        const Track& track = p.tracks[t];
        if (track.kind != TrackKind::Instrument || track.instrument_kind == "drums") continue;
        std::size_t count = 0;
        // Notes are compared with the clip in song beats, touching ends excluded. For a clip over
        // beats 4..8, a note from 3 to 4 and a note starting at 8 do not count, while one from 3
        // to 4.5 does.
        for (const Clip& c : track.clips)
            for (const NoteEvent& ev : clip_note_events(c))
                if (ev.start < to && from < ev.start + ev.length) ++count;
        if (count == 0) continue;
        out.push_back(DawValue::num(static_cast<double>(t)));
        out.push_back(DawValue::str(track.name));
        out.push_back(DawValue::num(static_cast<double>(count)));
    }
    return DawResult::of(DawValue::list(std::move(out)));
}

// Arguments 0 to 2 choose the clip and the notes track, so the settings begin at 3. Numbers are
// clamped to their range instead of refused, and the switches count as on above 0.5.
VocalTuneSettings vox_settings_from(std::span<const DawValue> args) {
    VocalTuneSettings s;
    s.strength = std::clamp(arg_num(args, 3), 0.0, 1.0);
    s.retune = std::clamp(arg_num(args, 4), 0.0, 400.0);
    s.align = arg_num(args, 5) > 0.5;
    // The argument is a thousand times the setting: 150 becomes 0.15, and anything outside 10..400
    // ends at 0.01 or 0.4.
    s.maxshift = std::clamp(arg_num(args, 6) / 1000, 0.01, 0.4);
    s.vibrato = arg_num(args, 7) > 0.5;
    s.vdepth = std::clamp(arg_num(args, 8), 0.0, 100.0);
    s.vrate = std::clamp(arg_num(args, 9), 2.0, 9.0);
    // From here on the values are fixed; scripts have no argument for them.
    s.vibrato_min_length = 0.6;
    s.tdepth = 0;
    s.trate = 5;
    s.fin = 0;
    s.fout = 0;
    return s;
}

// The audio's name without its trailing " (tuned)" marks, trimmed, as one file-name component.
std::string tuned_base_name(std::string_view name) {
    // The loop takes off repeated marks, so tuning "Lead (tuned)" again starts from "Lead" and the
    // marks do not pile up.
    constexpr std::string_view kMark = " (tuned)";
    while (name.ends_with(kMark)) name.remove_suffix(kMark.size());
    const std::size_t first = name.find_first_not_of(" \t\r\n\f\v");
    // A name of blanks alone must leave here, because substr throws when it is given npos as its
    // start.
    if (first == std::string_view::npos) return vocal_file_component("");
    const std::size_t last = name.find_last_not_of(" \t\r\n\f\v");
    return vocal_file_component(name.substr(first, last - first + 1));
}

// Tries "Lead tuned.wav", then "Lead tuned 2.wav", "Lead tuned 3.wav" and so on until a name is
// free in the folder.
std::string free_tuned_file(const fs::path& folder, const std::string& base) {
    std::string file = base + " tuned.wav";
    std::error_code ec;
    // exists follows links and answers false for a link whose target is gone; is_symlink keeps
    // such a name counted as taken. With the error code passed, a failed query reads as "not
    // there" instead of throwing.
    for (std::uint64_t n = 2; fs::exists(folder / file, ec) || fs::is_symlink(folder / file, ec);
         ++n)
        file = fmt::format("{} tuned {}.wav", base, n);
    return file;
}

// What the tune reads under the first lock.
struct TuneSource {
    std::vector<PitchTarget> targets;
    AudioContent content;  // the clip's audio, gain, transposition, warp and offset
};

// Works in three stages: copy what is needed under the lock, render and store with the lock free,
// then lock again to put the new audio into the clip. The slow middle stage must not touch the
// project.
DawResult vox_tune(DawState& state, DawEngine& e, std::span<const DawValue> args) {
    const std::uint64_t track = arg_index(args, 0).index, clip_index = arg_index(args, 1).index;
    const std::uint64_t notes_track = arg_index(args, 2).index;
    TuneSource src;
    {
        std::lock_guard hold(e.lock);
        const Project& p = e.project;
        const Clip* clip = vox_clip_at(p, track, clip_index);
        if (!clip) return vocal_failure("no such clip");
        const auto* audio = std::get_if<AudioContent>(&clip->content);
        if (!audio || !audio->audio) return vocal_failure("that is not an audio clip");
        if (notes_track >= p.tracks.size())
            return vocal_failure("choose the track that has the notes");
        // The targets depend on the tempo and the note clips, so they are worked out before the
        // lock is released. The clip pointer is not used after this block.
        src.targets = vocal_clip_targets(p, *clip, notes_track);
        src.content = *audio;
    }
    if (src.targets.empty()) return vocal_failure("the chosen track has no notes under this clip");
    const SharedAudio& take = *src.content.audio;
    VocalTuneResult tuned =
        vocal_tune_render(take.samples, take.rate, src.targets, vox_settings_from(args));
    const fs::path folder = vocal_render_folder(state);
    std::error_code ec;
    fs::create_directories(folder, ec);
    // Only the error code is tested, since create_directories also returns false when the folder
    // is already there.
    if (ec) return DawResult::fail(ec.message());
    const std::string base = tuned_base_name(take.name);
    // The samples are handed over by move, so nothing below may rely on tuned.samples.
    auto stored = vocal_render_store(state, folder, free_tuned_file(folder, base),
                                     std::move(tuned.samples), take.rate, base + " (tuned)");
    if (!stored) return DawResult::fail(stored.error());
    {
        std::lock_guard hold(e.lock);
        Project& p = e.project;
        // The project may have changed while the lock was free, so both indexes are checked again.
        // If the clip is gone, the write is skipped and the call still returns its result.
        if (track < p.tracks.size() && clip_index < p.tracks[track].clips.size()) {
            // Starting from the copied content keeps the gain, transposition, warp and offset that
            // the targets were computed with; only the audio is exchanged.
            AudioContent content = src.content;
            content.audio = *stored;
            p.tracks[track].clips[clip_index].content = std::move(content);
            // This optional callback runs with the engine lock still held.
            if (state.restretch) state.restretch(e);
        }
    }
    mark(state);
    return DawResult::of(vocal_result_list(tuned));
}

}  // namespace

// Turns the notes under the clip into spans in seconds of the audio file, each with a frequency in
// hertz. It reads the project without locking, so the caller holds the engine lock. Targets follow
// the order of the note clips and are not sorted by time.
std::vector<PitchTarget> vocal_clip_targets(const Project& p, const Clip& clip,
                                            std::size_t notes_track) {
    std::vector<PitchTarget> targets;
    const auto* audio = std::get_if<AudioContent>(&clip.content);
    if (!audio || !audio->audio || notes_track >= p.tracks.size()) return targets;
    // A warp above 1 is the clip's own tempo; otherwise the project's applies, held to at least 20
    // so that the division below stays finite.
    const double tempo = audio->warp > 1 ? double{audio->warp} : std::max(p.bpm, 20.0);
    const double spb = 60.0 / tempo;
    // The clip keeps its transposition over the tuned audio, so the targets move the opposite way:
    // with a pitch of +12, a note of 440 Hz is aimed at 220 Hz.
    const double shift = std::exp2(-double{audio->pitch} / 12.0);
    const SharedAudio& take = *audio->audio;
    const double duration = static_cast<double>(take.frames()) / static_cast<double>(take.rate);
    const double j = clip.start, c = clip.length, i = audio->offset;
    // The second of the file the clip plays at song beat b, through the tempo map where it holds
    // points (counted at the clip's own tempo when warped).
    const double scale = audio->warp > 1 ? std::max(p.bpm, 20.0) / tempo : 1.0;
    // At 120 bpm without warp or tempo map, a clip at beat 4 with an offset of 1 plays beat 6 at 1
    // + 2 * 0.5 = 2 seconds. With a tempo map, song seconds are scaled to the clip's tempo: 120
    // bpm over a warp of 60 doubles them.
    const auto file_second = [&](double b) {
        if (p.tempo_map.empty()) return i + (b - j) * spb;
        // Beats before the clip's start are measured in forward order and negated.
        return i + (b < j ? -seconds_between(p, b, j) : seconds_between(p, j, b)) * scale;
    };
    for (const Clip& notes : p.tracks[notes_track].clips)
        for (const NoteEvent& ev : clip_note_events(notes)) {
            const double h = ev.start, o = ev.length;
            const double end = file_second(h + o);
            if (!(end > 0)) continue;
            const double start = file_second(h);
            // The note must begin before the file ends and overlap the clip, touching ends
            // excluded.
            if (!(duration > start && j < h + o && h < j + c)) continue;
            // Spans are cut to the file, not to the clip, so a note that begins before the clip
            // keeps its earlier part. Key 69 gives 440 Hz and key 57 gives 220 Hz, before the
            // shift.
            targets.push_back({std::max(start, 0.0), std::min(end, duration),
                               440 * std::exp2((ev.key - 69.0) / 12.0) * shift});
        }
    return targets;
}

// Takes no lock itself; each builtin locks the engine for the stretches that need it.
DawResult daw_vox_dispatch(DawState& state, std::string_view name, std::span<const DawValue> args) {
    // The engine this call started with lives until it returns, even when the output is replaced.
    const std::shared_ptr<DawEngine> engine = state.output->engine;
    if (name == "daw_vox_sources") return vox_sources(*engine, args);
    if (name == "daw_vox_tune") return vox_tune(state, *engine, args);
    return unknown_builtin(name);
}

}  // namespace zunt::daw
