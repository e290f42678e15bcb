#include "theory/clip_analysis.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "theory/note_analysis.hpp"

namespace zunt::daw {
namespace {

std::vector<NoteEvent> finite_only(std::span<const NoteEvent> notes) {
    std::vector<NoteEvent> out;
    out.reserve(notes.size());
    for (const NoteEvent& n : notes)
        if (finite_event(n)) out.push_back(n);
    return out;
}

std::size_t relative_of_key(std::size_t k) {
    return k < 12 ? 12 + (k + 9) % 12 : (k - 12 + 3) % 12;
}

// The first place of `context` (ordered by start) whose start is at or after `beat`.
std::size_t first_context_from(std::span<const NoteEvent> context, double beat) {
    return static_cast<std::size_t>(
        std::partition_point(context.begin(), context.end(),
                             [&](const NoteEvent& c) { return c.start < beat; }) -
        context.begin());
}

double region_length(const KeyRegion& r) {
    return r.end - r.start;
}

}  // namespace

// A note adds to the bars whose windows it overlaps, in its part's order, so each bar sums
// exactly as a scan of every note would.
std::vector<KeyScores> bar_key_scores(std::span<const WeightedNotes> lists, std::size_t bars,
                                      std::vector<bool>& silent_out) {
    if (bars == 0) {
        silent_out.clear();
        return {};
    }
    std::vector<KeyScores> sums(bars, KeyScores{});
    std::vector<double> totals(bars, 0.0);
    std::vector<std::array<double, 12>> profile(bars);
    const double last = static_cast<double>(bars - 1);
    for (const WeightedNotes& list : lists) {
        std::fill(profile.begin(), profile.end(), std::array<double, 12>{});
        for (const NoteEvent& n : list.notes) {
            const double end = n.start + n.length;
            const double lo = std::clamp(std::floor(n.start / 4) - 2, 0.0, last);
            const double hi = std::clamp(std::floor(end / 4) + 1, 0.0, last);
            for (auto b = static_cast<std::size_t>(lo); b <= static_cast<std::size_t>(hi); ++b) {
                const double ws = 4.0 * static_cast<double>(b > 0 ? b - 1 : 0);
                const double we = 4.0 * static_cast<double>(b + 2);
                const double overlap = std::min(end, we) - std::max(n.start, ws);
                if (!(overlap > 0)) continue;
                double w = (static_cast<double>(n.velocity) + 0.4) * std::min(overlap, 4.0);
                if (n.key < 52) w *= 1.8;
                profile[b][n.key % 12] += w;
            }
        }
        for (std::size_t b = 0; b < bars; ++b) {
            double sum = 0;
            for (double x : profile[b]) sum += x;
            if (sum < 0.5) continue;
            const KeyScores scores = key_profile_scores(profile[b]);
            std::size_t best = 0;
            for (std::size_t k = 1; k < 24; ++k)
                if (scores[k] >= scores[best]) best = k;
            const double e = std::min(sum * 0.25, 1.0) * list.weight;
            sums[b][best] += (std::max(scores[best], 0.0) * 0.45 + 0.55) * e;
            sums[b][relative_of_key(best)] += 0.3 * e;
            totals[b] += e;
        }
    }
    silent_out.assign(bars, false);
    std::vector<KeyScores> out(bars, KeyScores{});
    for (std::size_t b = 0; b < bars; ++b) {
        if (!(totals[b] > 0)) {
            silent_out[b] = true;
            continue;
        }
        for (std::size_t k = 0; k < 24; ++k) out[b][k] = sums[b][k] / totals[b] * 1.4;
    }
    return out;
}

void merge_short_regions(std::vector<KeyRegion>& regions) {
    while (regions.size() >= 2) {
        const auto short_one = std::find_if(regions.begin(), regions.end(), [](const KeyRegion& r) {
            return region_length(r) < 20;
        });
        if (short_one == regions.end()) break;
        const auto i = static_cast<std::size_t>(short_one - regions.begin());
        std::size_t partner = i - 1;
        if (i == 0 || (i + 1 < regions.size() &&
                       region_length(regions[i + 1]) > region_length(regions[i - 1])))
            partner = i + 1;
        KeyRegion& p = regions[partner];
        p.start = std::min(p.start, regions[i].start);
        p.end = std::max(p.end, regions[i].end);
        regions.erase(regions.begin() + static_cast<std::ptrdiff_t>(i));
        if (regions.size() < 2) break;
        for (std::size_t k = 0; k + 1 < regions.size();) {
            if (regions[k].tonic == regions[k + 1].tonic &&
                regions[k].minor == regions[k + 1].minor) {
                regions[k].end = regions[k + 1].end;
                regions.erase(regions.begin() + static_cast<std::ptrdiff_t>(k) + 1);
            } else {
                ++k;
            }
        }
    }
}

const KeyRegion* main_key_region(std::span<const KeyRegion> regions) {
    const KeyRegion* main = nullptr;
    for (const KeyRegion& r : regions)
        if (!main || region_length(r) >= region_length(*main)) main = &r;
    return main;
}

std::pair<std::string_view, double> part_role_weight(std::span<const NoteEvent> notes) {
    const std::string_view role = role_of_notes(notes, false);
    double total = 0;
    std::size_t count = 0;
    for (const NoteEvent& n : notes)
        if (finite_event(n)) {
            total += n.velocity;
            ++count;
        }
    if (count == 0) return {"empty", 0.0};
    const double mean = total / static_cast<double>(count);
    const double m = std::min(std::max(mean, 0.0), 1.0) * 0.6 + 0.7;
    const double factor = role == "lead" ? 1.7 : role == "bass" ? 1.1 : role == "arp" ? 0.8 : 1.0;
    return {role, m * factor};
}

bool context_clash(std::span<const NoteEvent> context, double start, double length, int key) {
    const double end = start + length;
    for (std::size_t k = first_context_from(context, start - 8); k < context.size(); ++k) {
        const NoteEvent& c = context[k];
        if (!(c.start < end)) break;
        if (!(c.length >= 0.2)) continue;
        const double overlap = std::min(end, c.start + c.length) - std::max(start, c.start);
        const int d = std::abs(c.key - key);
        if (overlap >= 0.25 && (d % 12 == 1 || d % 12 == 11) && d < 15) return true;
    }
    return false;
}

std::optional<ClipAnalysisInput> clip_analysis_input(std::span<const Track> tracks,
                                                     std::size_t track, std::size_t clip) {
    if (track >= tracks.size() || tracks[track].instrument_kind == "drums") return std::nullopt;
    const Track& own = tracks[track];
    if (clip >= own.clips.size()) return std::nullopt;
    const Clip& c = own.clips[clip];
    const auto* content = std::get_if<NoteContent>(&c.content);
    if (!content) return std::nullopt;
    ClipAnalysisInput in;
    in.clip_start = c.start;
    in.clip_length = c.length;
    in.notes.reserve(content->notes.size());
    for (const Note& n : content->notes) in.notes.push_back({n.start, n.length, n.velocity, n.key});
    const double ws = c.start, we = ws + std::max(c.length, 4.0);
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        if (t == track || tracks[t].instrument_kind == "drums") continue;
        std::vector<NoteEvent> kept;
        for (const Clip& other : tracks[t].clips) {
            if (!(other.start < we && other.start + other.length > ws)) continue;
            const std::vector<NoteEvent> events = clip_note_events(other);
            kept.reserve(kept.size() + events.size());
            for (const NoteEvent& e : events) {
                if (!finite_event(e) || !(e.start < we && e.start + e.length > ws)) continue;
                const double start = std::max(e.start - ws, 0.0);
                kept.push_back(
                    {start, std::max(e.start + e.length - ws - start, 0.03), e.velocity, e.key});
            }
        }
        if (!kept.empty()) in.others.push_back(std::move(kept));
    }
    return in;
}

