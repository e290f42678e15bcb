/*
 * Turns an imported song into plain text for a language model: a header, then one line for each of
 * the first forty parts. flp_channel_description works out the length in bars and hands it with
 * each track to part_line, which chooses the wording by the kind of track: audio clips, sampler,
 * no notes, or a full description. The full description combines the instrument words, the median
 * key, the overlap statistics, the mean length and the notes per bar. note_overlap_stats stands
 * outside the anonymous namespace because the role guessing uses it too.
 */
#include "songgen/import_describe.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <compare>
#include <initializer_list>
#include <vector>

#include "theory/theory_text.hpp"
#include "zunt/daw/gm_program_names.hpp"

namespace zunt::daw {
namespace {

// Caps the part lines but not the count in the header: a song of 45 tracks reports 45 parts and
// lists parts 0 to 39.
constexpr std::size_t kDescribedTracks = 40;

// The words must be lower case, as they are searched for in a lower-cased name. Each description
// starts with a blank because it is pasted straight behind the closing quote of the plug-in name.
struct PluginGroup {
    std::initializer_list<std::string_view> words;
    std::string_view description;
};

// The first group with a word inside the lower-cased plug-in name describes it. Short words
// ("ep") match inside longer names on purpose: the table is read as written.
const std::array<PluginGroup, 14>& plugin_groups() {
    // Row order decides when several groups match: "Drum Sampler" gets the drum text because that
    // row stands before the sampler row.
    static const std::array<PluginGroup, 14> groups{{
        {{"sytrus", "harmor", "morphine", "toxic biohazard", "poizone", "sawer", "autogun"},
         " (an FM / additive synth: leads, pads and basses; Prism is the closest)"},
        {{"3x osc", "3xosc", "fruity 3"},
         " (a plain oscillator: simple saw, square or sine voices; Zunt Synth X is the closest)"},
        {{"fpc", "drumaxx", "fruity kick", "kick", "drum", "slicex", "grosbeat", "gross beat"},
         " (a drum machine or beat slicer: drums)"},
        {{"sakura", "vocodex", "vocoder", "voice"}, " (a vocal or vocoder sound: Zunt Voice)"},
        {{"directwave", "sampler", "soundfont", "sf2"},
         " (plays samples or soundfonts: acoustic instruments, use General MIDI)"},
        {{"flex"}, " (a preset-based synth: leads, plucks and pads of every kind)"},
        {{"minisynth", "fruity dx10", "dx10", "dream", "plucked", "ogun", "wasp"},
         " (a simple synth or FM keys / pluck)"},
        {{"piano", "ep", "keys"}, " (keyboards)"},
        {{"bass", "boobass", "transistor"}, " (a bass instrument)"},
        {{"growl", "reese", "wobble"}, " (a growling bass: Zunt Growl)"},
        {{"string", "orchestra"}, " (strings)"},
        {{"brass", "trumpet"}, " (brass)"},
        {{"guitar"}, " (guitar)"},
        {{"pad", "ambient"}, " (a pad)"},
    }};
    return groups;
}

// The result points into string literals, so it outlives the call. Without a match it is empty and
// adds nothing to the sentence.
std::string_view plugin_description(std::string_view plugin) {
    const std::string lower = theory_lower(plugin);
    for (const PluginGroup& g : plugin_groups())
        for (std::string_view w : g.words)
            if (lower.find(w) != std::string::npos) return g.description;
    return {};
}

// Octaves are numbered so that key 60 is C4: 60 % 12 = 0 and 60 / 12 - 1 = 4. Key 0 gives C-1 and
// key 127 gives G9.
std::string key_name(std::uint8_t key) {
    static constexpr std::array<std::string_view, 12> names{"C",  "C#", "D",  "D#", "E",  "F",
                                                            "F#", "G",  "G#", "A",  "A#", "B"};
    return fmt::format("{}{}", names[key % 12], key / 12 - 1);
}

// Each bound belongs to the higher register: 54 is low, 55 is middle.
std::string_view register_words(int median) {
    if (median < 45) return "bass register";
    if (median < 55) return "low register";
    if (median < 67) return "middle register";
    if (median < 79) return "high register";
    return "very high register";
}

// Programs are stored from 0 but printed from 1, so program 0 reads "GM program 1"; the name
// lookup takes the stored number.
std::string instrument_words(const ImportedTrack& t) {
    if (!t.melodic) return "drums (General MIDI percussion)";
    std::string plugin;
    if (!t.source_instrument.empty())
        plugin = fmt::format(" played by the FL Studio plugin \"{}\"{}", t.source_instrument,
                             plugin_description(t.source_instrument));
    return fmt::format("GM program {} \"{}\"{}", t.program + 1, gm_program_name(t.program), plugin);
}

// The order of the checks matters: audio clips win over a sampler, and a sampler over the General
// MIDI wording. `bars` is a divisor and must not be 0; the caller passes at least 1.
std::string part_line(std::size_t index, const ImportedTrack& t, double bars) {
    if (!t.audio_clips.empty())
        return fmt::format(
            "Part {}: \"{}\" - audio samples ({} placements); no instrument is needed", index,
            t.name, t.audio_clips.size());
    // The bounds start at opposite ends so that the first note sets both.
    std::uint8_t low = 127, high = 0;
    for (const Note& n : t.notes) {
        low = std::min(low, n.key);
        high = std::max(high, n.key);
    }
    if (t.sampler)
        return fmt::format("Part {}: \"{}\" - {}, {} notes, range {}-{}", index, t.name,
                           t.percussive ? "a drum / percussion sample (its own sample, played at "
                                          "different pitches for variety)"
                                        : "a sampled instrument",
                           t.notes.size(), key_name(low), key_name(high));
    const std::string instrument = instrument_words(t);
    // Must come before the statistics below, which divide by the note count and read the first and
    // last key.
    if (t.notes.empty())
        return fmt::format("Part {}: \"{}\" - {}, no notes", index, t.name, instrument);

    // One sorted copy of the keys gives the lowest, the highest and the median.
    std::vector<std::uint8_t> keys;
    keys.reserve(t.notes.size());
    double length_sum = 0, velocity_sum = 0;
    for (const Note& n : t.notes) {
        keys.push_back(n.key);
        length_sum += n.length;
        velocity_sum += n.velocity;
    }
    std::ranges::sort(keys);
    const auto count = static_cast<double>(t.notes.size());

    // Four notes struck together give a mean of (1 + 2 + 3 + 4) / 4 = 2.5 and just count as
    // chords; a triad gives 2 and reads as a few overlapping notes.
    const NoteOverlap overlap = note_overlap_stats(t.notes);
    const std::string polyphony = overlap.most <= 1 ? std::string("single notes")
                                  : overlap.mean >= 2.5f
                                      ? fmt::format("chords of up to {} notes", overlap.most)
                                      : std::string("a few overlapping notes");
    // Stays empty for drums and for mean lengths from 0.3 to 3 beats, so the sentence then has no
    // articulation words.
    std::string_view articulation;
    if (t.melodic) {
        const double mean_length = length_sum / count;
        if (mean_length < 0.3)
            articulation = ", staccato";
        else if (mean_length > 3)
            articulation = ", long sustained notes";
    }
    // Both bounds are exclusive: 48 notes in 8 bars are 6 a bar, "busy", while exactly 5 a bar is
    // still "sparse".
    const double per_bar = count / bars;
    const std::string_view density = per_bar > 12 ? "very busy" : per_bar > 5 ? "busy" : "sparse";
    return fmt::format(
        "Part {}: \"{}\" - {}, {}, {}{}, {} ({} notes, range {}-{}), avg velocity {:.2f}", index,
        t.name, instrument, register_words(keys[keys.size() / 2]), polyphony, articulation, density,
        t.notes.size(), key_name(keys.front()), key_name(keys.back()), velocity_sum / count);
}

}  // namespace

// Sweeps over time: each note adds one at its start and takes one away at its end. Notes at 0-2
// and 1-3 make the running count 1, 2, 1, 0, so `most` is 2 and `mean` is (1 + 2) / 2 = 1.5.
NoteOverlap note_overlap_stats(std::span<const Note> notes) {
    struct Event {
        double at;
        int step;
    };
    std::vector<Event> events;
    events.reserve(notes.size() * 2);
    for (const Note& n : notes) {
        // Adding 0.0 turns -0 into +0, which the total order below would otherwise sort first.
        events.push_back({n.start + 0.0, +1});
        events.push_back({n.start + n.length + 0.0, -1});
    }
    // Ends sort before starts at the same time: back-to-back notes do not overlap. NaN times
    // compare as equal to everything under a plain `<`, so they are ordered by a total order.
    std::ranges::sort(events, [](const Event& a, const Event& b) {
        const auto order = std::strong_order(a.at, b.at);
        return order != 0 ? order < 0 : a.step < b.step;
    });
    NoteOverlap out;
    // Signed, because the end of a zero-length note sorts before its own start and takes the count
    // to -1 for a moment.
    std::int64_t running = 0;
    std::uint64_t total = 0, starts = 0;
    for (const Event& e : events) {
        running += e.step;
        if (running > 0) out.most = std::max(out.most, static_cast<std::uint64_t>(running));
        if (e.step > 0) {
            // Taken after the step, so a starting note counts itself; the clamp keeps a negative
            // count from wrapping in the unsigned total.
            total += static_cast<std::uint64_t>(std::max<std::int64_t>(running, 0));
            ++starts;
        }
    }
    // There are no starts when the input is empty, and the mean is then 0 rather than 0 / 0.
    out.mean = starts == 0
                   ? 0.0f
                   : static_cast<float>(static_cast<double>(total) / static_cast<double>(starts));
    return out;
}

std::string flp_channel_description(std::string_view file_name, const ImportedSong& song) {
    // Bars are taken as four beats and a begun bar counts as whole: 16.5 beats make 4.125, so 5
    // bars.
    const double whole_bars = std::ceil(song.length_beats / 4);
    const double bars = whole_bars >= 1 ? whole_bars : 1;  // NaN becomes 1 as well
    const std::string tempo =
        song.tempo ? fmt::format("{:.0f}", *song.tempo) : std::string("unknown");
    std::string out = fmt::format("File: {}\nTempo: {} BPM, length {:.0f} bars, {} parts.\n",
                                  file_name, tempo, bars, song.tracks.size());
    const std::size_t shown = std::min(song.tracks.size(), kDescribedTracks);
    for (std::size_t i = 0; i < shown; ++i) {
        out += part_line(i, song.tracks[i], bars);
        out += '\n';
    }
    return out;
}

}  // namespace zunt::daw
