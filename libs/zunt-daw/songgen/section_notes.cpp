/*
 * Turns a song plan into the notes of one part in one section. A sketch is generated from style
 * settings and a progression, then refined in a fixed order: bass notes move onto the kicks, the
 * melody borrows or answers a motif, guide bars replace generated ones, and timing and velocity
 * are loosened last. Facts about the whole song, such as first bars and repeat counts, sit in a
 * SongLayout that these steps share. Random draws are seeded from the plan, the section name and
 * the part number, which lets later steps redraw the chords a sketch was written over.
 */
#include "songgen/section_notes.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "compose/chord_plan.hpp"
#include "compose/part_generator.hpp"
#include "songgen/request_words.hpp"
#include "songgen/song_arrange.hpp"
#include "songgen/song_guide.hpp"
#include "theory/keys.hpp"
#include "theory/seeded_rng.hpp"
#include "theory/theory_text.hpp"

namespace zunt::daw {
namespace {

// Slack in beats for comparing note starts with bar and chord edges, so that a rounding error does
// not put a note on the wrong side of one.
constexpr double kEpsilon = 0.000001;
// Spreads small numbers, such as part indices and grid steps, over 64 bits before they meet the
// seed. The product wraps, which is well defined for unsigned integers.
constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ull;

bool named_any(std::string_view word, std::initializer_list<std::string_view> words) {
    return std::ranges::find(words, word) != words.end();
}

// Sections whose melody opens with the motif turned upside down, see shape_melody_at.
bool mirrored_section(std::string_view name) {
    return named_any(name, {"break", "bridge", "breakdown", "development"});
}

// Stable, so notes that share a start keep their order; humanise_from staggers the notes of a
// chord in that order.
void sort_by_start(std::vector<NoteEvent>& notes) {
    std::ranges::stable_sort(notes, {}, &NoteEvent::start);
}

// Halves away from zero, as std::round.
double nearest(double x) {
    return std::round(x);
}

// The index of the section in the plan: the section itself, else the first of the same name and
// length (a copy passed by the caller).
std::optional<std::size_t> section_position(const SongPlan& plan, const SongLayout& layout,
                                            const SongSection& section) {
    const std::vector<SongSection>& all = plan.sections;
    // The address tells repeats apart: two verses of 8 bars are equal by name and length, and the
    // lookup below would give the first for both.
    if (!all.empty() && &section >= all.data() && &section < all.data() + all.size())
        return static_cast<std::size_t>(&section - all.data());
    const auto it = layout.first_of.find({section.name, section.bars});
    if (it == layout.first_of.end()) return std::nullopt;
    return it->second;
}

// The sum of the bars of the sections before this one; 0 when it is not in the plan.
std::uint64_t section_start_bar(const SongLayout& layout, std::optional<std::size_t> position) {
    return position && *position < layout.first_bars.size() ? layout.first_bars[*position] : 0;
}

// The index of the highest scale note at or below the pitch, or 0 when the pitch lies under the
// whole scale. In C major, pitch 3 has 4 as the next note above, at index 2, so the result is 1,
// the note 2.
std::size_t scale_index(const std::vector<std::uint8_t>& scale, int pitch) {
    const auto above =
        std::ranges::upper_bound(scale, pitch, {}, [](std::uint8_t k) { return int{k}; });
    return above == scale.begin() ? 0 : static_cast<std::size_t>(above - scale.begin()) - 1;
}

// An index beyond either end gives the lowest or highest note of the scale, which must not be
// empty.
std::uint8_t scale_at(const std::vector<std::uint8_t>& scale, std::int64_t index) {
    return scale[static_cast<std::size_t>(
        std::clamp<std::int64_t>(index, 0, std::ssize(scale) - 1))];
}

// The remainder is taken twice because % keeps the sign in C++: pitch 4 over root 7 is -3, which
// becomes the interval 9.
bool chord_tone(const ChordQuality& quality, std::uint8_t root, int pitch) {
    const int interval = ((pitch - root) % 12 + 12) % 12;
    for (std::uint8_t i = 0; i < quality.tones; ++i)
        if (quality.intervals[i] == interval) return true;
    return false;
}

// The bass part's kick drum: the starts of the first drums part's kicks in the section, when
// it plays there.
std::optional<std::vector<double>> kick_starts(const SongPlan& plan, const SongLayout& layout,
                                               const SongSection& section, std::size_t position) {
    const std::optional<std::size_t> drums = layout.drums;
    // No value means that no drums part plays here. An empty list is a different answer: the drums
    // play, but their sketch has no kick, as happens below energy 0.45.
    if (!drums || !layout.arrangement.plays[*drums][position]) return std::nullopt;
    std::vector<double> kicks;
    for (const NoteEvent& n : section_part_sketch(plan, *drums, section, 0).notes)
        if (n.key == 36) kicks.push_back(n.start);
    return kicks;
}

struct Range {
    double from, to;
};

// Rewrites a melody in place in three stages. The opening bar may take the motif of another
// section, then the last repeat of a section rises an octave or a later repeat answers its opening
// in its final bar, and last the pitches are fitted to the chords and the range. The position must
// be a valid index into the plan's sections.
void shape_melody_at(std::vector<NoteEvent>& notes, const SongPlan& plan, const SongLayout& layout,
                     std::size_t part, const SongSection& section, std::uint32_t sung_range,
                     const PartSpec& settings, std::size_t position) {
    if (notes.empty()) return;
    const std::string& name = section.name;
    // A copy stands where the first section of its name and length does.
    const std::size_t before = layout.name_before[position];
    const std::size_t total = layout.name_total[position];
    const bool sung = (sung_range & 1u) != 0;
    // The top may be passed by 2 semitones when sung and by 5 otherwise. This limit decides
    // whether the octave lift fits.
    const int limit = std::min(255, settings.range_high + (sung ? 2 : 5));
    const bool minor = plan.minor;
    const std::uint8_t tonic = plan.tonic;
    const std::vector<std::uint8_t> scale = scale_pitches(minor, tonic);
    const double end = 4.0 * section.bars;
    std::vector<Range> borrowed;

    const SongSection* source = layout.motif ? &plan.sections[*layout.motif] : nullptr;
    if (source && source->name != name) {
        std::vector<NoteEvent> motif;
        // The motif is sketched anew from its own section with the same part and range, so it is
        // the first bar as generated, before any shaping.
        for (const NoteEvent& n : section_part_sketch(plan, part, *source, sung_range).notes)
            if (n.start < 4) motif.push_back(n);
        bool used = false;
        if (!motif.empty() && chorus_like_section(name)) {
            // Two scale steps up is a third: in C major, 60 becomes 64.
            for (NoteEvent& n : motif) n.key = scale_step(minor, tonic, n.key, 2);
            used = true;
        } else if (!motif.empty() && mirrored_section(name)) {
            // Mirrors the motif around its first note, counted in scale steps so that it stays in
            // the key. In C major, C E G has steps 0, 2, 4, which turn into 0, -2, -4: C, then A
            // and F below it.
            const auto a = static_cast<std::int64_t>(scale_index(scale, motif.front().key));
            for (NoteEvent& n : motif)
                n.key =
                    scale_at(scale, 2 * a - static_cast<std::int64_t>(scale_index(scale, n.key)));
            used = true;
        }
        if (used) {
            splice_bar(notes, 0, motif, end);
            borrowed.push_back({0, 4});
        }
    }
    // The splice can leave nothing when the section has no bars, and the maximum below needs at
    // least one note.
    if (notes.empty()) return;
    int top = std::ranges::max(notes, {}, &NoteEvent::key).key;
    bool lifted = false;
    // The last of two or more repeats goes up an octave if its highest note still fits: with a
    // limit of 84, a top of 72 is lifted and a top of 73 is not. A last repeat that does not fit
    // can still take the answer branch.
    if (total >= 2 && before + 1 == total && top + 12 <= limit) {
        for (NoteEvent& n : notes) n.key = static_cast<std::uint8_t>(n.key + 12);
        top += 12;
        lifted = true;
    } else if (before > 0 && section.bars >= 4 && !chorus_like_section(name)) {
        // The answer is the opening bar, one scale step higher, moved to the last bar: in 8 bars
        // the shift is 28 beats. It reads the notes after the motif splice, so it echoes a
        // borrowed opening too.
        const double shift = (section.bars - 1) * 4.0;
        std::vector<NoteEvent> answer;
        for (const NoteEvent& n : notes)
            if (n.start < 4)
                answer.push_back(
                    {n.start + shift, n.length, n.velocity, scale_step(minor, tonic, n.key, 1)});
        splice_bar(notes, section.bars - 1, answer, end);
        borrowed.push_back({shift, end});
    }
    // A melody that was neither lifted nor spliced keeps its sketch exactly, without the range
    // folding below.
    if (!lifted && borrowed.empty()) return;

    // Both bounds leave room for twelve keys inside 0 to 127, so folding by octaves can reach a
    // valid key. The upper one also takes in the current top, so a note that was already there is
    // not folded down.
    const int upper = std::max(11, std::max(limit, top));
    const int lower = std::min(116, int{settings.range_low});
    // A fresh generator with the sketch's seed gives the sketch's own chord timeline. Drawing
    // anything from it before this call would yield other chords.
    SeededRng rng = seeded_rng_new(settings.seed);
    const std::vector<PlannedChord> timeline = part_chord_plan(settings, rng);
    const std::span<const ChordQuality> qualities = chord_qualities();
    for (NoteEvent& n : notes) {
        int pitch = n.key;
        const double s = n.start;
        const bool on_beat = std::abs(s - nearest(s)) <= 0.02;
        const bool in_borrowed = std::ranges::any_of(borrowed, [&](const Range& r) {
            return r.from - kEpsilon <= s && s < r.to - kEpsilon;
        });
        // Borrowed bars were written over other chords, so their notes on the beat are moved to a
        // tone of the chord sounding now. Notes off the beat stay as passing notes.
        if (on_beat && in_borrowed) {
            const auto chord = std::ranges::find_if(timeline, [&](const PlannedChord& c) {
                return c.start - kEpsilon <= s && s < c.start + c.length - kEpsilon;
            });
            if (chord != timeline.end()) {
                const ChordQuality& q = qualities[chord->chord.quality];
                const std::uint8_t root = chord->chord.root;
                // The search widens one semitone at a time and tries below first, so a tie goes
                // down: over a C major triad, 62 becomes 60 although 64 is just as near. Six
                // semitones each way reach all twelve pitch classes, unless the ends of the key
                // range cut the search short.
                if (!chord_tone(q, root, pitch))
                    for (int d = 1; d <= 6; ++d) {
                        if (pitch - d >= 0 && chord_tone(q, root, pitch - d)) {
                            pitch -= d;
                            break;
                        }
                        if (pitch + d <= 127 && chord_tone(q, root, pitch + d)) {
                            pitch += d;
                            break;
                        }
                    }
            }
        }
        // Drops by as many octaves as are needed to land in the twelve keys ending at the bound:
        // with 84, both 85 and 97 become 73.
        if (pitch > upper) pitch -= 12 * ((pitch - (upper - 11)) / 12);
        // The mirror of the step above, rounding up: with a bound of 60, 59 becomes 71 and 48
        // becomes 60. It runs second, so the lower bound wins when the range is narrower than an
        // octave.
        if (pitch < lower) pitch += 12 * ((lower - pitch + 11) / 12);
        n.key = static_cast<std::uint8_t>(std::clamp(pitch, 0, 127));
    }
}

void guide_bars_from(std::vector<NoteEvent>& notes, const SongPlan& plan, std::size_t part,
                     PartRole role, const SongSection& section, const PartSpec& settings,
                     std::uint64_t first_bar);
void humanise_from(std::vector<NoteEvent>& notes, const SongPlan& plan, std::size_t part,
                   PartRole role, const SongSection& section, std::uint64_t first_bar);

// How far velocity may stray, up or down, at full humanisation, indexed by drum key less 42. Keys
// outside 42 to 51 use 0.07 in humanise_from.
const std::array<double, 10> kDrumSpread = {0.12, 0.07, 0.07, 0.07, 0.12,
                                            0.07, 0.07, 0.07, 0.07, 0.12};

}  // namespace

PartSpec style_part_spec(std::string_view style, PartRole role, std::uint32_t bars, bool minor,
                         std::uint8_t tonic, std::uint64_t seed) {
    // The style is turned into pairs first, and the role, length and seed follow it as text in the
    // same single layer. Tonic and mode travel beside the pairs as a Key.
    SpecPairs pairs = part_spec_normalise(style, role);
    pairs.emplace_back("kind", std::string(part_role_word(role)));
    pairs.emplace_back("bars", whole_text(bars));
    pairs.emplace_back("seed", whole_text(seed));
    const std::array<SpecPairs, 1> layers = {std::move(pairs)};
    return part_spec_from_pairs(layers, Key{tonic, minor}, role);
}

namespace {

// Depends on the name and the plan's seed but not on length or position, so repeats of a section
// share it. The name "ab" hashes to 97 * 31 + 98 = 3105. The cast keeps the value the same whether
// or not char is signed.
std::uint64_t section_seed_of(const SongPlan& plan, const SongSection& section) {
    std::uint64_t h = 0;
    for (char c : section.name) h = h * 31 + static_cast<unsigned char>(c);
    return h + plan.seed * 1000003ull;
}

// The written progression a section plays: the chorus's in a chorus-like section when the plan
// has one.
const std::string& written_progression_of(const SongPlan& plan, const SongSection& section) {
    // Returns a reference to the plan's own string, and unread_progression_notes compares its
    // address; a copy would break that test.
    return chorus_like_section(section.name) && !plan.chorus.empty() ? plan.chorus : plan.prog;
}

}  // namespace

SectionProgression section_progression(const SongPlan& plan, const SongSection& section,
                                       const PartSpec& settings) {
    const Key key{plan.tonic, plan.minor};
    SectionProgression out;
    out.text = written_progression_of(plan, section);
    // Words that do not read are passed over here as long as one chord does;
    // unread_progression_notes is what reports them.
    if (!out.text.empty()) out.chords = read_written_progression(out.text, key).chords;
    if (out.chords.empty()) {
        // The seed leaves out the part number, so parts of one section start from the same draws
        // when the style has to supply the progression.
        SeededRng rng = seeded_rng_new(section_seed_of(plan, section));
        out.text = style_progression_text(settings, rng);
        out.chords = parse_progression(out.text, key);
    }
    return out;
}

// Builds text to append to a message, each entry led by "; ", and gives an empty string when all
// written chords read.
std::string unread_progression_notes(const SongPlan& plan) {
    const Key key{plan.tonic, plan.minor};
    const GenreProfile& genre = genre_lookup(plan.genre);
    std::string out;
    for (const std::string* text : {&plan.prog, &plan.chorus}) {
        if (text->empty()) continue;
        const WrittenProgression written = read_written_progression(*text, key);
        if (written.unread.empty()) continue;
        // What the sections that were to play it played: the chords that read, or the genre's
        // own progressions, each named once.
        std::vector<std::string> played;
        for (const SongSection& section : plan.sections) {
            // Sections are matched by address, so equal prog and chorus texts are still reported
            // apart. A text that no section plays collects nothing and gets no note.
            if (&written_progression_of(plan, section) != text) continue;
            // Chords that read are the same in each section, so one entry is enough. Otherwise
            // each section draws from the style, and the loop goes on to gather the different
            // results.
            if (!written.chords.empty()) {
                std::string one;
                for (std::string_view token : written.read)
                    one += fmt::format("{}{}", one.empty() ? "" : " ", token);
                played.push_back(std::move(one));
                break;
            }
            const PartSpec style = style_part_spec(genre.style, PartRole::Chords, section.bars,
                                                   plan.minor, plan.tonic, 0);
            std::string one = section_progression(plan, section, style).text;
            if (std::ranges::find(played, one) == played.end()) played.push_back(std::move(one));
        }
        if (played.empty()) continue;
        std::string list;
        for (const std::string& one : played)
            list += fmt::format("{}{}", list.empty() ? "" : ", ", one);
        const std::string_view name = text == &plan.prog ? "prog" : "chorus";
        if (written.chords.empty()) {
            out +=
                fmt::format("; {} \"{}\" did not read: played the genre's {}", name, *text, list);
        } else {
            std::string unread;
            for (std::string_view token : written.unread)
                unread += fmt::format("{}\"{}\"", unread.empty() ? "" : ", ", token);
            // For a prog of "Am x" this adds: ; prog "Am x": "x" did not read, played Am.
            out +=
                fmt::format("; {} \"{}\": {} did not read, played {}", name, *text, unread, list);
        }
    }
    return out;
}

// Generates the raw notes of a part, with starts in beats from the section's beginning and before
// any step that looks at other parts or sections. The settings come back with the notes because
// later steps need their seed, chords, density and range.
SectionSketch section_part_sketch(const SongPlan& plan, std::size_t part,
                                  const SongSection& section, std::uint32_t sung_range) {
    const std::string& word = plan.parts[part];
    const PartRole role = part_role_of(word);
    const GenreProfile& genre = genre_lookup(plan.genre);
    // The part number is added to the seed so that two parts with the same role do not draw the
    // same notes.
    PartSpec settings = style_part_spec(genre.style, role, section.bars, plan.minor, plan.tonic,
                                        section_seed_of(plan, section) + part * 7919ull);
    SectionProgression progression = section_progression(plan, section, settings);
    settings.chords = std::move(progression.chords);
    settings.prog = std::move(progression.text);
    const double energy = section.energy;
    // Energy scales the style's density by 0.55 at 0, 0.875 at 0.5 and 1.2 at 1, before the clamp.
    settings.density = std::clamp(settings.density * (0.65 * energy + 0.55), 0.05, 1.0);
    if (role == PartRole::Drums) {
        settings.pattern = genre.groove;
        settings.fills = section.name == "build" ? 1.0 : 0.5;
    }
    // Bit 0 says that a range is given, bits 8 to 15 hold its lowest key and bits 16 to 23 its
    // highest: 0x4C3901 means 57 to 76. A sung part also replaces the density worked out above.
    if ((sung_range & 1u) != 0) {
        settings.range_low = static_cast<std::uint8_t>(sung_range >> 8);
        settings.range_high = static_cast<std::uint8_t>(sung_range >> 16);
        // 0.65 less 0.3 for each unit of energy below 1: exactly 0.65 at full energy.
        settings.density = std::min(0.65 - 0.3 * (1 - energy), 0.65);
        settings.motif = 2;
    }
    SectionSketch sketch{settings, role, {}};
    // A riser is one note held for the whole section, at 69 for tonic 9. It leaves before the
    // generator and the energy scaling, so its velocity stays 0.7.
    if (theory_lower(word) == "riser") {
        sketch.notes.push_back(
            {0, 4.0 * section.bars, 0.7f, static_cast<std::uint8_t>(60 + plan.tonic % 12)});
        return sketch;
    }
    sketch.notes = generate_part(settings);
    // Quiet sections lose these drum keys after generation. As 36 is the kick, the bass finds
    // nothing to lock to there either.
    if (role == PartRole::Drums && energy < 0.45)
        std::erase_if(sketch.notes,
                      [](const NoteEvent& n) { return n.key == 36 || n.key == 38 || n.key == 39; });
    // Energy 0 gives 0.75, 0.5 gives 0.9 and 1 gives 1.05, and the clamp keeps soft notes audible
    // at 0.05.
    const float factor = 0.75f + 0.3f * static_cast<float>(energy);
    for (NoteEvent& n : sketch.notes) n.velocity = std::clamp(n.velocity * factor, 0.05f, 1.0f);
    sort_by_start(sketch.notes);
    return sketch;
}

SongLayout song_layout(const SongPlan& plan) {
    const std::vector<SongSection>& sections = plan.sections;
    SongLayout layout;
    layout.arrangement = song_plan_arrange(plan);
    std::map<std::string_view, std::size_t> seen;
    std::uint64_t bars = 0;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        layout.first_bars.push_back(bars);
        bars += sections[i].bars;
        // The count is read before it is raised, so it is the number of earlier sections with this
        // name. For verse, chorus, verse it gives 0, 0, 1, and the totals 2, 1, 2 have to wait for
        // the second loop.
        layout.name_before.push_back(seen[sections[i].name]++);
        layout.first_of.try_emplace({sections[i].name, sections[i].bars}, i);
    }
    for (const SongSection& section : sections) layout.name_total.push_back(seen[section.name]);
    // The words are in order of preference, not of place in the song: a verse supplies the motif
    // even when a chorus comes before it.
    for (std::string_view word : {"verse", "theme", "drop", "chorus", "climax"}) {
        const auto it = std::ranges::find(sections, word, &SongSection::name);
        if (it != sections.end()) {
            layout.motif = static_cast<std::size_t>(it - sections.begin());
            break;
        }
    }
    for (std::size_t p = 0; p < plan.parts.size() && !layout.drums; ++p)
        if (part_role_of(plan.parts[p]) == PartRole::Drums) layout.drums = p;
    return layout;
}

