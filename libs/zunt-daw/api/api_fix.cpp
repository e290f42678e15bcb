// The "daw_fix_" and "daw_arr_" builtins: one dispatcher matching fifteen whole names by length.
// The section map lives in the project's meta entry "sections" as text and is read anew each time.
#include "api_fix.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "api_arms.hpp"
#include "engine_hold.hpp"
#include "names_by_length.hpp"
#include "structure/arrange.hpp"
#include "zunt/common/numfmt.hpp"

namespace zunt::daw {

// When set, called by `grid_analysis` after the first hold has ended and the proposals are made,
// before the caller takes its second hold. A test can change the project at that point to see how
// stale proposals are handled. Null means no call.
void (*grid_between_holds_for_tests)(DawEngine&) = nullptr;

namespace {

// Shared by `section_map_text` and `arr_tags_set`, which must agree on the key for a stored map to
// be found again.
constexpr std::string_view kSectionsKey = "sections";

// Splits at every `sep`, empty pieces included.
std::vector<std::string_view> split_all(std::string_view text, char sep) {
    // The pieces are views into `text`, so the text has to outlive them.
    std::vector<std::string_view> pieces;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find(sep, from);
        if (at == std::string_view::npos) {
            // What follows the last separator is a piece too, even when empty: "a;" gives "a" and
            // "", and an empty text gives one empty piece. The result therefore has at least one
            // element.
            pieces.push_back(text.substr(from));
            return pieces;
        }
        pieces.push_back(text.substr(from, at - from));
        from = at + 1;
    }
}

// Returns the map as a flat list of start, end and tag for each entry, in the order of the stored
// text.
DawResult arr_tags(DawEngine& e) {
    std::vector<SectionMapEntry> entries;
    {
        // `section_map_text` returns a view into the project, so the parsing has to finish under
        // the hold. The entries own their tags, which lets the list be built after it.
        EngineHold hold(e);
        entries = section_map_read(section_map_text(e.project));
    }
    DawList out;
    out.reserve(entries.size() * 3);
    for (SectionMapEntry& entry : entries) {
        out.push_back(DawValue::num(entry.start));
        out.push_back(DawValue::num(entry.end));
        out.push_back(DawValue::str(std::move(entry.tag)));
    }
    return DawResult::of(DawValue::list(std::move(out)));
}

// Stores the text as given, without parsing it: records that cannot be read stay in the project
// and are skipped by `section_map_read`. An empty text empties the map but keeps the meta entry.
DawResult arr_tags_set(DawState& state, DawEngine& e, std::span<const DawValue> args) {
    std::string text = arg_str(args, 0);
    {
        EngineHold hold(e);
        auto& meta = e.project.meta;
        // Replaces the first entry with the key, the same one `section_map_text` finds, and adds
        // one only when there is none; a second entry would never be read.
        auto it =
            std::ranges::find_if(meta, [](const auto& kv) { return kv.first == kSectionsKey; });
        if (it != meta.end())
            it->second = std::move(text);
        else
            meta.emplace_back(std::string(kSectionsKey), std::move(text));
    }
    mark(state);
    return DawResult::unit();
}

// Only the activity per bar is taken from the tracks under the hold; finding the sections works on
// that copy, so the engine is not held up by it.
DawResult arr_sections(DawState&, DawEngine& e, std::span<const DawValue>) {
    std::vector<BarActivity> bars;
    {
        EngineHold hold(e);
        bars = bar_activity(e.project.tracks);
    }
    const Arrangement found = arrange_sections(bars);
    DawList out;
    out.reserve(4 * (found.sections.size() + found.fills.size()));
    const auto bar_beat = [](std::uint64_t bar) {
        // Bars become beats at a fixed four to the bar: bar 8 starts at beat 32.
        return DawValue::num(4.0 * static_cast<double>(bar));
    };
    for (const ArrangedSection& s : found.sections) {
        out.push_back(bar_beat(s.start));
        out.push_back(bar_beat(s.end));
        out.push_back(DawValue::str(std::string(s.role)));
        out.push_back(DawValue::num(s.energy));
    }
    // Fills follow after all the sections in the same four-value form, with the role "fill" and
    // energy 1. They are not merged in by position, so the list as a whole need not rise in time.
    for (const FillMark& f : found.fills) {
        out.push_back(bar_beat(f.bar));
        out.push_back(bar_beat(f.next));
        out.push_back(DawValue::str("fill"));
        out.push_back(DawValue::num(1));
    }
    return DawResult::of(DawValue::list(std::move(out)));
}

// Clip grid and overlap fix. Options: 1 snap starts, 2 snap lengths, 4 trim overlaps up to a
// beat, 8 close gaps up to half a beat.
constexpr std::uint64_t kSnapStarts = 1, kSnapLengths = 2, kTrimOverlaps = 4, kCloseGaps = 8;

// One clip's measures and what is proposed for it. It names its clip by track and clip index
// instead of a pointer, because the project may change between the two holds and a pointer into
// its vectors could dangle.
struct GridClip {
    std::size_t track = 0, clip = 0;
    double start = 0, length = 0;
    double content_end = 0;  // latest note end of a note clip, else 0
    bool fixed = false;      // audio and looped clips keep their length
    // Both begin as copies of `start` and `length`, so a clip changed in one respect carries its
    // analysed value for the other.
    double new_start = 0, new_length = 0;
    // The option bits of the changes made, so 5 means start snapped and overlap trimmed; 0 drops
    // the clip from the proposals.
    std::uint64_t changes = 0;
};

// 4, 2, 1 or 0.5: the coarsest grid that at least 70 % of the values sit on.
double grid_of(const std::vector<GridClip>& clips, bool lengths) {
    // With 10 clips at least 7 must fit. All clips of the project vote together, so there is one
    // grid for starts and one for lengths, not one per track.
    const double need = 0.7 * static_cast<double>(clips.size());
    const auto share_within = [&](double grid, double tolerance) {
        double count = 0;
        for (const GridClip& c : clips) {
            const double v = lengths ? c.length : c.start;
            if (std::abs(std::round(v / grid) * grid - v) <= tolerance) count += 1;
        }
        return count >= need;
    };
    // Coarsest first, since what fits a grid of 4 mostly fits the finer ones too. Lengths 4, 4, 8
    // and 2 give 4: three of the four fit, and 2.8 are needed. A value of 15.6 still counts for
    // this grid, being 0.4 from 16.
    if (share_within(4, 0.49)) return 4;
    if (share_within(2, 0.25)) return 2;
    if (share_within(1, 0.13)) return 1;
    // The fallback, taken without a test of its own.
    return 0.5;
}

// What the grid reads of every arrangement clip, in track and clip order: copied under the lock
// in as few bytes as will do, since the copy is most of the first hold.
struct GridFacts {
    std::vector<std::size_t> clip_counts;  // per track
    // Three numbers a clip without gaps, so clip number `k` over all tracks starts at `3 * k`;
    // `grid_clips` depends on this order.
    std::vector<double> places;            // start, length and content end of each clip
    std::vector<std::uint8_t> fixed;       // 1 for audio and looped clips
};

// Reads the live project, so the caller must hold the engine. A first pass counts the clips so
// that the vectors get their full size at once instead of growing while the notes are walked.
GridFacts grid_gather(const Project& project) {
    std::size_t total = 0;
    for (const Track& track : project.tracks) total += track.clips.size();
    GridFacts facts;
    facts.clip_counts.reserve(project.tracks.size());
    facts.places.reserve(3 * total);
    facts.fixed.reserve(total);
    for (const Track& track : project.tracks) {
        facts.clip_counts.push_back(track.clips.size());
        for (const Clip& clip : track.clips) {
            // These values stand for a clip without notes: no content end, and a length that must
            // not change.
            double content_end = 0;
            bool fixed = true;
            if (const auto* content = std::get_if<NoteContent>(&clip.content)) {
                for (const Note& n : content->notes.list())
                    content_end = std::max(content_end, n.start + n.length);
                // A loop length under 0.25 counts as no loop, which leaves the clip's length free
                // to change.
                fixed = clip.loop_length >= 0.25;
            }
            facts.places.insert(facts.places.end(), {clip.start, clip.length, content_end});
            facts.fixed.push_back(fixed ? 1 : 0);
        }
    }
    return facts;
}

// Turns the flat facts back into one record a clip. The records come out grouped by track and in
// clip order, which the overlap pass in `grid_proposals` needs to find where a track ends.
std::vector<GridClip> grid_clips(const GridFacts& facts) {
    std::vector<GridClip> clips;
    clips.reserve(facts.fixed.size());
    for (std::size_t t = 0; t < facts.clip_counts.size(); ++t)
        for (std::size_t i = 0; i < facts.clip_counts[t]; ++i) {
            // One record is added for each clip, so the number made so far is also this clip's
            // index into the flat facts.
            const std::size_t k = clips.size();
            GridClip g;
            g.track = t;
            g.clip = i;
            g.start = facts.places[3 * k];
            g.length = facts.places[3 * k + 1];
            g.content_end = facts.places[3 * k + 2];
            g.fixed = facts.fixed[k] != 0;
            g.new_start = g.start;
            g.new_length = g.length;
            clips.push_back(g);
        }
    return clips;
}

// The changes the options ask for, in track and clip order; only clips with some change.
std::vector<GridClip> grid_proposals(std::vector<GridClip> clips, std::uint64_t options) {
    // Bits other than these four are ignored; with none of them set nothing is proposed.
    if (clips.empty() || (options & (kSnapStarts | kSnapLengths | kTrimOverlaps | kCloseGaps)) == 0)
        return {};
    // Both grids are measured before anything moves, with fixed clips included, so the order in
    // which clips are snapped has no influence on them.
    const double start_grid = grid_of(clips, false);
    const double length_grid = grid_of(clips, true);
    for (GridClip& g : clips) {
        if (options & kSnapStarts) {
            // A start never becomes negative.
            const double s = std::max(0.0, std::round(g.start / start_grid) * start_grid);
            const double moved = std::abs(s - g.start);
            // Only small slips are corrected. On a grid of 4 the limit is 1.4 beats: a start at
            // 17.2 moves to 16, while 17.5 is 1.5 away and stays. A difference up to 1e-4 counts
            // as on the grid already.
            if (moved > 1e-4 && moved <= 0.35 * start_grid) {
                g.new_start = s;
                g.changes |= kSnapStarts;
            }
        }
        if ((options & kSnapLengths) && !g.fixed) {
            // At least one grid step, so that rounding a short clip cannot give it length 0.
            double q = std::max(std::round(g.length / length_grid) * length_grid, length_grid);
            // Keeps snapping from cutting notes off. On a grid of 1, a clip of length 4.3 with
            // notes up to 4.3 would round to 4; the target becomes 5 instead, which is 0.7 away
            // and over the limit, so the length stays 4.3.
            if (g.content_end > q + 1e-6) q = std::ceil(g.content_end / length_grid) * length_grid;
            const double resized = std::abs(q - g.length);
            if (resized > 1e-4 && resized <= 0.35 * length_grid + 1e-6) {
                g.new_length = q;
                g.changes |= kSnapLengths;
            }
        }
    }
    // Runs after the snapping and works on the new starts and lengths, so overlaps and gaps that
    // snapping opened or closed are seen as they will be.
    if (options & (kTrimOverlaps | kCloseGaps)) {
        // Records are grouped by track already; walk each track's clips in new-start order.
        std::vector<GridClip*> order;
        for (std::size_t from = 0; from < clips.size();) {
            std::size_t to = from;
            while (to < clips.size() && clips[to].track == clips[from].track) ++to;
            order.clear();
            for (std::size_t i = from; i < to; ++i) order.push_back(&clips[i]);
            // Snapping may have changed the order in time. Clips with equal new starts keep their
            // clip order.
            std::ranges::stable_sort(order, {}, [](const GridClip* g) { return g->new_start; });
            // Looks at neighbouring pairs and changes only the earlier clip's length. No start
            // moves here, so the order stays valid for the pairs that follow.
            for (std::size_t i = 1; i < order.size(); ++i) {
                GridClip& a = *order[i - 1];
                const GridClip& b = *order[i];
                if (a.fixed) continue;
                // `room` is the length at which `a` ends exactly where `b` starts; `ov` is how far
                // it reaches past that point, negative for a gap.
                const double room = b.new_start - a.new_start;
                const double ov = a.new_start + a.new_length - b.new_start;
                // For example, `a` at 0 with length 4.5 and `b` at 4 overlap by 0.5, so `a` gets
                // length 4. Overlaps of more than a beat are left as they are, and so are pairs
                // whose starts lie closer than 0.25, where trimming would leave next to nothing.
                if ((options & kTrimOverlaps) && room >= 0.25 && ov > 1e-4 && ov <= 1) {
                    a.new_length = room;
                    a.changes |= kTrimOverlaps;
                } else if ((options & kCloseGaps) && ov >= -0.5 && ov < -1e-4) {
                    // The same formula lengthens the clip here: `a` ending at 3.75 before `b` at 4
                    // has an `ov` of -0.25 and grows to meet it.
                    a.new_length = room;
                    a.changes |= kCloseGaps;
                }
            }
            from = to;
        }
    }
    std::erase_if(clips, [](const GridClip& g) { return g.changes == 0; });
    return clips;
}

// The live clip a proposal names; null when it has gone since the analysis.
Clip* live_clip(Project& project, const GridClip& g) {
    // The pointer leads into the project's vectors, so it is good only during the caller's hold
    // and until clips are added or removed. Both indices are checked anew, because tracks as well
    // as clips can have gone.
    if (g.track >= project.tracks.size()) return nullptr;
    auto& clips = project.tracks[g.track].clips;
    return g.clip < clips.size() ? &clips[g.clip] : nullptr;
}

// The analysis: the clips copied under the first hold, the proposals made from the copy.
std::vector<GridClip> grid_analysis(DawEngine& e, std::span<const DawValue> args) {
    // Shared by `arr_scan` and `arr_fix`, so both propose the same changes for the same options
    // and project.
    const std::uint64_t options = arg_index(args, 0).index;
    GridFacts facts;
    {
        EngineHold hold(e);
        facts = grid_gather(e.project);
    }
    std::vector<GridClip> proposals = grid_proposals(grid_clips(facts), options);
    // The hold ended with the block above, so the hook can take one itself.
    if (grid_between_holds_for_tests) grid_between_holds_for_tests(e);
    return proposals;
}

// What the scan lists of a proposal's clip as it is now.
struct ScannedClip {
    // Points into the caller's proposals, which must outlive this record; the names are copied so
    // that the text can be put together after the hold.
    const GridClip* proposal;
    std::string track_name, clip_name;
    double start, length;
};

// Proposes without changing anything. The list has eight values a clip: track index, clip index,
// "track / clip" name, change bits, current start and length, proposed start and length.
DawResult arr_scan(DawState&, DawEngine& e, std::span<const DawValue> args) {
    const std::vector<GridClip> proposals = grid_analysis(e, args);
    std::vector<ScannedClip> live;
    live.reserve(proposals.size());
    {
        EngineHold hold(e);
        for (const GridClip& g : proposals)
            if (const Clip* clip = live_clip(e.project, g))
                live.push_back(
                    {&g, e.project.tracks[g.track].name, clip->name, clip->start, clip->length});
    }
    DawList out;
    out.reserve(8 * live.size());
    for (const ScannedClip& c : live) {
        const GridClip& g = *c.proposal;
        out.push_back(DawValue::num(static_cast<double>(g.track)));
        out.push_back(DawValue::num(static_cast<double>(g.clip)));
        out.push_back(DawValue::str(fmt::format("{} / {}", c.track_name, c.clip_name)));
        out.push_back(DawValue::num(static_cast<double>(g.changes)));
        // These two are the clip's values at the second hold, while the new ones come from the
        // analysis, so they can differ from what the proposal was based on.
        out.push_back(DawValue::num(c.start));
        out.push_back(DawValue::num(c.length));
        out.push_back(DawValue::num(g.new_start));
        out.push_back(DawValue::num(g.new_length));
    }
    return DawResult::of(DawValue::list(std::move(out)));
}

// Makes its own analysis from the options and takes nothing from an earlier scan, then writes the
// proposals under a second hold and returns how many clips were written.
DawResult arr_fix(DawState& state, DawEngine& e, std::span<const DawValue> args) {
    const std::vector<GridClip> proposals = grid_analysis(e, args);
    std::size_t written = 0;
    {
        EngineHold hold(e);
        for (const GridClip& g : proposals) {
            Clip* clip = live_clip(e.project, g);
            if (!clip) continue;
            clip->start = g.new_start;
            clip->length = g.new_length;
            ++written;
        }
    }
    // Only what was written counts: a clip removed between the holds is no change.
    if (written > 0) mark(state);
    return num(static_cast<double>(written));
}

// Naming. Options: 8 tracks, 1 arrangement clips, 2 scenes, 4 session clips.
constexpr std::uint64_t kNameClips = 1, kNameScenes = 2, kNameSessionClips = 4, kNameTracks = 8;

// The longest session clip that a scene's row of slots points to; 0 for none.
double scene_length(const Project& project, std::size_t scene) {
    if (scene >= project.slots.size()) return 0;
    // A negative slot, or one past the track's session clips, points to no clip and adds nothing.
    // The row may be longer or shorter than the list of tracks.
    double longest = 0;
    const auto& row = project.slots[scene];
    for (std::size_t t = 0; t < row.size() && t < project.tracks.size(); ++t) {
        const auto& clips = project.tracks[t].session_clips;
        if (row[t] >= 0 && static_cast<std::size_t>(row[t]) < clips.size())
            longest = std::max(longest, clips[static_cast<std::size_t>(row[t])].length);
    }
    return longest;
}

// One name per scene: the section at its place in the song, else "Scene n"; repeats numbered.
std::vector<std::string> scene_names(const Project& project, std::span<const NamedSpan> spans) {
    std::vector<std::string> names;
    // Places the scenes one after another as if each played once for its longest clip. After a
    // first scene of 16 beats the second is looked up at 16.01; the 0.01 puts it inside the
    // section starting there despite rounding. A scene without clips takes no time, so the next
    // one is looked up at the same place.
    double pos = 0;
    for (std::size_t s = 0; s < project.scenes.size(); ++s) {
        names.push_back(
            section_name_at(spans, pos + 0.01).value_or(fmt::format("Scene {}", s + 1)));
        pos += scene_length(project, s);
    }
    // Counting goes by the untouched `names` while the numbers go into the copy. "Verse",
    // "Chorus", "Verse" become "Verse (1)", "Chorus", "Verse (2)": a repeated name is numbered
    // from its first use on.
    std::vector<std::string> numbered = names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto total = std::ranges::count(names, names[i]);
        if (total < 2) continue;
        const auto upto =
            std::count(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(i) + 1, names[i]);
        numbered[i] = fmt::format("{} ({})", names[i], upto);
    }
    return numbered;
}

