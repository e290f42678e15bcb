// The bodies of the clipboard builtins: the clip clipboard (copies of clips kept in the state,
// pasted into any track that suits them) and the desktop's text clipboard.
#include <algorithm>

#include "api_song.hpp"
#include "zunt/common/lossy_utf8.hpp"

namespace zunt::daw {
namespace {

bool audio_clip(const Clip& clip) {
    return std::holds_alternative<AudioContent>(clip.content);
}

// Returns the number of entries afterwards. The clearing asked for by argument 2 comes before the
// lookup, so a copy that finds no clip still empties the clipboard.
DawResult daw_clipboard_copy(DawCall& c) {
    auto& entries = c.state.clip_clipboard;
    if (arg_num(c.args, 2) > 0.5) entries.clear();
    std::optional<ClipboardEntry> entry;
    {
        // The lock covers the lookup and the copying of the clip, which is project data; the
        // entries belong to the state and are changed outside it.
        std::lock_guard hold(c.engine.lock);
        if (const Clip* clip = clip_arg(c.engine.project, c.args))
            entry = ClipboardEntry{arg_index(c.args, 0).index, *clip};
    }
    if (entry) entries.push_back(std::move(*entry));
    return num(static_cast<double>(entries.size()));
}

DawResult daw_clipboard_count(DawCall& c) {
    return num(static_cast<double>(c.state.clip_clipboard.size()));
}

// The numbers are source track, start, length and 1 for audio, in that order. An index past the
// end gives an empty list.
DawResult daw_clipboard_info(DawCall& c) {
    const std::uint64_t i = arg_index(c.args, 0).index;
    const auto& entries = c.state.clip_clipboard;
    if (i >= entries.size()) return DawResult::of(DawValue::list({}));
    const ClipboardEntry& e = entries[i];
    const double info[] = {static_cast<double>(e.source_track), e.clip.start, e.clip.length,
                           audio_clip(e.clip) ? 1.0 : 0.0};
    return DawResult::of(list_from_numbers(info));
}

// Pastes a copy and keeps the entry, so one entry can be pasted many times.
DawResult daw_clipboard_paste(DawCall& c) {
    const std::uint64_t i = arg_index(c.args, 0).index;
    const auto& entries = c.state.clip_clipboard;
    if (i >= entries.size()) return num(-1);
    Clip copy = entries[i].clip;
    copy.start = std::max(arg_num(c.args, 2), 0.0);
    // `std::max` returns its first argument when that is NaN, so the line above lets it through.
    if (!(copy.start >= 0)) copy.start = 0;  // not a number
    double index = -1;
    {
        std::lock_guard hold(c.engine.lock);
        Track* track = track_arg(c.engine.project, c.args, 1);
        // Audio clips go to audio tracks and note clips to the others; the two sides must agree.
        if (track && audio_clip(copy) == (track->kind == TrackKind::Audio)) {
            track->clips.push_back(std::move(copy));
            index = static_cast<double>(track->clips.size() - 1);
        }
    }
    if (index >= 0) mark(c.state);
    return num(index);
}

// Opens the clipboard on first use and keeps it in the state, which owns it. A failed open leaves
// the pointer null, so the next call tries again.
platform::TextClipboard* desktop(DawState& state) {
    if (!state.desktop_clipboard && state.open_clipboard)
        state.desktop_clipboard = state.open_clipboard();
    return state.desktop_clipboard.get();
}

DawResult daw_clipboard_set(DawCall& c) {
    const std::string text = arg_str(c.args, 0);
    platform::TextClipboard* clipboard = desktop(c.state);
    return flag(clipboard && clipboard->set(text));
}

// No clipboard and no text both read as an empty string. Latin-1 bytes are converted, so E9
// becomes C3 A9; other bytes are taken as UTF-8 with invalid ones replaced.
DawResult daw_clipboard_get(DawCall& c) {
    platform::TextClipboard* clipboard = desktop(c.state);
    auto text = clipboard ? clipboard->get() : std::nullopt;
    if (!text) return DawResult::of(DawValue::str({}));
    return DawResult::of(
        DawValue::str(text->latin1 ? latin1_utf8(text->bytes) : lossy_utf8(text->bytes)));
}

constexpr DawArmEntry kClipboardArms[] = {
    {"daw_clipboard_copy", daw_clipboard_copy}, {"daw_clipboard_count", daw_clipboard_count},
    {"daw_clipboard_info", daw_clipboard_info}, {"daw_clipboard_paste", daw_clipboard_paste},
    {"daw_clipboard_set", daw_clipboard_set},   {"daw_clipboard_get", daw_clipboard_get},
};

}  // namespace

std::span<const DawArmEntry> clipboard_arms() {
    return kClipboardArms;
}

}  // namespace zunt::daw
