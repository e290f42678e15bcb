/*
 * Builds the notes of one part from its settings and holds the chord, pad and arpeggio roles
 * itself. generate_part seeds one generator, spends its first draws on the chord plan, then hands
 * plan and generator to the role's function. Comping runs in two passes, first a voicing and a hit
 * list per chord, then the notes. Arpeggios collect the chord tones inside a key window and leave
 * the stepping to arpeggiate. Because the generator is shared, an added, removed or reordered draw
 * changes what follows for the same seed.
 */
#include "compose/part_generator.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "compose/drum_pattern.hpp"
#include "compose/rhythm.hpp"
#include "compose/voicing.hpp"

namespace zunt::daw {
namespace {

struct CompHit {
    double offset;  // beats from the chord's start
    double length;
    float velocity;
};

// An explicit pattern beats the feel, and a pad ignores both. An unknown pattern is passed on and
// ends as one sustained hit in comp_hits.
std::string_view comp_word(const PartSpec& wanted) {
    if (wanted.role == PartRole::Pad) return "sustain";
    if (!wanted.pattern.empty()) return wanted.pattern;
    const std::string_view feel = wanted.feel;
    if (feel == "swing" || feel == "syncopated") return "synco";
    if (feel == "gated" || feel == "staccato") return "gate";
    if (feel == "offbeat") return "stabs";
    if (feel == "driving") return "pump";
    return "sustain";
}

// Replaces the contents of hits with offsets relative to the chord. Only "gate" draws from rng, so
// the other words leave its state alone.
void comp_hits(std::string_view word, double len, double keep, SeededRng& rng,
               std::vector<CompHit>& hits) {
    hits.clear();
    if (word == "pump") {
        const std::uint64_t n = chord_count(len);
        for (std::uint64_t k = 0; k < n; ++k)
            hits.push_back({static_cast<double>(k), 0.85, k % 2 == 0 ? 0.85f : 0.7f});
    } else if (word == "stabs") {
        const std::uint64_t n = chord_count(len);
        for (std::uint64_t k = 0; k < n; ++k)
            hits.push_back({static_cast<double>(k) + 0.5, 0.4, 0.8f});
    } else if (word == "gate") {
        const std::uint64_t n = chord_count(4 * len);
        if (n >= 1) hits.push_back({0, 0.2, 0.75f});
        for (std::uint64_t j = 1; j < n; ++j) {
            if (j % 4 == 3) continue;
            // The second sixteenth of each beat is the optional one: one draw per such step, kept
            // when below keep.
            if (j % 4 == 1 && !(keep > rng_next_unit(rng))) continue;
            hits.push_back({0.25 * static_cast<double>(j), 0.2, 0.75f});
        }
    } else if (word == "synco") {
        if (len + 0.01 > 1) {
            for (std::uint64_t k = 0; k < kMaxChordCount; ++k) {
                const double t = 4.0 * static_cast<double>(k);
                hits.push_back({t, 1.25, 0.8f});
                hits.push_back({t + 1.5, 1.25, 0.7f});
                hits.push_back({t + 3, 0.9, 0.75f});
                // A further four-beat group starts only if the chord reaches about a beat into it:
                // 4.5 beats stop after one group, 5 beats get a second.
                if (len + 0.01 <= t + 4 + 1) break;
            }
            // Groups are written whole, so hits past the chord's end go here; a one-beat chord
            // keeps only offset 0.
            std::erase_if(hits, [&](const CompHit& h) { return !(h.offset < len); });
        }
    } else {
        hits.push_back({0, 0.97 * len, 0.8f});
    }
}

std::vector<NoteEvent> comp_notes(const PartSpec& wanted, std::span<const PlannedChord> plan,
                                  SeededRng& rng) {
    const std::string_view word = comp_word(wanted);
    const double keep = 0.5 + 0.4 * wanted.density;
    // Voicings and hits first, so the notes are written into one allocation of the right size.
    std::vector<std::vector<std::uint8_t>> voicings;
    std::vector<std::vector<CompHit>> hits(plan.size());
    std::size_t total = 0;
    for (std::size_t c = 0; c < plan.size(); ++c) {
        const PlannedChord& e = plan[c];
        // Each chord is voiced against the one before it, so this loop must run in plan order.
        voicings.push_back(
            voice_chord(e.chord.root, e.chord.quality,
                        c > 0 ? std::span(voicings[c - 1]) : std::span<const std::uint8_t>{},
                        wanted.range_low, wanted.range_high));
        comp_hits(word, e.length, keep, rng, hits[c]);
        total += hits[c].size() * voicings[c].size();
    }
    std::vector<NoteEvent> out;
    out.reserve(total);
    for (std::size_t c = 0; c < plan.size(); ++c) {
        const PlannedChord& e = plan[c];
        for (const CompHit& h : hits[c]) {
            const double room = e.length - h.offset;
            // A hit is cut at the chord's end but keeps at least 0.1 beats; in a one-beat chord
            // the 1.25 of "synco" becomes 1.
            const double length =
                std::isnan(room) ? h.length : std::max(std::min(h.length, room), 0.1);
            for (std::uint8_t key : voicings[c])
                push_midi_note(out, e.start + h.offset, length, h.velocity, key);
        }
    }
    return out;
}

std::vector<NoteEvent> arp_notes(const PartSpec& wanted, std::span<const PlannedChord> plan,
                                 SeededRng& rng) {
    std::vector<NoteEvent> out;
    const double step = wanted.rate > 0         ? wanted.rate
                        : wanted.density > 0.7  ? 0.25
                        : wanted.density > 0.35 ? 0.5
                                                : 1.0;
    std::string_view order =
        !wanted.order.empty() ? std::string_view(wanted.order) : std::string_view(wanted.pattern);
    if (order.empty()) {
        static constexpr std::string_view kOrders[] = {"up", "updown", "down", "pingpong"};
        // Drawn only when neither order nor pattern is set, so naming an order also saves this
        // draw.
        order = kOrders[rng_step(rng) & 3];
    }
    const RhythmMask mask = rhythm_mask_parse(wanted.rhythm);
    const int low = wanted.range_low;
    // With low 48, high 60 and three octaves this is min(72, 84) = 72.
    const auto top = static_cast<std::uint8_t>(
        std::min<std::int64_t>(wanted.range_high + 12, low + 12 * std::int64_t{wanted.octaves}));
    std::vector<std::uint8_t> pitches;
    for (const PlannedChord& e : plan) {
        const ChordQuality& q = chord_quality_of(e.chord);
        pitches.clear();
        for (int p = low; p <= top; ++p) {
            // Semitones above the root, brought into 0..11: key 62 over root 7 gives 2 - 7 = -5,
            // then 7.
            const int rel = ((p % 12 - e.chord.root % 12) % 12 + 12) % 12;
            for (std::size_t i = 0; i < q.tones; ++i)
                if (q.intervals[i] == rel) {
                    pitches.push_back(static_cast<std::uint8_t>(p));
                    break;
                }
        }
        if (pitches.empty()) continue;
        for (const NoteEvent& n :
             arpeggiate(pitches, order, mask, e.start, e.length, step, wanted.gate, rng))
            push_midi_note(out, n.start, n.length, n.velocity, n.key);
    }
    return out;
}

}  // namespace

std::vector<NoteEvent> generate_part(const PartSpec& wanted) {
    SeededRng rng = seeded_rng_new(wanted.seed);
    // The plan is drawn for every role, drums included, which fixes the generator's state before
    // the role starts.
    const std::vector<PlannedChord> plan = part_chord_plan(wanted, rng);
    switch (wanted.role) {
        case PartRole::Melody: return melody_notes(wanted, plan, rng);
        case PartRole::Bass: return bass_line_notes(wanted, plan, rng);
        case PartRole::Drums: return drum_pattern_notes(wanted, rng);
        case PartRole::Chords:
        case PartRole::Pad: return comp_notes(wanted, plan, rng);
        case PartRole::Arp: return arp_notes(wanted, plan, rng);
    }
    // Reached only by a role value outside the enumerators.
    return {};
}

}  // namespace zunt::daw