ClipAnalysis analyse_clip_input(ClipAnalysisInput input) {
    ClipAnalysis a;
    a.notes = std::move(input.notes);
    a.clip_start = input.clip_start;
    a.clip_length = input.clip_length;
    const std::vector<NoteEvent> own = finite_only(a.notes);

    for (std::vector<NoteEvent>& list : input.others)
        std::erase_if(list, [](const NoteEvent& e) { return !finite_event(e); });
    std::erase_if(input.others, [](const std::vector<NoteEvent>& list) { return list.empty(); });
    // All notes, the clip's own first, in one buffer whose tail becomes the context afterwards.
    std::size_t others = 0;
    for (const std::vector<NoteEvent>& list : input.others) others += list.size();
    std::vector<NoteEvent> all;
    all.reserve(own.size() + others);
    all.insert(all.end(), own.begin(), own.end());
    std::vector<WeightedNotes> lists;
    for (const std::vector<NoteEvent>& list : input.others) {
        const double w = part_role_weight(list).second;
        lists.push_back({list, w});
        for (NoteEvent n : list) {
            n.velocity = static_cast<float>(
                std::min(std::max(static_cast<double>(n.velocity) * w, 0.05), 2.5));
            all.push_back(n);
        }
    }
    lists.push_back({own, std::max(part_role_weight(own).second, 0.5)});
    const std::span<const NoteEvent> context = std::span<const NoteEvent>(all).subspan(own.size());

    double span = std::min(std::max(a.clip_length, 4.0), 16384.0);
    if (!std::isfinite(span)) span = 4;
    const auto bars = static_cast<std::size_t>(std::ceil(span / 4));
    std::vector<bool> silent;
    std::vector<KeyScores> scores = bar_key_scores(lists, bars, silent);
    const auto silent_flags = std::make_unique<bool[]>(bars);
    for (std::size_t b = 0; b < bars; ++b) silent_flags[b] = silent[b];
    a.key_regions = key_path(scores, std::span<const bool>(silent_flags.get(), bars), span);
    if (a.key_regions.empty()) a.key_regions = regions_from_notes(all, span);
    merge_short_regions(a.key_regions);

    const KeyRegion* main = main_key_region(a.key_regions);
    a.key_minor = main ? main->minor : true;
    a.key_tonic = main ? main->tonic : 0;
    a.key_score = key_from_notes(all, span).score;

    const double p = notes_per_onset(own);
    a.single_line = p < 1.4;
    a.harmony_from_context = a.single_line && context.size() > 5;
    const std::span<const NoteEvent> source =
        a.harmony_from_context ? context : std::span<const NoteEvent>(all);
    const bool thin = !(notes_per_onset(source) >= 1.4);
    a.chords = chords_of_notes(source, span, thin ? 4 : 2, thin ? 1 : 0);

    a.off_notes = off_harmony_notes(a.notes, a.key_regions, a.chords);
    a.phrases = cadence_reading(own, a.chords, a.key_regions);

    all.erase(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(own.size()));
    a.context = std::move(all);
    sort_note_events(a.context);
    const std::size_t n = a.notes.size();
    a.doubled.assign(n, 0);
    a.repeated.assign(n, 0);
    a.clashes.assign(n, 0);
    // Key and sixteenth of the bar (-16..16) of each note, counted.
    std::vector<std::uint32_t> places(128 * 33, 0);
    const auto place_of = [](const NoteEvent& e) {
        const auto sixteenth = static_cast<int>(std::round(std::fmod(e.start, 4.0) * 4));
        return static_cast<std::size_t>(e.key) * 33 + static_cast<std::size_t>(sixteenth + 16);
    };
    for (const NoteEvent& e : own) ++places[place_of(e)];
    for (std::size_t i = 0; i < n; ++i) {
        const NoteEvent& e = a.notes[i];
        if (!finite_event(e)) continue;
        const double t = e.start + 0.02;
        for (std::size_t k = first_context_from(a.context, e.start - 8); k < a.context.size();
             ++k) {
            const NoteEvent& c = a.context[k];
            if (!(c.start <= t)) break;
            if (t < c.start + c.length && c.key % 12 == e.key % 12) {
                a.doubled[i] = 1;
                break;
            }
        }
        a.repeated[i] = places[place_of(e)] >= 3;
        a.clashes[i] = e.length >= 0.5 && context_clash(a.context, e.start, e.length, e.key);
    }
    return a;
}

std::optional<ClipAnalysis> analyse_clip(std::span<const Track> tracks, std::size_t track,
                                         std::size_t clip) {
    auto input = clip_analysis_input(tracks, track, clip);
    if (!input) return std::nullopt;
    return analyse_clip_input(std::move(*input));
}

}  // namespace zunt::daw
