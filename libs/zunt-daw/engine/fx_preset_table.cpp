// The effect preset table, values as written (0.7083 is stored as that decimal, not as 17/24).
#include <array>

#include "zunt/daw/fx_presets.hpp"

namespace zunt::daw {
namespace {

// Lists five of the Ducker's seven parameters. The names thresh and mix are left out, so the
// preset itself carries no value for them, and the same holds for the three Ducker presets that
// follow.
constexpr FxPresetPair kDuckerKickDuck[] = {
    {"depth", 0.5f}, {"attack", 0.06f}, {"hold", 0.12f}, {"release", 0.2f}, {"curve", 0.35f}};
constexpr FxPresetPair kDuckerHardPump[] = {
    {"depth", 0.85f}, {"attack", 0.04f}, {"hold", 0.2f}, {"release", 0.32f}, {"curve", 0.2f}};
constexpr FxPresetPair kDuckerGentleBreath[] = {
    {"depth", 0.25f}, {"attack", 0.2f}, {"hold", 0.0f}, {"release", 0.45f}, {"curve", 0.5f}};
// The tests reach this preset as entry 3 and expect its first pair to hold 1.0, so depth has to
// stay in front.
constexpr FxPresetPair kDuckerTightGate[] = {
    {"depth", 1.0f}, {"attack", 0.02f}, {"hold", 0.3f}, {"release", 0.12f}, {"curve", 0.7f}};
// Joins each preset's name to its pairs. Position matters as well as the name, since callers
// receive the array in this order and the tests check its first and last entries.
constexpr FxPreset kDuckerPresets[] = {
    {"Kick duck", kDuckerKickDuck},
    {"Hard pump", kDuckerHardPump},
    {"Gentle breath", kDuckerGentleBreath},
    {"Tight gate", kDuckerTightGate},
};
// Pairs are tied to parameters by name, not by position: pitch stands second here, yet it comes
// well after bands in the effect's parameter table. A preset may therefore list its pairs in any
// order, but each name at most once.
constexpr FxPresetPair kVocoderClassicRobot[] = {
    {"source", 0.58f}, {"pitch", 0.35f},  {"rate", 0.15f}, {"bands", 0.45f}, {"q", 0.6f},
    {"hiss", 0.3f},    {"flatten", 0.5f}, {"width", 0.3f}, {"cons", 0.2f}};
constexpr FxPresetPair kVocoderChoirPad[] = {
    {"source", 0.42f}, {"rate", 0.08f},   {"pitch", 0.5f}, {"attack", 0.4f}, {"release", 0.65f},
    {"width", 0.9f},   {"flatten", 0.7f}, {"bands", 0.7f}, {"cons", 0.0f},   {"hiss", 0.15f}};
constexpr FxPresetPair kVocoderWhisper[] = {{"source", 0.75f}, {"rate", 0.25f}, {"hiss", 0.7f},
                                            {"flatten", 0.8f}, {"cons", 0.5f},  {"release", 0.25f},
                                            {"bands", 0.6f},   {"q", 0.45f}};
// A source of 0.0 equals the default in the parameter table. It is still written out, so the
// preset states the value itself instead of leaving it to whatever was set before.
constexpr FxPresetPair kVocoderTalkboxFunk[] = {
    {"source", 0.0f}, {"q", 0.35f},      {"bands", 0.4f},   {"release", 0.2f},
    {"hiss", 0.5f},   {"flatten", 0.5f}, {"cargain", 0.6f}, {"width", 0.2f}};
constexpr FxPresetPair kVocoderDaftVoice[] = {
    {"source", 0.0f}, {"bands", 0.55f},  {"q", 0.65f},       {"hiss", 0.5f},     {"flatten", 0.6f},
    {"width", 0.5f},  {"attack", 0.05f}, {"release", 0.22f}, {"formant", 0.55f}, {"pitch", 0.35f}};
constexpr FxPresetPair kVocoderAlienFormant[] = {
    {"source", 0.42f}, {"rate", 0.55f}, {"formant", 0.85f}, {"pitch", 0.6f}, {"q", 0.8f},
    {"width", 1.0f},   {"bands", 0.6f}, {"cons", 0.1f},     {"shape", 0.8f}};
// Sets gate to 1.0 where the parameter table has 0.0, and gives grate a value along with it;
// Sample Stutter is the other Vocoder preset that sets this pair.
constexpr FxPresetPair kVocoderGatedRhythmPad[] = {
    {"source", 0.92f}, {"gate", 1.0f},    {"grate", 0.55f},  {"rate", 0.3f},
    {"width", 0.8f},   {"flatten", 0.7f}, {"release", 0.3f}, {"cons", 0.2f}};
// Here lo is larger than hi, 0.55 against 0.35, and Small Speaker does the same with 0.6 and 0.4.
// Neither the table nor its tests tie the two together; each value just has to lie from 0 to 1.
constexpr FxPresetPair kVocoderRadioOperator[] = {
    {"lo", 0.55f},    {"hi", 0.35f},      {"bands", 0.3f}, {"q", 0.75f},     {"hiss", 0.6f},
    {"source", 0.0f}, {"formant", 0.45f}, {"width", 0.0f}, {"flatten", 0.3f}};
// The one Vocoder preset that sets mix. The tests read that pair as the last one and expect 0.85,
// so further pairs belong in front of it.
constexpr FxPresetPair kVocoderSmallSpeaker[] = {
    {"lo", 0.6f}, {"hi", 0.4f},    {"formant", 0.65f}, {"bands", 0.25f},
    {"q", 0.5f},  {"width", 0.1f}, {"hiss", 0.25f},    {"mix", 0.85f}};
constexpr FxPresetPair kVocoderDeepGiant[] = {
    {"formant", 0.1f}, {"pitch", 0.05f},  {"lo", 0.1f},   {"hi", 0.5f},   {"source", 0.58f},
    {"release", 0.6f}, {"flatten", 0.3f}, {"rate", 0.1f}, {"cons", 0.1f}, {"modgain", 0.6f}};
// Moves formant and pitch up to 0.95 and 0.9 from defaults of 0.5 and 0.4, while Deep Giant moves
// the same two down to 0.1 and 0.05.
constexpr FxPresetPair kVocoderChipmunk[] = {{"formant", 0.95f}, {"pitch", 0.9f},   {"lo", 0.45f},
                                             {"hi", 0.9f},       {"source", 0.42f}, {"rate", 0.5f},
                                             {"release", 0.15f}, {"bands", 0.5f}};
constexpr FxPresetPair kVocoderGlassChoir[] = {
    {"source", 0.42f},  {"rate", 0.06f},   {"pitch", 0.7f}, {"formant", 0.75f},
    {"hi", 1.0f},       {"q", 0.85f},      {"width", 1.0f}, {"bands", 0.85f},
    {"release", 0.75f}, {"flatten", 0.8f}, {"cons", 0.0f}};
constexpr FxPresetPair kVocoderRobotSinger[] = {
    {"source", 0.42f}, {"rate", 0.3f}, {"pitch", 0.45f}, {"shape", 0.3f},  {"cons", 0.5f},
    {"bands", 0.6f},   {"q", 0.6f},    {"width", 0.4f},  {"flatten", 0.5f}};
// Values at both ends of the range are allowed: attack is 0.0, while gate and grate are 1.0.
constexpr FxPresetPair kVocoderSampleStutter[] = {
    {"source", 0.92f}, {"gate", 1.0f},     {"grate", 1.0f}, {"rate", 0.6f}, {"cons", 0.8f},
    {"attack", 0.0f},  {"release", 0.05f}, {"bands", 0.5f}, {"width", 0.5f}};
// The tests expect fourteen entries, with Small Speaker at index 8, so a preset added or moved
// ahead of it shifts that index.
constexpr FxPreset kVocoderPresets[] = {
    {"Classic Robot", kVocoderClassicRobot},
    {"Choir Pad", kVocoderChoirPad},
    {"Whisper", kVocoderWhisper},
    {"Talkbox Funk", kVocoderTalkboxFunk},
    {"Daft Voice", kVocoderDaftVoice},
    {"Alien Formant", kVocoderAlienFormant},
    {"Gated Rhythm Pad", kVocoderGatedRhythmPad},
    {"Radio Operator", kVocoderRadioOperator},
    {"Small Speaker", kVocoderSmallSpeaker},
    {"Deep Giant", kVocoderDeepGiant},
    {"Chipmunk", kVocoderChipmunk},
    {"Glass Choir", kVocoderGlassChoir},
    {"Robot Singer", kVocoderRobotSinger},
    {"Sample Stutter", kVocoderSampleStutter},
};
// Restates one default, since gmix is 0.0 in the parameter table as well. The tests expect exactly
// this one pair.
constexpr FxPresetPair kVurorezUviziredurInit[] = {{"gmix", 0.0f}};
// The tests check this preset by position: seventeen pairs, table at index 2 with 0.7083 and grand
// at index 16 with 0.1. Several pairs, such as table, tableb and gpitch, repeat the defaults.
constexpr FxPresetPair kVurorezUviziredurZadodaveza[] = {
    {"drive", 0.5f},  {"fold", 0.45f},   {"table", 0.7083f}, {"tableb", 0.0417f}, {"blend", 0.3f},
    {"pos", 0.4f},    {"res", 0.65f},    {"spread", 0.5f},   {"rate", 0.42f},     {"motion", 0.85f},
    {"shape", 0.3f},  {"squash", 0.75f}, {"gmix", 0.18f},    {"gsize", 0.3f},     {"gdens", 0.6f},
    {"gpitch", 0.5f}, {"grand", 0.1f}};
constexpr FxPresetPair kVurorezUviziredurYoiBass[] = {
    {"drive", 0.5f}, {"fold", 0.3f},   {"table", 0.7083f}, {"tableb", 0.0417f}, {"blend", 0.25f},
    {"pos", 0.5f},   {"res", 0.72f},   {"motion", 1.0f},   {"rate", 0.46f},     {"shape", 0.3f},
    {"body", 0.5f},  {"squash", 0.6f}, {"gmix", 0.0f}};
// The four-decimal values are kept as written, like 0.7083, so an exact comparison has to use the
// same literal, 0.4583f, and not a fraction close to it.
constexpr FxPresetPair kVurorezUviziredurDigitalChop[] = {
    {"drive", 0.55f}, {"fold", 0.6f},  {"crush", 0.35f}, {"table", 0.4583f}, {"tableb", 0.9583f},
    {"blend", 0.5f},  {"steps", 0.7f}, {"rate", 0.56f},  {"shape", 0.5f},    {"squash", 0.9f},
    {"sgate", 0.3f},  {"gmix", 0.1f},  {"gdens", 0.7f},  {"gsize", 0.2f}};
// Raises gmix from its default of 0.0 to 0.75 and sets seven more of the parameters that begin
// with g. Those it does not list, such as gpitch and grev, get no value from this preset.
constexpr FxPresetPair kVurorezUviziredurGranularCloud[] = {
    {"drive", 0.15f},  {"fold", 0.1f},   {"motion", 0.3f}, {"gmix", 0.75f},  {"gtime", 0.5f},
    {"gsize", 0.6f},   {"gdens", 0.62f}, {"gspray", 0.6f}, {"grand", 0.45f}, {"gfb", 0.45f},
    {"gwidth", 0.95f}, {"squash", 0.3f}, {"blur", 0.5f}};
constexpr FxPresetPair kVurorezUviziredurOctaveShatter[] = {
    {"drive", 0.4f}, {"fold", 0.5f},   {"ring", 0.3f},   {"ringhz", 0.5f},
    {"gmix", 0.55f}, {"gdens", 0.72f}, {"gsize", 0.22f}, {"gpitch", 0.75f},
    {"grand", 0.1f}, {"gfb", 0.3f},    {"gspray", 0.4f}, {"squash", 0.6f}};
constexpr FxPresetPair kVurorezUviziredurCombScream[] = {
    {"drive", 0.6f}, {"fold", 0.5f},   {"table", 0.125f}, {"tableb", 0.2083f},
    {"blend", 0.4f}, {"res", 0.8f},    {"comb", 0.8f},    {"ctune", 0.35f},
    {"cmod", 0.5f},  {"motion", 0.5f}, {"rate", 0.3f},    {"squash", 0.7f}};
// Gives table the 0.0417 that the parameter table uses as the default of tableb, and tableb a new
// value of 0.375.
constexpr FxPresetPair kVurorezUviziredurVowelMelt[] = {
    {"drive", 0.3f},  {"fold", 0.25f}, {"table", 0.0417f}, {"tableb", 0.375f}, {"blend", 0.5f},
    {"motion", 0.9f}, {"rate", 0.25f}, {"shape", 0.0f},    {"spread", 0.8f},   {"wobble", 0.4f},
    {"squash", 0.5f}, {"blur", 0.6f},  {"sshift", 0.55f},  {"gmix", 0.2f},     {"gspray", 0.7f}};
constexpr FxPresetPair kVurorezUviziredurVocoderBass[] = {
    {"drive", 0.5f},   {"fold", 0.35f}, {"xsyn", 0.9f},   {"smix", 0.35f},
    {"spos", 0.4f},    {"sscan", 0.6f}, {"motion", 0.6f}, {"rate", 0.3f},
    {"squash", 0.35f}, {"res", 0.6f},   {"body", 0.5f}};
// Sets gsrc, which is 0.0 by default, to 0.85 and gives spos and sscan values along with it,
// although sscan at 0.5 just repeats its default.
constexpr FxPresetPair kVurorezUviziredurSampleCloud[] = {
    {"drive", 0.15f}, {"fold", 0.1f},   {"gsrc", 0.85f},  {"gmix", 0.75f}, {"gdens", 0.6f},
    {"gsize", 0.45f}, {"gspray", 0.5f}, {"grand", 0.3f},  {"gfb", 0.35f},  {"gwidth", 0.9f},
    {"spos", 0.5f},   {"sscan", 0.5f},  {"squash", 0.2f}, {"blur", 0.4f}};
constexpr FxPresetPair kVurorezUviziredurSampleScan[] = {
    {"drive", 0.4f},  {"fold", 0.3f}, {"smix", 0.95f}, {"spos", 0.3f},   {"sscan", 1.0f},
    {"motion", 0.8f}, {"rate", 0.3f}, {"res", 0.7f},   {"squash", 0.6f}, {"body", 0.4f}};
constexpr FxPresetPair kVurorezUviziredurFreezePad[] = {
    {"drive", 0.2f},  {"fold", 0.15f},  {"freeze", 0.9f}, {"blur", 0.55f}, {"gmix", 0.3f},
    {"gspray", 0.6f}, {"squash", 0.4f}, {"xsyn", 0.3f},   {"width", 0.8f}};
// The one preset of this effect that sets level, slightly under its default: 0.45 against 0.5.
constexpr FxPresetPair kVurorezUviziredurSubRattler[] = {
    {"drive", 0.6f},  {"fold", 0.2f},  {"table", 0.2917f}, {"tableb", 0.875f},
    {"blend", 0.4f},  {"pos", 0.2f},   {"body", 0.75f},    {"motion", 0.6f},
    {"squash", 0.8f}, {"sgate", 0.2f}, {"level", 0.45f}};
// Thirteen entries, of which the tests read Init at index 0 and Zadodaveza at index 1, so new
// presets belong after those two and before Sub Rattler, which is checked as the last.
constexpr FxPreset kVurorezUviziredurPresets[] = {
    {"Init", kVurorezUviziredurInit},
    {"Zadodaveza", kVurorezUviziredurZadodaveza},
    {"Yoi Bass", kVurorezUviziredurYoiBass},
    {"Digital Chop", kVurorezUviziredurDigitalChop},
    {"Granular Cloud", kVurorezUviziredurGranularCloud},
    {"Octave Shatter", kVurorezUviziredurOctaveShatter},
    {"Comb Scream", kVurorezUviziredurCombScream},
    {"Vowel Melt", kVurorezUviziredurVowelMelt},
    {"Vocoder Bass", kVurorezUviziredurVocoderBass},
    {"Sample Cloud", kVurorezUviziredurSampleCloud},
    {"Sample Scan", kVurorezUviziredurSampleScan},
    {"Freeze Pad", kVurorezUviziredurFreezePad},
    {"Sub Rattler", kVurorezUviziredurSubRattler},
};
// These twenty presets have names but no pairs, so applying the pairs of one changes no parameter.
// The tests insist on the empty lists, and on Clean Sparkle and Worship Ambient as first and last.
constexpr FxPreset kDazevevazPresets[] = {
    {"Clean Sparkle", {}},   {"Blues Crunch", {}},       {"Classic Rock Stack", {}},
    {"High Gain Metal", {}}, {"Fuzz Face 70s", {}},      {"Shoegaze Wall", {}},
    {"Ambient Swell", {}},   {"Funk Wah", {}},           {"Surf Tremolo", {}},
    {"Jazz Hollow", {}},     {"Acoustic Shimmer", {}},   {"Country Slap", {}},
    {"Bass Drive", {}},      {"Dual Rig Parallel", {}},  {"Space Echo", {}},
    {"Lo-Fi Tape", {}},      {"Metal Rhythm Tight", {}}, {"Psychedelic Phaser", {}},
    {"Ridge Delay Rig", {}}, {"Worship Ambient", {}},
};

// The effect name has to match the parameter table's spelling exactly, because the two tables are
// joined by nothing but that text.
struct PresetRow {
    std::string_view effect;
    std::span<const FxPreset> presets;
};

// Four effects have presets. The others in the parameter table, such as EQ and Reverb, have no row
// here and fall through to the empty result.
constexpr std::array kRows = {
    PresetRow{"Ducker", kDuckerPresets},
    PresetRow{"Vocoder", kVocoderPresets},
    PresetRow{"Vurorez Uviziredur", kVurorezUviziredurPresets},
    PresetRow{"Dazevevaz", kDazevevazPresets},
};

}  // namespace

// Returns the first row whose name matches exactly: "Vocoder" stops at the second row and gives
// fourteen presets, while "ducker" matches none. The span points at static data and stays valid
// after the call.
std::span<const FxPreset> fx_presets_for(std::string_view effect_name) {
    for (const PresetRow& row : kRows)
        if (row.effect == effect_name) return row.presets;
    // An effect without presets and an unknown effect look the same here, so a caller has to check
    // the size before taking an entry.
    return {};
}

}  // namespace zunt::daw
