// The genre of an imported song guessed from what the file says without a language model: words
// in the track names first, then the beat (four kicks a bar or not), the tempo and how many of
// the pitched parts are acoustic instruments.

#include "songgen/import_describe.hpp"

#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "theory/theory_text.hpp"

namespace zunt::daw {
namespace {

bool names_hold(const std::string& names, std::initializer_list<std::string_view> words) {
    for (std::string_view w : words)
        if (names.find(w) != std::string::npos) return true;
    return false;
}

// General MIDI pianos, chromatic percussion, organs and guitars (0..31), and strings, ensembles,
// brass, reeds and pipes (40..79).
bool acoustic_program(std::uint8_t program) {
    return program < 32 || (program >= 40 && program <= 79);
}

std::string four_on_the_floor_genre(double tempo) {
    const double whole = std::trunc(tempo);
    const double t = whole > 0 ? whole : 0;  // NaN counts as 0 too
    if (t <= 108) return "disco";
    if (t <= 122) return "deep house";
    if (t <= 132) return "house";
    if (t <= 146) return "trance";
    if (t <= 162) return "hardstyle";
    return "drum and bass";
}

}  // namespace

std::string ai_guess_genre(const ImportedSong& song) {
    const double tempo = song.tempo.value_or(120);
    const double quarter = song.length_beats / 4;
    const double bars = quarter >= 1 ? quarter : 1;

    bool drums = false;
    std::uint64_t kicks = 0, melodic = 0, acoustic = 0;
    std::string names;
    for (const ImportedTrack& t : song.tracks) {
        if (!t.melodic) {
            drums = true;
            for (const Note& n : t.notes)
                if (n.key == 35 || n.key == 36) ++kicks;
        } else if (!t.notes.empty()) {
            ++melodic;
            if (acoustic_program(t.program)) ++acoustic;
        }
        if (!names.empty()) names += ' ';
        names += t.name;
        names += ' ';
        names += t.source_instrument;
    }
    names = theory_lower(names);

    if (names_hold(names, {"chip", "8bit", "8-bit", "nes"})) return "chiptune";
    if (names_hold(names, {"wobble", "wub", "reese", "dubstep"})) return "dubstep";
    if (drums || melodic > 3) {
        const bool four_on_the_floor = drums && static_cast<double>(kicks) / bars > 3.2;
        if (four_on_the_floor) return four_on_the_floor_genre(tempo);
        if (2 * acoustic >= melodic) {
            if (names_hold(names, {"string", "orchestra", "violin", "horn", "brass"}))
                return "orchestral";
            return tempo < 100 ? "folk" : "rock";
        }
        if (tempo >= 160) return "drum and bass";
        return tempo >= 95 ? "pop" : "lofi";
    }
    return tempo < 90 ? "ambient" : "cinematic";
}

}  // namespace zunt::daw
