#include "theory/note_analysis.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>

#include <tbb/parallel_for.h>

namespace zunt::daw {
namespace {

using Bins = std::array<double, 12>;

bool finite_note(const NoteEvent& n) {
    return std::isfinite(n.start) && std::isfinite(n.length);
}

// What the windows read of a note, kept together so a window touches one small record: its end
// is start + length, made once.
struct SweptNote {
    double start = 0;
    double end = 0;
    float velocity = 0;
    std::uint8_t key = 0;
};

SweptNote swept(const NoteEvent& n) {
    return {n.start, n.start + n.length, n.velocity, n.key};
}

// Adds the note's weight over ws..we to its bin.
void add_window_weight(const SweptNote& n, double ws, double we, Bins& bins) {
    const double overlap = std::min(n.end, we) - std::max(n.start, ws);
    if (!(overlap > 0)) return;
    double weight = (static_cast<double>(n.velocity) + 0.4) * std::min(overlap, 4.0);
    if (n.key < 52) weight *= 1.8;
    bins[n.key % 12] += weight;
}

}  // namespace

std::vector<std::uint32_t> note_order_by_start(std::span<const NoteEvent> notes) {
    std::vector<std::uint64_t> keys;
    std::vector<std::uint32_t> order;
    keys.reserve(notes.size());
    order.reserve(notes.size());
    for (std::size_t i = 0; i < notes.size(); ++i) {
        if (!finite_note(notes[i])) continue;
        keys.push_back(start_order_key(notes[i].start));
        order.push_back(static_cast<std::uint32_t>(i));
    }
    sort_places_by_key(keys, order);
    return order;
}

namespace {

// The notes that may overlap each window of a rising series, in their given order: notes are
// taken in order of start and dropped once they end at or before a window's start.
class NoteSweep {
  public:
    struct Entry {
        SweptNote note;
        std::uint32_t index;
    };
    // Indices fit 32 bits: 2^32 notes would not fit in memory as NoteEvents and entries.
    explicit NoteSweep(std::span<const NoteEvent> notes)
        : NoteSweep(notes, note_order_by_start(notes)) {}
    NoteSweep(std::span<const NoteEvent> notes, std::span<const std::uint32_t> order) {
        by_start_.reserve(order.size());
        for (std::uint32_t i : order) by_start_.push_back({swept(notes[i]), i});
    }
    // Windows must come with rising `ws` and `we`. The notes that start in this window are put
    // in index order among themselves and merged with those still sounding in one pass that
    // also drops the ones that ended.
    std::span<const Entry> window(double ws, double we) {
        arrived_.clear();
        while (next_ < by_start_.size() && by_start_[next_].note.start < we)
            arrived_.push_back(by_start_[next_++]);
        std::sort(arrived_.begin(), arrived_.end(),
                  [](const Entry& a, const Entry& b) { return a.index < b.index; });
        merged_.clear();
        auto a = active_.begin();
        auto n = arrived_.begin();
        const auto keep = [&](const Entry& e) {
            if (e.note.end > ws) merged_.push_back(e);
        };
        while (a != active_.end() && n != arrived_.end()) keep(n->index < a->index ? *n++ : *a++);
        for (; a != active_.end(); ++a) keep(*a);
        for (; n != arrived_.end(); ++n) keep(*n);
        active_.swap(merged_);
        return active_;
    }

