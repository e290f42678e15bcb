// The growl's parameter table: the 33 fixed names with their defaults, the patterns of the lane,
// amount and Talk names, and the 106 preset ids in bank order.
#include <array>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "growl_params.hpp"

namespace zunt::daw::dsp {

namespace {

// Supplies the growl's parameter names, default values and preset ids as read-only views. Names
// and defaults are two parallel arrays, filled by walking the same tables in the same order: fixed
// rows, four lanes, amounts, Talk rows, Talk steps. A parameter's index is its position in that
// walk, so a change of order or length in one builder must also be made in the other and in the Gp
// indices. The names are built at run time on first use, the defaults at compile time.
struct GrowlRow {
    std::string_view name;
    float value;
};

// clang-format off
constexpr GrowlRow kFixedRows[] = {
    {"table", 0.0f},
    {"pos", 0.0f},
    {"detn", 0.2f},
    {"stack", 0.0f},
    {"b wave", 0.0f},
    {"b rat", 0.1428571f},
    {"b fm", 0.0f},
    {"b lvl", 0.0f},
    {"sub", 0.5f},
    {"nois", 0.0f},
    {"ftype", 0.0f},
    {"cut", 0.4f},
    {"res", 0.3f},
    {"vow", 0.5f},
    {"drv", 0.3f},
    {"shaper", 0.0f},
    {"amp a", 0.02f},
    {"amp d", 0.4f},
    {"amp s", 1.0f},
    {"amp r", 0.2f},
    {"env a", 0.01f},
    {"env d", 0.35f},
    {"env s", 0.0f},
    {"env r", 0.2f},
    {"glid", 0.15f},
    {"wide", 0.2f},
    {"dely", 0.0f},
    {"verb", 0.1f},
    {"out", 0.8f},
    {"tempo", 0.5714286f},
    {"bend", 0.5f},
    {"whl", 0.0f},
    {"hold", 0.0f},
};

constexpr GrowlRow kTalkRows[] = {
    {"talk", 0.0f},
    {"t rate", 0.5f},
    {"t glid", 0.3f},
    {"t len", 1.0f},
    {"t res", 0.4f},
    {"t sh", 0.5f},
    {"sync", 0.0f},
    {"s mod", 0.0f},
};

constexpr float kTalkSteps[16] = {0.0f, 0.5f, 1.0f, 0.75f, 0.25f, 0.5f, 0.75f, 1.0f,
                                  0.0f, 0.25f, 0.5f, 1.0f, 0.75f, 0.5f, 0.25f, 0.0f};

// Each lane takes 20 slots, these four settings and then 16 steps. After the 33 fixed rows, "l1
// len" is index 33, "l1 p0" is 37 and "l2 len" is 53.
constexpr std::string_view kLaneSettings[4] = {"len", "int", "loop", "trig"};
constexpr float kLaneDefaults[4] = {0.2f, 0.5f, 1.0f, 0.0f};
constexpr std::string_view kSourceNames[7] = {"l1", "l2", "l3", "l4", "env", "vel", "whl"};
// Ten letters and a terminating zero, which the name loop stops short of. A letter's position is
// its destination number, so reordering the letters renames the amounts without moving their
// values.
constexpr char kDestLetters[11] = "pwfcqvdanr";

constexpr std::string_view kGrowlPresetNames[] = {
    "wobble",
    "growl",
    "yoi",
    "reese",
    "laser",
    "stab",
    "riser",
    "neuro",
    "talkbox",
    "robot vowels",
    "formant bass",
    "yoi talk",
    "alien talk",
    "vox pad",
    "choir stack",
    "glitch talk",
    "screech",
    "neuro sync",
    "hard lead",
    "sync sweep",
    "sync pluck",
    "tear out",
    "dub wobble",
    "half-time wob",
    "triplet wob",
    "riddim",
    "riddim 2",
    "minimal wub",
    "mid growl",
    "rasp",
    "gnarl",
    "future bass",
    "supersaw",
    "detune lead",
    "fm bell",
    "pluck bass",
    "sub drop",
    "808 growl",
    "acid squeal",
    "chirp",
    "swarm",
    "wide stab",
    "gentle wub",
    "sunken speaker",
    "rural shriek",
    "gravel stab",
    "brass hook",
    "crimson pad",
    "solar pop",
    "thunder drop",
    "molten metal",
    "violet throat",
    "sweet wub",
    "ghost speaker",
    "neon shriek",
    "wooden stab",
    "narrow anthem",
    "marble pad",
    "velvet tick",
    "savage drop",
    "rapid metal",
    "ancient throat",
    "satin wub",
    "static voice",
    "tidal shriek",
    "polar riddim",
    "whisper anthem",
    "silver pad",
    "scarlet tick",
    "salty drop",
    "shadow bell",
    "dusty throat",
    "liquid wobble",
    "mean voice",
    "copper shriek",
    "acid riddim",
    "frozen anthem",
    "heavy haze",
    "future tick",
    "chrome boom",
    "cosmic bell",
    "ashen throat",
    "tribal wobble",
    "razor voice",
    "toxic squeal",
    "amber riddim",
    "smoky beacon",
    "ember haze",
    "feral tick",
    "rotten boom",
    "kind bell",
    "carbon formant",
    "glass wobble",
    "burnt talker",
    "thin squeal",
    "retro riddim",
    "jade beacon",
    "bitter pad",
    "urban pop",
    "cotton drop",
    "hollow metal",
    "cobalt yoi",
    "stormy wub",
    "frost speaker",
    "lunar shriek",
    "golden stab",
};

// clang-format on

struct NameTable {
    std::array<std::string, Gp::Count> texts;
    // Each view borrows the characters of the string at the same index in texts, so it holds only
    // while that string stays alive and in place.
    std::array<std::string_view, Gp::Count> views;
};

NameTable build_names() {
    NameTable t;
    std::size_t i = 0;
    for (const GrowlRow& row : kFixedRows) t.texts[i++] = row.name;
    for (int lane = 1; lane <= 4; ++lane) {
        for (std::string_view s : kLaneSettings) t.texts[i++] = fmt::format("l{} {}", lane, s);
        for (int step = 0; step < 16; ++step) t.texts[i++] = fmt::format("l{} p{}", lane, step);
    }
    // The source is the outer loop, so one source's ten amounts lie together from index 113 on: "m
    // l2f" is 113 + 10 * 1 + 2 = 125.
    for (std::string_view source : kSourceNames)
        for (int d = 0; d < 10; ++d) t.texts[i++] = fmt::format("m {}{}", source, kDestLetters[d]);
    for (const GrowlRow& row : kTalkRows) t.texts[i++] = row.name;
    for (int step = 0; step < 16; ++step) t.texts[i++] = fmt::format("t s{}", step);
    for (std::size_t k = 0; k < Gp::Count; ++k) t.views[k] = t.texts[k];
    return t;
}

// The lambda runs during compilation and writes 33 + 80 + 70 + 8 + 16 = 207 values. Writing past
// the end would stop the build, but writing too few would silently leave zeros at the tail.
constexpr auto kGrowlDefaults = [] {
    GrowlParams v{};
    std::size_t i = 0;
    for (const GrowlRow& row : kFixedRows) v[i++] = row.value;
    for (int lane = 0; lane < 4; ++lane) {
        for (float d : kLaneDefaults) v[i++] = d;
        for (int step = 0; step < 16; ++step) v[i++] = 0.0f;
    }
    for (int a = 0; a < 70; ++a) v[i++] = 0.5f;
    for (const GrowlRow& row : kTalkRows) v[i++] = row.value;
    for (float s : kTalkSteps) v[i++] = s;
    return v;
}();

}  // namespace

// The table is built on the first call and shared by later ones, so that first call pays for the
// formatting and string allocation.
std::span<const std::string_view, Gp::Count> growl_param_names() {
    static const NameTable table = build_names();
    return table.views;
}
const GrowlParams& growl_default_params() {
    return kGrowlDefaults;
}
std::span<const std::string_view> growl_preset_names() {
    return kGrowlPresetNames;
}

}  // namespace zunt::daw::dsp