// The section names of the map's spans, made once a call, and for each span the first span of
// the same name, so that spans sharing a name share one use count.
struct SectionNames {
    std::vector<std::string> names;
    std::vector<std::size_t> first_of_name;
    explicit SectionNames(std::span<const NamedSpan> spans) : names(section_names(spans)) {
        // For names A, B, A this gives 0, 1, 0, so the third span counts its clips together with
        // the first.
        for (std::size_t i = 0; i < names.size(); ++i)
            first_of_name.push_back(static_cast<std::size_t>(
                std::find(names.begin(), names.end(), names[i]) - names.begin()));
    }
};

// The new name of an arrangement note clip at position `k` (from 1) of its track; `uses` counts
// the clips named after each section so far, by the section's first span of that name.
std::string clip_name_for(const Clip& clip, std::size_t k, std::size_t clip_count,
                          const std::string& base, std::span<const NamedSpan> spans,
                          const SectionNames& sections, std::vector<std::size_t>& uses) {
    // Builds the name from the section the clip starts in, or from its place in the track when
    // there is none. It must be called in clip order, since each call with a section raises that
    // section's count.
    std::string name;
    const double t = clip.start + 0.01;
    const auto held =
        std::ranges::find_if(spans, [&](const NamedSpan& s) { return s.start <= t && t < s.end; });
    std::optional<std::size_t> section;
    // The clip may run up to 4 beats past the end of its section. In a section from 0 to 16, a
    // clip ending at 20 is still named after it; one ending at 21 spans too much and is named by
    // its place.
    if (held != spans.end() && clip.start + clip.length <= held->end + 4)
        section = section_index_at(spans, t);
    if (section) {
        const std::string& section_name = sections.names[*section];
        // The first clip of a section stays without a number and the next gets 2: "Bass - Verse",
        // then "Bass - Verse (2)".
        const std::size_t n = ++uses[sections.first_of_name[*section]];
        name = n == 1 ? fmt::format("{} - {}", base, section_name)
                      : fmt::format("{} - {} ({})", base, section_name, n);
    } else {
        // A track's only clip takes the bare track name, others the name and their place.
        name = clip_count < 2 ? base : fmt::format("{} {}", base, k);
    }
    constexpr std::string_view kPattern = "Pattern ";
    // Looks at the clip's old name, which the caller replaces only after this returns. The prefix
    // has 8 characters, so up to 3 may follow: "Pattern 12" adds " [12]", while a longer name adds
    // nothing.
    if (clip.name.starts_with(kPattern) && clip.name.size() <= 11)
        name = fmt::format("{} [{}]", name, std::string_view(clip.name).substr(kPattern.size()));
    return name;
}

