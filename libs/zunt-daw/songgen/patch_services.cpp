/*
 * Provides four independent helpers around instruments and the language model. The catalogue text
 * is assembled once from a table of instrument kinds, and a second table maps the words in a
 * parameter name to canonical ones. The other two list a folder's patch files and pull one quoted
 * value out of an answer without parsing it as JSON. Missing folders and values that cannot be
 * read give empty results instead of exceptions.
 */
#include "songgen/patch_services.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <system_error>

#include "songgen/song_plan.hpp"
#include "theory/theory_text.hpp"

namespace zunt::daw {
namespace {

// The kind serves only to leave rows out of the text; the description is what gets printed.
struct CatalogueRow {
    std::string_view kind;
    std::string_view description;
};
// clang-format off
constexpr std::array<CatalogueRow, 9> kCatalogue = {{
    {"prism", "Zunt Prism: polyphonic analog-style synthesiser with two morphing wavetable oscillators, unison, ring modulation, FM and sync, a sub oscillator, a filter, envelopes and built-in chorus, delay and reverb; hundreds of patches (supersaw and hoover leads, pads, basses, plucks, arps, keys, bells); the workhorse for electronic music; some patches use other tunings (EDO, slendro, just) and are not safe in ordinary songs"},
    {"growl", "Zunt Growl: monophonic bass and lead for dubstep, drum and bass and electro (wobble, reese, neuro, hard-sync screech, talking vowel bass); one note at a time, never chords or pads"},
    {"synth", "Zunt Synth X: polyphonic subtractive, additive, FM and string synthesiser that behaves like a General MIDI set (electric and house pianos, organs, brass, string ensembles, plucked guitars and basses, simple leads); for recognisable keyboard or acoustic-like sounds"},
    {"pluck", "Zunt Pluck: physically modelled plucked and struck strings (guitar, harp, koto, sitar-style buzz, bass) with a wooden body and sympathetic strings; polyphonic; natural decaying attacks for folk, acoustic, world and soft parts"},
    {"voice", "Zunt Voice: formant singer (voices aria, mei, kai, ren, choir) that sings lyrics from IPA, robotic but intelligible; for vocal lines and choir pads, one voice per part"},
    {"drums", "Zunt Membrane: physically modelled drum kits (kick, snare, hats, clap, toms, percussion) for each genre; unpitched"},
    {"sf2", "SoundFont / General MIDI player: sampled acoustic instruments (piano, strings, brass, woodwinds, guitars, choir, orchestral percussion); best for orchestral, folk, jazz and film music"},
    {"sampler", "Sampler: plays audio files across the keyboard (drum hits, one-shots, tracker samples); needs audio files; not for generated synth parts"},
    {"script", "Script synth: a user-written instrument with an unforeseeable sound; never chosen automatically"},
}};
// clang-format on

struct ParamRow {
    std::string_view canonical;
    // An initializer_list does not own its elements, so rows need to be initialised in place, as
    // in the static table below.
    std::initializer_list<std::string_view> words;
};
// Words are compared whole with pieces of a lowercased name, so an entry must be lower case and
// contain no blank or punctuation to match.
const std::array<ParamRow, 22> kParamRows = {{
    {"cutoff", {"cutoff", "cut", "freq", "frequency", "filter", "fc", "brightness", "lpf", "hpf"}},
    {"reso", {"reso", "res", "resonance", "q", "emphasis"}},
    {"attack", {"attack", "att", "atk"}},
    {"decay", {"decay", "dec"}},
    {"sustain", {"sustain", "sus"}},
    {"release", {"release", "rel"}},
    {"drive",
     {"drive", "dist", "distortion", "saturation", "sat", "overdrive", "crush", "bitcrush"}},
    {"chorus", {"chorus", "ensemble"}},
    {"delay", {"delay", "echo"}},
    {"reverb", {"reverb", "verb", "room", "space"}},
    {"rate", {"rate", "speed", "lfo"}},
    {"depth", {"depth", "amount", "amt", "intensity"}},
    {"detune", {"detune", "spread", "unison"}},
    {"width", {"width", "stereo"}},
    {"mix", {"mix", "wet", "dry", "blend"}},
    {"wave", {"wave", "wavetable", "wt", "position", "morph", "shape", "table", "timbre"}},
    {"pitch", {"pitch", "tune", "transpose", "fine", "coarse"}},
    {"glide", {"glide", "porta", "portamento"}},
    {"volume", {"volume", "vol", "gain", "level", "master"}},
    {"pan", {"pan", "panning", "balance"}},
    {"noise", {"noise"}},
    {"sub", {"sub"}},
}};

// Negative values are refused before ICU is asked. Letters beyond ASCII count, so "Ödd" stays one
// word.
bool letter_or_digit(std::int32_t c) {
    return c >= 0 && (u_isalpha(c) || u_isdigit(c));
}

}  // namespace

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid.
const std::string& instrument_catalogue_text() {
    static const std::string text = [] {
        std::string out =
            "Instruments available (choose a role; each role is played by the plugin that suits "
            "it):\n";
        for (const CatalogueRow& row : kCatalogue) {
            // These two are not offered to the model: one needs audio files, the other has an
            // unforeseeable sound. Seven of the nine rows remain.
            if (row.kind == "sampler" || row.kind == "script") continue;
            out.append("- ").append(row.description).append("\n");
        }
        out +=
            "Every part must be in tune with the song's twelve-tone scale and must not clash with "
            "the chords: never choose microtonal, detuned or clangorous sounds for harmony "
            "parts.\n";
        return out;
    }();
    return text;
}

// Entries are judged by name alone, so a directory called "x.zunt" is returned too; a caller that
// needs regular files must check.
std::vector<std::filesystem::path> patch_files_in(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> paths;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec), end;
    // increment(ec) reports a failure where ++ would throw. A folder that cannot be opened gives
    // an empty list, and an error midway ends the loop with the paths gathered so far.
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const std::size_t dot = name.rfind('.');
        // The last dot decides, so "pad.zunt.bak" has the ending "bak" and is left out.
        if (name == ".." || dot == std::string::npos || dot == 0) continue;
        if (std::string_view(name).substr(dot + 1) == "zunt") paths.push_back(it->path());
    }
    return paths;
}

