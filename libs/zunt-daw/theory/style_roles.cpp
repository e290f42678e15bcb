// The role pass of the style description: which part each track plays, and one sentence and a
// few fields about the first track of each role.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "theory/note_analysis.hpp"
#include "theory/style_description.hpp"
#include "theory/theory_text.hpp"

namespace zunt::daw {
namespace {

// A note's place inside its beat: on the beat just after it (or just before the next), or on
// the half beat.
double beat_fraction(const NoteEvent& n) {
    // std::fmod keeps the sign of the start, so the result lies from 0 up to but not including 1
    // for notes at beat zero or later.
    return std::fmod(n.start, 1.0);
}
bool on_beat(const NoteEvent& n) {
    const double f = beat_fraction(n);
    // The second test catches notes played slightly early: a start of 4.97 has the fraction 0.97,
    // only 0.03 short of the next beat.
    return f < 0.06 || std::abs(1 - f) < 0.06;
}
bool off_beat(const NoteEvent& n) {
    return std::abs(beat_fraction(n) - 0.5) < 0.06;
}

// Needs at least one note, as share does, or it would divide zero by zero; style_roles skips empty
// tracks before either is reached.
double mean_length(std::span<const NoteEvent> notes) {
    double total = 0;
    for (const NoteEvent& n : notes) total += n.length;
    return total / static_cast<double>(notes.size());
}

template <class Pred>
double share(std::span<const NoteEvent> notes, Pred pred) {
    const auto count = std::count_if(notes.begin(), notes.end(), pred);
    return static_cast<double>(count) / static_cast<double>(notes.size());
}

// Holds the measures shared by the roles and collects their sentences and fields in call order.
// The bars must be above zero, since densities divide by them.
struct RolePass {
    double bars = 1;
    double comping = 0;
    double cpb = 1;
    std::span<const PhraseMark> marks;
    RoleReading out;

    void field(std::string name, std::string value) {
        out.fields.push_back({std::move(name), std::move(value)});
    }
    bool has_field(std::string_view name) const {
        return std::any_of(out.fields.begin(), out.fields.end(),
                           [&](const StyleField& f) { return f.name == name; });
    }
    double density(std::span<const NoteEvent> notes) const {
        return static_cast<double>(notes.size()) / bars;
    }
    // Notes a bar over 12, from 0.05 to 1.
    double normal_density(std::span<const NoteEvent> notes) const {
        // Four notes a bar give 0.33; 12 or more give 1.
        return std::min(std::max(density(notes) / 12, 0.05), 1.0);
    }
    // The same as the fields write it.
    std::string density_text(std::span<const NoteEvent> notes) const {
        return fmt::format("{:.2f}", normal_density(notes));
    }