// Renames in place under a single hold, so unlike the grid fix there are no indices that could go
// stale in between. Returns the number of names set.
DawResult arr_name(DawState& state, DawEngine& e, std::span<const DawValue> args) {
    const std::uint64_t options = arg_index(args, 0).index;
    std::size_t count = 0;
    {
        EngineHold hold(e);
        Project& project = e.project;
        std::vector<NamedSpan> spans;
        for (SectionMapEntry& entry : section_map_read(section_map_text(project)))
            spans.push_back({entry.start, entry.end, std::move(entry.tag)});
        if (options & kNameTracks) {
            for (Track& track : project.tracks) {
                std::string clean = track_name_clean(track.name);
                // A name that cleans to nothing is kept, and one that is clean already does not
                // count as a change.
                if (clean.empty() || clean == track.name) continue;
                track.name = std::move(clean);
                ++count;
            }
        }
        if (options & kNameClips) {
            const SectionNames sections(spans);
            // One counter a span, cleared for each track, so the numbering of clips starts anew on
            // every track.
            std::vector<std::size_t> uses(spans.size());
            for (Track& track : project.tracks) {
                const std::string base = track_name_clean(track.name);
                std::ranges::fill(uses, 0);
                for (std::size_t i = 0; i < track.clips.size(); ++i) {
                    Clip& clip = track.clips[i];
                    // Audio clips keep their names but still take up a place, so the numbers given
                    // to note clips can have gaps.
                    if (!std::holds_alternative<NoteContent>(clip.content)) continue;
                    clip.name =
                        clip_name_for(clip, i + 1, track.clips.size(), base, spans, sections, uses);
                    ++count;
                }
            }
        }
        // Made even when scenes are not to be renamed, because the session clips below are named
        // after them.
        const std::vector<std::string> scenes = scene_names(project, spans);
        if (options & kNameScenes) {
            project.scenes = scenes;
            count += scenes.size();
        }
        if (options & kNameSessionClips) {
            for (std::size_t s = 0; s < scenes.size() && s < project.slots.size(); ++s) {
                const auto& row = project.slots[s];
                for (std::size_t t = 0; t < row.size() && t < project.tracks.size(); ++t) {
                    Track& track = project.tracks[t];
                    if (row[t] < 0 ||
                        static_cast<std::size_t>(row[t]) >= track.session_clips.size())
                        continue;
                    // When several scenes point to the same clip, the last scene's name stays, and
                    // the clip is counted once for each.
                    track.session_clips[static_cast<std::size_t>(row[t])].name =
                        fmt::format("{} - {}", track_name_clean(track.name), scenes[s]);
                    ++count;
                }
            }
        }
    }
    if (count > 0) mark(state);
    return num(static_cast<double>(count));
}