// Works out the layout on each call; a caller that goes through many parts and sections can build
// it once and use the overload below.
std::vector<NoteEvent> section_part_notes(const SongPlan& plan, std::size_t part,
                                          const SongSection& section, std::uint32_t sung_range) {
    return section_part_notes(plan, song_layout(plan), part, section, sung_range);
}

// The order of steps matters. Guide bars come after the shaping and overwrite it where they apply.
// Humanising comes last because the earlier steps compare starts with exact beats and bar edges.
std::vector<NoteEvent> section_part_notes(const SongPlan& plan, const SongLayout& layout,
                                          std::size_t part, const SongSection& section,
                                          std::uint32_t sung_range) {
    SectionSketch sketch = section_part_sketch(plan, part, section, sung_range);
    std::vector<NoteEvent> notes = std::move(sketch.notes);
    // A riser skips the guide and the humanising as well, so it starts exactly with its section.
    if (theory_lower(plan.parts[part]) == "riser") return notes;
    const std::optional<std::size_t> position = section_position(plan, layout, section);
    // The pattern is tested here as well as in lock_bass_to_kicks, which saves sketching the drums
    // for a bass that would not be locked.
    if (position && sketch.role == PartRole::Bass && !notes.empty() &&
        !named_any(sketch.settings.pattern, {"rolling", "offbeat", "walking"}))
        if (std::optional<std::vector<double>> kicks =
                kick_starts(plan, layout, section, *position))
            lock_bass_to_kicks(notes, std::move(*kicks), sketch.settings, section.bars);
    if (position && sketch.role == PartRole::Melody)
        shape_melody_at(notes, plan, layout, part, section, sung_range, sketch.settings, *position);
    // A section that is not in the plan counts as starting at bar 0 for the guide and the
    // humanising.
    const std::uint64_t first_bar = section_start_bar(layout, position);
    if (plan.guide && plan.guide_strength > 0 && plan.guide->bars > 0)
        guide_bars_from(notes, plan, part, sketch.role, section, sketch.settings, first_bar);
    if (!notes.empty() && std::clamp(plan.human, 0.0, 1.0) > 0)
        humanise_from(notes, plan, part, sketch.role, section, first_bar);
    return notes;
}

