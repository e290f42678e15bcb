// The "daw_vm_" builtins: a sung audio clip becomes a MIDI clip on a new synth track, linked to
// its take by the tag "vox:" + id and a settings text under "vox." + id in the project's meta
// list; the notes can be snapped and quantised, the settings changed, and the voice rendered
// back so that it sings the edited notes, on a "voice" track of its own.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

#include "api_arms.hpp"
#include "api_vocal.hpp"
#include "zunt/common/numfmt.hpp"
#include "zunt/daw/engine.hpp"
#include "zunt/daw/instrument_hosting.hpp"

namespace zunt::daw {
namespace {

constexpr std::size_t kVmMostTracks = 256;
constexpr std::string_view kVoxTag = "vox:";

// Each colour is packed with its first number in the highest byte: 247, 148, 30 gives 0xF7941E. A
// converted track takes the entry at the track count modulo seven, so the colours repeat after
// seven tracks.
constexpr std::uint32_t kVmPalette[] = {
    237u << 16 | 74u << 8 | 55u,  247u << 16 | 148u << 8 | 30u, 247u << 16 | 216u << 8 | 70u,
    69u << 16 | 200u << 8 | 112u, 59u << 16 | 170u << 8 | 235u, 74u << 16 | 100u << 8 | 216u,
    154u << 16 | 83u << 8 | 214u,
};

// The keys `daw_vm_set` may change.
constexpr std::string_view kVmSettable[] = {"strength", "maxshift", "retune", "vdepth",
                                            "tdepth",   "align",    "vrate",  "trate",
                                            "troot",    "fin",      "fout",   "temp"};

// The id of a linked clip: the tag after "vox:" when it is empty or at most eight digits (ids go
// into file names); none for any other clip.
std::optional<std::string> link_id(const Clip& clip) {
    if (!clip.tag.starts_with(kVoxTag)) return std::nullopt;
    const std::string_view id = std::string_view(clip.tag).substr(kVoxTag.size());
    // all_of holds for an empty range, so a bare "vox:" passes with an empty id, while "vox:../x"
    // fails on its first character.
    if (id.size() > 8 || !std::ranges::all_of(id, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // A copy, because the view points into the clip's tag and vm_render uses the id after it has
    // let go of the lock.
    return std::string(id);
}

// The pointer leads into the project's own vectors, so it holds only under the engine lock and
// until a track or clip is added or removed. Null stands for either index being out of range.
Clip* clip_at(Project& p, std::uint64_t track, std::uint64_t clip) {
    if (track >= p.tracks.size() || clip >= p.tracks[track].clips.size()) return nullptr;
    return &p.tracks[track].clips[clip];
}

// A linked clip without a stored text gives an empty one, so the readers fall back to their
// defaults.
std::string link_settings(const Project& p, const std::string& id) {
    return vox_settings_get(p.meta, id).value_or("");
}

DawResult vm_names(bool scales) {
    DawList out;
    if (scales)
        for (const ScaleRow& row : scale_table())
            out.push_back(DawValue::str(std::string(row.name)));
    else
        for (const TemperamentRow& row : temperament_table())
            out.push_back(DawValue::str(std::string(row.name)));
    return DawResult::of(DawValue::list(std::move(out)));
}

// The places in the result are fixed: the id at 0, the eleven settings at 1 to 11, the note count
// at 12 and the voice flag at 13. A clip that is not linked gives an empty list.
DawResult vm_info(DawEngine& e, std::span<const DawValue> args) {
    std::lock_guard hold(e.lock);
    Project& p = e.project;
    const std::uint64_t track = arg_index(args, 0).index;
    const Clip* clip = clip_at(p, track, arg_index(args, 1).index);
    const auto id = clip ? link_id(*clip) : std::nullopt;
    if (!id) return DawResult::of(DawValue::list({}));
    const std::string text = link_settings(p, *id);
    DawList out{DawValue::str(*id)};
    // The order of this table is the order of the result, so a new entry would shift the note
    // count and the flag after it. The number beside a key is reported when the settings text
    // lacks that key.
    static constexpr std::pair<std::string_view, double> kShown[] = {
        {"strength", 1}, {"retune", 25}, {"align", 1}, {"vdepth", 0}, {"vrate", 5.5}, {"tdepth", 0},
        {"trate", 5},    {"fin", 0},     {"fout", 0},  {"temp", 0},   {"troot", 0}};
    for (const auto& [key, fallback] : kShown)
        out.push_back(DawValue::num(settings_number(text, key, fallback)));
    const auto* notes = std::get_if<NoteContent>(&clip->content);
    out.push_back(DawValue::num(notes ? static_cast<double>(notes->notes.size()) : 0.0));
    // This must be the name vm_render builds for its track. The two are matched by name alone, so
    // renaming either track clears the flag.
    const std::string voice = p.tracks[track].name + " voice";
    const bool has_voice =
        std::ranges::any_of(p.tracks, [&](const Track& t) { return t.name == voice; });
    out.push_back(DawValue::num(has_voice ? 1 : 0));
    return DawResult::of(DawValue::list(std::move(out)));
}

DawResult vm_set(DawState& state, DawEngine& e, std::span<const DawValue> args) {
    const std::string key = arg_str(args, 2);
    const double value = arg_num(args, 3);
    {
        std::lock_guard hold(e.lock);
        Project& p = e.project;
        const Clip* clip = clip_at(p, arg_index(args, 0).index, arg_index(args, 1).index);
        const auto id = clip ? link_id(*clip) : std::nullopt;
        // Keys that vm_convert wrote, such as src and off, are refused here, so a caller cannot
        // point the link at another recording.
        if (!id || std::ranges::find(kVmSettable, key) == std::end(kVmSettable)) return num(0);
        // Only the one key changes within the text: "retune=40" followed by vdepth 0.25 becomes
        // "retune=40;vdepth=0.25".
        vox_settings_put(p.meta, *id,
                         settings_set(link_settings(p, *id), key, format_decimal(value)));
    }
    mark(state);
    return num(1);
}

// What the conversion reads of the clip under the first lock.
struct ConvertSource {
    // Shared ownership keeps the samples alive through the analysis, even if the clip is deleted
    // once the lock is released.
    std::shared_ptr<SharedAudio> audio;
    // spb is seconds per beat and offset is in seconds of the file, while start and length are in
    // beats.
    double spb = 0.5, offset = 0, start = 0, length = 0;
    std::string clip_name, track_name;
};

// Copies what it needs under a first lock, analyses the pitch with no lock held, then adds the
// track under a second one. It returns the index of the new track, or -1.
DawResult vm_convert(DawState& state, DawEngine& e, std::span<const DawValue> args) {
    // Leaves the reason in the status line. A clip index that does not exist returns -1 without
    // coming here, so the old status stays.
    const auto refuse = [&](std::string_view why) {
        state.status = fmt::format("Vocal to MIDI: {}", why);
        return num(-1);
    };
    ConvertSource src;
    {
        std::lock_guard hold(e.lock);
        Project& p = e.project;
        const std::uint64_t track = arg_index(args, 0).index;
        const Clip* clip = clip_at(p, track, arg_index(args, 1).index);
        if (!clip) return num(-1);
        const auto* audio = std::get_if<AudioContent>(&clip->content);
        if (!audio || !audio->audio) return refuse("select an audio clip");
        // A warp above 1 is taken as the clip's own tempo. Otherwise the project's tempo counts,
        // held to at least 20 so that the division below is sound: 120 gives 0.5 seconds per beat.
        const double tempo = audio->warp > 1 ? double{audio->warp} : std::max(p.bpm, 20.0);
        src = {audio->audio, 60.0 / tempo, audio->offset,       clip->start,
               clip->length, clip->name,   p.tracks[track].name};
    }
    // The whole file is analysed, so a short clip cut from a long take passes.
    const double rate = src.audio->rate;
    const std::vector<float> mono = mono_from_stereo(src.audio->samples);
    // A fifth of a second is the least that is analysed, which is 8820 samples at 44100 Hz.
    if (mono.size() < src.audio->rate / 5) return refuse("that clip is too short");
    std::vector<VocalNote> sung =
        vocal_notes_from_pitch(track_pitch(mono, static_cast<float>(rate)));
    std::vector<double> levels;
    // The tiny floor keeps the velocity division below from dividing by zero when the take is
    // silent.
    double loudest = 1e-6;
    for (const VocalNote& n : sung) {
        // One level per sung note, in the same order, including notes outside the clip. Velocities
        // are therefore relative to the loudest note of the whole take, not of the clip.
        levels.push_back(span_rms(mono, rate, n.start, n.end));
        loudest = std::max(loudest, levels.back());
    }
    NoteList notes;
    const double span = src.spb * src.length;
    for (std::size_t i = 0; i < sung.size(); ++i) {
        const VocalNote& v = sung[i];
        // The test is the negation of what a note must satisfy, so a NaN in any of these values
        // also drops the note. A note that merely touches an edge of the clip is dropped too.
        if (!(v.end > src.offset && v.start < src.offset + span && v.pitch >= 0 && v.pitch < 128))
            continue;
        // A note that began before the clip is cut at the clip's start, since a start in the new
        // clip may not be negative.
        const double from = std::max(v.start - src.offset, 0.0);
        Note note;
        note.start = from / src.spb;
        // With offset 1, spb 0.5 and 4 beats, a note from 2.75 to 3.4 s starts 1.75 s into the
        // clip, at beat 3.5. Its end is cut from 2.4 s to the clip's 2 s, which leaves 0.5 beats.
        // No note gets shorter than 0.05 beats.
        note.length = std::max((std::min(v.end - src.offset, span) - from) / src.spb, 0.05);
        note.key = static_cast<std::uint8_t>(std::clamp(std::round(v.pitch), 0.0, 127.0));
        // The loudest note gets 1 and one at half its level 0.675; even a nearly silent note keeps
        // 0.35.
        note.velocity = static_cast<float>(0.35 + 0.65 * std::clamp(levels[i] / loudest, 0.0, 1.0));
        note.pan = 0;
        note.cutoff = 0.5f;
        note.reso = 0.5f;
        notes.edit().push_back(std::move(note));
    }
    if (notes.empty()) return refuse("no sung notes found in that clip");
    const std::string id = vocal_time_id();
    // Taken before the notes are moved into the clip, because the status line needs it afterwards.
    const std::size_t count = notes.size();
    std::size_t index = 0;
    {
        std::lock_guard hold(e.lock);
        Project& p = e.project;
        // Tested under the lock that also adds the track, because the track count may have changed
        // during the analysis.
        if (p.tracks.size() >= kVmMostTracks) return refuse("no room for another track");
        Track track = track_new(src.track_name + " MIDI", TrackKind::Instrument,
                                kVmPalette[p.tracks.size() % std::size(kVmPalette)],
                                instrument_create("synth", e.sample_rate));
        track.instrument_kind = "synth";
        Clip clip = clip_new(src.clip_name + " notes", src.start, src.length);
        clip.tag = std::string(kVoxTag) + id;
        clip.content = NoteContent{std::move(notes)};
        track.clips.push_back(std::move(clip));
        p.tracks.push_back(std::move(track));
        index = p.tracks.size() - 1;
        // src, off and spb record how the clip lay on the take. vm_render works from these, so a
        // later tempo change or a move of the audio clip does not shift the notes against the
        // recording.
        vox_settings_put(
            p.meta, id,
            fmt::format("src={};off={};spb={};tname={};cstart={}",
                        settings_text_encode(src.audio->path), format_decimal(src.offset),
                        format_decimal(src.spb), settings_text_encode(src.track_name),
                        format_decimal(src.start)));
    }
    mark(state);
    state.status = fmt::format("Vocal to MIDI: {} notes from {}", count, src.clip_name);
    return num(static_cast<double>(index));
}

// What the render reads of the MIDI clip under the first lock.
struct RenderSource {
    // All of this is copied, so the clip may be edited or deleted while the voice is being
    // rendered.
    std::string id, settings, clip_name, track_name;
    NoteList notes;
    double start = 0, length = 0;
    std::uint32_t color = 0;
};

// Like vm_convert it locks twice and does the slow work between: find the recording, tune it,
// store the file. Refusals come back as a {0, message} list, but a file that could not be stored
// is a failed DawResult.
DawResult vm_render(DawState& state, DawEngine& e, std::span<const DawValue> args) {
    RenderSource src;
    {
        std::lock_guard hold(e.lock);
        Project& p = e.project;
        const std::uint64_t track = arg_index(args, 0).index, clip = arg_index(args, 1).index;
        // Checked one by one instead of through clip_at, so that each case gets its own message.
        if (track >= p.tracks.size()) return vocal_failure("no such track");
        if (clip >= p.tracks[track].clips.size()) return vocal_failure("no such clip");
        const Clip& c = p.tracks[track].clips[clip];
        const auto id = link_id(c);
        if (!id) return vocal_failure("that clip is not a vocal's notes");
        const auto* notes = std::get_if<NoteContent>(&c.content);
        if (!notes) return vocal_failure("that clip is not MIDI");
        src = {*id,      link_settings(p, *id), c.name, p.tracks[track].name, notes->notes, c.start,
               c.length, p.tracks[track].color};
    }
    const std::string path = settings_text_decode(settings_get(src.settings, "src").value_or(""));
    auto audio = audio_map_get(path, state.audio_map);
    if (!audio) return vocal_failure(fmt::format("the recording is gone ({})", audio.error()));
    // Falls back to 120 bpm, and the floor keeps a zero or negative stored value from collapsing
    // the notes' times.
    const double spb = std::max(settings_number(src.settings, "spb", 0.5), 0.05);
    const double offset = settings_number(src.settings, "off", 0);
    const std::vector<PitchTarget> targets = pitch_targets_from_notes(
        src.notes.list(), spb, offset, settings_number(src.settings, "temp", 0),
        settings_number(src.settings, "troot", 0));
    if (targets.empty()) return vocal_failure("the clip has no notes");
    const SharedAudio& take = **audio;
    // The whole take is tuned, not just the part under the clip, so the new clip can use the old
    // offset unchanged.
    VocalTuneResult tuned = vocal_tune_render(take.samples, take.rate, targets,
                                              vocal_tune_settings_parse(src.settings));
    // The file name depends only on the link's id, so rendering again overwrites the same file.
    // Only the samples are moved out of tuned; its figures are still read at the end.
    auto stored =
        vocal_render_store(state, vocal_render_folder(state), fmt::format("vocal_{}.wav", src.id),
                           std::move(tuned.samples), take.rate, src.clip_name + " (tuned)");
    if (!stored) return DawResult::fail(stored.error());
    {
        std::lock_guard hold(e.lock);
        Project& p = e.project;
        const std::string voice = src.track_name + " voice";
        // The project may have changed since the first lock, so the voice track is looked up
        // afresh by name.
        auto it = std::ranges::find(p.tracks, voice, &Track::name);
        if (it == p.tracks.end()) {
            if (p.tracks.size() >= kVmMostTracks)
                return vocal_failure("no room for the tuned voice track");
            p.tracks.push_back(track_new(voice, TrackKind::Audio, src.color, nullptr));
            // Adding a track may move the vector's storage, which would leave the old iterator
            // dangling.
            it = p.tracks.end() - 1;
        }
        Clip clip = clip_new(src.clip_name + " (tuned)", src.start, src.length);
        AudioContent content;
        content.gain = 1;
        content.pitch = 0;
        content.warp = static_cast<float>(settings_number(src.settings, "warp", 0));
        content.offset = offset;
        content.audio = *stored;
        clip.content = std::move(content);
        // The voice track belongs to the render: each run replaces all its clips, including those
        // placed there by hand.
        it->clips.clear();
        it->clips.push_back(std::move(clip));
        // The source is muted on the first render only. The "muted" key remembers that, so a user
        // who unmutes it keeps it audible through later renders.
        if (!settings_get(src.settings, "muted")) {
            const std::string source_track =
                settings_text_decode(settings_get(src.settings, "tname").value_or(""));
            // The source is found by the name it had at conversion. Instrument tracks are passed
            // over even if they share that name, and only the first match is muted.
            for (Track& t : p.tracks)
                if (t.name == source_track && t.kind != TrackKind::Instrument) {
                    t.muted = true;
                    break;
                }
            vox_settings_put(p.meta, src.id, settings_set(src.settings, "muted", "1"));
        }
        // Optional, and called with the engine lock still held, once the new clip is in place.
        if (state.restretch) state.restretch(e);
    }
    mark(state);
    state.status = fmt::format("Vocal tuned: {} notes, {:.0f} cents off before, {:.0f} after",
                               tuned.notes, tuned.cents_before, tuned.cents_after);
    return DawResult::of(vocal_result_list(tuned));
}

DawResult vm_snap(DawState& state, DawEngine& e, std::span<const DawValue> args) {
    const std::array<bool, 12> mask = [&] {
        // The root is cut to a range that fits the integer type, because converting a double
        // beyond it is undefined.
        const double root = std::trunc(arg_num(args, 3));
        return scale_mask(arg_index(args, 2).index,
                          static_cast<std::int64_t>(std::clamp(root, -1e15, 1e15)));
    }();
    const double amount = std::clamp(arg_num(args, 4), 0.0, 1.0);
    // The second modulo is for keys below zero, which the downward search can reach: -1 % 12 is -1
    // in C++, and this turns it into 11.
    const auto member = [&](int k) { return mask[static_cast<std::size_t>(((k % 12) + 12) % 12)]; };
    std::size_t changed = 0;
    {
        std::lock_guard hold(e.lock);
        Clip* clip = clip_at(e.project, arg_index(args, 0).index, arg_index(args, 1).index);
        auto* content = clip ? std::get_if<NoteContent>(&clip->content) : nullptr;
        if (!content) return num(0);
        std::vector<Note>& notes = content->notes.edit();
        // The hold rule below needs the notes in the order they are sung. A stable sort keeps
        // notes with equal starts in their present order.
        std::ranges::stable_sort(notes, {}, &Note::start);
        std::optional<int> previous;
        for (Note& note : notes) {
            const int k = note.key;
            int chosen = k, best = 0;
            // Searches outward up to three semitones and tries the lower key first, so a tie goes
            // down: 61 between members 60 and 62 becomes 60. With no member in reach the note
            // keeps its key.
            for (int d = 0; d <= 3; ++d) {
                if (member(k - d)) {
                    chosen = k - d;
                    best = d;
                    break;
                }
                if (member(k + d)) {
                    chosen = k + d;
                    best = d;
                    break;
                }
            }
            // The previous target wins when it is as near as the nearest member. After 67, a 66
            // between members 65 and 67 goes to 67, not down to 65, which keeps a wavering voice
            // on one note.
            if (previous && member(*previous) && std::abs(*previous - k) <= best + 0.18)
                chosen = *previous;
            // A partial amount is rounded to a whole key: two semitones at 0.5 move the note by
            // one.
            const double key = std::clamp(std::round((chosen - k) * amount + k), 0.0, 127.0);
            if (key != k) {
                note.key = static_cast<std::uint8_t>(key);
                ++changed;
            }
            // Keeps the full target, not the partly moved key, so the amount has no effect on the
            // choice for the next note.
            previous = chosen;
        }
    }
    if (changed > 0) mark(state);
    return num(static_cast<double>(changed));
}

DawResult vm_quantize(DawState& state, DawEngine& e, std::span<const DawValue> args) {
    // A missing or zero grid would divide by zero, so 1/32 beat is the finest.
    const double grid = std::max(arg_num(args, 2), 0.03125);
    const double amount = std::clamp(arg_num(args, 3), 0.0, 1.0);
    const bool ends = arg_num(args, 4) > 0.5;
    std::size_t moved = 0;
    {
        std::lock_guard hold(e.lock);
        Clip* clip = clip_at(e.project, arg_index(args, 0).index, arg_index(args, 1).index);
        auto* content = clip ? std::get_if<NoteContent>(&clip->content) : nullptr;
        if (!content) return num(0);
        for (Note& note : content->notes.edit()) {
            const double s = note.start, end = s + note.length;
            // A start of 1.1 on a 0.25 grid aims at 1.0; amount 0.5 takes it halfway, to 1.05.
            const double n = s + (std::round(s / grid) * grid - s) * amount;
            // Unless ends are quantised as well, the end shifts with the start and the length
            // stays.
            double m = end + (n - s);
            bool moves = std::fabs(n - s) > 1e-6;
            if (ends) {
                // The end may not fall closer to the new start than a quarter of the grid. A note
                // from 1.1 to 1.12 has both ends drawn to 1.0, so its end goes to 1.0625 instead.
                const double q = std::max(std::round(end / grid) * grid, n + grid * 0.25);
                m = end + (q - end) * amount;
                moves = moves || std::fabs(m - end) > 1e-6;
            }
            // Notes already on the grid are not counted, so running the same call again leaves the
            // project unmarked.
            if (!moves) continue;
            note.start = std::max(n, 0.0);
            note.length = std::max(m - n, 0.05);
            ++moved;
        }
    }
    if (moved > 0) mark(state);
    return num(static_cast<double>(moved));
}

}  // namespace

DawResult daw_vm_dispatch(DawState& state, std::string_view name, std::span<const DawValue> args) {
    // The engine this call started with lives until it returns, even when the output is replaced.
    const std::shared_ptr<DawEngine> engine = state.output->engine;
    if (name == "daw_vm_scales") return vm_names(true);
    if (name == "daw_vm_temperaments") return vm_names(false);
    if (name == "daw_vm_info") return vm_info(*engine, args);
    if (name == "daw_vm_set") return vm_set(state, *engine, args);
    if (name == "daw_vm_convert") return vm_convert(state, *engine, args);
    if (name == "daw_vm_render") return vm_render(state, *engine, args);
    if (name == "daw_vm_snap") return vm_snap(state, *engine, args);
    if (name == "daw_vm_quantize") return vm_quantize(state, *engine, args);
    return unknown_builtin(name);
}

}  // namespace zunt::daw