using FixArm = DawResult (*)(DawState&, DawEngine&, std::span<const DawValue>);

struct FixName {
    std::string_view name;
    FixArm arm;
};

// Gives `arr_tags`, which needs only the engine, the signature the table asks for.
DawResult tags_arm(DawState&, DawEngine& e, std::span<const DawValue>) {
    return arr_tags(e);
}

// The names are matched whole, prefix included. An entry whose arm is null is answered as an
// unknown builtin.
constexpr FixName kFixNames[] = {
    {"daw_fix_scan", fix_scan},
    {"daw_fix_run", fix_run},
    {"daw_fix_report", fix_report},
    {"daw_arr_scan", arr_scan},
    {"daw_arr_fix", arr_fix},
    {"daw_arr_sections", arr_sections},
    {"daw_arr_tags", tags_arm},
    {"daw_arr_tags_set", arr_tags_set},
    {"daw_arr_name", arr_name},
    {"daw_arr_slice_scan", arr_slice_scan},
    {"daw_arr_slice_apply", arr_slice_apply},
    {"daw_arr_struct_scan", arr_struct_scan},
    {"daw_arr_struct_apply", arr_struct_apply},
    {"daw_arr_glue_scan", arr_glue_scan},
    {"daw_arr_glue_apply", arr_glue_apply},
};
// Adding or removing a name stops the build until this count is changed with it.
static_assert(std::size(kFixNames) == 15);

}  // namespace