void shape_melody(std::vector<NoteEvent>& notes, const SongPlan& plan, std::size_t part,
                  const SongSection& section, std::uint32_t sung_range, const PartSpec& settings) {
    const SongLayout layout = song_layout(plan);
    if (const std::optional<std::size_t> position = section_position(plan, layout, section))
        shape_melody_at(notes, plan, layout, part, section, sung_range, settings, *position);
}

// Rebuilds a bass line around the kicks and returns true, or returns false with the notes
// untouched: for an excluded pattern, no notes, fewer than two kicks or fewer distinct kicks than
// bars. The kicks are taken by value because they are sorted here.
bool lock_bass_to_kicks(std::vector<NoteEvent>& notes, std::vector<double> kicks,
                        const PartSpec& settings, std::uint32_t bars) {
    if (named_any(settings.pattern, {"rolling", "offbeat", "walking"}) || notes.empty())
        return false;
    if (kicks.size() < 2) return false;
    std::ranges::sort(kicks);
    // Kicks are compared with the last one kept: of 0, 0.04 and 0.09, the second is merged into
    // the first and the third stays.
    std::vector<double> distinct;
    for (double k : kicks)
        if (distinct.empty() || k - distinct.back() > 0.05) distinct.push_back(k);
    if (distinct.size() < bars) return false;

    sort_by_start(notes);
    std::vector<NoteEvent> locked;
    std::size_t under = 0;  // bass notes starting at most 0.05 after the kick
    // Each kick gets a note with the pitch of the latest bass note begun by then, or of the first
    // one if none has. Both lists are sorted, so the index moves forward only. The length 0 is
    // filled in by the last loop.
    for (double k : distinct) {
        while (under < notes.size() && notes[under].start <= k + 0.05) ++under;
        locked.push_back({k, 0, 0.92f, notes[under == 0 ? 0 : under - 1].key});
    }
    // The chance that a note away from the kicks survives: 0.2 at density 0, 0.4 at 0.5 and 0.6 at
    // 1.
    const double keep = settings.density * 0.4 + 0.2;
    SeededRng rng = seeded_rng_new(settings.seed ^ 0xBA55ull);
    for (const NoteEvent& n : notes) {
        // The kicks are sorted: the nearest ones sit either side of the note's place among them.
        const auto after = std::ranges::lower_bound(distinct, n.start);
        const bool near_kick =
            (after != distinct.end() && std::abs(*after - n.start) <= 0.24) ||
            (after != distinct.begin() && std::abs(*(after - 1) - n.start) <= 0.24);
        // The kick's own note stands in for a bass note within 0.24 beats of it, and no random
        // number is drawn for the one dropped.
        if (near_kick) continue;
        if (rng_next_unit(rng) < keep)
            locked.push_back({n.start, n.length, 0.8f * n.velocity, n.key});
    }
    sort_by_start(locked);
    const double longest = settings.pattern == "sub" ? 8.0 : 1.5;
    const double end = 4.0 * bars;
    // The chords the sketch was written over (its generator's first draws), each run of one
    // chord taken as one: a note ends by the end of the chord it starts in.
    SeededRng chord_rng = seeded_rng_new(settings.seed);
    const std::vector<PlannedChord> chords = part_chord_plan(settings, chord_rng);
    std::size_t at = 0;
    for (std::size_t i = 0; i < locked.size(); ++i) {
        const double start = locked[i].start;
        const double next = i + 1 < locked.size() ? locked[i + 1].start : end;
        // A note fills 92% of the gap to the next, within the limits: a gap of 2 beats gives 1.84
        // for "sub" and 1.5 otherwise.
        double length = std::max(std::min((next - start) * 0.92, longest), 0.1);
        while (at < chords.size() && chords[at].start + chords[at].length <= start + kEpsilon) ++at;
        if (at < chords.size() && chords[at].start <= start + kEpsilon) {
            std::size_t last = at;
            while (last + 1 < chords.size() &&
                   chords[last + 1].chord.root == chords[at].chord.root &&
                   chords[last + 1].chord.quality == chords[at].chord.quality)
                ++last;
            const double chord_end = chords[last].start + chords[last].length;
            // Keeps an old root from sounding into a new chord: a note at 3.5 with length 1.38 is
            // cut to 0.5 when its chord ends at 4.
            if (start + length > chord_end) length = std::max(chord_end - start, 0.05);
        }
        locked[i].length = length;
    }
    notes = std::move(locked);
    return true;
}

