#include "theory/clip_analysis.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>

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

// Neighbouring regions in one key become one, from left to right.
void join_same_keys(std::vector<KeyRegion>& regions) {
    for (std::size_t k = 0; k + 1 < regions.size();) {
        if (regions[k].tonic == regions[k + 1].tonic && regions[k].minor == regions[k + 1].minor) {
            regions[k].end = regions[k + 1].end;
            regions[k].score = std::max(regions[k].score, regions[k + 1].score);
            regions.erase(regions.begin() + static_cast<std::ptrdiff_t>(k) + 1);
        } else {
            ++k;
        }
    }
}

// Adds what a note says of the key of beats [start, end) to `profile`: (velocity + 0.4) × its
// beats there (at most 4), 1.8 times below key 52, as the key of a note list weighs it, with its
// beats in a bar that opens a phrase of four (bars 0, 4, 8 ... of the clip, at most 4) counting
// 1.5 times more when `phrases` is set. A loop is heard from the chord it starts on: Am G F G and C
// Am F G hold nearly the same pitch classes, and only where the loop begins tells A minor from G or
// C major. (Less than once more reads Am F C G as C major; twice more reads iv V i i as the key of
// iv.) A line alone is read evenly: a tune that opens on its fifth or third, or with a pickup,
// would read in the key of its opening.
void add_stretch_weight(std::array<double, 12>& profile, const NoteEvent& n, double start,
                        double end, bool phrases) {
    const double from = std::max(n.start, start);
    const double to = std::min(n.start + n.length, end);
    if (!(to > from)) return;
    double beats = std::min(to - from, 4.0);
    double opening = 0;
    for (double phrase = std::floor(from / 16) * 16; phrases && phrase < to && opening < 4;
         phrase += 16)
        opening += std::max(std::min(to, phrase + 4) - std::max(from, phrase), 0.0);
    if (phrases) beats += 1.5 * std::min(opening, 4.0);
    double weight = (static_cast<double>(n.velocity) + 0.4) * beats;
    if (n.key < 52) weight *= 1.8;
    profile[n.key % 12] += weight;
}

}  // namespace

namespace {

// What one part says of one bar: its best key, weighted; `weight` 0 where it plays too little.
struct BarVote {
    std::uint8_t best = 0;
    double best_score = 0;
    double weight = 0;
};

// A note adds to the bars whose windows it overlaps, in its part's order, so each bar sums
// exactly as a scan of every note would.
void part_bar_votes(const WeightedNotes& list, std::span<BarVote> votes) {
    const std::size_t bars = votes.size();
    std::vector<std::array<double, 12>> profile(bars, std::array<double, 12>{});
    const double last = static_cast<double>(bars - 1);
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
        votes[b] = {static_cast<std::uint8_t>(best), scores[best],
                    std::min(sum * 0.25, 1.0) * list.weight};
    }
}

}  // namespace

