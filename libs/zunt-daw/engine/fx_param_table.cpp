// The effects' parameter table, one effect per row group, values as written (0.7083 and 0.0417
// are stored as those decimals, not as 17/24 and 1/24).
#include <array>

#include "zunt/daw/fx_params.hpp"

namespace zunt::daw {

namespace {

// Each entry pairs a parameter name with its default, and every default in these tables lies from
// 0 to 1. Order is part of the data: the lookup below hands the array out as it stands, so moving
// an entry changes what a caller finds at each index.
constexpr FxParamSpec kEq[] = {{"low", 0.5f}, {"mid", 0.5f}, {"high", 0.5f}};
constexpr FxParamSpec kCompressor[] = {
    {"threshold", 0.7f}, {"ratio", 0.2f}, {"attack", 0.02f}, {"release", 0.11f}, {"makeup", 0.625f}};
constexpr FxParamSpec kVoxFilter[] = {{"hp", 0.4f},   {"slope", 0.5f}, {"lp", 1.0f}, {"res", 0.1f},
                                      {"tilt", 0.5f}, {"dyn", 0.3f},   {"mix", 1.0f}};
constexpr FxParamSpec kVoxReverb[] = {
    {"mix", 0.25f},    {"decay", 0.4f},    {"predelay", 0.1f}, {"size", 0.5f},
    {"damp", 0.5f},    {"lowcut", 0.45f},  {"highcut", 0.75f}, {"duck", 0.4f},
    {"width", 0.8f},   {"early", 0.4f},    {"mod", 0.3f}};
constexpr FxParamSpec kVocalHalo[] = {
    {"width", 0.55f}, {"halo", 0.4f},  {"double", 0.3f}, {"presence", 0.35f}, {"air", 0.3f},
    {"deess", 0.3f},  {"punch", 0.25f}, {"bloom", 0.2f}, {"focus", 0.5f},     {"mix", 1.0f}};
constexpr FxParamSpec kDrive[] = {{"amount", 0.3f}, {"mix", 1.0f}};
constexpr FxParamSpec kDelay[] = {{"time", 0.2f}, {"feedback", 0.4f}, {"mix", 0.3f}};
// Holds 52 entries and begins with drive at 0.35. The tests check that count and that first entry,
// and the presets for this effect may name only parameters listed here, so renaming or removing
// one affects them too.
constexpr FxParamSpec kVurorez[] = {
    {"drive", 0.35f},  {"fold", 0.35f},   {"bias", 0.5f},   {"crush", 0.0f},  {"ring", 0.0f},
    {"ringhz", 0.4f},  {"table", 0.7083f}, {"tableb", 0.0417f}, {"blend", 0.3f}, {"pos", 0.4f},
    {"res", 0.6f},     {"shift", 0.5f},   {"spread", 0.4f}, {"tilt", 0.5f},   {"body", 0.35f},
    {"comb", 0.0f},    {"ctune", 0.4f},   {"cmod", 0.0f},   {"rate", 0.4f},   {"motion", 0.7f},
    {"shape", 0.3f},   {"steps", 0.0f},   {"follow", 0.0f}, {"drift", 0.0f},  {"wobble", 0.0f},
    {"gmix", 0.0f},    {"gtime", 0.35f},  {"gsize", 0.4f},  {"gdens", 0.5f},  {"gspray", 0.3f},
    {"gpitch", 0.5f},  {"grand", 0.2f},   {"grev", 0.15f},  {"gfb", 0.2f},    {"gwidth", 0.6f},
    {"squash", 0.5f},  {"focus", 0.6f},   {"sshift", 0.5f}, {"sgate", 0.0f},  {"blur", 0.0f},
    {"stilt", 0.5f},   {"width", 0.5f},   {"level", 0.5f},  {"mix", 1.0f},    {"smix", 0.0f},
    {"spos", 0.4f},    {"sscan", 0.5f},   {"xsyn", 0.0f},   {"freeze", 0.0f}, {"gsrc", 0.0f},
    {"sub", 0.0f},     {"warm", 0.0f}};
constexpr FxParamSpec kReverb[] = {{"mix", 0.25f}, {"size", 0.6f}, {"damp", 0.4f}};
constexpr FxParamSpec kChorus[] = {{"rate", 0.25f}, {"depth", 0.5f}, {"mix", 0.5f}};
constexpr FxParamSpec kDucker[] = {{"depth", 0.45f}, {"attack", 0.08f}, {"hold", 0.15f},
                                   {"release", 0.2f}, {"curve", 0.35f}, {"thresh", 0.5f},
                                   {"mix", 1.0f}};
constexpr FxParamSpec kVocoder[] = {
    {"source", 0.0f}, {"bands", 0.5f},  {"lo", 0.3f},      {"hi", 0.6f},      {"q", 0.5f},
    {"attack", 0.15f}, {"release", 0.3f}, {"formant", 0.5f}, {"width", 0.6f},   {"hiss", 0.4f},
    {"flatten", 0.4f}, {"modgain", 0.5f}, {"cargain", 0.5f}, {"freeze", 0.0f},  {"pitch", 0.4f},
    {"rate", 0.3f},   {"vowel", 0.0f},  {"shape", 0.5f},   {"cons", 0.3f},    {"gate", 0.0f},
    {"grate", 0.5f},  {"out", 0.67f},   {"mix", 1.0f}};
constexpr FxParamSpec kDazevevaz[] = {{"input", 0.5f}, {"level", 0.5f}, {"mix", 1.0f}};

// Holds views, not copies, so a row depends on the storage behind it; here that is string literals
// and constexpr arrays, which last for the whole program.
struct FxTableRow {
    std::string_view name;
    std::span<const FxParamSpec> specs;
};

// The names are the lookup keys, so their spelling, case and spaces all count. The array's length
// is deduced from its rows, and a new row also lengthens kFxParamNames below.
constexpr std::array kTable = {
    FxTableRow{"EQ", kEq},
    FxTableRow{"Compressor", kCompressor},
    FxTableRow{"Vox Filter", kVoxFilter},
    FxTableRow{"Vox Reverb", kVoxReverb},
    FxTableRow{"Vocal Halo", kVocalHalo},
    FxTableRow{"Drive", kDrive},
    FxTableRow{"Delay", kDelay},
    FxTableRow{"Vurorez Uviziredur", kVurorez},
    FxTableRow{"Reverb", kReverb},
    FxTableRow{"Chorus", kChorus},
    FxTableRow{"Ducker", kDucker},
    FxTableRow{"Vocoder", kVocoder},
    FxTableRow{"Dazevevaz", kDazevevaz},
};

// Copies the names into an array of their own at compile time, because a span of names needs them
// side by side, while in kTable each name is followed by its specs.
constexpr std::array<std::string_view, kTable.size()> kFxParamNames = [] {
    std::array<std::string_view, kTable.size()> names{};
    for (std::size_t i = 0; i < kTable.size(); ++i) names[i] = kTable[i].name;
    return names;
}();

}  // namespace

// Compares the name with each row in order and returns the first exact match: "EQ" gives three
// specs, while "eq" passes all thirteen rows without one. The span refers to static data, so a
// caller may keep it.
std::span<const FxParamSpec> fx_param_specs(std::string_view effect_name) {
    for (const FxTableRow& row : kTable)
        if (row.name == effect_name) return row.specs;
    // Each row above has at least two specs, so an empty span means that the name is unknown.
    return {};
}

std::span<const std::string_view> fx_effect_names() {
    return kFxParamNames;
}

}  // namespace zunt::daw
