// The bodies of the clip builtins: counting, adding empty note clips and MIDI files, naming,
// reading and setting a clip's fields, trimming its left edge, splitting, copying, moving it to
// another track and removing it. Positions are beats; an audio clip's offset is seconds into its
// file, so edits that move a clip's left edge turn beats into seconds at the project's tempo (or,
// for a warped clip, at the tempo it was recorded at).
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "api_song.hpp"
#include "engine/io_error.hpp"
#include "zunt/common/whole_file.hpp"
#include "zunt/music/midi_file.hpp"

namespace zunt::daw {
namespace {

constexpr std::size_t kMidiFileLimit = std::size_t{16} << 20;

double seconds_per_beat(const Project& p) {
    return 60.0 / p.bpm;
}

DawResult daw_clip_count(DawCall& c) {
    return read_locked(c, [&](DawEngine& e) {
        const Track* t = track_arg(e.project, c.args);
        return num(t ? static_cast<double>(t->clips.size()) : 0.0);
    });
}

// Appends a clip to the track of argument 0: its index, or -1 without the track. Engine locked.
DawResult append_clip(DawCall& c, DawEngine& e, Clip clip) {
    Track* t = track_arg(e.project, c.args);
    if (!t) return num(-1);
    t->clips.push_back(std::move(clip));
    mark(c.state);
    return num(static_cast<double>(t->clips.size() - 1));
}

DawResult daw_clip_add_midi(DawCall& c) {
    Clip clip = clip_new("Pattern", std::max(arg_num(c.args, 1), 0.0),
                         std::max(arg_num(c.args, 2), 0.25));
    std::lock_guard hold(c.engine.lock);
    return append_clip(c, c.engine, std::move(clip));
}

DawResult daw_clip_import_midi(DawCall& c) {
    const std::string path = arg_str(c.args, 1);
    const double start = std::max(arg_num(c.args, 2), 0.0);
    // MIDI files are small: an endless source or a huge file fails at the limit.
    const auto bytes = read_regular_file(path, kMidiFileLimit);
    auto file = bytes ? music::midi_notes_from_bytes(std::span(
                            reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()))
                      : Result<music::MidiFileNotes>(
                            fail(io_error_with_context(path, bytes.error())));
    if (!file) {
        c.state.status = fmt::format("MIDI import failed: {}", file.error());
        return num(-1);
    }
    std::lock_guard hold(c.engine.lock);
    const double beats_per_second = c.engine.project.bpm / 60.0;
    Clip clip = clip_new(audio_stem(path), start, 1);
    auto& notes = std::get<NoteContent>(clip.content).notes;
    notes.reserve(file->notes.size());
    double end = 1;
    for (const music::MidiNote& m : file->notes) {
        Note n;
        n.start = m.start * beats_per_second;
        n.length = std::max(m.duration * beats_per_second, 0.05);
        n.velocity = static_cast<float>(m.velocity) / 127.0f;
        n.key = m.key;
        end = std::max(end, std::ceil(n.start + n.length));  // NaN ends never win
        notes.push_back(std::move(n));
    }
    clip.length = end;
    return append_clip(c, c.engine, std::move(clip));
}

DawResult daw_clip_name(DawCall& c) {
    return read_locked(c, [&](DawEngine& e) {
        const Clip* clip = clip_arg(e.project, c.args);
        return DawResult::of(DawValue::str(clip ? clip->name : std::string()));
    });
}

DawResult daw_clip_set_name(DawCall& c) {
    std::string name = arg_str(c.args, 2);
    return change(c, true, [&](DawEngine& e) {
        if (Clip* clip = clip_arg(e.project, c.args)) clip->name = std::move(name);
    });
}

double clip_field(const Clip& clip, std::string_view key) {
    if (key == "start") return clip.start;
    if (key == "len") return clip.length;
    if (key == "end") return clip.start + clip.length;
    if (key == "loop") return clip.loop_length;
    const auto* audio = std::get_if<AudioContent>(&clip.content);
    if (key == "audio") return audio ? 1 : 0;
    if (key == "notes") {
        const auto* notes = std::get_if<NoteContent>(&clip.content);
        return notes ? static_cast<double>(notes->notes.size()) : 0;
    }
    if (!audio) return 0;
    if (key == "gain") return audio->gain;
    if (key == "pitch") return audio->pitch;
    if (key == "warp") return audio->warp;
    if (key == "offset") return audio->offset;
    if (key == "seconds" && audio->audio && audio->audio->rate > 0)
        return static_cast<double>(audio->audio->frames()) / audio->audio->rate;
    return 0;
}

DawResult daw_clip_get(DawCall& c) {
    const std::string key = arg_str(c.args, 2);
    return read_locked(c, [&](DawEngine& e) {
        const Clip* clip = clip_arg(e.project, c.args);
        return num(clip ? clip_field(*clip, key) : 0.0);
    });
}

void set_clip_field(Clip& clip, std::string_view key, double v) {
    if (key == "start") clip.start = std::max(v, 0.0);
    if (key == "len") clip.length = std::max(v, 0.25);
    if (key == "loop") clip.loop_length = v < 0.25 ? 0 : v;
    auto* audio = std::get_if<AudioContent>(&clip.content);
    if (!audio) return;
    if (key == "gain") audio->gain = static_cast<float>(std::clamp(v, 0.0, 4.0));
    if (key == "pitch") audio->pitch = static_cast<float>(std::clamp(v, -24.0, 24.0));
    if (key == "warp") audio->warp = static_cast<float>(v < 20 ? 0 : std::min(v, 400.0));
    if (key == "offset") audio->offset = std::max(v, 0.0);
}

DawResult daw_clip_set(DawCall& c) {
    const std::string key = arg_str(c.args, 2);
    const double value = arg_num(c.args, 3);
    return change(c, true, [&](DawEngine& e) {
        if (Clip* clip = clip_arg(e.project, c.args)) set_clip_field(*clip, key, value);
        if (c.state.restretch) c.state.restretch(e);
    });
}

// The seconds the song takes over `beats` from beat `from` through the tempo map, negative for
// negative beats (back from `from`); without tempo points, the product by the base tempo.
double song_seconds(const Project& project, double from, double beats) {
    if (project.tempo_map.empty()) return beats * seconds_per_beat(project);
    return beats < 0 ? -seconds_between(project, from + beats, from)
                     : seconds_between(project, from, from + beats);
}

// The earliest beat an audio clip starting at `start` can start from and still begin inside its
// file, `offset` seconds into it.
double file_start_beat(const Project& project, double start, double offset) {
    if (project.tempo_map.empty()) return start - offset / seconds_per_beat(project);
    const double at = seconds_between(project, 0, start) - offset;
    return at > 0 ? beats_lasting(project, 0, at) : 0;
}

// The most notes a split or trim writes out when a looped clip's passes cannot stay a loop.
constexpr std::size_t kMaxUnrolledNotes = 100000;

// Makes the note clip `clip`, looped each `period` beats, play over `length` beats from its start
// what its loop plays from `r` beats after its start on (for a negative `r`, the passes the loop
// would play before it): its notes keep their song positions and its loop keeps its period. The loop stays a loop,
// turned by the phase, when no note sounds across that phase; otherwise its passes are written
// out as plain notes. False, changing nothing, when that would take more than
// `kMaxUnrolledNotes`.
bool loop_turn(Clip& clip, double period, double r, double length) {
    NoteList& notes = std::get<NoteContent>(clip.content).notes;
    // One pass as it plays: only notes starting inside the loop, each cut at the loop's end.
    std::vector<Note> pass;
    for (const Note& n : notes) {
        if (!(n.start < period)) continue;
        Note cut = n;
        cut.length = std::min(n.length, period - n.start);
        pass.push_back(std::move(cut));
    }
    const double first = std::floor(r / period);
    double phase = r - first * period;
    if (!(phase < period - 1e-9) || phase < 1e-9) phase = 0;
    const bool across = std::ranges::any_of(
        pass, [&](const Note& n) { return n.start < phase - 1e-9 && n.start + n.length > phase + 1e-9; });
    if (!across) {
        for (Note& n : pass) n.start = n.start >= phase - 1e-9 ? std::max(n.start - phase, 0.0)
                                                              : n.start + period - phase;
        notes = NoteList(std::move(pass));
        return true;
    }
    std::vector<Note> out;
    for (double k = first; k * period - r < length; ++k) {
        for (const Note& n : pass) {
            double t = k * period + n.start - r;
            double len = std::min(n.length, length - t);
            if (t < 0) len += t, t = 0;  // sounding across the new start: its rest
            if (!(len > 1e-9)) continue;
            if (out.size() >= kMaxUnrolledNotes) return false;
            Note copy = n;
            copy.start = t;
            copy.length = len;
            out.push_back(std::move(copy));
        }
    }
    notes = NoteList(std::move(out));
    clip.loop_length = 0;
    return true;
}

// Moves a clip's left edge to `to`; false when it does not move. Notes keep their song positions:
// those left entirely before the new edge go, those across it are cut. Audio keeps its song
// time: the offset moves by the seconds the song takes between the edges.
bool trim_left(Clip& clip, double to, const Project& project) {
    const double s = clip.start;
    const double end = s + clip.length;
    double n = std::clamp(to, 0.0, std::max(end - 0.25, 0.0));
    if (std::isnan(n)) return false;
    if (auto* audio = std::get_if<AudioContent>(&clip.content)) {
        n = std::max(n, file_start_beat(project, s, audio->offset));  // not before the file's start
        const double d = n - s;
        if (std::abs(d) < 1e-9) return false;
        audio->offset = std::max(audio->offset + song_seconds(project, s, d), 0.0);
    } else if (const auto period = clip_loop(clip)) {
        const double d = n - s;
        if (std::abs(d) < 1e-9 || !loop_turn(clip, *period, d, end - n)) return false;
    } else {
        auto& notes = std::get<NoteContent>(clip.content).notes;
        const double d = n - s;
        if (std::abs(d) < 1e-9) return false;
        for (Note& note : notes) note.start -= d;
        if (d > 0) {
            std::erase_if(notes.edit(), [](const Note& note) { return note.start + note.length <= 1e-9; });
            for (Note& note : notes)
                if (note.start < 0) note.length += note.start, note.start = 0;
        }
    }
    clip.start = n;
    clip.length = end - n;
    return true;
}

DawResult daw_clip_trim_left(DawCall& c) {
    const double to = arg_num(c.args, 2);
    std::lock_guard hold(c.engine.lock);
    Clip* clip = clip_arg(c.engine.project, c.args);
    if (!clip || !trim_left(*clip, to, c.engine.project)) return num(0);
    mark(c.state);
    return num(1);
}

// Cuts `clip` at `r` beats from its start: it keeps the left part and the right part is returned;
// none, changing nothing, when the right part of a looped clip would take too many notes.
// The right part's audio sounds where it did: its offset moves by the seconds of the file the
// song plays over the left part through the tempo map (counted at its own tempo when warped).
std::optional<Clip> split_at(Clip& clip, double r, const Project& project) {
    Clip right = clip;
    right.start = clip.start + r;
    right.length = clip.length - r;
    right.name = fmt::format("{} b", clip.name);
    const auto period = clip_loop(clip);
    if (std::holds_alternative<NoteContent>(clip.content) && period) {
        if (!loop_turn(right, *period, r, right.length)) return std::nullopt;
        clip.length = r;  // the left part plays its passes as they were, up to the cut
        return right;
    }
    clip.length = r;
    if (auto* audio = std::get_if<AudioContent>(&right.content)) {
        const double warp = audio->warp;
        if (project.tempo_map.empty())
            audio->offset += warp > 1 ? r * 60.0 / warp : r * seconds_per_beat(project);
        else
            audio->offset +=
                song_seconds(project, clip.start, r) * (warp > 1 ? project.bpm / warp : 1.0);
        return right;
    }
    auto& left_notes = std::get<NoteContent>(clip.content).notes;
    std::erase_if(left_notes.edit(), [&](const Note& n) { return !(n.start < r); });
    for (Note& n : left_notes) n.length = std::min(n.length, r - n.start);
    auto& right_notes = std::get<NoteContent>(right.content).notes;
    std::erase_if(right_notes.edit(), [&](const Note& n) { return !(n.start + n.length > r); });
    for (Note& n : right_notes) {
        n.start -= r;
        if (n.start < 0) n.length += n.start, n.start = 0;
    }
    return right;
}

DawResult daw_clip_split(DawCall& c) {
    const double at = arg_num(c.args, 2);
    std::lock_guard hold(c.engine.lock);
    Track* track = track_arg(c.engine.project, c.args);
    Clip* clip = clip_arg(c.engine.project, c.args);
    if (!clip || !(at > clip->start + 0.01 && at < clip->start + clip->length - 0.01)) return num(-1);
    std::optional<Clip> right = split_at(*clip, at - clip->start, c.engine.project);
    if (!right) {
        c.state.status = fmt::format("Split refused: the loop would be written out as more than {} notes",
                                     kMaxUnrolledNotes);
        return num(-1);
    }
    track->clips.push_back(std::move(*right));
    mark(c.state);
    return num(static_cast<double>(track->clips.size() - 1));
}

DawResult daw_clip_dup(DawCall& c) {
    const double start = std::max(arg_num(c.args, 2), 0.0);
    std::lock_guard hold(c.engine.lock);
    const Clip* clip = clip_arg(c.engine.project, c.args);
    if (!clip) return num(-1);
    Clip copy = *clip;
    copy.start = start;
    return append_clip(c, c.engine, std::move(copy));
}

// Ends a MIDI recording into the track of argument 0.
void finish_recording_into(DawEngine& e, std::uint64_t track) {
    if (e.record_target && e.record_target->first == track) engine_finish_midi_record(e);
}

DawResult daw_clip_to_track(DawCall& c) {
    const std::uint64_t from = arg_index(c.args, 0).index;
    const std::uint64_t index = arg_index(c.args, 1).index;
    const std::uint64_t to = arg_index(c.args, 2).index;
    if (from == to) return num(static_cast<double>(index));
    std::lock_guard hold(c.engine.lock);
    auto& tracks = c.engine.project.tracks;
    if (from >= tracks.size() || to >= tracks.size() || index >= tracks[from].clips.size())
        return num(-1);
    auto& source = tracks[from].clips;
    const bool audio = std::holds_alternative<AudioContent>(source[index].content);
    if (audio != (tracks[to].kind == TrackKind::Audio)) return num(-1);
    tracks[to].clips.push_back(std::move(source[index]));
    source.erase(source.begin() + static_cast<std::ptrdiff_t>(index));
    finish_recording_into(c.engine, from);
    mark(c.state);
    return num(static_cast<double>(tracks[to].clips.size() - 1));
}

DawResult daw_clip_remove(DawCall& c) {
    const std::uint64_t track = arg_index(c.args, 0).index;
    const std::uint64_t index = arg_index(c.args, 1).index;
    return change(c, true, [&](DawEngine& e) {
        if (clip_arg(e.project, c.args)) {
            auto& clips = e.project.tracks[track].clips;
            clips.erase(clips.begin() + static_cast<std::ptrdiff_t>(index));
        }
        finish_recording_into(e, track);
    });
}

constexpr DawArmEntry kClipArms[] = {
    {"daw_clip_count", daw_clip_count},
    {"daw_clip_add_midi", daw_clip_add_midi},
    {"daw_clip_import_midi", daw_clip_import_midi},
    {"daw_clip_name", daw_clip_name},
    {"daw_clip_set_name", daw_clip_set_name},
    {"daw_clip_get", daw_clip_get},
    {"daw_clip_set", daw_clip_set},
    {"daw_clip_trim_left", daw_clip_trim_left},
    {"daw_clip_split", daw_clip_split},
    {"daw_clip_dup", daw_clip_dup},
    {"daw_clip_to_track", daw_clip_to_track},
    {"daw_clip_remove", daw_clip_remove},
};

}  // namespace

std::span<const DawArmEntry> clip_arms() {
    return kClipArms;
}

}  // namespace zunt::daw
