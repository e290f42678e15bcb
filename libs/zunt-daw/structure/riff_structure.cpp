/*
 * Finds what repeats in the melodic tracks of a song, and lays a page of notes out again at a
 * wanted length. The scan reads tracks in parallel into one slot per track: a track classed as
 * lead keeps its events for the riff statements, another has its clips tested for a page. A
 * sequential pass then turns the slots into findings in track order and builds the song-wide frame
 * when a lead track first needs it. The event builders at the end work from their arguments alone.
 * Positions are in beats, 4 to a bar.
 */
#include "structure/riff_structure.hpp"

#include <fmt/format.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numeric>

#include "arrange.hpp"
#include "structure/bar_fingerprint.hpp"
#include "theory/clip_analysis.hpp"
#include "theory/theory_text.hpp"

namespace zunt::daw {
namespace {

constexpr double kRiffEarly = 0.000001;  // a start this much before a bound counts as on it
constexpr double kPageAlike = 0.45;      // a clip at least this alike with itself has a page
constexpr double kShortestPageNote = 0.03;

bool loops_on_its_own(const Clip& clip) {
    return clip.loop_length >= 0.25;
}

// A group's length in bars as a statement takes it: at least 1; from 5 bars on a whole number
// of 8-bar phrases, at most 32.
std::size_t statement_bars(double start, double end) {
    const std::int64_t n = round_whole((end - start) / 4);
    if (n < 1) return 1;
    if (n < 5) return static_cast<std::size_t>(n);
    if (n >= 32) return 32;
    // Integer division rounds up to the next multiple of 8: 19 beats round to 5 bars and give 8,
    // 80 beats are 20 bars and give 24.
    return static_cast<std::size_t>((n + 7) / 8 * 8);
}

// The statements of the riff of a lead track; none without note clips.
std::optional<RiffFinding> riff_statements(const Track& track,
                                           std::span<const std::vector<NoteEvent>> clip_events,
                                           std::size_t song_bars,
                                           std::span<const double> peak_starts) {
    std::vector<std::size_t> order;
    for (std::size_t c = 0; c < track.clips.size(); ++c)
        if (std::holds_alternative<NoteContent>(track.clips[c].content)) order.push_back(c);
    // Past this point there is at least one group, and so at least one statement, which the
    // front() call below relies on.
    if (order.empty()) return std::nullopt;
    std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) {
        return track.clips[a].start < track.clips[b].start;
    });

    RiffFinding found;
    found.track_name = track.name;
    for (const std::size_t c : order) {
        const Clip& clip = track.clips[c];
        const double end = clip.start + clip.length;
        // The gap is measured from the furthest end so far, and exactly 4 beats still joins. With
        // a group ending at 19, a clip at 23 joins it and one at 24 opens a new group.
        if (!found.groups.empty() && clip.start <= found.groups.back().end + 4) {
            RiffGroup& g = found.groups.back();
            // A clip that starts later can end earlier, inside a longer one, so the end must not
            // move back.
            g.end = std::max(g.end, end);
            g.clips.push_back(c);
        } else {
            found.groups.push_back({clip.start, end, {c}});
        }
    }

    // A group weighs the sum of velocity times length over the notes that start inside it: 16
    // notes of half a beat at velocity 0.9 weigh 7.2.
    std::vector<double> weight(found.groups.size(), 0.0);
    for (std::size_t g = 0; g < found.groups.size(); ++g) {
        const RiffGroup& group = found.groups[g];
        for (const std::size_t c : group.clips)
            for (const NoteEvent& e : clip_events[c])
                if (e.start >= group.start && e.start < group.end)
                    weight[g] += static_cast<double>(e.velocity) * e.length;
    }
    std::vector<std::size_t> ranked(found.groups.size());
    std::iota(ranked.begin(), ranked.end(), std::size_t{0});
    // Being stable, the sort lets the earlier group win between equal weights.
    std::ranges::stable_sort(ranked,
                             [&](std::size_t a, std::size_t b) { return weight[a] > weight[b]; });
    ranked.resize(std::min<std::size_t>(ranked.size(), 2));
    std::ranges::sort(ranked);  // groups stand in start order
    for (const std::size_t g : ranked) {
        const RiffGroup& group = found.groups[g];
        found.statements.push_back({g, false, group.start, statement_bars(group.start, group.end)});
    }

    // Two or more groups already give two statements, so a repeat is proposed just for a single
    // group.
    if (found.groups.size() == 1) {
        // The new statement is built from this reference before push_back can reallocate the
        // vector; do not read `first` after that call.
        const RiffStatement& first = found.statements.front();
        if (const auto at = riff_repeat_start(first.start, first.bars, song_bars, peak_starts))
            found.statements.push_back({first.group, true, *at, first.bars});
    }
    return found;
}

