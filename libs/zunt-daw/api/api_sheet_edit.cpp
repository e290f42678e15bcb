// `daw_sheet_geo` and `daw_sheet_edit`: where the staves and note heads of a page lie, and the
// note under a beat and key of a track added, removed, transposed, moved or resized, so that a
// script turns a click on a page image into an edit. An edit holds the engine lock from the
// track lookup to the change of the note; the search is one pass over the notes of each clip
// even in a looped clip, whose passes are found by arithmetic instead of being tried one by one.

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>

#include "api_arms.hpp"
#include "api_sheet.hpp"
#include "zunt/daw/engine.hpp"

namespace zunt::daw {

namespace {

constexpr double kFoundBefore = 0.01;  // a note is found this far before its start
constexpr double kFoundAfter = 0.01;   // and this far after its end
constexpr double kShortestTarget = 0.05;
constexpr double kEditShortestNote = 0.0625;
constexpr std::uint64_t kMostRepeats = 512;

enum EditOp : std::int64_t { kRemove = 0, kTranspose = 1, kMove = 2, kResize = 3, kAdd = 4 };

std::int64_t op_code(double x) {
    if (std::isnan(x)) return kRemove;
    if (x >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    if (x <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(x);
}

// The clip length an edit needs so that a note ending at `end` lies inside it.
void lengthen_to(Clip& clip, double end) {
    if (end > clip.length) clip.length = std::ceil(end / 4) * 4;
}

// A start inside a looped clip's sounding pass: later passes repeat the first.
double in_first_pass(const Clip& clip, double start) {
    if (const auto period = clip_loop(clip)) return std::fmod(start, *period);
    return start;
}

// The earliest pass of `clip` (its notes sounding from `clip.start + r × period`) in which
// `note` is under `beat`; none when it is under it in no pass. The offset grows with r, so the
// pass is estimated by division and then settled with the same sums a pass-by-pass search makes.
std::optional<std::uint64_t> pass_under(const Note& note, double beat, double clip_start,
                                        double period, std::uint64_t passes) {
    const double lo = note.start - kFoundBefore;
    const double hi = note.start + std::max(note.length, kShortestTarget) + kFoundAfter;
    const auto rel = [&](std::uint64_t r) {
        return beat - (clip_start + static_cast<double>(r) * period);
    };
    if (passes == 1 || period <= 0) {
        if (const double x = rel(0); lo <= x && x < hi) return 0;
        return std::nullopt;
    }
    // The first pass whose rel is below hi.
    const double guess = std::floor((beat - clip_start - hi) / period);
    std::uint64_t r = 0;
    if (guess > 0) r = guess >= static_cast<double>(passes) ? passes : static_cast<std::uint64_t>(guess);
    while (r > 0 && rel(r - 1) < hi) --r;
    while (r < passes && !(rel(r) < hi)) ++r;
    if (r >= passes || !(lo <= rel(r))) return std::nullopt;
    return r;
}

struct Found {
    std::size_t clip = 0;
    std::size_t note = 0;
};

// The first note of `key` under `beat`: clips in order, then passes, then notes.
std::optional<Found> find_note(const Track& track, std::uint8_t key, double beat) {
    for (std::size_t c = 0; c < track.clips.size(); ++c) {
        const Clip& clip = track.clips[c];
        const auto* content = std::get_if<NoteContent>(&clip.content);
        if (!content) continue;
        const auto period = clip_loop(clip);
        const std::uint64_t passes =
            period ? std::min<std::uint64_t>(
                         static_cast<std::uint64_t>(std::ceil(clip.length / *period)), kMostRepeats)
                   : 1;
        std::optional<std::uint64_t> best_pass;
        std::size_t best_note = 0;
        const auto& notes = content->notes.list();
        for (std::size_t i = 0; i < notes.size(); ++i) {
            if (notes[i].key != key) continue;
            const auto r = pass_under(notes[i], beat, clip.start, period.value_or(0), passes);
            if (r && (!best_pass || *r < *best_pass)) {
                best_pass = r;
                best_note = i;
                if (*r == 0) break;
            }
        }
        if (best_pass) return Found{c, best_note};
    }
    return std::nullopt;
}

// The note clip a new note at `beat` goes into, made as a one-bar "Pattern" when there is none.
Clip& clip_for_add(Track& track, double beat) {
    for (Clip& clip : track.clips)
        if (std::holds_alternative<NoteContent>(clip.content) && clip.start <= beat &&
            beat < clip.start + clip.length)
            return clip;
    track.clips.push_back(clip_new("Pattern", std::floor(beat / 4) * 4, 4));
    return track.clips.back();
}

void add_note(Track& track, std::uint8_t key, double beat, double value) {
    Clip& clip = clip_for_add(track, beat);
    const double rel = in_first_pass(clip, beat - clip.start);
    const double len = std::max(value, kEditShortestNote);
    lengthen_to(clip, rel + len);
    Note note;
    note.start = rel;
    note.length = len;
    note.velocity = 0.8f;
    note.pan = 0;
    note.cutoff = 0.5f;
    note.reso = 0.5f;
    note.key = key;
    std::get<NoteContent>(clip.content).notes.push_back(std::move(note));
}

// Changes the note found as `op` says; false for an operation that changes nothing.
bool change_note(Clip& clip, std::size_t at, std::int64_t op, std::uint8_t key, double value) {
    auto& notes = std::get<NoteContent>(clip.content).notes;
    switch (op) {
        case kRemove: notes.erase(notes.begin() + static_cast<std::ptrdiff_t>(at)); return true;
        case kTranspose: {
            const double k = static_cast<double>(key) + std::round(value);
            notes[at].key = static_cast<std::uint8_t>(std::clamp(std::isnan(k) ? 0.0 : k, 0.0, 127.0));
            return true;
        }
        case kMove: {
            Note& n = notes[at];
            const double start = n.start + value;
            n.start = in_first_pass(clip, std::isnan(start) || start < 0 ? 0.0 : start);
            lengthen_to(clip, n.start + n.length);
            return true;
        }
        case kResize: {
            Note& n = notes[at];
            n.length = std::isnan(value) || value < kEditShortestNote ? kEditShortestNote : value;
            lengthen_to(clip, n.start + n.length);
            return true;
        }
        default: return false;
    }
}

}  // namespace

DawResult sheet_geo(DawState& state, std::span<const DawValue> args) {
    const std::string options_text = arg_str(args, 0);
    const std::uint64_t page = arg_index(args, 1).index;
    const auto render = sheet_render_cached(state, options_text);
    if (page >= render->geometry.size()) return DawResult::of(DawValue::list({}));
    const bool landscape = parse_sheet_options(options_text).landscape;
    const SheetPageGeo& geo = render->geometry[page];
    std::vector<double> out;
    out.reserve(3 + geo.staves.size() * 14 + 1 + geo.notes.size() * 5);
    out.push_back(landscape ? 1400 : 990);
    out.push_back(landscape ? 990 : 1400);
    out.push_back(static_cast<double>(geo.staves.size()));
    for (const StaffGeo& s : geo.staves) {
        out.insert(out.end(), {static_cast<double>(s.track), s.s0, s.s1, s.x0, s.bar_width, s.top,
                               s.last_bottom, static_cast<double>(s.staves.size())});
        for (const SheetStaff& staff : s.staves)
            out.insert(out.end(), {static_cast<double>(staff.clef), staff.bottom_y,
                                   static_cast<double>(staff.bottom_step)});
    }
    out.push_back(static_cast<double>(geo.notes.size()));
    for (const NoteGeo& n : geo.notes)
        out.insert(out.end(),
                   {static_cast<double>(n.track), static_cast<double>(n.key), n.start, n.x, n.y});
    return DawResult::of(list_from_numbers(out));
}

DawResult sheet_edit(DawState& state, std::span<const DawValue> args) {
    const std::uint64_t track_index = arg_index(args, 0).index;
    const std::int64_t op = op_code(arg_num(args, 1));
    const auto key = static_cast<std::uint8_t>(std::clamp(arg_num(args, 2), 0.0, 127.0));
    const double beat = std::max(arg_num(args, 3), 0.0);
    const double value = arg_num(args, 4);
    bool changed = false;
    {
        DawEngine& engine = *state.output->engine;
        std::lock_guard hold(engine.lock);
        auto& tracks = engine.project.tracks;
        if (track_index >= tracks.size()) return DawResult::of(DawValue::num(0));
        Track& track = tracks[track_index];
        if (op == kAdd) {
            add_note(track, key, beat, value);
            changed = true;
        } else if (op >= kRemove && op <= kResize) {
            if (const auto found = find_note(track, key, beat))
                changed = change_note(track.clips[found->clip], found->note, op, key, value);
        }
    }
    if (!changed) return DawResult::of(DawValue::num(0));
    mark(state);
    return DawResult::of(DawValue::num(1));
}

}  // namespace zunt::daw
