// "daw_arr_struct_scan" and "daw_arr_struct_apply": the riff statements of lead tracks and the
// repeating pages of other melodic clips, reported, and acted on: page clips rebuilt from their
// page with turns and accents, each riff statement made one clip of its length, and a proposed
// repeat added with a turn at its end.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <variant>

#include "api_arms.hpp"
#include "api_fix.hpp"
#include "engine_hold.hpp"
#include "structure/bar_fingerprint.hpp"
#include "structure/riff_structure.hpp"
#include "theory/theory_text.hpp"

namespace zunt::daw {
namespace {

constexpr double kStatementEarly = 0.000001;
constexpr double kPeriodScore = 0.3;  // a riff stretched to its statement repeats this page

std::string statements_text(const RiffFinding& riff) {
    std::string text;
    for (const RiffStatement& s : riff.statements) {
        if (!text.empty()) text += "; ";
        text += fmt::format("{} bars at bar {}{}", s.bars,
                            static_cast<std::int64_t>(std::floor(s.start / 4)) + 1,
                            s.repeat ? " (a repeat of the first)" : "");
    }
    return fmt::format("the riff gets {} statement(s): {}", riff.statements.size(), text);
}

void add_record(DawList& out, std::size_t track, double clip, std::string label,
                std::string_view kind, std::string text) {
    out.push_back(DawValue::num(static_cast<double>(track)));
    out.push_back(DawValue::num(clip));
    out.push_back(DawValue::str(std::move(label)));
    out.push_back(DawValue::str(std::string(kind)));
    out.push_back(DawValue::str(std::move(text)));
}

// A page clip's notes laid down again from its page; 1 when the clip was rebuilt.
std::size_t apply_page(std::vector<Track>& tracks, std::size_t t, const PageFinding& page) {
    if (t >= tracks.size() || page.clip >= tracks[t].clips.size()) return 0;
    auto* content = std::get_if<NoteContent>(&tracks[t].clips[page.clip].content);
    if (!content || content->notes.empty()) return 0;
    const std::vector<NoteEvent> events = stored_note_events(content->notes);
    const auto seed = static_cast<std::uint32_t>(page.clip) + 31u * static_cast<std::uint32_t>(t);
    content->notes = notes_from_events(page_repeat_events(
        events, page.period, page.start_bar, seed, 4.0 * static_cast<double>(page.clip_bars)));
    return 1;
}

// The events of a statement `bars` bars long made from a group whose events are `events`:
// cut short, or stretched by repeating the group's page.
std::vector<NoteEvent> fit_statement(std::span<const NoteEvent> events, std::size_t group_bars,
                                     std::size_t bars, std::size_t track) {
    const double span = 4.0 * static_cast<double>(bars);
    if (bars < group_bars) {
        std::vector<NoteEvent> kept;
        for (NoteEvent e : events)
            if (e.start < span - kStatementEarly) {
                if (e.length > span - e.start) e.length = span - e.start;
                kept.push_back(e);
            }
        return kept;
    }
    std::size_t period = std::min<std::size_t>(std::max<std::size_t>(group_bars, 1), 8);
    std::size_t start_bar = 0;
    if (const auto choice = best_section_period(events, group_bars);
        choice && choice->score >= kPeriodScore)
        period = choice->period, start_bar = choice->start_bar;
    return page_repeat_events(events, period, start_bar, static_cast<std::uint32_t>(track), span);
}

// A repeat of a statement whose events are `source`, `bars` bars long, with a turn at its end:
// every third off-beat note of the last bar left out and the last note an octave up.
std::vector<NoteEvent> turned_repeat(std::span<const NoteEvent> source, std::size_t bars) {
    const double span = 4.0 * static_cast<double>(bars);
    std::vector<NoteEvent> kept;
    for (const NoteEvent& e : source)
        if (e.start < span - kStatementEarly) kept.push_back(e);
    std::vector<NoteEvent> out;
    out.reserve(kept.size());
    for (std::size_t k = 0; k < kept.size(); ++k) {
        const NoteEvent& e = kept[k];
        if (e.start >= span - 4 && (k + 1) % 3 == 0 && e.start - std::floor(e.start) > 0.01)
            continue;
        out.push_back(e);
    }
    if (!out.empty() && out.back().key < 116)
        out.back().key = static_cast<std::uint8_t>(out.back().key + 12);
    return out;
}

// The lead track rewritten so that each statement is one clip of its length; the number of
// clips made.
std::size_t apply_riff(std::vector<Track>& tracks, std::size_t t, const RiffFinding& riff) {
    if (t >= tracks.size()) return 0;
    Track& track = tracks[t];
    const std::string base = track.clips.empty() ? "Riff" : track.clips.front().name;
    std::vector<std::vector<NoteEvent>> group_events;
    for (const RiffGroup& g : riff.groups)
        group_events.push_back(clip_window_events(track.clips, g.clips, g.start, g.end, g.start));
    std::vector<std::optional<std::vector<NoteEvent>>> settled(riff.groups.size());
    std::vector<std::size_t> removed;
    std::vector<Clip> made;
    const auto make = [&](double start, std::size_t bars, std::span<const NoteEvent> events) {
        Clip clip = clip_new(base, start, 4.0 * static_cast<double>(bars));
        clip.content = NoteContent{notes_from_events(events)};
        made.push_back(std::move(clip));
    };
    for (const RiffStatement& s : riff.statements) {
        if (s.group >= riff.groups.size()) continue;
        const RiffGroup& group = riff.groups[s.group];
        if (s.repeat) {
            const auto& source = settled[s.group] ? *settled[s.group] : group_events[s.group];
            make(s.start, s.bars, turned_repeat(source, s.bars));
            continue;
        }
        const auto group_bars = static_cast<std::size_t>(
            std::max<std::int64_t>(round_whole((group.end - group.start) / 4), 0));
        if (s.bars == group_bars) {
            settled[s.group] = group_events[s.group];
            continue;
        }
        settled[s.group] = fit_statement(group_events[s.group], group_bars, s.bars, t);
        removed.insert(removed.end(), group.clips.begin(), group.clips.end());
        make(group.start, s.bars, *settled[s.group]);
    }
    std::ranges::sort(removed, std::greater<>());
    removed.erase(std::unique(removed.begin(), removed.end()), removed.end());
    for (const std::size_t c : removed)
        if (c < track.clips.size())
            track.clips.erase(track.clips.begin() + static_cast<std::ptrdiff_t>(c));
    const std::size_t count = made.size();
    for (Clip& clip : made) track.clips.push_back(std::move(clip));
    return count;
}

std::uint64_t mode_arg(std::span<const DawValue> args) {
    return arg_index(args, 0).index;
}

}  // namespace

DawResult arr_struct_scan(DawState&, DawEngine& e, std::span<const DawValue> args) {
    const std::uint64_t mode = mode_arg(args);
    DawList out;
    EngineHold hold(e);
    for (const StructureFinding& f : riff_structure_scan(e.project.tracks, mode)) {
        if (const auto* riff = std::get_if<RiffFinding>(&f.what)) {
            add_record(out, f.track, -1, riff->track_name, "riff", statements_text(*riff));
        } else if (const auto* page = std::get_if<PageFinding>(&f.what)) {
            add_record(out, f.track, static_cast<double>(page->clip), page->label, "pages",
                       fmt::format("{} bars become a {}-bar page repeated, turning every 4th and "
                                   "8th time ({}% alike now)",
                                   page->clip_bars, page->period, round_whole(page->score * 100)));
        } else {
            const auto& note = std::get<ClipNote>(f.what);
            add_record(out, f.track, static_cast<double>(note.clip), note.label, "skip",
                       note.message);
        }
    }
    return DawResult::of(DawValue::list(std::move(out)));
}

DawResult arr_struct_apply(DawState& state, DawEngine& e, std::span<const DawValue> args) {
    const std::uint64_t mode = mode_arg(args);
    std::size_t count = 0;
    {
        EngineHold hold(e);
        auto& tracks = e.project.tracks;
        for (const StructureFinding& f : riff_structure_scan(tracks, mode)) {
            if (const auto* riff = std::get_if<RiffFinding>(&f.what))
                count += apply_riff(tracks, f.track, *riff);
            else if (const auto* page = std::get_if<PageFinding>(&f.what))
                count += apply_page(tracks, f.track, *page);
        }
    }
    if (count > 0) mark(state);
    return num(static_cast<double>(count));
}

}  // namespace zunt::daw