// The repeating page of one unlooped note clip, or why it has none; nothing for a clip too short
// (or too long) to read or with too few notes.
std::optional<std::variant<RiffFinding, PageFinding, ClipNote>> clip_page(const Track& track,
                                                                          std::size_t c) {
    const Clip& clip = track.clips[c];
    std::string label = fmt::format("{} / {}", track.name, clip.name);
    // Tested before the length, so a looping clip gets its note however short or long it is. The
    // caller must pass a clip with note content, as std::get below throws on anything else.
    if (loops_on_its_own(clip)) return ClipNote{std::move(label), c, "already a looping clip"};
    const std::int64_t bars = round_whole(clip.length / 4);
    if (bars < 4 || bars > static_cast<std::int64_t>(kMostArrangeBars)) return std::nullopt;
    const std::vector<NoteEvent> events =
        stored_note_events(std::get<NoteContent>(clip.content).notes);
    const auto choice = best_section_period(events, static_cast<std::size_t>(bars));
    if (!choice) return std::nullopt;
    // The raw score decides, not the rounded percentage: 0.447 is reported as 45% alike and still
    // yields a note instead of a page.
    if (choice->score >= kPageAlike)
        return PageFinding{std::move(label), c,
                           choice->period,   choice->start_bar,
                           choice->score,    static_cast<std::size_t>(bars)};
    return ClipNote{
        std::move(label), c,
        fmt::format("no clear repeating page ({}% alike)", round_whole(choice->score * 100))};
}

// The beats where the song's peak sections (drops and choruses) start, in song order, and the
// song's length in bars.
struct SongFrame {
    std::size_t bars = 0;
    std::vector<double> peak_starts;
};

SongFrame song_frame(std::span<const Track> tracks) {
    const std::vector<BarActivity> bars = bar_activity(tracks);
    SongFrame frame;
    frame.bars = bars.size();
    for (const ArrangedSection& s : arrange_sections(bars).sections)
        if (s.role == "drop" || s.role == "chorus")
            frame.peak_starts.push_back(4.0 * static_cast<double>(s.start));
    return frame;
}

}  // namespace

std::optional<double> riff_repeat_start(double first_start, std::size_t bars, std::size_t song_bars,
                                        std::span<const double> peak_starts) {
    if (song_bars < 64 || bars < 4) return std::nullopt;
    const double song = 4.0 * static_cast<double>(song_bars);
    const double span = 4.0 * static_cast<double>(bars);
    // The repeat leaves at least 16 beats after the first statement and may run up to 8 beats past
    // the song's end. In a 96-bar song (384 beats), 8 bars first stated at 0 can return from beat
    // 48 on; a start at 368 fails, since 400 is over 392.
    const double earliest = first_start + span + 16;
    const auto fits = [&](double at) { return at >= earliest && at + span <= song + 8; };
    // The first fitting entry wins, so it is the earliest peak only if the starts come in
    // ascending order, as song_frame collects them.
    for (const double at : peak_starts)
        if (fits(at)) return at;
    // Aims at 62% of the song, snapped to a grid of 32 beats: 384 * 0.62 / 32 is 7.44, which
    // rounds to 7 and gives beat 224.
    const double late = static_cast<double>(round_whole(song * 0.62 / 32)) * 32;
    if (fits(late)) return late;
    return std::nullopt;
}

// Tracks are read side by side (they only read the project, under the caller's hold of the
// engine lock); the findings are then put in track order.
std::vector<StructureFinding> riff_structure_scan(std::span<const Track> tracks,
                                                  std::uint64_t mode) {
    std::vector<StructureFinding> findings;
    if ((mode & (kRiffPages | kRiffStatements)) == 0) return findings;
    struct TrackReading {
        bool lead = false;
        std::vector<std::vector<NoteEvent>> clip_events;  // of a lead track, for its statements
        std::vector<StructureFinding> pages;
    };
    // Sized up front so that an iteration writes just its own element and needs no lock. A slot
    // left empty marks a track that was skipped or has no notes.
    std::vector<std::optional<TrackReading>> readings(tracks.size());
    tbb::parallel_for(std::size_t{0}, tracks.size(), [&](std::size_t t) {
        const Track& track = tracks[t];
        if (track.kind == TrackKind::Audio || track.instrument_kind == "drums") return;
        // One entry per clip, empty ones included, because riff_statements looks events up by clip
        // index.
        std::vector<std::vector<NoteEvent>> clip_events(track.clips.size());
        std::vector<NoteEvent> all;
        for (std::size_t c = 0; c < track.clips.size(); ++c) {
            clip_events[c] = clip_note_events(track.clips[c]);
            all.insert(all.end(), clip_events[c].begin(), clip_events[c].end());
        }
        if (all.empty()) return;
        TrackReading& reading = readings[t].emplace();
        reading.lead = part_role_weight(all).first == "lead";
        if (reading.lead && (mode & kRiffStatements)) {
            reading.clip_events = std::move(clip_events);
        } else if (!reading.lead && (mode & kRiffPages)) {
            for (std::size_t c = 0; c < track.clips.size(); ++c) {
                if (!std::holds_alternative<NoteContent>(track.clips[c].content)) continue;
                if (auto page = clip_page(track, c)) reading.pages.push_back({t, std::move(*page)});
            }
        }
    });
    std::optional<SongFrame> frame;  // made for the first lead track
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        if (!readings[t]) continue;
        TrackReading& reading = *readings[t];
        if (reading.lead && (mode & kRiffStatements)) {
            // The frame depends on all tracks, not just this one, so one result serves every lead
            // track.
            if (!frame) frame = song_frame(tracks);
            if (auto found = riff_statements(tracks[t], reading.clip_events, frame->bars,
                                             frame->peak_starts))
                findings.push_back({t, std::move(*found)});
        }
        std::move(reading.pages.begin(), reading.pages.end(), std::back_inserter(findings));
    }
    return findings;
}