    void lead(std::span<const NoteEvent> notes);
    void arpeggio(std::span<const NoteEvent> notes);
    void chords(std::span<const NoteEvent> notes, bool pad);
    void bass(std::span<const NoteEvent> notes);
    void drums(std::span<const NoteEvent> notes);
};

// Compares the mean key of four quarters in time order, so the notes must be sorted first. The
// arch test comes before rise and fall: means of 60, 70, 72, 66 have a middle 8 above the ends and
// read as an arch although the end is higher than the start. A dip in the middle, such as 60, 50,
// 50, 60, falls through to wave.
std::string_view contour_of(std::span<const NoteEvent> sorted) {
    const std::size_t n = sorted.size();
    // From eight notes on, each quarter holds at least two, so no mean divides by zero.
    if (n < 8) return "arch";
    auto mean_key = [&](std::size_t from, std::size_t to) {
        double sum = 0;
        for (std::size_t i = from; i < to; ++i) sum += sorted[i].key;
        return sum / static_cast<double>(to - from);
    };
    const std::size_t q = n / 4, h = n / 2, t = 3 * n / 4;
    const double m1 = mean_key(0, q), m2 = mean_key(q, h), m3 = mean_key(h, t), m4 = mean_key(t, n);
    if ((m2 + m3) / 2 - (m1 + m4) / 2 > 2.5) return "arch";
    if (m4 - m1 > 3) return "rise";
    if (m1 - m4 > 3) return "fall";
    const double spread = std::max({m1, m2, m3, m4}) - std::min({m1, m2, m3, m4});
    return spread < 2.5 ? "flat" : "wave";
}

void RolePass::lead(std::span<const NoteEvent> notes) {
    // Every role word without a branch of its own in style_roles ends up here, so this can be
    // called more than once; only the first call writes.
    if (has_field("lead.density")) return;
    const std::size_t n = notes.size();
    const double nd = normal_density(notes);
    const std::string_view busy = nd >= 0.65 ? "busy" : nd >= 0.3 ? "medium" : "sparse";
    std::vector<NoteEvent> sorted(notes.begin(), notes.end());
    // Contour and steps compare neighbours in time, and the given notes are read-only, so a copy
    // is sorted.
    sort_note_events(sorted);
    const std::string_view contour = contour_of(sorted);
    std::size_t steps = 0;
    // A repeated key counts as a step. The count is divided by the notes rather than the
    // intervals: two neighbouring keys give 1 / 2 and stay leaping, while three give 2 / 3 and are
    // stepwise.
    for (std::size_t i = 1; i < n; ++i)
        if (std::abs(int{sorted[i].key} - int{sorted[i - 1].key}) <= 2) ++steps;
    const std::string_view motion =
        static_cast<double>(steps) / static_cast<double>(std::max<std::size_t>(n, 2)) > 0.6
            ? "stepwise"
            : "leaping";
    // The field gets this default of 2 when no mark fits, while the sentence then leaves the motif
    // out.
    std::uint64_t motif = 2;
    std::string motif_clause;
    for (const PhraseMark& m : marks) {
        if (m.kind != "sequence" && m.kind != "motif") continue;
        // Beats are rounded up to whole bars, so a mark of 6 beats is a 2-bar motif; the result
        // stays within 1 to 4.
        motif = std::clamp<std::uint64_t>(spec_whole(std::ceil((m.end - m.start) / 4)), 1, 4);
        motif_clause = fmt::format(", repeating a {}-bar motif", motif);
        break;
    }
    const std::string_view phrase = contour == "arch"   ? "an arch"
                                    : contour == "rise" ? "a rising"
                                    : contour == "fall" ? "a falling"
                                    : contour == "wave" ? "a wave"
                                                        : "a flat";
    out.sentences.push_back(fmt::format("A {} {} lead in the {} paints {} contour{}.", busy, motion,
                                        register_name(notes), phrase, motif_clause));
    std::vector<int> keys;
    for (const NoteEvent& e : notes) keys.push_back(e.key);
    std::sort(keys.begin(), keys.end());
    // The lowest and highest tenth are cut so that stray notes do not widen the range: of 12
    // sorted keys, those at index 1 and 10 are taken. The top is at least 8 semitones above the
    // bottom.
    const int lo = keys[n / 10];
    const int hi = std::max(keys[9 * n / 10], lo + 8);
    field("lead.density", density_text(notes));
    field("lead.contour", std::string(contour));
    field("lead.motif", whole_text(motif));
    field("lead.range", fmt::format("{}-{}", lo, hi));
}

void RolePass::arpeggio(std::span<const NoteEvent> notes) {
    out.sentences.push_back(fmt::format("An arpeggio runs {} notes a bar in the {}.",
                                        round_whole(density(notes)), register_name(notes)));
    field("arp.density", density_text(notes));
}

void RolePass::chords(std::span<const NoteEvent> notes, bool pad) {
    const double ml = mean_length(notes);
    const double off = share(notes, off_beat);
    std::string_view word = "pump", style = "Pumping";
    // The length is tested first, so long chords are sustained even when they start off the beat.
    // Chords longer than 0.8 beats but shorter than the comping length keep the default, pump.
    if (ml >= comping)
        word = "sustain", style = "Sustained";
    else if (off > 0.6)
        word = "stabs", style = "Off-beat stabbed";
    else if (ml < 0.3)
        word = "gate", style = "Gated";
    else if (ml <= 0.8)
        word = "synco", style = "Syncopated";
    out.sentences.push_back(
        fmt::format("{} chords in the {}, {}.", style, register_name(notes),
                    cpb >= 1 ? "changing every bar" : "changing every two bars"));
    // A pad always writes sustain, whatever word its sentence uses.
    field("chords.pattern", pad ? "sustain" : std::string(word));
}

void RolePass::bass(std::span<const NoteEvent> notes) {
    const double ml = mean_length(notes);
    const double on = share(notes, on_beat), off = share(notes, off_beat);
    std::set<std::uint8_t> keys;
    double end = -HUGE_VAL;
    for (const NoteEvent& n : notes) {
        keys.insert(n.key);
        end = std::max(end, n.start + n.length);
    }
    // Counts bars up to the end of the bass itself, not of the piece, so a bass that stops early
    // is not thinned out by the silence after it.
    const double roll = static_cast<double>(notes.size()) / std::max(end / 4, 1.0);
    const bool walking = ml > 0.8 && ml <= 1.1 && keys.size() > 2;
    std::string_view text = "a syncopated groove", word = "synco";
    // The order decides overlaps: long notes are sub wherever they fall, and rolling is reached
    // only when under 60% of the notes are on the beat. Walking is tested twice because a line of
    // near-beat-long notes over three or more keys may also sit off the beat.
    if (ml >= 2.5)
        text = "long sub notes", word = "sub";
    else if (off > 0.7)
        text = "off-beat pulses", word = "offbeat";
    else if (on >= 0.6)
        walking ? (text = "a walking line", word = "walking")
                : (text = "steady roots", word = "root");
    else if (ml < 0.6 && roll > 8)
        text = "rolling eighth notes", word = "rolling";
    else if (walking)
        text = "a walking line", word = "walking";
    out.sentences.push_back(fmt::format("Bass plays {} in the {}.", text, register_name(notes)));
    field("bass.pattern", std::string(word));
    field("bass.density", density_text(notes));
}

void RolePass::drums(std::span<const NoteEvent> notes) {
    std::size_t kicks = 0, kicks_on = 0, open_hats = 0;
    for (const NoteEvent& n : notes) {
        if (n.key == 35 || n.key == 36) {
            ++kicks;
            // Unlike on_beat, this counts only kicks on or just after the beat, not those slightly
            // before it.
            if (beat_fraction(n) < 0.06) ++kicks_on;
        }
        if (n.key == 46 && off_beat(n)) ++open_hats;
    }
    // More than 80% of the kicks must be on a beat and there must be more than 3.2 a bar, so three
    // a bar is not enough however exact they are. Drums without kicks read as broken.
    const bool four = kicks > 0 &&
                      static_cast<double>(kicks_on) > 0.8 * static_cast<double>(kicks) &&
                      static_cast<double>(kicks) / bars > 3.2;
    out.sentences.push_back(fmt::format(
        "Drums keep {}{}.", four ? "a four-on-the-floor pulse" : "a broken beat",
        static_cast<double>(open_hats) / bars > 1.5 ? " with open hats on the off-beats" : ""));
    field("drums", four ? "four" : "broken");
}

}  // namespace

RoleReading style_roles(std::span<const StyleTrack> tracks, double bars, double comping, double cpb,
                        std::span<const PhraseMark> marks) {
    RolePass pass{bars, comping, cpb, marks, {}};
    std::vector<std::string_view> handled;
    for (const StyleTrack& track : tracks) {
        if (track.notes.empty()) continue;
        const std::string_view role = role_of_notes(track.notes, track.drums);
        // Pad and chords are separate role words, so one track of each can be described, and
        // chords.pattern may then appear twice.
        if (std::find(handled.begin(), handled.end(), role) != handled.end()) continue;
        if (role == "pad" || role == "chords")
            pass.chords(track.notes, role == "pad");
        else if (role == "arp")
            pass.arpeggio(track.notes);
        else if (role == "bass")
            pass.bass(track.notes);
        else if (role == "drums")
            pass.drums(track.notes);
        else
            pass.lead(track.notes);
        handled.push_back(role);
    }
    // A member of a local object is not moved implicitly on return, so without std::move the two
    // lists would be copied.
    return std::move(pass.out);
}

}  // namespace zunt::daw