// Lists the keys from 0 to 127 that belong to the major or natural minor scale. They ascend, as
// the binary search in scale_index requires.
std::vector<std::uint8_t> scale_pitches(bool minor, std::uint8_t tonic) {
    static constexpr std::array<int, 7> kMajor = {0, 2, 4, 5, 7, 9, 11};
    static constexpr std::array<int, 7> kMinor = {0, 2, 3, 5, 7, 8, 10};
    const std::array<int, 7>& steps = minor ? kMinor : kMajor;
    std::vector<std::uint8_t> keys;
    for (int k = 0; k < 128; ++k)
        if (std::ranges::find(steps, ((k - tonic) % 12 + 12) % 12) != steps.end())
            keys.push_back(static_cast<std::uint8_t>(k));
    return keys;
}

// A pitch outside the scale first falls to the scale note below it: in C major, 61 with one step
// gives 62.
std::uint8_t scale_step(bool minor, std::uint8_t tonic, int pitch, int steps) {
    const std::vector<std::uint8_t> scale = scale_pitches(minor, tonic);
    return scale_at(scale, static_cast<std::int64_t>(scale_index(scale, pitch)) + steps);
}

// Replaces one bar: notes starting in it go, notes ringing into it are cut at its first beat, and
// the fresh ones are added with their tails cut at the bar's or the section's end. Fresh starts
// must already be in beats of the section, and the span must not view the same vector, which is
// erased from and grown here.
void splice_bar(std::vector<NoteEvent>& notes, std::uint32_t bar, std::span<const NoteEvent> fresh,
                double end) {
    const double b = 4.0 * bar;
    std::erase_if(notes, [&](const NoteEvent& n) {
        return b - kEpsilon <= n.start && n.start < b + 4 - kEpsilon;
    });
    for (NoteEvent& n : notes)
        if (n.start < b && b < n.start + n.length) n.length = std::max(b - n.start, 0.05);
    const double stop = std::min(b + 4, end);
    for (const NoteEvent& n : fresh)
        if (n.start < end)
            notes.push_back(
                {n.start, std::max(std::min(n.length, stop - n.start), 0.05), n.velocity, n.key});
    sort_by_start(notes);
}