std::vector<NoteEvent> page_repeat_events(std::span<const NoteEvent> events, std::size_t period,
                                          std::size_t start_bar, std::uint32_t seed,
                                          double length) {
    const double from = 4.0 * static_cast<double>(start_bar);
    const double span = 4.0 * static_cast<double>(period);
    std::vector<NoteEvent> page;
    // Both bounds shift by the same tolerance, so a note a hair before a bar line belongs to the
    // page starting there and to no other. Its start within the page can then be slightly
    // negative.
    for (const NoteEvent& e : events)
        if (e.start >= from - kRiffEarly && e.start < from + span - kRiffEarly)
            page.push_back({e.start - from, e.length, e.velocity, e.key});
    std::vector<NoteEvent> out;
    const double times = std::ceil(length / span);
    // This must come before the cast, since converting NaN or infinity to an integer is undefined.
    // Written as !(times > 0), the test also catches NaN.
    if (page.empty() || !(times > 0) || !std::isfinite(times)) return out;
    const auto count = static_cast<std::uint64_t>(times);
    for (std::uint64_t j = 0; j < count; ++j) {
        // With j counted from 0, turns fall on j = 3, 7, 11 and accents on j = 7, 15. An accented
        // time is thus also a turn, and velocity jitter (j = 1, 5, 9) never meets an accent.
        const bool turn = j > 0 && (j + 1) % 4 == 0;
        const bool accent = (j + 1) % 8 == 0;
        const bool jitter = !turn && j % 2 == 1;
        std::uint32_t h = seed + 40503u * static_cast<std::uint32_t>(j);
        // The hash steps in the loop header, so skipped notes advance it too and a note's value
        // depends on seed, time and place in the page alone. Unsigned wraparound is intended.
        for (std::size_t k = 0; k < page.size(); ++k, h += 2654435761u) {
            NoteEvent e = page[k];
            const double at = span * static_cast<double>(j) + e.start;
            // Skips instead of stopping, because the page need not be sorted by start and a later
            // entry may still fit.
            if (at >= length - kRiffEarly) continue;
            if (turn && e.start >= span - 4) {
                // Drops an off-beat note when its hash divides by 3. For seed 1 at j = 3, the note
                // at k = 4 has hash 2027929962, a multiple of 3, and goes. The drop comes before
                // the lift, so if the last note is dropped no other note is raised in its place.
                if (h % 3 == 0 && e.start - std::floor(e.start) > 0.01) continue;
                // Key 115 becomes 127, the top of the MIDI range; 116 would pass it.
                if (k + 1 == page.size() && e.key < 116)
                    e.key = static_cast<std::uint8_t>(e.key + 12);
            }
            const double v = e.velocity;
            if (accent && e.start < 0.01) e.velocity = static_cast<float>(std::min(v + 0.1, 1.0));
            // The factor runs from 0.94 to 1.06 in steps of 0.03. Seed 1 at j = 1 starts with hash
            // 40504, remainder 4, so velocity 0.8 becomes 0.848.
            if (jitter)
                e.velocity = static_cast<float>(
                    std::clamp(v * (0.94 + 0.03 * static_cast<double>(h % 5)), 0.05, 1.0));
            // Replaced this late because the turn and accent tests above need the start within the
            // page.
            e.start = at;
            // The floor is applied after the cut, so a note starting at 7.99 of 8 beats keeps 0.03
            // and rings slightly past the end.
            e.length = std::max(std::fmin(e.length, length - at), kShortestPageNote);
            out.push_back(e);
        }
    }
    return out;
}

std::vector<NoteEvent> clip_window_events(std::span<const Clip> clips,
                                          std::span<const std::size_t> indices, double lo,
                                          double hi, double base) {
    std::vector<NoteEvent> out;
    for (const std::size_t c : indices) {
        if (c >= clips.size()) continue;
        // Selection goes by start alone: a note already sounding at `lo` is left out, and one
        // running past `hi` keeps its full length. An index listed twice gives its events twice.
        for (NoteEvent e : clip_note_events(clips[c]))
            if (e.start >= lo - kRiffEarly && e.start < hi) {
                e.start -= base;
                out.push_back(e);
            }
    }
    return out;
}

}  // namespace zunt::daw
