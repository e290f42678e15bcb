// The bodies of the note builtins: the notes of a note clip as a flat list of seven numbers per
// note (start, length, key, velocity, pan, cutoff, reso), single notes by index, and the batch
// edits of a piano roll that recompute a selection from the values it had when a drag began.
//
// No stored note field ever becomes NaN or infinite, since the project document could not be read
// back: a list item that is not a finite number reads as a non-number, and a computed value that
// is not finite leaves its field as it was.
#include <algorithm>
#include <cmath>

#include "api_song.hpp"

namespace zunt::daw {
namespace {

// The item as a number when it is a finite one.
std::optional<double> finite_item(const DawValue& item) {
    const double* x = item.as_num();
    return x && std::isfinite(*x) ? std::optional(*x) : std::nullopt;
}

// Argument `at` as numbers, 0 for every item that is not a finite number; empty when it is no list.
std::vector<double> finite_list(std::span<const DawValue> args, std::size_t at) {
    std::vector<double> out;
    const DawList* list = at < args.size() ? args[at].as_list() : nullptr;
    if (!list) return out;
    out.reserve(list->size());
    for (const DawValue& item : *list) out.push_back(finite_item(item).value_or(0.0));
    return out;
}

std::uint8_t key_of(double x) {
    return static_cast<std::uint8_t>(std::clamp(x, 0.0, 127.0));
}
float unit(double x) {
    return static_cast<float>(std::clamp(x, 0.0, 1.0));
}
float velocity_of(double x) {
    return static_cast<float>(std::clamp(x, 0.01, 1.0));
}
float pan_of(double x) {
    return static_cast<float>(std::clamp(x, -1.0, 1.0));
}

// Stores a computed value unless it is not finite.
void store(double& field, double value) {
    if (std::isfinite(value)) field = value;
}

DawResult daw_clip_notes(DawCall& c) {
    return read_locked(c, [&](DawEngine& e) {
        DawList out;
        if (const auto* notes = notes_arg(e.project, c.args)) {
            out.reserve(notes->size() * 7);
            for (const Note& n : *notes)
                for (double x : {n.start, n.length, static_cast<double>(n.key),
                                 static_cast<double>(n.velocity), static_cast<double>(n.pan),
                                 static_cast<double>(n.cutoff), static_cast<double>(n.reso)})
                    out.push_back(DawValue::num(x));
        }
        return DawResult::of(DawValue::list(std::move(out)));
    });
}

// One note from a chunk of 4 to 7 list items.
Note note_from_items(std::span<const DawValue> items) {
    auto item = [&](std::size_t i) { return finite_item(items[i]); };
    Note n;
    n.start = std::max(item(0).value_or(0.0), 0.0);
    n.length = std::max(item(1).value_or(0.02), 0.02);
    n.key = key_of(item(2) ? std::round(*item(2)) : 0.0);
    n.velocity = velocity_of(item(3).value_or(0.0));
    if (items.size() == 7) {
        n.pan = pan_of(item(4).value_or(0.0));
        n.cutoff = unit(item(5).value_or(0.0));
        n.reso = unit(item(6).value_or(0.0));
    }
    return n;
}

DawResult daw_clip_set_notes(DawCall& c) {
    const DawList* list = c.args.size() >= 3 ? c.args[2].as_list() : nullptr;
    if (!list) return num(0);
    std::vector<Note> built;
    built.reserve(list->size() / 7 + 1);
    const std::span<const DawValue> items(*list);
    for (std::size_t at = 0; at < items.size(); at += 7) {
        const auto chunk = items.subspan(at, std::min<std::size_t>(7, items.size() - at));
        if (chunk.size() >= 4) built.push_back(note_from_items(chunk));
    }
    std::lock_guard hold(c.engine.lock);
    auto* notes = notes_arg(c.engine.project, c.args);
    if (!notes) return num(0);
    notes->swap(built);
    mark(c.state);
    return num(1);
}

DawResult daw_note_add(DawCall& c) {
    Note n;
    n.start = std::max(arg_num(c.args, 2), 0.0);
    n.length = std::max(arg_num(c.args, 3), 0.03);
    n.key = key_of(arg_num(c.args, 4));
    n.velocity = velocity_of(arg_num(c.args, 5));
    std::lock_guard hold(c.engine.lock);
    auto* notes = notes_arg(c.engine.project, c.args);
    if (!notes) return num(-1);
    notes->push_back(std::move(n));
    mark(c.state);
    return num(static_cast<double>(notes->size() - 1));
}

void set_note_field(Note& n, std::string_view key, double v) {
    if (key == "start") n.start = std::max(v, 0.0);
    if (key == "len") n.length = std::max(v, 0.03);
    if (key == "key") n.key = key_of(v);
    if (key == "vel") n.velocity = velocity_of(v);
    if (key == "pan") n.pan = pan_of(v);
    if (key == "cutoff") n.cutoff = unit(v);
    if (key == "reso") n.reso = unit(v);
}

DawResult daw_note_set(DawCall& c) {
    const std::uint64_t index = arg_index(c.args, 2).index;
    const std::string key = arg_str(c.args, 3);
    const double value = arg_num(c.args, 4);
    return change(c, true, [&](DawEngine& e) {
        auto* notes = notes_arg(e.project, c.args);
        if (notes && index < notes->size()) set_note_field((*notes)[index], key, value);
    });
}

DawResult daw_note_remove(DawCall& c) {
    const std::uint64_t index = arg_index(c.args, 2).index;
    return change(c, true, [&](DawEngine& e) {
        auto* notes = notes_arg(e.project, c.args);
        if (notes && index < notes->size())
            notes->erase(notes->begin() + static_cast<std::ptrdiff_t>(index));
    });
}

DawResult daw_notes_apply(DawCall& c) {
    const std::string mode = arg_str(c.args, 2);
    const std::vector<double> picks = finite_list(c.args, 3);
    const std::vector<double> s = finite_list(c.args, 4);  // start, key per note before the edit
    const std::vector<double> l = finite_list(c.args, 5);  // length per note before the edit
    const double a = arg_num(c.args, 6);
    const double b = arg_num(c.args, 7);
    return change(c, true, [&](DawEngine& e) {
        auto* notes = notes_arg(e.project, c.args);
        if (!notes) return;
        for (double pick : picks) {
            const std::uint64_t i = saturating_index(pick);
            if (i >= notes->size()) continue;
            Note& n = (*notes)[i];
            // 2i + 1 stays exact: i is below the note count.
            const bool has_s = 2 * i + 1 < s.size();
            const bool has_start = 2 * i < s.size();
            const bool has_l = i < l.size();
            if (mode == "move" && has_s) {
                store(n.start, std::max(s[2 * i] + a, 0.0));
                const double key = s[2 * i + 1] + b;
                if (std::isfinite(key)) n.key = key_of(key);
            } else if (mode == "resize" && has_l) {
                store(n.length, std::max({l[i] + a, b, 0.03}));
            } else if (mode == "stretch" && has_l && has_start) {
                store(n.start, std::max((s[2 * i] - a) * b + a, 0.0));
                store(n.length, std::max(l[i] * b, 0.06));
            }
        }
    });
}

constexpr DawArmEntry kNoteArms[] = {
    {"daw_clip_notes", daw_clip_notes},   {"daw_clip_set_notes", daw_clip_set_notes},
    {"daw_note_add", daw_note_add},       {"daw_note_set", daw_note_set},
    {"daw_note_remove", daw_note_remove}, {"daw_notes_apply", daw_notes_apply},
};

}  // namespace

std::span<const DawArmEntry> note_arms() {
    return kNoteArms;
}

}  // namespace zunt::daw