// A key that is quoted in the text must be passed with its quotes; otherwise its own closing quote
// would be taken for the start of the value. Only the first occurrence is tried.
std::optional<std::string> quoted_value_after(std::string_view text, std::string_view key) {
    const std::size_t at = text.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    std::size_t i = at + key.size();
    bool colon = false;
    while (i < text.size() && text[i] != '"') {
        const char ch = text[i];
        if (ch == ':' && !colon) {
            colon = true;
        } else if (ch != ' ' && ch != '\t' && ch != '\n' && ch != '\r') {
            // Stopping at other characters keeps a later string from being taken as the value: in
            // "style": 3, "parts" the digit ends the search.
            return std::nullopt;
        }
        ++i;
    }
    if (i >= text.size()) return std::nullopt;
    const std::size_t close = text.find('"', i + 1);
    if (close == std::string_view::npos) return std::nullopt;
    return std::string(text.substr(i + 1, close - i - 1));
}

// Results follow the order of words in the name, except that the two "mod" phrases come first.
// "Filter Cutoff" names cutoff twice but lists it once.
std::vector<std::string> param_words(std::string_view name) {
    const std::string lower = theory_lower(name);
    std::vector<std::string> out;
    const auto add = [&](std::string_view word) {
        if (std::ranges::find(out, word) == out.end()) out.emplace_back(word);
    };
    // These phrases contain a blank, so the word table below could not match them.
    if (lower.find("mod x") != std::string::npos) add("cutoff");
    if (lower.find("mod y") != std::string::npos) add("reso");
    for (std::string_view word : code_point_runs(lower, letter_or_digit))
        for (const ParamRow& row : kParamRows)
            if (std::ranges::find(row.words, word) != row.words.end()) add(row.canonical);
    return out;
}

}  // namespace zunt::daw
