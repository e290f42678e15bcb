#include "structure/bar_fingerprint.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>

namespace zunt::daw {
namespace {

constexpr double kEarly = 0.000001;  // a start this much before a bar line counts to the bar

bool in_bar(double start, double base) {
    return start >= base - kEarly && start < base + 4 - kEarly;
}

// The sixteenth of the bar at `base`, halves away from zero, held in the 32-bit range.
std::int32_t step_in_bar(double start, double base) {
    const double x = std::round((start - base) * 4);
    if (std::isnan(x)) return 0;
    if (x >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (x <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(x);
}

void sort_hits(BarFingerprint& print) {
    std::sort(print.begin(), print.end());
    print.erase(std::unique(print.begin(), print.end()), print.end());
}

}  // namespace

BarFingerprint bar_fingerprint(std::span<const NoteEvent> events, std::size_t bar) {
    const double base = 4.0 * static_cast<double>(bar);
    BarFingerprint print;
    for (const NoteEvent& e : events)
        if (in_bar(e.start, base)) print.push_back({e.key, step_in_bar(e.start, base)});
    sort_hits(print);
    return print;
}

// The bars are a partition of the time line (one bar's upper bound is the next one's lower
// bound), so each event has at most one bar: the estimate by division is checked against the
// bounds themselves, with its neighbours for the rounding at a bar line.
std::vector<BarFingerprint> bar_fingerprints(std::span<const NoteEvent> events, std::size_t bars) {
    // Each event's bar (or none) first, so that every bar's list is made at its size at once.
    constexpr std::uint32_t kNoBar = ~std::uint32_t{0};
    std::vector<std::uint32_t> bar_of(events.size(), kNoBar);
    std::vector<std::uint32_t> in_each(bars, 0);
    const auto count = static_cast<double>(bars);
    for (std::size_t k = 0; k < events.size(); ++k) {
        const double start = events[k].start;
        const double guess = std::floor((start + kEarly) / 4);
        if (!(guess >= -1 && guess <= count)) continue;  // not a number, or far outside
        for (const double b : {guess - 1, guess, guess + 1}) {
            if (b < 0 || b >= count || !in_bar(start, 4.0 * b)) continue;
            bar_of[k] = static_cast<std::uint32_t>(b);
            ++in_each[bar_of[k]];
            break;
        }
    }
    std::vector<BarFingerprint> prints(bars);
    for (std::size_t b = 0; b < bars; ++b) prints[b].reserve(in_each[b]);
    for (std::size_t k = 0; k < events.size(); ++k)
        if (bar_of[k] != kNoBar)
            prints[bar_of[k]].push_back(
                {events[k].key,
                 step_in_bar(events[k].start, 4.0 * static_cast<double>(bar_of[k]))});
    for (BarFingerprint& print : prints) sort_hits(print);
    return prints;
}

namespace {

// A hit as one number ordered as the hits are: the key above the step (moved into 0..2^32).
std::uint64_t hit_code(const BarHit& h) {
    return std::uint64_t{h.key} << 32 |
           static_cast<std::uint32_t>(static_cast<std::int64_t>(h.step) + 2147483648);
}

// The hits both sorted, distinct lists hold: a merge whose steps are chosen by arithmetic, not
// by branches that would be mispredicted half the time.
template <class Hit>
std::size_t shared_hits(std::span<const Hit> a, std::span<const Hit> b) {
    std::size_t shared = 0, i = 0, k = 0;
    while (i < a.size() && k < b.size()) {
        const Hit& x = a[i];
        const Hit& y = b[k];
        shared += x == y;
        i += x <= y;
        k += y <= x;
    }
    return shared;
}

double similarity_of_counts(std::size_t a, std::size_t b, std::size_t shared) {
    if (a == 0 && b == 0) return 1.0;
    if (a == 0 || b == 0) return 0.0;
    return static_cast<double>(shared) / static_cast<double>(a + b - shared);
}

// The hits that every two distinct fingerprints (rows of `codes`) share, as a symmetric n × n
// table whose diagonal holds each row's size. Row by row, the hits shared with each later row
// are counted in a small array, from each hit's list of holders or, where most rows share most
// hits, by merging every pair of lists; the upper half is written along its rows and then
// mirrored tile by tile. Counts of 16 bits keep the table at 8 MB for 2,048 distinct bars.
std::unique_ptr<std::uint16_t[]> shared_table(
    const std::vector<std::vector<std::uint64_t>>& codes) {
    const std::size_t n = codes.size();
    auto table = std::make_unique_for_overwrite<std::uint16_t[]>(n * n);
    std::size_t hits = 0;
    for (const auto& c : codes) hits += c.size();

    // Each distinct hit's holders (rows ascending, `holder_rows` from `starts[h]` up to
    // `starts[h + 1]`) and each row's hits as indices h of those lists. Steps are 0 .. 16 for
    // notes in their bar, so a hit is one of 256 × 17 and long lists are made by counting.
    constexpr std::uint64_t kSteps = 17;
    const auto small = [](std::uint64_t code) {
        const std::uint64_t step = (code & 0xffffffffu) - 2147483648u;
        return step < kSteps ? (code >> 32) * kSteps + step : ~std::uint64_t{0};
    };
    bool all_small = hits >= 256 * kSteps;  // counting pays where hits outnumber the kinds
    for (const auto& c : codes)
        for (std::uint64_t code : c) all_small = all_small && small(code) != ~std::uint64_t{0};
    std::vector<std::uint32_t> starts, holder_rows(hits), row_hits(hits);
    std::vector<std::uint32_t> row_start(n + 1, 0);
    for (std::size_t x = 0; x < n; ++x)
        row_start[x + 1] = row_start[x] + static_cast<std::uint32_t>(codes[x].size());
    if (all_small) {
        starts.assign(256 * kSteps + 1, 0);
        for (const auto& c : codes)
            for (std::uint64_t code : c) ++starts[small(code) + 1];
        for (std::size_t h = 1; h < starts.size(); ++h) starts[h] += starts[h - 1];
        std::vector<std::uint32_t> at(starts.begin(), starts.end() - 1);
        for (std::size_t x = 0; x < n; ++x)
            for (std::size_t k = 0; k < codes[x].size(); ++k) {
                const auto h = static_cast<std::uint32_t>(small(codes[x][k]));
                holder_rows[at[h]++] = static_cast<std::uint32_t>(x);
                row_hits[row_start[x] + k] = h;
            }
    } else {
        std::vector<std::pair<std::uint64_t, std::uint32_t>> holders;
        holders.reserve(hits);
        for (std::size_t x = 0; x < n; ++x)
            for (std::uint64_t code : codes[x])
                holders.push_back({code, static_cast<std::uint32_t>(x)});
        std::sort(holders.begin(), holders.end());  // by code, then by row
        std::vector<std::uint32_t> filled(row_start.begin(), row_start.end() - 1);
        for (std::size_t g = 0; g < holders.size();) {
            std::size_t e = g;
            while (e < holders.size() && holders[e].first == holders[g].first) ++e;
            for (std::size_t k = g; k < e; ++k) {
                holder_rows[k] = holders[k].second;
                row_hits[filled[holders[k].second]++] = static_cast<std::uint32_t>(starts.size());
            }
            starts.push_back(static_cast<std::uint32_t>(g));
            g = e;
        }
        starts.push_back(static_cast<std::uint32_t>(holders.size()));
    }
    double pair_counts = 0;  // the holder pairs to count
    for (std::size_t h = 0; h + 1 < starts.size(); ++h) {
        const auto size = static_cast<double>(starts[h + 1] - starts[h]);
        pair_counts += size * (size - 1) / 2;
    }
    const double merge_steps = static_cast<double>(n) * static_cast<double>(n) / 2 *
                               (n > 0 ? 2 * static_cast<double>(hits) / static_cast<double>(n) : 0);
    const bool by_holders = pair_counts * 4 < merge_steps;

    std::vector<std::uint32_t> next(starts.begin(), starts.end() - 1);  // the first holder not done
    std::vector<std::uint32_t> shared(n, 0);
    for (std::size_t x = 0; x < n; ++x) {
        std::uint16_t* row = &table[x * n];
        row[x] = static_cast<std::uint16_t>(codes[x].size());
        if (by_holders) {
            // Rows are taken in order, so each of x's lists has come to x itself.
            for (std::uint32_t k = row_start[x]; k < row_start[x + 1]; ++k) {
                const std::uint32_t hit = row_hits[k];
                for (std::uint32_t q = ++next[hit]; q < starts[hit + 1]; ++q)
                    ++shared[holder_rows[q]];
            }
            for (std::size_t y = x + 1; y < n; ++y) {
                row[y] = static_cast<std::uint16_t>(shared[y]);
                shared[y] = 0;
            }
        } else {
            for (std::size_t y = x + 1; y < n; ++y)
                row[y] = static_cast<std::uint16_t>(
                    shared_hits(std::span<const std::uint64_t>(codes[x]),
                                std::span<const std::uint64_t>(codes[y])));
        }
    }
    constexpr std::size_t kTile = 64;
    for (std::size_t bx = 0; bx < n; bx += kTile)
        for (std::size_t by = bx; by < n; by += kTile)
            for (std::size_t x = bx; x < std::min(bx + kTile, n); ++x)
                for (std::size_t y = std::max(by, x + 1); y < std::min(by + kTile, n); ++y)
                    table[y * n + x] = table[x * n + y];
    return table;
}

// The periods 1, 2, 4 and 8 in turn over `bars` bars; bar b has the fingerprint numbered
// ids[b], and `sim` gives the similarity of two numbered fingerprints.
template <class Sim>
std::optional<PeriodChoice> period_search(std::size_t bars, const std::uint32_t* ids, Sim sim) {
    std::optional<PeriodChoice> choice;
    std::vector<double> sums;
    for (const std::size_t p : {1, 2, 4, 8}) {
        const std::size_t blocks = bars / p;
        if (blocks < 2) continue;
        // Read along block j's rows of the (symmetric) table while c runs.
        const auto block = [&](std::size_t c, std::size_t j) {
            double sum = 0;
            for (std::size_t i = 0; i < p; ++i) sum += sim(ids[j * p + i], ids[c * p + i]);
            return sum / static_cast<double>(p);
        };
        sums.assign(blocks, 0.0);
        for (std::size_t j = 0; j < blocks; ++j) {
            for (std::size_t c = 0; c < j; ++c) sums[c] += block(c, j);
            for (std::size_t c = j + 1; c < blocks; ++c) sums[c] += block(c, j);
        }
        const double scale = 1.0 / static_cast<double>(blocks - 1);
        std::size_t best = 0;
        double best_score = scale * sums[0];
        for (std::size_t c = 1; c < blocks; ++c)
            if (scale * sums[c] > best_score) best = c, best_score = scale * sums[c];
        if (!choice || best_score > choice->score + 0.2 ||
            (best_score > choice->score + 0.08 && p > choice->period))
            choice = PeriodChoice{p, best * p, best_score};
    }
    return choice;
}

}  // namespace

double bar_similarity(const BarFingerprint& a, const BarFingerprint& b) {
    return similarity_of_counts(
        a.size(), b.size(), shared_hits(std::span<const BarHit>(a), std::span<const BarHit>(b)));
}

double block_similarity(std::span<const BarFingerprint> prints, std::size_t s1, std::size_t s2,
                        std::size_t length) {
    if (length == 0) return 0.0;
    static const BarFingerprint silent;
    const auto at = [&](std::size_t b) -> const BarFingerprint& {
        return b < prints.size() ? prints[b] : silent;
    };
    double sum = 0;
    for (std::size_t i = 0; i < length; ++i) sum += bar_similarity(at(s1 + i), at(s2 + i));
    return sum / static_cast<double>(length);
}

// Every block is compared with every other at each period, so the bar similarities are made
// once between distinct fingerprints (repeating music has few) and looked up; the sums are
// then added in the same order as block by block, so the scores are the same to the last bit.
std::optional<PeriodChoice> best_section_period(std::span<const NoteEvent> events,
                                                std::size_t bars) {
    if (bars < 2 || events.size() < 4) return std::nullopt;
    const std::vector<BarFingerprint> prints = bar_fingerprints(events, bars);
    if (bars <= 16) {  // few bars: compared directly
        std::vector<std::uint32_t> ids(bars);
        std::iota(ids.begin(), ids.end(), std::uint32_t{0});
        return period_search(bars, ids.data(), [&](std::uint32_t a, std::uint32_t b) {
            return bar_similarity(prints[a], prints[b]);
        });
    }

    // Distinct fingerprints numbered in the order of their first bars: where bars seldom repeat,
    // the lookups below then read the table along its rows.
    std::vector<std::size_t> by_print(bars);
    std::iota(by_print.begin(), by_print.end(), std::size_t{0});
    std::sort(by_print.begin(), by_print.end(), [&](std::size_t x, std::size_t y) {
        return prints[x] != prints[y] ? prints[x] < prints[y] : x < y;
    });
    std::vector<std::size_t> leader(bars);  // the first bar with the same fingerprint
    for (std::size_t k = 0; k < bars; ++k) {
        const std::size_t b = by_print[k];
        leader[b] = k > 0 && prints[by_print[k - 1]] == prints[b] ? leader[by_print[k - 1]] : b;
    }
    std::vector<std::uint32_t> id(bars);
    std::vector<std::size_t> first_of;  // the first bar of each distinct fingerprint
    for (std::size_t b = 0; b < bars; ++b) {
        if (leader[b] == b) {
            id[b] = static_cast<std::uint32_t>(first_of.size());
            first_of.push_back(b);
        } else {
            id[b] = id[leader[b]];
        }
    }
    const std::size_t distinct = first_of.size();
    std::vector<std::vector<std::uint64_t>> codes(distinct);
    for (std::size_t x = 0; x < distinct; ++x)
        for (const BarHit& h : prints[first_of[x]]) codes[x].push_back(hit_code(h));
    const std::unique_ptr<std::uint16_t[]> shared = shared_table(codes);
    // The similarity of two fingerprints from their sizes and shared hits: shared / (union), the
    // quotients made once for every (shared, union) pair the sizes allow.
    std::size_t most = 0;
    for (const auto& c : codes) most = std::max(most, c.size());
    const std::size_t unions = 2 * most + 1;
    const bool quotients = (most + 1) * unions <= (std::size_t{1} << 20);
    std::vector<double> quotient(quotients ? (most + 1) * unions : 0, 0.0);
    if (quotients)
        for (std::size_t s = 0; s <= most; ++s)
            for (std::size_t u = std::max<std::size_t>(s, 1); u < unions; ++u)
                quotient[s * unions + u] = static_cast<double>(s) / static_cast<double>(u);
    if (quotients) quotient[0] = 1.0;  // two silent bars
    std::vector<std::uint32_t> sizes(distinct);
    for (std::size_t x = 0; x < distinct; ++x)
        sizes[x] = static_cast<std::uint32_t>(codes[x].size());
    const auto similarity = [sh = shared.get(), sz = sizes.data(), q = quotient.data(), unions,
                             distinct, quotients](std::uint32_t a, std::uint32_t b) {
        const std::size_t s = sh[std::size_t{a} * distinct + b];
        const std::size_t u = sz[a] + sz[b] - s;
        return quotients ? q[s * unions + u] : similarity_of_counts(sz[a], sz[b], s);
    };

    // Where the fingerprints are few, the similarities themselves are tabled.
    if (distinct > 1024) return period_search(bars, id.data(), similarity);
    std::vector<double> table(distinct * distinct);
    for (std::uint32_t a = 0; a < distinct; ++a)
        for (std::uint32_t b = 0; b < distinct; ++b) table[a * distinct + b] = similarity(a, b);
    return period_search(bars, id.data(),
                         [t = table.data(), distinct](std::uint32_t a, std::uint32_t b) {
                             return t[std::size_t{a} * distinct + b];
                         });
}

}  // namespace zunt::daw
