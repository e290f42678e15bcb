// The drum grooves and the style-to-groove table, copied exactly, one row per line.
#include <array>
#include <string>

#include "compose/drum_pattern.hpp"
#include "theory/theory_text.hpp"

namespace zunt::daw {
namespace {

// A named groove with room for five rows. The unused rows stay default, with key 0 and no steps,
// so readers must cut the array to count.
struct Groove {
    std::string_view name;
    std::array<DrumRow, 5> rows;
    std::size_t count;
};

// clang-format off
constexpr std::array<Groove, 12> kGrooves = {{
    {"dnb", {{{36, "x.........x....."}, {38, "....x.......x..."}, {42, "x.x.x.x.x.x.x.x."}, {38, "......o.o....o.."}}}, 4},
    {"onedrop", {{{36, "........x......."}, {37, "........x......."}, {42, "x.x.x.x.x.x.x.x."}, {38, "................"}}}, 4},
    {"halftime", {{{36, "x.....x.......x."}, {38, "........x......."}, {42, "x.x.x.x.x.x.x.x."}, {37, "..........o....."}}}, 4},
    {"boombap", {{{36, "x....x....x....."}, {38, "....x.......x..."}, {42, "x.x.x.x.x.x.x.x."}, {46, ".............x.."}}}, 4},
    {"breakbeat", {{{36, "x.....x...x..x.."}, {38, "....x.o.....x..o"}, {42, "x.x.x.x.x.x.x.x."}, {46, "......x.......x."}}}, 4},
    {"fourfloor", {{{36, "x...x...x...x..."}, {39, "....x.......x..."}, {42, "..x...x...x...x."}, {46, "..x...x...x...x."}}}, 4},
    {"disco", {{{36, "x...x...x...x..."}, {38, "....x.......x..."}, {42, "x.x.x.x.x.x.x.x."}, {46, "..x...x...x...x."}, {39, "....o.......o..."}}}, 5},
    {"trap", {{{36, "x.......x..x...."}, {38, "........x......."}, {39, "........x......."}, {42, "xoxoxoxoxxxoxoxo"}, {46, ".............x.."}}}, 5},
    {"house", {{{36, "x...x...x...x..."}, {39, "....x.......x..."}, {42, "xoxoxoxoxoxoxoxo"}, {46, "..x...x...x...x."}, {37, "...o.....o...o.."}}}, 5},
    {"techno", {{{36, "x...x...x...x..."}, {39, "....x.......x..."}, {42, "x.x.x.x.x.x.x.x."}, {46, "..x...x...x...x."}, {37, "..o.....o.....o."}}}, 5},
    {"trance", {{{36, "x...x...x...x..."}, {39, "....x.......x..."}, {42, "x.x.x.x.x.x.x.x."}, {46, "..x...x...x...x."}, {51, "o.o.o.o.o.o.o.o."}}}, 5},
    {"euclid", {{{36, "x...x...x...x..."}, {38, "....x.......x..."}}}, 2},
}};

// The words a pattern setting may name. They must match the names in kGrooves: a word found here
// but not there would be accepted and then play the "fourfloor" rows. Lookups go by name, so the
// two orders need not agree.
constexpr std::array<std::string_view, 12> kGrooveNames = {
    "dnb", "trap", "house", "disco", "techno", "trance", "euclid", "boombap", "onedrop", "halftime", "fourfloor", "breakbeat"};

// The style is compared with the result of theory_word, so it must be written in the form that
// function returns.
struct StyleGroove {
    std::string_view style;
    std::string_view groove;
};
// Several styles may share a groove. No row leads to "breakbeat" or "euclid", which are therefore
// reached by the pattern word alone.
constexpr std::array<StyleGroove, 15> kStyleGrooves = {{
    {"dnb", "dnb"},
    {"dub", "onedrop"},
    {"pop", "boombap"},
    {"rock", "boombap"},
    {"lofi", "halftime"},
    {"ambient", "halftime"},
    {"cinematic", "halftime"},
    {"witch house", "halftime"},
    {"house", "house"},
    {"deep house", "house"},
    {"disco", "disco"},
    {"techno", "techno"},
    {"trance", "trance"},
    {"synthwave", "trance"},
    {"hyperpop", "trap"},
}};
// clang-format on

}  // namespace

std::span<const std::string_view> drum_grooves() {
    return kGrooveNames;
}

// The view returned points at static text, not into the settings, so it stays valid after they are
// gone.
std::string_view drum_groove_of(const PartSpec& wanted) {
    if (wanted.pattern == "four") return "fourfloor";
    // The pattern is matched exactly as it stands. An unknown word is no error but leaves the
    // choice to the style: pattern "walking" with style "dub" gives "onedrop".
    for (std::string_view g : kGrooveNames)
        if (wanted.pattern == g) return g;
    const std::string style = theory_word(wanted.style);
    for (const StyleGroove& s : kStyleGrooves)
        if (s.style == style) return s.groove;
    return "fourfloor";
}

// One pass both looks for the groove and remembers "fourfloor" on the way, since a miss is known
// only at the end. The table must keep a "fourfloor" entry, or the last line would read through a
// null pointer.
std::span<const DrumRow> drum_groove_rows(std::string_view groove) {
    const Groove* fallback = nullptr;
    for (const Groove& g : kGrooves) {
        if (g.name == groove) return std::span(g.rows).first(g.count);
        if (g.name == "fourfloor") fallback = &g;
    }
    return std::span(fallback->rows).first(fallback->count);
}

}  // namespace zunt::daw