// The parts are read side by side; their votes are then added part by part, in order, so the
// sums are the same however the reading was shared out.
std::vector<KeyScores> bar_key_scores(std::span<const WeightedNotes> lists, std::size_t bars,
                                      std::vector<bool>& silent_out) {
    if (bars == 0) {
        silent_out.clear();
        return {};
    }
    std::vector<KeyScores> sums(bars, KeyScores{});
    std::vector<double> totals(bars, 0.0);
    // A bounded number of parts at a time keeps the votes small however many tracks there are.
    constexpr std::size_t kPartsAtOnce = 32;
    std::vector<BarVote> votes;
    for (std::size_t first = 0; first < lists.size(); first += kPartsAtOnce) {
        const std::size_t count = std::min(kPartsAtOnce, lists.size() - first);
        votes.assign(count * bars, BarVote{});
        tbb::parallel_for(std::size_t{0}, count, [&](std::size_t i) {
            part_bar_votes(lists[first + i], std::span(votes).subspan(i * bars, bars));
        });
        for (std::size_t i = 0; i < count; ++i)
            for (std::size_t b = 0; b < bars; ++b) {
                const BarVote& v = votes[i * bars + b];
                if (v.weight == 0) continue;  // adding nothing
                sums[b][v.best] += (std::max(v.best_score, 0.0) * 0.45 + 0.55) * v.weight;
                sums[b][relative_of_key(v.best)] += 0.3 * v.weight;
                totals[b] += v.weight;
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
        const KeyRegion& short_region = regions[i];
        KeyRegion& p = regions[partner];
        // A short opening joined to a shorter closing cadence stays in the opening's key, not
        // the cadence's, until the notes of the joined stretch are read (`read_region_keys`).
        const KeyRegion& longer = region_length(short_region) > region_length(p) ? short_region : p;
        p.score = longer.score;
        p.minor = longer.minor;
        p.tonic = longer.tonic;
        p.start = std::min(p.start, short_region.start);
        p.end = std::max(p.end, short_region.end);
        regions.erase(regions.begin() + static_cast<std::ptrdiff_t>(i));
        if (regions.size() < 2) break;
        join_same_keys(regions);
    }
}

void read_region_keys(std::vector<KeyRegion>& regions, std::span<const NoteEvent> notes,
                      bool phrases) {
    if (regions.empty()) return;
    std::vector<std::array<double, 12>> profiles(regions.size(), std::array<double, 12>{});
    for (const NoteEvent& n : notes) {
        if (!finite_event(n)) continue;
        // The regions are consecutive: a note adds to the run of them it overlaps.
        auto r = std::partition_point(regions.begin(), regions.end(),
                                      [&](const KeyRegion& k) { return k.end <= n.start; });
        for (; r != regions.end() && r->start < n.start + n.length; ++r)
            add_stretch_weight(profiles[static_cast<std::size_t>(r - regions.begin())], n, r->start,
                               r->end, phrases);
    }
    for (std::size_t i = 0; i < regions.size(); ++i) {
        double sum = 0;
        for (double x : profiles[i]) sum += x;
        if (!(sum > 0)) continue;  // nothing sounds there: the path's key stays
        const KeyEstimate found = key_from_profile(profiles[i]);
        regions[i].score = found.score;
        regions[i].minor = found.minor;
        regions[i].tonic = found.tonic;
    }
    join_same_keys(regions);
}

namespace {

using BarProfile = std::array<double, 12>;

// The bar-by-bar pitch-class weights of the notes (each bar its own share of every note,
// weighed as a key profile weighs notes), summed from bar 0: bars [a, b) weigh sums[b] - sums[a].
std::vector<BarProfile> bar_profile_sums(std::span<const NoteEvent> notes, std::size_t bars) {
    // Whole bars a long note covers go through a difference table, so that a note costs the
    // same however long it is.
    std::vector<BarProfile> partial(bars, BarProfile{}), whole(bars + 1, BarProfile{});
    const double last = static_cast<double>(bars);
    for (const NoteEvent& n : notes) {
        if (!finite_event(n) || !(n.length > 0)) continue;
        const double from = std::clamp(n.start, 0.0, 4 * last);
        const double to = std::clamp(n.start + n.length, 0.0, 4 * last);
        if (!(to > from)) continue;
        const double w = (static_cast<double>(n.velocity) + 0.4) * (n.key < 52 ? 1.8 : 1.0);
        const std::size_t pc = n.key % 12;
        const auto first = static_cast<std::size_t>(std::floor(from / 4));
        const auto end = std::min(static_cast<std::size_t>(std::ceil(to / 4)), bars);
        for (std::size_t b = first; b < end; ++b) {
            const double bs = 4.0 * static_cast<double>(b);
            if (b > first && b + 1 < end) {
                // Every bar between the first and the last is whole: one entry for the run.
                whole[b][pc] += 4 * w;
                whole[end - 1][pc] -= 4 * w;
                b = end - 2;
                continue;
            }
            partial[b][pc] += (std::min(to, bs + 4) - std::max(from, bs)) * w;
        }
    }
    std::vector<BarProfile> sums(bars + 1, BarProfile{});
    BarProfile run{};
    for (std::size_t b = 0; b < bars; ++b) {
        for (std::size_t k = 0; k < 12; ++k) {
            run[k] += whole[b][k];
            sums[b + 1][k] = sums[b][k] + partial[b][k] + run[k];
        }
    }
    return sums;
}

BarProfile profile_between(const std::vector<BarProfile>& sums, std::size_t a, std::size_t b) {
    BarProfile p{};
    for (std::size_t k = 0; k < 12; ++k) p[k] = sums[b][k] - sums[a][k];
    return p;
}

std::size_t key_index(const KeyRegion& r) {
    return (r.minor ? 12u : 0u) + r.tonic % 12;
}

// A region's part must be this many bars to stand as a key of its own (20 beats, as merging).
constexpr std::size_t kLeastBars = 5;
// A cut must raise the summed key scores of the windows either side by this much per window; a
// line alone, whose windows say less, by more.
constexpr double kCutGain = 0.02;
constexpr double kLineCutGain = 0.1;
// A boundary moves at most this many bars, judged on this many bars either side.
constexpr std::size_t kMoveBars = 2;
constexpr std::size_t kJudgedBars = 4;

struct KeyCut {
    std::size_t at;
    std::size_t left, right;         // key indices
    double left_score, right_score;  // their mean window scores
};

// The key scores of every window of `kJudgedBars` bars (window w over bars w .. w + 3), summed
// from window 0: windows [a, b) score sums[b] - sums[a].
std::vector<KeyScores> window_score_sums(const std::vector<BarProfile>& bars) {
    const std::size_t count = bars.size() - 1;
    const std::size_t windows = count >= kJudgedBars ? count - kJudgedBars + 1 : 0;
    std::vector<KeyScores> sums(windows + 1, KeyScores{});
    for (std::size_t w = 0; w < windows; ++w) {
        const KeyScores scores = key_profile_scores(profile_between(bars, w, w + kJudgedBars));
        for (std::size_t k = 0; k < 24; ++k) sums[w + 1][k] = sums[w][k] + scores[k];
    }
    return sums;
}

// The key whose windows [a, b) score most, and that sum (the first of equal ones).
std::pair<std::size_t, double> best_window_key(const std::vector<KeyScores>& sums, std::size_t a,
                                               std::size_t b, const KeyScores* plus = nullptr,
                                               std::size_t pa = 0, std::size_t pb = 0) {
    std::size_t best = 0;
    double top = -1e300;
    for (std::size_t k = 0; k < 24; ++k) {
        double x = sums[b][k] - sums[a][k];
        if (plus) x += plus[pb][k] - plus[pa][k];
        if (x > top) {
            top = x;
            best = k;
        }
    }
    return {best, top};
}

// The best cut of bars [a, b) into two keys, each side judged by its windows of 4 bars, when
// the two keys fit those windows clearly better than one key fits them all.
std::optional<KeyCut> best_cut(const std::vector<KeyScores>& windows, std::size_t a, std::size_t b,
                               double cut_gain) {
    if (b - a < 2 * kLeastBars) return std::nullopt;
    std::optional<KeyCut> best;
    double best_gain = 0;
    for (std::size_t c = a + kLeastBars; c + kLeastBars <= b; ++c) {
        // Windows wholly on either side: [a, c - 3) and [c, b - 3).
        const std::size_t l1 = c - kJudgedBars + 1, r0 = c, r1 = b - kJudgedBars + 1;
        const auto [left, left_sum] = best_window_key(windows, a, l1);
        const auto [right, right_sum] = best_window_key(windows, r0, r1);
        if (left == right) continue;
        const double one = best_window_key(windows, a, l1, windows.data(), r0, r1).second;
        const double gain = left_sum + right_sum - one;
        const double need = cut_gain * static_cast<double>((l1 - a) + (r1 - r0));
        if (gain > need && gain > best_gain) {
            best_gain = gain;
            best = KeyCut{c, left, right, left_sum / static_cast<double>(l1 - a),
                          right_sum / static_cast<double>(r1 - r0)};
        }
    }
    return best;
}

// Bars [a, b) cut where their keys change, recursively, as bar ranges with their keys.
void cut_region(const std::vector<KeyScores>& windows, std::size_t a, std::size_t b,
                double cut_gain, KeyRegion key,
                std::vector<std::pair<std::size_t, KeyRegion>>& out) {
    const std::optional<KeyCut> cut = best_cut(windows, a, b, cut_gain);
    if (!cut) {
        out.emplace_back(a, key);
        return;
    }
    const auto region_of = [](std::size_t k, double score) {
        return KeyRegion{0, 0, score, k >= 12, static_cast<std::uint8_t>(k % 12)};
    };
    cut_region(windows, a, cut->at, cut_gain, region_of(cut->left, cut->left_score), out);
    cut_region(windows, cut->at, b, cut_gain, region_of(cut->right, cut->right_score), out);
}

}  // namespace

void place_key_changes(std::vector<KeyRegion>& regions, std::span<const NoteEvent> notes,
                       double span, bool phrases) {
    if (regions.empty() || !(span > 0)) return;
    const auto bars = static_cast<std::size_t>(std::ceil(std::min(span, 16384.0) / 4));
    const std::vector<BarProfile> sums = bar_profile_sums(notes, bars);
    const std::vector<KeyScores> windows = window_score_sums(sums);
    const auto bar_of = [&](double beat) {
        return static_cast<std::size_t>(std::clamp(std::round(beat / 4), 0.0, double(bars)));
    };
    bool moved = false;
    // Cuts inside each region, kept as (first bar, key) in order.
    std::vector<std::pair<std::size_t, KeyRegion>> cuts;
    for (std::size_t i = 0; i < regions.size(); ++i) {
        const std::size_t a = bar_of(regions[i].start);
        const std::size_t b = i + 1 < regions.size() ? bar_of(regions[i + 1].start) : bars;
        const std::size_t before = cuts.size();
        if (b > a) {
            cut_region(windows, a, b, phrases ? kCutGain : kLineCutGain, regions[i], cuts);
        } else {
            cuts.emplace_back(a, regions[i]);
        }
        moved = moved || cuts.size() > before + 1;
    }
    // Each boundary between two keys to where the bars either side fit their own key best.
    for (std::size_t i = 1; i < cuts.size(); ++i) {
        const std::size_t lo = cuts[i - 1].first, at = cuts[i].first;
        const std::size_t hi = i + 1 < cuts.size() ? cuts[i + 1].first : bars;
        if (key_index(cuts[i - 1].second) == key_index(cuts[i].second)) continue;
        const std::size_t left_key = key_index(cuts[i - 1].second);
        const std::size_t right_key = key_index(cuts[i].second);
        std::size_t best = at;
        double best_fit = -1e300;
        const std::size_t from = std::max(lo + 1, at > kMoveBars ? at - kMoveBars : 0);
        const std::size_t to = std::min(hi - 1, at + kMoveBars);
        for (std::size_t c = from; c <= to && hi > lo + 1; ++c) {
            const std::size_t l0 = c > lo + kJudgedBars ? c - kJudgedBars : lo;
            const std::size_t r1 = std::min(hi, c + kJudgedBars);
            // Relative keys hold the same notes: only the chords bar by bar tell where one
            // gives way to the other. Other keys are told apart by the bars pooled.
            double fit = 0;
            if (relative_of_key(left_key) == right_key) {
                for (std::size_t b = l0; b < c; ++b)
                    fit += key_profile_scores(profile_between(sums, b, b + 1))[left_key];
                for (std::size_t b = c; b < r1; ++b)
                    fit += key_profile_scores(profile_between(sums, b, b + 1))[right_key];
            } else {
                fit = key_profile_scores(profile_between(sums, l0, c))[left_key] +
                      key_profile_scores(profile_between(sums, c, r1))[right_key];
            }
            // The nearer place to where the boundary stood wins a tie.
            if (fit > best_fit + 1e-9 ||
                (std::abs(fit - best_fit) <= 1e-9 &&
                 (c > at ? c - at : at - c) < (best > at ? best - at : at - best))) {
                best_fit = fit;
                best = c;
            }
        }
        moved = moved || best != at;
        cuts[i].first = best;
    }
    if (!moved) return;
    const double end = regions.back().end;
    std::vector<KeyRegion> placed;
    for (std::size_t i = 0; i < cuts.size(); ++i) {
        KeyRegion r = cuts[i].second;
        r.start = i == 0 ? regions.front().start : 4.0 * static_cast<double>(cuts[i].first);
        r.end = i + 1 < cuts.size() ? 4.0 * static_cast<double>(cuts[i + 1].first) : end;
        if (r.end > r.start) placed.push_back(r);
    }
    regions = std::move(placed);
    join_same_keys(regions);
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

bool context_clash(std::span<const NoteEvent> context, double start, double length, int key,
                   double lookback) {
    const double end = start + length;
    for (std::size_t k = first_context_from(context, start - std::min(lookback, 8.0));
         k < context.size(); ++k) {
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

namespace {

// The key regions, the main key and the key score, from the parts and all their notes.
void read_keys(std::span<const WeightedNotes> lists, std::span<const NoteEvent> all, double span,
               bool no_own_notes, bool chordal, ClipAnalysis& a) {
    const auto bars = static_cast<std::size_t>(std::ceil(span / 4));
    std::vector<bool> silent;
    std::vector<KeyScores> scores = bar_key_scores(lists, bars, silent);
    const auto silent_flags = std::make_unique<bool[]>(bars);
    for (std::size_t b = 0; b < bars; ++b) silent_flags[b] = silent[b];
    a.key_regions = key_path(scores, std::span<const bool>(silent_flags.get(), bars), span);
    if (a.key_regions.empty()) a.key_regions = regions_from_notes(all, span);
    // A line alone says too little bar by bar: its key is read from all its notes, and only a
    // clear change of key cuts it.
    if (!chordal && !a.key_regions.empty())
        a.key_regions = {{0, std::max(a.key_regions.back().end, span), 0, false, 0}};
    merge_short_regions(a.key_regions);
    read_region_keys(a.key_regions, all, chordal);
    place_key_changes(a.key_regions, all, span, chordal);
    // A clip without notes has no key of its own, whatever the other tracks play.
    if (no_own_notes) a.key_regions.clear();
    const KeyRegion* main = main_key_region(a.key_regions);
    a.key_minor = main ? main->minor : true;
    a.key_tonic = main ? main->tonic : 0;
    a.key_score = key_from_notes(all, span).score;
}

// Whether the clip is one line, and the chords, from the context alone when it is.
void read_chords(std::span<const NoteEvent> all, std::span<const std::uint32_t> order,
                 std::span<const std::uint32_t> own_order,
                 std::span<const std::uint32_t> context_order, double span, ClipAnalysis& a) {
    a.single_line = notes_per_onset_in_order(all, own_order) < 1.4;
    a.harmony_from_context = a.single_line && context_order.size() > 5;
    const std::span<const std::uint32_t> source = a.harmony_from_context ? context_order : order;
    const bool thin = !(notes_per_onset_in_order(all, source) >= 1.4);
    a.chords = chords_of_ordered_notes(all, source, span, thin ? 4 : 2, thin ? 1 : 0);
}

// The context by start, and which of the clip's notes are doubled, repeated or clash with it.
void read_context(std::span<const NoteEvent> own, std::span<const NoteEvent> all,
                  std::span<const std::uint32_t> context_order, ClipAnalysis& a) {
    a.context.reserve(context_order.size());
    for (std::uint32_t i : context_order) a.context.push_back(all[i]);
    // A context note that began more than its longest length before a note has ended by then:
    // looking back that far (and a beat more) finds all the 8-beat look-back would.
    double longest = 0;
    for (const NoteEvent& c : a.context) longest = std::max(longest, c.length);
    const double lookback = std::min(longest + 1, 8.0);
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
    tbb::parallel_for(std::size_t{0}, n, [&](std::size_t i) {
        const NoteEvent& e = a.notes[i];
        if (!finite_event(e)) return;
        const double t = e.start + 0.02;
        for (std::size_t k = first_context_from(a.context, e.start - lookback);
             k < a.context.size(); ++k) {
            const NoteEvent& c = a.context[k];
            if (!(c.start <= t)) break;
            if (t < c.start + c.length && c.key % 12 == e.key % 12) {
                a.doubled[i] = 1;
                break;
            }
        }
        a.repeated[i] = places[place_of(e)] >= 3;
        a.clashes[i] =
            e.length >= 0.5 && context_clash(a.context, e.start, e.length, e.key, lookback);
    });
}

}  // namespace

// The keys, the chords and the context are read side by side on the pool: each writes its own
// fields, so the answer is the same however the work is shared out.
ClipAnalysis analyse_clip_input(ClipAnalysisInput input) {
    ClipAnalysis a;
    a.notes = std::move(input.notes);
    a.clip_start = input.clip_start;
    a.clip_length = input.clip_length;
    const std::vector<NoteEvent> own = finite_only(a.notes);

    for (std::vector<NoteEvent>& list : input.others)
        std::erase_if(list, [](const NoteEvent& e) { return !finite_event(e); });
    std::erase_if(input.others, [](const std::vector<NoteEvent>& list) { return list.empty(); });
    // Each part's weight; the clip's own part comes last.
    std::vector<WeightedNotes> lists(input.others.size() + 1);
    tbb::parallel_for(std::size_t{0}, lists.size(), [&](std::size_t i) {
        if (i < input.others.size())
            lists[i] = {input.others[i], part_role_weight(input.others[i]).second};
        else
            lists[i] = {own, std::max(part_role_weight(own).second, 0.5)};
    });
    // All notes, the clip's own first, the others' velocities weighted by their part.
    std::size_t others = 0;
    for (const std::vector<NoteEvent>& list : input.others) others += list.size();
    std::vector<NoteEvent> all;
    all.reserve(own.size() + others);
    all.insert(all.end(), own.begin(), own.end());
    for (std::size_t i = 0; i + 1 < lists.size(); ++i) {
        const double w = lists[i].weight;
        for (NoteEvent n : lists[i].notes) {
            n.velocity = static_cast<float>(
                std::min(std::max(static_cast<double>(n.velocity) * w, 0.05), 2.5));
            all.push_back(n);
        }
    }

    double span = std::min(std::max(a.clip_length, 4.0), 16384.0);
    if (!std::isfinite(span)) span = 4;
    // The notes in order of start, once, for the onset counts, the chord windows and the context
    // (every note here is finite, so the order holds them all; a stable sort keeps the context's
    // equal starts in track order).
    const std::vector<std::uint32_t> order = note_order_by_start(all);
    std::vector<std::uint32_t> own_order, context_order;
    own_order.reserve(own.size());
    context_order.reserve(all.size() - own.size());
    for (std::uint32_t i : order) (i < own.size() ? own_order : context_order).push_back(i);
    // A loop of chords is heard from the chord it starts on; a line alone is not.
    std::size_t onsets = 0;
    double last_onset = 0;
    for (const std::uint32_t i : order)
        if (onsets == 0 || all[i].start - last_onset > 0.0625) {
            ++onsets;
            last_onset = all[i].start;
        }
    const bool chordal = static_cast<double>(order.size()) >= 1.4 * static_cast<double>(onsets);
    tbb::parallel_invoke([&] { read_keys(lists, all, span, own.empty(), chordal, a); },
                         [&] { read_chords(all, order, own_order, context_order, span, a); },
                         [&] { read_context(own, all, context_order, a); });

    tbb::parallel_invoke([&] { a.off_notes = off_harmony_notes(a.notes, a.key_regions, a.chords); },
                         [&] { a.phrases = cadence_reading(own, a.chords, a.key_regions); });
    return a;
}

std::optional<ClipAnalysis> analyse_clip(std::span<const Track> tracks, std::size_t track,
                                         std::size_t clip) {
    auto input = clip_analysis_input(tracks, track, clip);
    if (!input) return std::nullopt;
    return analyse_clip_input(std::move(*input));
}

}  // namespace zunt::daw