namespace {

// The guide bars of a section whose first bar in the song is `first_bar`.
void guide_bars_from(std::vector<NoteEvent>& notes, const SongPlan& plan, std::size_t part,
                     PartRole role, const SongSection& section, const PartSpec& settings,
                     std::uint64_t first_bar) {
    // The caller makes sure that the plan has a guide before coming here.
    const GuideAnalysis& guide = *plan.guide;
    if (guide.bars == 0) return;
    // The nth part of a role follows the guide part of that role with the nth most notes, ties
    // keeping the guide's order. When the guide has too few, the generated notes stay.
    std::size_t rank = 0;
    for (std::size_t p = 0; p < part && p < plan.parts.size(); ++p)
        if (part_role_of(plan.parts[p]) == role) ++rank;
    std::vector<const GuidePart*> candidates;
    for (const GuidePart& g : guide.parts)
        if (g.role == role) candidates.push_back(&g);
    std::ranges::stable_sort(candidates, std::greater{},
                             [](const GuidePart* g) { return g->notes.size(); });
    if (rank >= candidates.size()) return;
    const GuidePart& source = *candidates[rank];

    const bool drums = role == PartRole::Drums;
    int shift = 0, octave = 0;
    if (!drums) {
        int g = guide.tonic % 12;
        // Moves the guide's tonic to its relative key when the modes differ: A minor, 9, becomes
        // C, 0. For a plan in G major the distance is then 7, taken as -5, so the shift stays
        // between -5 and 6. Drum keys are not pitches and are left alone.
        if (guide.minor != plan.minor) g = guide.minor ? (g + 3) % 12 : (g + 9) % 12;
        const int d = ((plan.tonic % 12 - g) % 12 + 12) % 12;
        shift = d < 7 ? d : d - 12;
        if (!source.notes.empty()) {
            std::vector<int> pitches;
            for (const NoteEvent& n : source.notes) pitches.push_back(n.key + shift);
            std::ranges::sort(pitches);
            const int middle = pitches[pitches.size() / 2];
            const int centre = (settings.range_low + settings.range_high) / 2;
            // Whole octaves bring the median pitch near the middle of the part's range without
            // changing the key: a median of 80 and a centre of 60 give -1.67, rounded to -2, so 24
            // semitones down.
            octave = 12 * static_cast<int>(nearest((centre - middle) / 12.0));
        }
    }

    // The source's notes by guide bar, each bar's in the source's order.
    std::vector<std::pair<std::uint64_t, std::size_t>> by_bar;
    for (std::size_t i = 0; i < source.notes.size(); ++i) {
        const double s = source.notes[i].start;
        if (s >= 0 && s < 4.0 * guide.bars)
            by_bar.emplace_back(static_cast<std::uint64_t>(s / 4), i);
    }
    // Sorting by bar and then by index allows the binary search below and keeps the source's order
    // inside a bar.
    std::ranges::sort(by_bar);

    const double length = 4.0 * section.bars;
    const std::uint64_t key = part * kGolden ^ plan.seed;
    std::vector<bool> follows(section.bars);
    // Whether a bar follows the guide depends on its place in the song. Its hash does not change
    // with the strength, so raising the strength adds bars and keeps those already chosen.
    for (std::uint32_t b = 0; b < section.bars; ++b)
        follows[b] =
            plan.guide_strength >= 0.98 || bar_hash(key, first_bar + b) < plan.guide_strength;
    // Generated notes must leave the chosen bars before guide notes enter, or this would erase
    // those too. The range is checked before the bar is used as an index.
    std::erase_if(notes, [&](const NoteEvent& n) {
        const double b = std::floor(n.start / 4);
        return b >= 0 && b < section.bars && follows[static_cast<std::uint32_t>(b)];
    });
    for (std::uint32_t b = 0; b < section.bars; ++b) {
        if (!follows[b]) continue;
        // The guide repeats when the song is longer: with 4 guide bars, song bar 10 plays guide
        // bar 2, and a guide note at beat 9.5 starts 1.5 beats into the bar.
        const std::uint64_t guide_bar = (first_bar + b) % guide.bars;
        const double q = 4.0 * static_cast<double>(guide_bar);
        const auto bucket =
            std::ranges::equal_range(by_bar, guide_bar, {}, [](const auto& e) { return e.first; });
        for (const auto& [bar, i] : bucket) {
            const NoteEvent& n = source.notes[i];
            if (!(q <= n.start && n.start < q + 4)) continue;
            const double start = n.start - q + 4.0 * b;
            notes.push_back(
                {start, std::max(std::min(n.length, length - start), 0.05), n.velocity,
                 static_cast<std::uint8_t>(std::clamp(n.key + octave + shift, 0, 127))});
        }
    }
    sort_by_start(notes);
}

// The humanisation of a section whose first bar in the song is `first_bar`.
void humanise_from(std::vector<NoteEvent>& notes, const SongPlan& plan, std::size_t part,
                   PartRole role, const SongSection& section, std::uint64_t first_bar) {
    const double h = std::clamp(plan.human, 0.0, 1.0);
    // Written as a negation so that a NaN amount also returns here.
    if (!(h > 0) || notes.empty()) return;
    const bool swing = named_any(genre_lookup(plan.genre).style, {"dub", "lofi", "jazz"});
    sort_by_start(notes);
    const double latest = std::max(0.0, 4.0 * section.bars - 0.05);
    const double first_beat = 4.0 * static_cast<double>(first_bar);
    const std::uint64_t part_key = part * 0x51EDull + 0x51EDull;
    std::uint64_t run = 0;
    std::optional<double> previous;
    for (NoteEvent& n : notes) {
        const double s = n.start;
        const std::uint8_t p = n.key;
        // The position in sixteenths from the start of the song, not of the section, so repeats of
        // a section are loosened differently.
        const double x = (first_beat + s) * 4;
        // Clamped so that the conversion holds for any start a caller passes.
        const double rounded = std::clamp(nearest(x), 0.0, 0x1p62);
        // NaN is the one value not equal to itself; it becomes step 0, since converting it to an
        // integer would be undefined.
        const auto k = static_cast<std::uint64_t>(rounded == rounded ? rounded : 0.0);
        // Up to 0.02 beats either way at full amount: a hash of 0.75 at half amount gives 0.005
        // beats late. The part is left out of the hash, so parts that meet on a step drift
        // together.
        double d = (2 * grid_hash(k * kGolden ^ plan.seed) - 1) * 0.02 * h;
        if (swing && k % 2 == 1) d += 0.025 * h;
        if (swing && role == PartRole::Drums && (p == 38 || p == 39)) d += 0.012 * h;
        // The first step of a bar may come late but not early.
        if (k % 16 == 0) d = std::max(d, 0.0);
        if (std::abs(x - static_cast<double>(k)) >= 0.03) d *= 0.5;
        if (role == PartRole::Chords) {
            // The original starts are compared, since the previous note has already been moved.
            // Notes struck together are spread in turn: the third of a chord comes 0.012 beats
            // later at full amount.
            if (previous && std::abs(s - *previous) < 0.000000001) {
                ++run;
            } else {
                run = 0;
                previous = s;
            }
            d += static_cast<double>(run) * 0.006 * h;
        }
        n.start = std::clamp(s + d, 0.0, latest);
        const double accent = k % 16 == 0 ? 0.06 : k % 4 == 0 ? 0.03 : k % 2 == 1 ? -0.06 : 0.0;
        const double spread =
            role == PartRole::Drums && p >= 42 && p <= 51 ? kDrumSpread[p - 42] : 0.07;
        // The key fills the low 8 bits beneath the step, so two drums on one step vary separately,
        // and the part key does the same for parts.
        const double u2 = grid_hash((((k << 8) | p) * kGolden) ^ part_key ^ plan.seed);
        n.velocity = static_cast<float>(
            std::clamp(n.velocity + (accent + (2 * u2 - 1) * spread) * h, 0.05, 1.0));
    }
}

}  // namespace