  private:
    std::vector<Entry> by_start_;
    std::vector<Entry> active_;   // ascending index: the notes' given order
    std::vector<Entry> arrived_;  // started in the window being read
    std::vector<Entry> merged_;
    std::size_t next_ = 0;
};

double clamp_span(double span, double fallback, double low) {
    if (!std::isfinite(span)) return fallback;
    return std::clamp(span, low, 16384.0);
}

struct ChordStep {
    Bins bins{};
    int bass = -1;
};

// Scores the step and appends or extends the chord list. The 12 roots of a quality are scored
// side by side (a loop over roots the compiler vectorises); each score is made by the same
// operations in the same order as one root at a time, and the best is then taken root by root,
// quality by quality, so ties fall as they would. A skipped tone adds +0, which changes no sum
// (the sums start at +0 and never become -0).
void read_chord_step(ChordStep& s, double ws, double step, std::uint8_t mark,
                     std::vector<Chord>& chords) {
    double total = 0;
    for (double b : s.bins) total += b;
    if (s.bass >= 0) s.bins[static_cast<std::size_t>(s.bass % 12)] += 0.12 * total;
    double r = 0;
    for (double b : s.bins) r += b;
    if (r < 1e-6) return;
    std::array<double, 24> twice{};  // the bins twice over: root + interval needs no modulo
    for (std::size_t i = 0; i < 24; ++i) twice[i] = s.bins[i % 12];
    std::array<double, 12> tonic_share{};
    for (std::size_t root = 0; root < 12; ++root) tonic_share[root] = 0.2 * twice[root] / r;
    const auto qualities = chord_qualities();
    std::array<std::array<double, 12>, kChordQualityCount> scores{};
    for (std::size_t q = 0; q < qualities.size(); ++q) {
        const ChordQuality& cq = qualities[q];
        std::array<double, 12> fit{}, penalty{};
        for (std::size_t t = 0; t < cq.tones; ++t) {
            const std::size_t interval = cq.intervals[t];
            const bool optional = cq.tones == 4 && t == 3;
            const double missing = (t == 2 && interval == 7) ? 0.05 : 0.13;
            for (std::size_t root = 0; root < 12; ++root) {
                const double wt = twice[root + interval];
                const bool skip = optional && wt < 0.2 * r;
                fit[root] += skip ? 0.0 : wt;
                penalty[root] += (!skip && wt < 0.02 * r) ? missing : 0.0;
            }
        }
        for (std::size_t root = 0; root < 12; ++root)
            scores[q][root] = fit[root] / r - 0.75 * (r - fit[root]) / r - cq.weight -
                              penalty[root] + tonic_share[root];
    }
    double best = -INFINITY;
    int best_root = 0;
    std::uint8_t best_quality = 0;
    const int bass_pc = s.bass % 12;
    for (int root = 0; root < 12; ++root) {
        const int rel = ((bass_pc - root) % 12 + 12) % 12;
        for (std::size_t q = 0; q < qualities.size(); ++q) {
            const ChordQuality& cq = qualities[q];
            double score = scores[q][static_cast<std::size_t>(root)];
            if (s.bass >= 0) {
                if (root == bass_pc) {
                    score += 0.12;
                } else {
                    for (std::size_t t = 0; t < cq.tones; ++t)
                        if (cq.intervals[t] == rel) {
                            score += 0.03;
                            break;
                        }
                }
            }
            if (score > best) {
                best = score;
                best_root = root;
                best_quality = static_cast<std::uint8_t>(q);
            }
        }
    }
    if (!(best > 0.2)) return;
    if (!chords.empty() && chords.back().root == best_root &&
        chords.back().quality == best_quality &&
        std::fabs(chords.back().start + chords.back().length - ws) < 1e-6) {
        chords.back().length += step;
        return;
    }
    chords.push_back({ws, step, best_quality, static_cast<std::uint8_t>(best_root),
                      static_cast<std::uint8_t>(s.bass >= 0 ? s.bass : best_root), mark});
}

void note_in_chord_step(const SweptNote& n, double ws, double we, double step, ChordStep& s) {
    add_window_weight(n, ws, we, s.bins);
    if (n.end > ws + 0.25 * step && n.start < we - 0.1 * step && (s.bass < 0 || n.key < s.bass))
        s.bass = n.key;
}

std::uint64_t step_count(double span, double step) {
    if (!(step > 0)) return 0;
    const double n = std::ceil(span / step);
    if (!(n > 0)) return 0;
    return n >= static_cast<double>(kMaxChordSteps) ? kMaxChordSteps
                                                    : static_cast<std::uint64_t>(n);
}

KeyScores bar_scores(const Bins& bins, bool& silent) {
    double sum = 0;
    for (double b : bins) sum += b;
    silent = sum < 0.5;
    return key_profile_scores(bins);
}

template <class Notes>
std::vector<KeyRegion> regions_with(std::span<const NoteEvent> all, double span, Notes notes_of) {
    if (all.empty()) return {};
    span = clamp_span(span, 4, 4);
    const auto bars = static_cast<std::size_t>(std::ceil(span / 4));
    std::vector<KeyScores> scores(bars);
    const auto silent = std::make_unique<bool[]>(bars);
    for (std::size_t i = 0; i < bars; ++i) {
        const double ws = static_cast<double>(i > 0 ? i - 1 : 0) * 4;
        const double we = static_cast<double>(i + 2) * 4;
        Bins bins{};
        notes_of(ws, we, [&](const SweptNote& n) { add_window_weight(n, ws, we, bins); });
        scores[i] = bar_scores(bins, silent[i]);
    }
    return key_path(scores, std::span<const bool>(silent.get(), bars), span);
}

// The chords of windows w0 .. w1 - 1 appended to `chords`.
template <class Notes>
void chords_in_windows(double step, std::uint8_t mark, std::uint64_t w0, std::uint64_t w1,
                       Notes notes_of, std::vector<Chord>& chords) {
    for (std::uint64_t w = w0; w < w1; ++w) {
        const double ws = static_cast<double>(w) * step;
        const double we = ws + step;
        ChordStep s;
        notes_of(ws, we, [&](const SweptNote& n) { note_in_chord_step(n, ws, we, step, s); });
        read_chord_step(s, ws, step, mark, chords);
    }
}

template <class Notes>
std::vector<Chord> chords_with(double span, double step, std::uint8_t mark, Notes notes_of) {
    std::vector<Chord> chords;
    chords_in_windows(step, mark, 0, step_count(clamp_span(span, 0, 0), step), notes_of, chords);
    return chords;
}

// Windows read in blocks side by side give the chords of one pass when a chord that runs on
// into the next block can be joined afterwards to the same length: true when the step is a
// whole number of 64ths of a beat, whose sums up to the longest span are exact.
bool blocks_join_exactly(double step) {
    return step > 0 && step <= 16384 && std::floor(step * 64) == step * 64;
}

// The key at the middle place of the notes' keys in order (the upper middle of an even count),
// found by counting; -1 for no notes.
int middle_key(std::span<const NoteEvent> notes) {
    if (notes.empty()) return -1;
    std::array<std::size_t, 256> count{};
    for (const NoteEvent& n : notes) ++count[n.key];
    std::size_t seen = 0;
    const std::size_t place = notes.size() / 2;
    for (std::size_t k = 0; k < count.size(); ++k) {
        seen += count[k];
        if (seen > place) return static_cast<int>(k);
    }
    return -1;
}

}  // namespace

std::vector<KeyRegion> regions_from_notes(std::span<const NoteEvent> notes, double span) {
    NoteSweep sweep(notes);
    return regions_with(notes, span, [&](double ws, double we, auto add) {
        for (const auto& e : sweep.window(ws, we)) add(e.note);
    });
}

std::vector<KeyRegion> regions_from_notes_plain(std::span<const NoteEvent> notes, double span) {
    return regions_with(notes, span, [&](double, double, auto add) {
        for (const NoteEvent& n : notes)
            if (finite_note(n)) add(swept(n));
    });
}

std::vector<Chord> chords_of_notes(std::span<const NoteEvent> notes, double span, double step,
                                   std::uint8_t mark) {
    NoteSweep sweep(notes);
    return chords_with(span, step, mark, [&](double ws, double we, auto add) {
        for (const auto& e : sweep.window(ws, we)) add(e.note);
    });
}

std::vector<Chord> chords_of_ordered_notes(std::span<const NoteEvent> notes,
                                           std::span<const std::uint32_t> order, double span,
                                           double step, std::uint8_t mark) {
    const std::uint64_t steps = step_count(clamp_span(span, 0, 0), step);
    constexpr std::uint64_t kWindowsPerBlock = 32;
    const std::uint64_t blocks =
        blocks_join_exactly(step) ? std::clamp<std::uint64_t>(steps / kWindowsPerBlock, 1, 16) : 1;
    std::vector<std::vector<Chord>> parts(blocks);
    tbb::parallel_for(std::uint64_t{0}, blocks, [&](std::uint64_t b) {
        const std::uint64_t w0 = steps * b / blocks, w1 = steps * (b + 1) / blocks;
        if (w0 == w1) return;
        // The notes that can sound in the block's windows, still in order of start: the sweep
        // then holds in each window just what one sweep over every window would.
        const double first = static_cast<double>(w0) * step;
        const double last = static_cast<double>(w1 - 1) * step + step;
        std::vector<std::uint32_t> mine;
        for (std::uint32_t i : order) {
            const SweptNote n = swept(notes[i]);
            if (!(n.start < last)) break;
            if (n.end > first) mine.push_back(i);
        }
        NoteSweep sweep(notes, mine);
        chords_in_windows(
            step, mark, w0, w1,
            [&](double ws, double we, auto add) {
                for (const auto& e : sweep.window(ws, we)) add(e.note);
            },
            parts[b]);
    });
    std::vector<Chord> chords = std::move(parts[0]);
    for (std::uint64_t b = 1; b < blocks; ++b) {
        auto from = parts[b].begin();
        if (from != parts[b].end() && !chords.empty() && chords.back().root == from->root &&
            chords.back().quality == from->quality &&
            std::fabs(chords.back().start + chords.back().length - from->start) < 1e-6) {
            chords.back().length += from->length;
            ++from;
        }
        chords.insert(chords.end(), from, parts[b].end());
    }
    return chords;
}

std::vector<Chord> chords_of_notes_plain(std::span<const NoteEvent> notes, double span, double step,
                                         std::uint8_t mark) {
    return chords_with(span, step, mark, [&](double, double, auto add) {
        for (const NoteEvent& n : notes)
            if (finite_note(n)) add(swept(n));
    });
}

std::string_view role_of_notes(std::span<const NoteEvent> notes, bool is_drum) {
    if (is_drum) return "drums";
    std::vector<NoteEvent> kept;
    for (const NoteEvent& n : notes)
        if (finite_note(n)) kept.push_back(n);
    notes = kept;
    if (notes.empty()) return "empty";
    const int median = middle_key(notes);
    double total_length = 0;
    std::vector<double> onsets;
    for (const NoteEvent& n : notes) {
        total_length += n.length;
        onsets.push_back(std::round(n.start * 8) / 8);
    }
    const double mean_length = total_length / static_cast<double>(notes.size());
    std::sort(onsets.begin(), onsets.end());
    const auto distinct =
        static_cast<std::size_t>(std::unique(onsets.begin(), onsets.end()) - onsets.begin());
    const double per_onset =
        static_cast<double>(notes.size()) / static_cast<double>(std::max<std::size_t>(distinct, 1));
    if (per_onset < 2) {
        if (median < 50) return "bass";
        if (median >= 52 && mean_length < 0.4) return "arp";
        return "lead";
    }
    return mean_length >= 1.5 ? "pad" : "chords";
}

std::string_view register_name(std::span<const NoteEvent> notes) {
    const int m = middle_key(notes);
    if (m < 0) return "low register";
    if (m > 75) return "high register";
    if (m >= 62) return "middle register";
    if (m >= 48) return "low-middle register";
    return "low register";
}

}  // namespace zunt::daw
