#include "theory/harmoniser.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <limits>
#include <string>

#include "theory/interval_find.hpp"
#include "theory/note_verdicts.hpp"
#include "theory/theory_text.hpp"

namespace zunt::daw {
namespace {

using Kind = HarmonyVoice::Kind;

int floor_div(int a, int b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}
int modulo(int a, int b) {
    return ((a % b) + b) % b;
}

bool dissonant(int a, int b) {
    const int d = std::abs(a - b) % 12;
    return d == 1 || d == 6 || d == 11;
}
// Consonant and not the melody key itself, or dissonant only an octave or more away.
bool fits(int n, int m) {
    if (dissonant(n, m)) return std::abs(n - m) >= 12;
    return n != m;
}

// The k-th key walking down from m - 1 to m - 23 that is a chord tone of another pitch class
// than m's.
std::optional<int> chord_tone_below(const Chord& chord, int m, int k) {
    int counted = 0;
    for (int key = m - 1; key >= m - 23; --key) {
        if (modulo(key, 12) == modulo(m, 12) || !chord_tone(chord, key)) continue;
        if (++counted == k) return key;
    }
    return std::nullopt;
}

int saturate_round(double x) {
    if (std::isnan(x)) return 0;
    const double r = std::round(x);
    if (r >= 2147483647.0) return std::numeric_limits<int>::max();
    if (r <= -2147483648.0) return std::numeric_limits<int>::min();
    return static_cast<int>(r);
}

void sort_by_start_and_key(std::vector<NoteEvent>& notes) {
    std::stable_sort(notes.begin(), notes.end(), [](const NoteEvent& a, const NoteEvent& b) {
        if (a.start != b.start) return a.start < b.start;
        return a.key < b.key;
    });
}

// For each note of `notes` (sorted by start): whether a note starting less than 0.02 beats from
// it has a higher key. Windows slide forward, so a running maximum serves them all.
std::vector<bool> outvoiced(const std::vector<NoteEvent>& notes) {
    std::vector<bool> out(notes.size());
    std::deque<std::size_t> best;  // indices in the window, keys falling
    std::size_t lo = 0, hi = 0;
    for (std::size_t j = 0; j < notes.size(); ++j) {
        const double p = notes[j].start;
        while (hi < notes.size() && notes[hi].start - p < 0.02) {
            while (!best.empty() && notes[best.back()].key <= notes[hi].key) best.pop_back();
            best.push_back(hi++);
        }
        while (lo < hi && !(p - notes[lo].start < 0.02)) ++lo;
        while (best.front() < lo) best.pop_front();
        out[j] = notes[best.front()].key > notes[j].key;
    }
    return out;
}

// One voice's key for melody key m before clashes are fixed.
struct VoiceStep {
    bool minor;
    int tonic;
    const Chord* chord;
    int step(int key, int steps) const { return scale_step(minor, tonic, key, steps); }
    int nearest(int n, int m, int low, int high) const {
        if (!chord || chord_tone(*chord, n)) return n;
        return nearest_chord_tone(chord->quality, chord->root, n, m, low, high).value_or(n);
    }
};

// An interval of 0 or an octave: the melody's own pitch class, kept exactly.
bool fixed_interval(const HarmonyVoice& voice) {
    return voice.kind == Kind::Interval && voice.value % 7 == 0 && std::abs(voice.value) <= 7;
}

// The way a voice moves when it must: up for intervals above, down for everything else.
int direction(const HarmonyVoice& voice) {
    return voice.kind == Kind::Interval && voice.value >= 0 ? 1 : -1;
}

// One voice's key for melody key m, its clash with the melody fixed; `previous` is the voice's
// last (melody key, voice key).
int voice_key(const HarmonyVoice& voice, const VoiceStep& g, int m,
              const std::optional<std::pair<int, int>>& previous) {
    if (fixed_interval(voice)) return m + 12 * (voice.value / 7);
    int n = m;
    switch (voice.kind) {
        case Kind::Interval: {
            const int s = voice.value;
            n = g.step(m, s);
            n = s >= 0 ? g.nearest(n, m, m + 3, m + 19) : g.nearest(n, m, m - 19, m - 3);
            if (std::abs(n - m) <= 2) n = g.step(n, direction(voice));
            break;
        }
        case Kind::ChordTone: {
            std::optional<int> k;
            if (g.chord) k = chord_tone_below(*g.chord, m, voice.value);
            n = k ? *k : g.step(m, -2 * voice.value);
            break;
        }
        case Kind::RootBass:
            n = g.chord ? (m - 12) - modulo(m - 12 - g.chord->root, 12) : g.step(m, -7);
            break;
        case Kind::Counter:
            if (!previous) {
                std::optional<int> k;
                if (g.chord) k = chord_tone_below(*g.chord, m, 1);
                n = k ? *k : g.step(m, -2);
            } else {
                const auto [p, h] = *previous;
                const int x = std::clamp(saturate_round(h - 0.8 * (m - p)), m - 17, m - 3);
                n = g.nearest(g.step(x, 0), m, m - 19, m - 3);
            }
            break;
    }
    if (!fits(n, m)) {
        const int l = g.step(n, direction(voice));
        if (fits(l, m)) n = l;
    }
    return n;
}

// A key for a voice that landed on another voice's key: the nearest one an octave or less
// further in the voice's direction that belongs to the chord (the scale without one), fits the
// melody and no other voice holds; none when there is no such key.
template <class Taken>
std::optional<int> step_aside(const VoiceStep& g, int m, int n, int dir, const Taken& taken) {
    for (int k = n + dir; std::abs(k - n) <= 12; k += dir) {
        const bool tone = g.chord ? chord_tone(*g.chord, k) : g.step(k, 0) == k;
        if (tone && fits(k, m) && !taken(k)) return k;
    }
    return std::nullopt;
}

}  // namespace

HarmonyRequest harmony_request_parse(std::string_view text) {
    const std::string t = theory_lower(text);
    const auto has = [&](std::initializer_list<std::string_view> words) {
        for (std::string_view w : words)
            if (t.find(w) != std::string::npos) return true;
        return false;
    };
    HarmonyRequest r;
    const auto add = [&](Kind kind, int value) {
        const HarmonyVoice v{kind, value};
        if (std::find(r.voices.begin(), r.voices.end(), v) == r.voices.end()) r.voices.push_back(v);
    };
    const int s = has({"above", " up", "high", "over"}) ? 1 : -1;
    if (has({"third", "3rd"})) add(Kind::Interval, 2 * s);
    if (has({"fourth", "4th"})) add(Kind::Interval, 3 * s);
    if (has({"fifth", "5th", "power"})) add(Kind::Interval, 4 * s);
    if (has({"sixth", "6th"})) add(Kind::Interval, 5 * s);
    if (has({"octave", "double", "doubl"})) add(Kind::Interval, 7 * s);
    if (has({"counter", "contrary", "answer"})) add(Kind::Counter, 0);
    if (has({"choir", "choral", "satb", "four-part", "four part"})) {
        add(Kind::ChordTone, 1);
        add(Kind::ChordTone, 2);
        add(Kind::RootBass, 0);
    }
    if (has({"jazz", "gospel", "extended", "lush"})) {
        add(Kind::ChordTone, 1);
        add(Kind::ChordTone, 2);
        add(Kind::ChordTone, 3);
    }
    if (has({"triad", "chord", "stack", "block", "close"})) {
        add(Kind::ChordTone, 1);
        add(Kind::ChordTone, 2);
    }
    if (has({"bass"}) && !has({"choir"})) add(Kind::RootBass, 0);
    if (r.voices.empty()) {
        const int count = has({"four", "4 "})    ? 4
                          : has({"three", "3 "}) ? 3
                          : has({"two", "2 "})   ? 2
                          : has({"duet"})        ? 2
                                                 : 1;
        const int intervals[] = {2 * s, 4 * s, -2 * s, 7};
        for (int i = 0; i < count; ++i) add(Kind::Interval, intervals[i]);
    }
    if (r.voices.size() > 4) r.voices.resize(4);
    r.level = has({"soft", "quiet", "subtle", "gentle"}) ? 0.6f
              : has({"loud", "strong", "full"})          ? 0.95f
                                                         : 0.8f;
    r.held = has({"sustain", "held", "legato", "pad", "smooth"});
    return r;
}

std::string harmony_summary(const HarmonyRequest& request) {
    static constexpr std::string_view kIntervalNames[] = {
        "unison", "second", "third", "fourth", "fifth", "sixth", "seventh", "octave"};
    std::string voices;
    for (const HarmonyVoice& v : request.voices) {
        if (!voices.empty()) voices += ", ";
        switch (v.kind) {
            case Kind::Interval: {
                const unsigned steps = static_cast<unsigned>(std::abs(v.value));
                voices += steps < std::size(kIntervalNames) ? kIntervalNames[steps] : "interval";
                voices += v.value >= 0 ? " above" : " below";
                break;
            }
            case Kind::ChordTone: voices += fmt::format("chord tone {} below", v.value); break;
            case Kind::RootBass: voices += "chord root bass"; break;
            case Kind::Counter: voices += "counter line"; break;
        }
    }
    const std::size_t count = request.voices.size();
    std::string out = fmt::format("{} voice{}: {}", count, count == 1 ? "" : "s", voices);
    if (request.held) out += ", held";
    if (std::fabs(request.level - 0.8f) > 0.05f)
        out += fmt::format(", level {}%", round_whole(request.level * 100.0f));
    return out;
}

int scale_step(bool minor, int tonic, int key, int steps) {
    const auto degrees = scale_degrees(minor);
    const int r = key - tonic;
    const int octave = floor_div(r, 12);
    const int u = modulo(r, 12);
    // The nearest degree within the octave, the lower on a tie. The next octave's tonic is never
    // nearer (both scales reach 10 or 11 semitones), and the raised seventh of a minor key stays
    // the seventh degree rather than falling to the tonic eleven semitones below it.
    int degree = 0, best = 13;
    for (int d = 0; d < 7; ++d) {
        const int dist = std::abs(u - degrees[static_cast<std::size_t>(d)]);
        if (dist < best) {
            best = dist;
            degree = d;
        }
    }
    const int t = 7 * octave + degree + steps;
    return tonic + 12 * floor_div(t, 7) + degrees[static_cast<std::size_t>(modulo(t, 7))];
}

std::optional<int> nearest_chord_tone(std::uint8_t quality, std::uint8_t root, int target,
                                      int melody, int low, int high) {
    const Chord chord{0, 0, quality, root, 0, 0};
    std::optional<int> best;
    for (int c = target - 2; c <= target + 2; ++c) {
        if (c < low || c > high || !chord_tone(chord, c) || !fits(c, melody)) continue;
        if (!best || std::abs(c - target) < std::abs(*best - target)) best = c;
    }
    return best;
}

std::vector<NoteEvent> harmonise(std::span<const NoteEvent> melody, std::span<const Chord> chords,
                                 std::span<const KeyRegion> regions, bool default_minor,
                                 std::uint8_t default_tonic, const HarmonyRequest& request) {
    std::vector<NoteEvent> notes;
    for (const NoteEvent& n : melody)
        if (finite_event(n)) notes.push_back(n);
    sort_by_start_and_key(notes);
    const std::vector<bool> skipped = outvoiced(notes);

    // What each note stands on, the same for every voice.
    FirstInterval region_spans, chord_spans = chord_intervals(chords);
    for (const KeyRegion& r : regions) region_spans.add(r.start - 0.000001, r.end - 0.000001);
    std::vector<VoiceStep> ground;
    std::vector<double> next_start;  // the first later start past start + 0.05, or NaN
    ground.reserve(notes.size());
    for (std::size_t j = 0; j < notes.size(); ++j) {
        const double p = notes[j].start;
        const auto r = region_spans.find(p);
        const auto c = chord_spans.find(p + 0.01);
        ground.push_back({r ? regions[*r].minor : default_minor,
                          r ? regions[*r].tonic : default_tonic, c ? &chords[*c] : nullptr});
        const auto later =
            std::partition_point(notes.begin() + static_cast<std::ptrdiff_t>(j) + 1, notes.end(),
                                 [&](const NoteEvent& e) { return e.start <= p + 0.05; });
        next_start.push_back(later == notes.end() ? std::nan("") : later->start);
    }

    // Fixed intervals (unison, octaves) settle first: they never move, and the other voices step
    // aside from them and from each other.
    std::vector<std::size_t> order;
    for (std::size_t v = 0; v < request.voices.size(); ++v)
        if (fixed_interval(request.voices[v])) order.push_back(v);
    for (std::size_t v = 0; v < request.voices.size(); ++v)
        if (!fixed_interval(request.voices[v])) order.push_back(v);

    std::vector<NoteEvent> out;
    out.reserve(notes.size() * request.voices.size());
    // Per voice, (melody key, voice key) of the last note it harmonised.
    std::vector<std::optional<std::pair<int, int>>> previous(request.voices.size());
    std::vector<int> keys(request.voices.size());
    std::vector<bool> silent(request.voices.size());  // no key of its own on this note
    for (std::size_t j = 0; j < notes.size(); ++j) {
        if (skipped[j]) continue;
        const NoteEvent& note = notes[j];
        const VoiceStep& g = ground[j];
        const int m = note.key;
        for (std::size_t v = 0; v < request.voices.size(); ++v)
            keys[v] = voice_key(request.voices[v], g, m, previous[v]);
        for (std::size_t i = 0; i < order.size(); ++i) {
            const std::size_t v = order[i];
            const auto taken = [&](int key) {
                for (std::size_t e = 0; e < i; ++e)
                    if (!silent[order[e]] && keys[order[e]] == key) return true;
                return false;
            };
            silent[v] = false;
            if (!taken(keys[v])) continue;
            const auto aside = step_aside(g, m, keys[v], direction(request.voices[v]), taken);
            if (aside) keys[v] = *aside;
            silent[v] = !aside;  // a voice that would only double another stays silent
        }
        double length = note.length;
        if (request.held && !std::isnan(next_start[j]))
            length = std::max(length, std::max(next_start[j] - note.start - 0.02, 0.05));
        const double velocity =
            std::clamp(static_cast<double>(note.velocity) * request.level, 0.05, 1.0);
        for (std::size_t v = 0; v < request.voices.size(); ++v) {
            const int n = keys[v];
            previous[v] = {m, n};
            if (silent[v] || n < 0 || n > 127) continue;
            out.push_back(
                {note.start, length, static_cast<float>(velocity), static_cast<std::uint8_t>(n)});
        }
    }
    if (out.size() >= 2) sort_by_start_and_key(out);
    return out;
}

std::vector<NoteEvent> select_note_events(std::span<const NoteEvent> events,
                                          std::span<const std::uint64_t> indices) {
    if (indices.empty()) return {events.begin(), events.end()};
    std::vector<bool> picked(events.size());
    for (std::uint64_t i : indices)
        if (i < events.size()) picked[static_cast<std::size_t>(i)] = true;
    std::vector<NoteEvent> out;
    for (std::size_t i = 0; i < events.size(); ++i)
        if (picked[i]) out.push_back(events[i]);
    return out;
}

}  // namespace zunt::daw