// Needs a plan with a guide. It works out the layout itself to find the section's first bar.
void apply_guide_bars(std::vector<NoteEvent>& notes, const SongPlan& plan, std::size_t part,
                      PartRole role, const SongSection& section, const PartSpec& settings) {
    const SongLayout layout = song_layout(plan);
    guide_bars_from(notes, plan, part, role, section, settings,
                    section_start_bar(layout, section_position(plan, layout, section)));
}

void humanise_part(std::vector<NoteEvent>& notes, const SongPlan& plan, std::size_t part,
                   PartRole role, const SongSection& section) {
    const SongLayout layout = song_layout(plan);
    humanise_from(notes, plan, part, role, section,
                  section_start_bar(layout, section_position(plan, layout, section)));
}

// A repeatable number from 0 up to but not including 1: the mixed value keeps 53 bits, which a
// double holds exactly, and is scaled by 2 to the power -53.
double bar_hash(std::uint64_t key, std::uint64_t x) {
    std::uint64_t z = x * 0xBF58476D1CE4E5B9ull ^ key;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<double>((z >> 11) ^ (z >> 42)) * 0x1p-53;
}

// Has no separate key, so callers mix the seed and position in first. An input of 0 gives 0.
double grid_hash(std::uint64_t z) {
    z = (z ^ (z >> 33)) * 0xFF51AFD7ED558CCDull;
    z = (z ^ (z >> 33)) * 0xC4CEB9FE1A85EC53ull;
    return static_cast<double>((z >> 11) ^ (z >> 44)) * 0x1p-53;
}

}  // namespace zunt::daw
