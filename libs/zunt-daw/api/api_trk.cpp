// The "daw_trk_" builtins. The engine lock is held to copy what the view needs, for the whole of
// a cell edit, and to copy the names, colours and tempo a sheet shows; unrolling, laning, pages and
// files come after it is released.

#include "api_trk.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <utility>

#include "api_arms.hpp"
#include "api_trk_export.hpp"
#include "interchange/page_markup.hpp"
#include "notation/tracker_sheet.hpp"
#include "interchange/tracker_view.hpp"
#include "notation/pdf_print.hpp"
#include "page_files.hpp"
#include "zunt/daw/engine.hpp"

namespace zunt::daw {

namespace {

// Answers script calls about the tracker from a shared snapshot: the dispatcher fetches the
// current view, then hands it to one handler. Reading handlers flatten parts of the view into
// lists of numbers, while a cell edit uses the view only to find notes and changes the live
// project under the engine lock. The clip and note indices in the view may be out of date by then,
// so the edit checks their ranges again. The constants here cap the rows, channels and slots one
// call may ask for.
constexpr std::uint64_t kPageRowLimit = 256;
constexpr std::uint64_t kPageChannelLimit = 64;
constexpr std::uint64_t kRingSlotLimit = 128;

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    std::uint64_t out = 0;
    // A sum past 64 bits becomes the largest value instead of wrapping round to a low channel
    // index.
    return __builtin_add_overflow(a, b, &out) ? ~std::uint64_t{0} : out;
}

// Truncation toward zero that saturates, with NaN as 0.
std::int64_t saturating_int(double x) {
    // NaN has to go first: it fails both comparisons below, and casting it to an integer is
    // undefined.
    if (std::isnan(x)) return 0;
    if (x <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    // 2^63 is exact as a double but one more than the largest int64, so the test is >=, and
    // equality saturates too.
    if (x >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(x);
}

// Writes two numbers per channel, track then lane, in view order. A pair's position is the channel
// index that trk_set expects.
DawResult trk_channels(const TrackerView& view) {
    DawList out;
    out.reserve(view.channels.size() * 2);
    for (const TrackerChannel& c : view.channels) {
        out.push_back(DawValue::num(static_cast<double>(c.track)));
        out.push_back(DawValue::num(static_cast<double>(c.lane)));
    }
    return DawResult::of(DawValue::list(std::move(out)));
}

// Takes start, rows, rows per beat, first channel and channel count, and returns key, velocity and
// state for each cell in the order tracker_grid gives them.
DawResult trk_page(const TrackerView& view, std::span<const DawValue> args) {
    const double start = arg_num(args, 0);
    const std::uint64_t rows = std::min(arg_index(args, 1).index, kPageRowLimit);
    const double rows_per_beat = std::clamp(arg_num(args, 2), 1.0, 16.0);
    const std::uint64_t first = arg_index(args, 3).index;
    // Capped before the vector below is sized from it, so a huge count cannot ask for a huge
    // allocation.
    const std::uint64_t count = std::min(arg_index(args, 4).index, kPageChannelLimit);
    std::vector<std::size_t> wanted(count);
    for (std::uint64_t i = 0; i < count; ++i) wanted[i] = saturating_add(first, i);
    const std::vector<GridCell> cells =
        tracker_grid(view.channels, rows, wanted, start, rows_per_beat);
    DawList out;
    out.reserve(cells.size() * 3);
    for (const GridCell& cell : cells) {
        // Scales 0..1 to 0..127: 0.8 gives 101.6 and so 102. NaN passes through both round and
        // clamp, which is why it is tested again when the value is stored.
        const float velocity = std::clamp(std::round(cell.velocity * 127.0f), 0.0f, 127.0f);
        out.push_back(DawValue::num(static_cast<double>(cell.key)));
        out.push_back(DawValue::num(std::isnan(velocity) ? 0.0 : velocity));
        out.push_back(DawValue::num(cell.state));
    }
    return DawResult::of(DawValue::list(std::move(out)));
}

// Divides a stretch of one track into slots and gives the loudest velocity starting in each, 0
// where nothing starts. With start 8, span 4 and 16 slots, a note at 9.5 lands in slot 6 (1.5 / 4
// * 16).
DawResult trk_ring(const TrackerView& view, std::span<const DawValue> args) {
    const std::uint64_t track = arg_index(args, 0).index;
    const double start = arg_num(args, 1);
    // A zero or negative span becomes 0.25, as the slot formula divides by it.
    const double span = std::max(arg_num(args, 2), 0.25);
    const std::uint64_t slots =
        std::clamp<std::uint64_t>(arg_index(args, 3).index, 1, kRingSlotLimit);
    std::vector<double> out(slots, 0.0);
    for (const TrackerChannel& channel : view.channels) {
        if (channel.track != track) continue;
        // The binary search needs the events that ended before the window to come first in the
        // channel; the loop after it relies on ascending starts to stop early.
        auto it =
            std::partition_point(channel.events.begin(), channel.events.end(),
                                 [&](const TrackerEvent& e) { return !(e.end > start - 1e-9); });
        for (; it != channel.events.end() && !(it->start >= start + span); ++it) {
            // A note already sounding when the window opens is passed over, since only starts are
            // marked.
            if (!(it->start >= start - 1e-9)) continue;
            const double at = std::floor((it->start - start) / span * static_cast<double>(slots));
            // A start up to 1e-9 before the window floors to -1, and goes to slot 0 instead of
            // being cast to unsigned.
            const std::uint64_t slot = at > 0 ? static_cast<std::uint64_t>(at) : 0;
            // Rounding can put a start just short of the window's end at slots itself, hence the
            // bound. Lanes of the same track share the slots, so the louder note wins.
            if (slot < slots) out[slot] = std::max(out[slot], static_cast<double>(it->velocity));
        }
    }
    return DawResult::of(list_from_numbers(out));
}

// Clears the notes that start in a cell of a channel and, for a key 0..127, writes one note.
DawResult trk_set(DawState& state, const TrackerView& view, std::span<const DawValue> args) {
    const std::uint64_t channel_index = arg_index(args, 0).index;
    if (channel_index >= view.channels.size()) return num(0);
    const TrackerChannel& channel = view.channels[channel_index];
    const double row_start = arg_num(args, 1);
    const double row_length = std::max(arg_num(args, 2), 0.01);
    // Fractions are cut, so 60.9 is key 60. Huge values saturate outside 0..127 and so only clear
    // the cell, as -1 does.
    const std::int64_t key = saturating_int(arg_num(args, 3));
    const double velocity = arg_num(args, 4);
    const double asked_length = arg_num(args, 5);
    const double note_length = asked_length > 0 ? asked_length : row_length;

    bool changed = false;
    {
        DawEngine& engine = *state.output->engine;
        std::lock_guard hold(engine.lock);
        Project& project = engine.project;
        // The view was taken under an earlier hold of the lock, so the track may have gone since.
        if (channel.track >= project.tracks.size()) return num(0);
        Track& track = project.tracks[channel.track];
        if (track.kind == TrackKind::Audio) return num(0);

        // Pairs of clip index and note index. Both edges of the cell are shifted by the same 1e-6,
        // so a start belongs to one of two adjoining rows: for row 2 of length 0.25, from 1.999999
        // up to but not including 2.249999.
        std::vector<std::pair<std::uint64_t, std::int64_t>> doomed;
        for (const TrackerEvent& e : channel.events)
            if (e.note >= 0 && e.start >= row_start - 1e-6 &&
                e.start < row_start + row_length - 1e-6)
                doomed.emplace_back(e.clip, e.note);
        // Duplicates must go, because erasing the same index twice would also remove the note that
        // moved into its place.
        std::sort(doomed.begin(), doomed.end());
        doomed.erase(std::unique(doomed.begin(), doomed.end()), doomed.end());
        // Runs from the highest index down, so an erase does not shift the ones still to come: of
        // notes 2 and 5 in a clip, 5 goes first.
        for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) {
            if (it->first >= track.clips.size()) continue;
            auto* content = std::get_if<NoteContent>(&track.clips[it->first].content);
            const auto note = static_cast<std::uint64_t>(it->second);
            if (!content || note >= content->notes.size()) continue;
            content->notes.erase(content->notes.begin() + static_cast<std::ptrdiff_t>(note));
        }
        changed = !doomed.empty();

        // The cast turns a negative key into a huge number, so one comparison checks both ends of
        // the range.
        if (static_cast<std::uint64_t>(key) <= 127) {
            Clip* target = nullptr;
            // The first note clip that covers the row start takes the note, even when others
            // overlap it.
            for (Clip& clip : track.clips)
                if (std::holds_alternative<NoteContent>(clip.content) &&
                    clip.start - 1e-9 <= row_start && row_start < clip.start + clip.length - 1e-9) {
                    target = &clip;
                    break;
                }
            if (!target) {
                // With no clip there, a new one is made on a multiple of 4: a row start of 9.5
                // gives 8.
                track.clips.push_back(clip_new("Pattern", std::floor(row_start / 4) * 4, 4));
                // Taken after push_back, which may move the clips in memory.
                target = &track.clips.back();
            }
            double position = row_start - target->start;
            // Folds the position into the loop's first pass: in a clip at 8 with a loop of 2, row
            // 13 is 5 into the clip and is stored at 1.
            if (target->loop_length >= 0.25 && target->loop_length < target->length)
                position = std::fmod(position, target->loop_length);
            Note note;
            note.start = position;
            note.length = note_length;
            // The lower bound keeps a velocity of 0 from storing a silent note; 100 becomes about
            // 0.79.
            note.velocity = static_cast<float>(std::clamp(velocity / 127.0, 0.02, 1.0));
            note.key = static_cast<std::uint8_t>(key);
            std::get<NoteContent>(target->content).notes.push_back(std::move(note));
            changed = true;
        }
    }
    if (!changed) return num(0);
    mark(state);
    return num(1);
}

// Writes the HTML pages in every successful export that has pages, and the PDF only on request;
// returns the names of the files made.
DawResult trk_pdf(DawState& state, const TrackerView& view, std::span<const DawValue> args) {
    const std::string folder = arg_str(args, 0);
    const std::string stem = arg_str(args, 1);
    const TrackerSheetOptions options = parse_tracker_sheet_options(arg_str(args, 2));
    const std::string fonts_folder = arg_str(args, 3);
    const std::string formats = arg_str(args, 4);

    TrackerSheetSong song;
    {
        DawEngine& engine = *state.output->engine;
        std::lock_guard hold(engine.lock);
        song = tracker_sheet_song(engine.project);
    }
    const TrackerSheet sheet = draw_tracker_sheet(song, view, options);
    // Checked before the folder is made, so a refused sheet leaves nothing on disk.
    if (sheet.refused_pages > 0)
        return DawResult::fail(
            fmt::format("the tracker sheet would have {} pages; print fewer with from= and to=",
                        sheet.refused_pages));
    if (sheet.pages.empty()) {
        state.status = "Export Tracker: nothing to print (no notes in that range)";
        return DawResult::of(DawValue::list({}));
    }
    if (auto made = make_folder(folder); !made) return DawResult::fail(made.error());
    const std::string css = font_faces_css(read_page_fonts(fonts_folder));
    const std::string title = options.title.empty() ? song.name : options.title;
    const std::string html = stem + ".html";
    if (auto ok =
            write_named(folder, html, print_pages_html(title, sheet.pages, options.landscape, css));
        !ok)
        return DawResult::fail(ok.error());
    DawList out{DawValue::str(html)};
    // A case-sensitive substring search, so "html,pdf" asks for the PDF and "PDF" does not.
    if (formats.find("pdf") != std::string::npos) {
        const std::string pdf = stem + ".pdf";
        // Prints the HTML file just written, so that step must come first. A failure here is no
        // error: the list holds the HTML name alone and the status gives the reason.
        if (auto ok = print_html_to_pdf(in_folder(folder, html), in_folder(folder, pdf)); !ok) {
            state.status = fmt::format("Tracker pages written, but the PDF failed: {}", ok.error());
            return DawResult::of(DawValue::list(std::move(out)));
        }
        out.push_back(DawValue::str(pdf));
    }
    state.status = fmt::format("Export Tracker: {} page(s) in {}", sheet.pages.size(), folder);
    return DawResult::of(DawValue::list(std::move(out)));
}

}  // namespace

std::shared_ptr<const TrackerView> tracker_view_current(DawState& state) {
    // An owning copy, so the engine outlives the build below.
    const std::shared_ptr<DawEngine> engine = state.output->engine;
    TrackerViewSource source;
    std::uint64_t edits = 0;
    {
        std::lock_guard hold(engine->lock);
        // Read under the same hold as the source copy, so the count matches the data it labels.
        edits = state.revision + engine->change_counter;
        // The engine is compared as well, since another one could reach the same count.
        if (state.tracker_view && state.tracker_view_engine == engine.get() &&
            state.tracker_view_edits == edits)
            return state.tracker_view;
        source = tracker_view_source(engine->project);
    }
    auto view = std::make_shared<const TrackerView>(tracker_view_build(source));
    state.tracker_view = view;
    state.tracker_view_engine = engine.get();
    // Stores the count from before the build, so an edit made meanwhile causes a rebuild on the
    // next call.
    state.tracker_view_edits = edits;
    return view;
}

DawResult daw_trk_dispatch(DawState& state, std::string_view name, std::span<const DawValue> args) {
    // The export renders from its own snapshot of the project, not from the view.
    if (name == "daw_trk_export") return daw_trk_export_call(state, args);
    // Fetched before the name is looked at, so even an unknown name may cost a rebuild.
    const std::shared_ptr<const TrackerView> view = tracker_view_current(state);
    if (name == "daw_trk_channels") return trk_channels(*view);
    if (name == "daw_trk_length") return num(view->length);
    if (name == "daw_trk_page") return trk_page(*view, args);
    if (name == "daw_trk_ring") return trk_ring(*view, args);
    if (name == "daw_trk_set") return trk_set(state, *view, args);
    if (name == "daw_trk_pdf") return trk_pdf(state, *view, args);
    return unknown_builtin(name);
}

}  // namespace zunt::daw