// Reads records of the form start:end:tag, separated by semicolons: "0:16:Intro;16:48:Verse" gives
// two entries. The tags are copied, so the result does not depend on `text` staying alive. Entries
// keep the order of the text and are neither sorted nor checked for an end before the start.
std::vector<SectionMapEntry> section_map_read(std::string_view text) {
    std::vector<SectionMapEntry> entries;
    for (std::string_view piece : split_all(text, ';')) {
        const auto parts = split_all(piece, ':');
        // Skips the empty piece after a closing semicolon, and also a record whose tag contains a
        // colon, as that splits into four parts.
        if (parts.size() != 3) continue;
        const auto start = parse_decimal(parts[0]);
        const auto end = parse_decimal(parts[1]);
        if (!start || !end) continue;
        entries.push_back({*start, *end, std::string(parts[2])});
    }
    return entries;
}

// The view points into the project's own string, so it is valid only under the caller's hold and
// until the entry changes. Without an entry it is empty, which `section_map_read` turns into an
// empty map.
std::string_view section_map_text(const Project& project) {
    for (const auto& [key, value] : project.meta)
        if (key == kSectionsKey) return value;
    return {};
}

DawResult daw_fix_dispatch(DawState& state, std::string_view name, std::span<const DawValue> args) {
    // The engine this call started with lives until it returns, even when the output is replaced.
    const std::shared_ptr<DawEngine> engine = state.output->engine;
    // Built once, at the first call, and shared by later ones; the language makes that first
    // construction happen once even when threads arrive together.
    static const NamesByLength<FixName> names{kFixNames};
    const FixName* found = names.find(name);
    if (!found || !found->arm) return unknown_builtin(name);
    return found->arm(state, *engine, args);
}

}  // namespace zunt::daw
