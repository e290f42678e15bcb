/*
 * Turns note tracks and a tempo into one text of sentences and one of name=value pairs. Control
 * runs in one pass: drop non-finite notes, measure the length, read key regions, then chords,
 * settle the main key, and only then read phrase marks, since the numerals depend on that key. The
 * chord lengths and marks feed the role pass, whose fields in turn decide the genre word. Both
 * texts are built last from the same values, so they agree with each other.
 */
#include "theory/style_description.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>

#include "theory/note_analysis.hpp"
#include "theory/theory_text.hpp"

namespace zunt::daw {
namespace {

// The relative key's tonic: a minor third up from a minor tonic, a minor third down from a major.
std::uint8_t relative_tonic(std::uint8_t tonic, bool minor) {
    // Going up 9 semitones is going down 3 modulo 12 without a negative value: A minor gives (9 +
    // 3) % 12 = 0, and C major gives 0 + 9 = 9 back.
    return static_cast<std::uint8_t>((tonic + (minor ? 3 : 9)) % 12);
}

// The key of the longest region (the later of equal lengths); C minor without regions.
Key main_key_of(std::span<const KeyRegion> regions) {
    if (regions.empty()) return {0, true};
    std::size_t best = 0;
    for (std::size_t i = 1; i < regions.size(); ++i) {
        const double a = regions[i].end - regions[i].start;
        const double b = regions[best].end - regions[best].start;
        if (a >= b) best = i;
    }
    return {regions[best].tonic, regions[best].minor};
}

// A region of the other mode that names the main key or its relative is read as the main key.
void correct_regions(std::vector<KeyRegion>& regions, Key main) {
    for (KeyRegion& r : regions) {
        // A region of the main key's own mode stays as it is even on another tonic, so a real
        // change of key survives.
        if (r.minor == main.minor) continue;
        if (r.tonic == main.tonic || relative_tonic(r.tonic, r.minor) == main.tonic) {
            r.tonic = main.tonic;
            r.minor = main.minor;
        }
    }
}

// The loop found first, without its repeat count; else the first four numerals, a numeral
// equal to the one before skipped.
std::string progression_text(std::span<const PhraseMark> marks, std::span<const Chord> chords,
                             std::span<const KeyRegion> regions, Key main) {
    for (const PhraseMark& m : marks) {
        if (m.kind != "progression") continue;
        // A mark text such as "i iv V x3" is cut to "i iv V"; a text without " x" is used whole.
        const std::size_t cut = m.text.find(" x");
        return cut == std::string::npos ? m.text : m.text.substr(0, cut);
    }
    const std::vector<Key> keys = chord_keys(chords, regions, main);
    std::vector<std::string> taken;
    for (std::size_t i = 0; i < chords.size() && taken.size() < 4; ++i) {
        std::string numeral = roman_numeral(chords[i].quality, chords[i].root, keys[i]);
        if (taken.empty() || taken.back() != numeral) taken.push_back(std::move(numeral));
    }
    std::string text;
    for (const std::string& t : taken) text += (text.empty() ? "" : " ") + t;
    return text;
}

// The genre word the drum and bass fields, the tempo, the share of seventh chords and the mode
// point to, or the empty text.
std::string_view genre_of(std::span<const StyleField> fields, double tempo, double sevenths,
                          bool minor) {
    bool four = false;
    std::string_view bass;
    bool bass_seen = false;
    for (const StyleField& f : fields) {
        if (f.name == "drums" && f.value == "four") four = true;
        // Only the first bass.pattern counts. The view points into the caller's fields, which must
        // outlive its use here.
        if (f.name == "bass.pattern" && !bass_seen) bass = f.value, bass_seen = true;
    }
    // The tests run from narrow to broad and the first hit wins. The last two need no drums: slow
    // sevenths give lofi, and 160 BPM or more gives dnb even over a four-on-the-floor beat.
    if (four && tempo >= 124 && tempo <= 150 && minor && bass == "rolling") return "trance";
    if (four && tempo >= 118 && tempo <= 132 && bass == "offbeat")
        return sevenths > 0.4 ? "deep house" : "house";
    if (four && !minor && (bass == "synco" || bass == "offbeat") && sevenths > 0.4) return "disco";
    if (tempo < 100 && sevenths > 0.4) return "lofi";
    if (tempo >= 160) return "dnb";
    return "";
}

// The shortest decimal that reads back as the same double; whole numbers without a point.
std::string shortest_decimal(double x) {
    char buffer[32];
    // std::to_chars writes no terminating null, so the string is built from the returned end
    // pointer.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, x).ptr;
    return std::string(buffer, end);
}

}  // namespace

StyleDescription describe_style(std::span<const StyleTrack> given, double tempo) {
    // Only notes of finite start and length are read; the tracks are copied only when they hold
    // any other.
    auto finite = [](const NoteEvent& n) {
        return std::isfinite(n.start) && std::isfinite(n.length);
    };
    std::span<const StyleTrack> tracks = given;
    std::vector<StyleTrack> kept;
    for (const StyleTrack& t : given) {
        if (std::all_of(t.notes.begin(), t.notes.end(), finite)) continue;
        // One bad note anywhere makes copies of all tracks, so the span below can view a single
        // list. A track left without notes keeps its place in the order.
        for (const StyleTrack& u : given) {
            StyleTrack& copy = kept.emplace_back();
            copy.drums = u.drums;
            std::copy_if(u.notes.begin(), u.notes.end(), std::back_inserter(copy.notes), finite);
        }
        // The span views the vector's storage, so nothing may be added to kept after this.
        tracks = kept;
        break;
    }
    bool any_note = false;
    double span = 0;
    std::size_t pitched_count = 0;
    for (const StyleTrack& t : tracks) {
        any_note = any_note || !t.notes.empty();
        if (!t.drums) pitched_count += t.notes.size();
        for (const NoteEvent& n : t.notes) {
            const double end = n.start + n.length;
            // Two finite numbers can still add up to infinity; such an end is ignored.
            if (std::isfinite(end)) span = std::max(span, end);
        }
    }
    if (!any_note) return {"An empty project: nothing to describe yet.", ""};
    // At least one bar of four beats, which also keeps the divisions by span away from zero.
    span = std::clamp(span, 4.0, 16384.0);

    std::vector<NoteEvent> pitched, chord_tracks;
    pitched.reserve(pitched_count);
    for (const StyleTrack& t : tracks) {
        if (t.drums) continue;
        pitched.insert(pitched.end(), t.notes.begin(), t.notes.end());
        const std::string_view role = role_of_notes(t.notes, false);
        if (role == "chords" || role == "pad")
            chord_tracks.insert(chord_tracks.end(), t.notes.begin(), t.notes.end());
    }
    std::vector<KeyRegion> regions = regions_from_notes(pitched, span);
    Key main = main_key_of(regions);
    // Fewer than six notes in chord and pad tracks are too few to read harmony from, so every
    // pitched note is used instead.
    const std::span<const NoteEvent> chord_source =
        chord_tracks.size() < 6 ? std::span<const NoteEvent>(pitched) : chord_tracks;
    const std::vector<Chord> chords = chords_of_notes(chord_source, span, 2, 0);
    if (!chords.empty()) {
        const std::uint8_t r = relative_tonic(main.tonic, main.minor);
        // A piece that opens on the relative tonic is taken to be in that key: regions saying A
        // minor (9) with a first chord on C (0) become C major.
        if (chords[0].root == r && r != main.tonic) main = {r, !main.minor};
    }
    // This must follow the final choice of the main key and precede the cadence reading and the
    // progression, or numerals would be counted from the key just given up.
    correct_regions(regions, main);
    const std::vector<PhraseMark> marks = cadence_reading(pitched, chords, regions);
    const std::string progression = progression_text(marks, chords, regions, main);

    // Without chords the mean stays at one bar, which gives cpb = 1.
    double mean_chord = 4;
    std::size_t sevenths = 0;
    if (!chords.empty()) {
        double total = 0;
        for (const Chord& c : chords) {
            total += c.length;
            const std::string_view suffix = chord_qualities()[c.quality].suffix;
            if (suffix == "7" || suffix == "m7" || suffix == "maj7") ++sevenths;
        }
        mean_chord = total / static_cast<double>(chords.size());
    }
    // Chords per bar come from the mean chord length: 2 beats give 4 / 2 = 2, and 8 beats give
    // 0.5. The inner floor of one beat prevents a division by zero.
    const double cpb = std::clamp(4 / std::max(mean_chord, 1.0), 0.25, 4.0);
    const double seventh_ratio = static_cast<double>(sevenths) /
                                 static_cast<double>(std::max<std::size_t>(chords.size(), 1));

    // Chords held for at least 70% of the mean chord length read as sustained, 2.8 beats when the
    // mean is one bar.
    const RoleReading roles =
        style_roles(tracks, std::max(span / 4, 1.0), 0.7 * mean_chord, cpb, marks);

    // Drum notes do not count, so a piece of drums alone is always relaxed. For example, 56
    // pitched notes over 32 beats give 1.75, which is steady.
    const double per_beat = static_cast<double>(pitched.size()) / span;
    const std::string_view energy = per_beat > 4     ? "driving"
                                    : per_beat > 1.5 ? "steady"
                                                     : "relaxed";
    // The genre uses the exact tempo, the texts the rounded one: 99.6 BPM still passes the lofi
    // test below 100 but is written as 100.
    const std::string_view genre = genre_of(roles.fields, tempo, seventh_ratio, main.minor);
    const std::string key = key_text(main);
    const std::int64_t bpm = round_whole(tempo);

    StyleDescription out;
    out.story =
        fmt::format("A {}{}{} piece in {} at {} BPM{}.", energy, genre.empty() ? "" : " ", genre,
                    key, bpm, progression.empty() ? "" : ", over the progression " + progression);
    for (const std::string& s : roles.sentences) out.story += " " + s;
    out.fields = fmt::format("key={};bpm={};style={};prog={};cpb={};energy={}", key, bpm, genre,
                             progression, shortest_decimal(cpb), energy);
    for (const StyleField& f : roles.fields) out.fields += fmt::format(";{}={}", f.name, f.value);
    return out;
}

}  // namespace zunt::daw
