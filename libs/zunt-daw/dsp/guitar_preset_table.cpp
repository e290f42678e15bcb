// The guitar rig's 20 built-in presets, each a list of nodes: kind, the parameters it sets (the
// others keep the kind's defaults), the node it reads (-1 for the rig input), its out flag and
// its level. Values are 32-bit floats as written.
#include <array>

#include "guitar_rig.hpp"

namespace zunt::daw::dsp {

namespace {

// clang-format off
constexpr RigPresetParam kP00_0[] = {{"sustain", 0.35f}, {"attack", 0.4f}};
// Parameters are matched by name, so they need not follow the kind's order: bright comes before
// presence here, but after it in the Amp row of the kind table. The spelling must agree with that
// row.
constexpr RigPresetParam kP00_1[] = {{"gain", 0.35f}, {"treble", 0.6f}, {"bright", 0.5f}, {"presence", 0.5f}, {"channel", 0.0f}};
// Cab rows lie 0.25 apart, so this is the second of the five.
constexpr RigPresetParam kP00_2[] = {{"type", 0.25f}, {"mic", 0.3f}};
// The Chorus turns this into about 0.3 Hz and a 2.4 ms swing. The delay is not set, so its default
// of 0.4 gives a 14 ms base and reads from 11.6 to 16.4 ms.
constexpr RigPresetParam kP00_3[] = {{"rate", 0.25f}, {"depth", 0.4f}, {"mix", 0.9f}};
constexpr RigPresetParam kP00_4[] = {{"type", 0.5f}, {"mix", 0.25f}, {"decay", 0.45f}};
// The third column is the position of the source node within this same list. A plain chain
// therefore counts -1, 0, 1, 2, 3, with only the last node flagged as an output. Inserting a node
// means renumbering the references to those after it.
constexpr RigPresetNode kP00[] = {
    {"Compressor", kP00_0, -1, false, 1.0f},
    {"Amp", kP00_1, 0, false, 1.0f},
    {"Cab", kP00_2, 1, false, 1.0f},
    {"Chorus", kP00_3, 2, false, 1.0f},
    {"Reverb", kP00_4, 3, true, 1.0f},
};
constexpr RigPresetParam kP01_0[] = {{"gain", 0.3f}, {"grit", 0.2f}};
constexpr RigPresetParam kP01_1[] = {{"drive", 0.35f}, {"tone", 0.5f}};
// Channel 0.5 lies in the Amp's middle voicing, which the kind tests find from 0.34 to 0.66.
constexpr RigPresetParam kP01_2[] = {{"gain", 0.4f}, {"mid", 0.6f}, {"channel", 0.5f}};
constexpr RigPresetParam kP01_3[] = {{"type", 0.25f}, {"mic", 0.4f}};
constexpr RigPresetParam kP01_4[] = {{"type", 0.0f}, {"mix", 0.2f}, {"decay", 0.35f}};
constexpr RigPresetNode kP01[] = {
    {"Boost", kP01_0, -1, false, 1.0f},
    {"Overdrive", kP01_1, 0, false, 1.0f},
    {"Amp", kP01_2, 1, false, 1.0f},
    {"Cab", kP01_3, 2, false, 1.0f},
    {"Reverb", kP01_4, 3, true, 1.0f},
};
// Drive is below the Overdrive's default of 0.4 and level above its 0.5, so this node leans on
// output more than on its own clipping.
constexpr RigPresetParam kP02_0[] = {{"drive", 0.25f}, {"level", 0.6f}};
constexpr RigPresetParam kP02_1[] = {{"gain", 0.6f}, {"mid", 0.65f}, {"presence", 0.55f}, {"master", 0.6f}, {"sag", 0.5f}, {"channel", 0.5f}};
constexpr RigPresetParam kP02_2[] = {{"type", 0.5f}, {"mic", 0.2f}};
constexpr RigPresetParam kP02_3[] = {{"time", 0.5f}, {"feedback", 0.2f}, {"mix", 0.15f}, {"mode", 0.5f}};
// Ends in a Delay with no Reverb after it, so the out flag sits on node 3.
constexpr RigPresetNode kP02[] = {
    {"Overdrive", kP02_0, -1, false, 1.0f},
    {"Amp", kP02_1, 0, false, 1.0f},
    {"Cab", kP02_2, 1, false, 1.0f},
    {"Delay", kP02_3, 2, true, 1.0f},
};
constexpr RigPresetParam kP03_0[] = {{"threshold", 0.55f}};
constexpr RigPresetParam kP03_1[] = {{"drive", 0.3f}, {"tone", 0.6f}, {"level", 0.7f}, {"tight", 0.7f}};
// Channel 1.0 selects the Amp's top voicing, which starts just above two thirds.
constexpr RigPresetParam kP03_2[] = {{"gain", 0.7f}, {"bass", 0.55f}, {"mid", 0.35f}, {"treble", 0.6f}, {"presence", 0.5f}, {"sag", 0.2f}, {"channel", 1.0f}};
constexpr RigPresetParam kP03_3[] = {{"type", 0.5f}, {"mic", 0.15f}, {"low_cut", 0.3f}};
// The gate reads the rig input itself, so its threshold is compared with the level before the
// Overdrive and the Amp raise it.
constexpr RigPresetNode kP03[] = {
    {"Noise Gate", kP03_0, -1, false, 1.0f},
    {"Overdrive", kP03_1, 0, false, 1.0f},
    {"Amp", kP03_2, 1, false, 1.0f},
    {"Cab", kP03_3, 2, true, 1.0f},
};
// The gate parameter is not set, so it stays at 0 and quiet notes are not cut off.
constexpr RigPresetParam kP04_0[] = {{"fuzz", 0.7f}, {"bias", 0.45f}, {"tone", 0.5f}, {"mode", 0.0f}};
// Channel 0.0 repeats the kind's default. Spelling it out keeps this preset as it is should the
// default in the kind table ever change.
constexpr RigPresetParam kP04_1[] = {{"gain", 0.5f}, {"master", 0.6f}, {"channel", 0.0f}};
// Type 1.0 is the last of the five cabinet rows.
constexpr RigPresetParam kP04_2[] = {{"type", 1.0f}};
constexpr RigPresetParam kP04_3[] = {{"type", 0.0f}, {"mix", 0.2f}};
constexpr RigPresetNode kP04[] = {
    {"Fuzz", kP04_0, -1, false, 1.0f},
    {"Amp", kP04_1, 0, false, 1.0f},
    {"Cab", kP04_2, 1, false, 1.0f},
    {"Reverb", kP04_3, 2, true, 1.0f},
};
constexpr RigPresetParam kP05_0[] = {{"fuzz", 0.7f}, {"tone", 0.45f}, {"mode", 1.0f}};
constexpr RigPresetParam kP05_1[] = {{"type", 0.75f}, {"mic", 0.5f}};
// About 1.36 Hz, with the gain moving between 1 and 0.65. Shape and stereo keep their default of
// 0, so it is a sine and equal on both sides.
constexpr RigPresetParam kP05_2[] = {{"rate", 0.3f}, {"depth", 0.35f}};
constexpr RigPresetParam kP05_3[] = {{"time", 0.6f}, {"feedback", 0.55f}, {"mix", 0.45f}, {"mode", 0.5f}};
constexpr RigPresetParam kP05_4[] = {{"type", 1.0f}, {"size", 0.8f}, {"decay", 0.85f}, {"mix", 0.6f}, {"mod", 0.6f}};
// There is no Amp here: the Fuzz feeds the Cab directly. The Tremolo comes before the Delay and
// the Reverb, so their tails are not chopped by it.
constexpr RigPresetNode kP05[] = {
    {"Fuzz", kP05_0, -1, false, 1.0f},
    {"Cab", kP05_1, 0, false, 1.0f},
    {"Tremolo", kP05_2, 1, false, 1.0f},
    {"Delay", kP05_3, 2, false, 1.0f},
    {"Reverb", kP05_4, 3, true, 1.0f},
};
constexpr RigPresetParam kP06_0[] = {{"swell", 0.6f}, {"sens", 0.4f}};
constexpr RigPresetParam kP06_1[] = {{"time", 0.65f}, {"feedback", 0.6f}, {"mix", 0.5f}, {"mode", 0.5f}, {"pingpong", 0.5f}};
constexpr RigPresetParam kP06_2[] = {{"type", 1.0f}, {"size", 0.9f}, {"decay", 0.9f}, {"mix", 0.7f}};
// The shortest chain with a single output: neither Amp nor Cab, so the dry signal reaches the
// echoes without cabinet filtering.
constexpr RigPresetNode kP06[] = {
    {"Volume", kP06_0, -1, false, 1.0f},
    {"Delay", kP06_1, 0, false, 1.0f},
    {"Reverb", kP06_2, 1, true, 1.0f},
};
constexpr RigPresetParam kP07_0[] = {{"sustain", 0.6f}};
constexpr RigPresetParam kP07_1[] = {{"auto", 0.8f}, {"sens", 0.6f}, {"q", 0.6f}};
constexpr RigPresetParam kP07_2[] = {{"gain", 0.3f}, {"treble", 0.55f}, {"channel", 0.0f}};
constexpr RigPresetParam kP07_3[] = {{"type", 0.0f}};
// The Wah listens to its own input, which here is the compressed signal, so the Compressor's
// settings also change how far the filter opens.
constexpr RigPresetNode kP07[] = {
    {"Compressor", kP07_0, -1, false, 1.0f},
    {"Wah", kP07_1, 0, false, 1.0f},
    {"Amp", kP07_2, 1, false, 1.0f},
    {"Cab", kP07_3, 2, true, 1.0f},
};
// About 2.2 Hz, with the gain falling to 0.3 at the quietest point.
constexpr RigPresetParam kP08_0[] = {{"rate", 0.45f}, {"depth", 0.7f}};
constexpr RigPresetParam kP08_1[] = {{"gain", 0.35f}, {"treble", 0.6f}, {"bright", 0.6f}, {"channel", 0.0f}};
constexpr RigPresetParam kP08_2[] = {{"type", 0.75f}};
constexpr RigPresetParam kP08_3[] = {{"type", 0.0f}, {"size", 0.6f}, {"decay", 0.6f}, {"mix", 0.45f}};
// The Tremolo precedes the Amp, so the Amp's drive rises and falls with it; placed after the Cab
// it would change loudness alone.
constexpr RigPresetNode kP08[] = {
    {"Tremolo", kP08_0, -1, false, 1.0f},
    {"Amp", kP08_1, 0, false, 1.0f},
    {"Cab", kP08_2, 1, false, 1.0f},
    {"Reverb", kP08_3, 2, true, 1.0f},
};
constexpr RigPresetParam kP09_0[] = {{"sustain", 0.2f}};
constexpr RigPresetParam kP09_1[] = {{"gain", 0.2f}, {"bass", 0.6f}, {"treble", 0.3f}, {"bright", 0.0f}, {"presence", 0.2f}, {"channel", 0.0f}};
constexpr RigPresetParam kP09_2[] = {{"type", 0.0f}, {"mic", 0.8f}, {"high_cut", 0.45f}};
// +1.2 on the 100 Hz band and -4.8 on the 3200 Hz band, from (value - 0.5) * 24. The bands left
// out stay flat at 0.5.
constexpr RigPresetParam kP09_3[] = {{"g100", 0.55f}, {"g3200", 0.3f}};
constexpr RigPresetParam kP09_4[] = {{"type", 0.5f}, {"mix", 0.15f}};
constexpr RigPresetNode kP09[] = {
    {"Compressor", kP09_0, -1, false, 1.0f},
    {"Amp", kP09_1, 0, false, 1.0f},
    {"Cab", kP09_2, 1, false, 1.0f},
    {"EQ", kP09_3, 2, false, 1.0f},
    {"Reverb", kP09_4, 3, true, 1.0f},
};
// A gentle tilt from low to high: -2.4, -1.2, 0 for the unset 800 Hz band, +1.2 and +2.88.
constexpr RigPresetParam kP10_0[] = {{"g100", 0.4f}, {"g400", 0.45f}, {"g1600", 0.55f}, {"g3200", 0.62f}};
constexpr RigPresetParam kP10_1[] = {{"sustain", 0.3f}};
// Mix 1.0 is an even blend, not delayed sound alone, because ChorusDsp halves it. The rate comes
// to about 0.24 Hz.
constexpr RigPresetParam kP10_2[] = {{"rate", 0.2f}, {"mix", 1.0f}};
constexpr RigPresetParam kP10_3[] = {{"type", 1.0f}, {"size", 0.7f}, {"decay", 0.65f}, {"mix", 0.35f}};
// Neither Amp nor Cab: the EQ takes the rig input and does the tone shaping.
constexpr RigPresetNode kP10[] = {
    {"EQ", kP10_0, -1, false, 1.0f},
    {"Compressor", kP10_1, 0, false, 1.0f},
    {"Chorus", kP10_2, 1, false, 1.0f},
    {"Reverb", kP10_3, 2, true, 1.0f},
};
constexpr RigPresetParam kP11_0[] = {{"sustain", 0.55f}};
constexpr RigPresetParam kP11_1[] = {{"gain", 0.35f}, {"bright", 0.6f}, {"channel", 0.0f}};
constexpr RigPresetParam kP11_2[] = {{"type", 0.0f}};
constexpr RigPresetParam kP11_3[] = {{"time", 0.4f}, {"feedback", 0.1f}, {"mix", 0.4f}, {"mode", 0.0f}};
// Type 0.0 differs from the Reverb's default of 0.5, so unlike the zeros that repeat a default
// this one has to be written.
constexpr RigPresetParam kP11_4[] = {{"type", 0.0f}, {"mix", 0.15f}};
constexpr RigPresetNode kP11[] = {
    {"Compressor", kP11_0, -1, false, 1.0f},
    {"Amp", kP11_1, 0, false, 1.0f},
    {"Cab", kP11_2, 1, false, 1.0f},
    {"Delay", kP11_3, 2, false, 1.0f},
    {"Reverb", kP11_4, 3, true, 1.0f},
};
// Up has to be set to 0 explicitly, since the kind's default of 0.3 would mix in some of that
// voice.
constexpr RigPresetParam kP12_0[] = {{"sub", 0.7f}, {"up", 0.0f}, {"dry", 0.5f}};
constexpr RigPresetParam kP12_1[] = {{"drive", 0.5f}, {"tone", 0.4f}};
constexpr RigPresetParam kP12_2[] = {{"sustain", 0.5f}};
// Two branches leave the rig input: nodes 0 and 1 in series, and node 2 on its own, which is why
// it reads -1 instead of 1. Both ends carry the out flag, at 0.8 and 0.7 where single-output
// presets use 1.0.
constexpr RigPresetNode kP12[] = {
    {"Octaver", kP12_0, -1, false, 1.0f},
    {"Overdrive", kP12_1, 0, true, 0.8f},
    {"Compressor", kP12_2, -1, true, 0.7f},
};
constexpr RigPresetParam kP13_0[] = {{"gain", 0.3f}, {"treble", 0.6f}, {"channel", 0.0f}};
constexpr RigPresetParam kP13_1[] = {{"type", 0.0f}, {"mic", 0.2f}};
constexpr RigPresetParam kP13_2[] = {{"gain", 0.5f}, {"mid", 0.6f}, {"channel", 0.5f}};
// Row 2 of the cabinets, against row 0 in the other branch, so the two paths differ in cabinet as
// well as in Amp channel.
constexpr RigPresetParam kP13_3[] = {{"type", 0.5f}, {"mic", 0.5f}};
// Two separate pairs of Amp and Cab. Node 2 starts again from the rig input and node 3 reads node
// 2, so changing one pair leaves the other alone. Their outputs are set to 0.8 and 0.7.
constexpr RigPresetNode kP13[] = {
    {"Amp", kP13_0, -1, false, 1.0f},
    {"Cab", kP13_1, 0, true, 0.8f},
    {"Amp", kP13_2, -1, false, 1.0f},
    {"Cab", kP13_3, 2, true, 0.7f},
};
constexpr RigPresetParam kP14_0[] = {{"gain", 0.3f}, {"channel", 0.0f}};
constexpr RigPresetParam kP14_1[] = {{"type", 0.0f}};
constexpr RigPresetParam kP14_2[] = {{"time", 0.5f}, {"feedback", 0.45f}, {"mix", 0.5f}, {"mode", 0.5f}, {"wow", 0.4f}};
constexpr RigPresetParam kP14_3[] = {{"time", 0.65f}, {"feedback", 0.3f}, {"mix", 0.3f}, {"mode", 0.5f}, {"pingpong", 0.6f}};
constexpr RigPresetParam kP14_4[] = {{"type", 0.0f}, {"mix", 0.3f}};
// The same kind may appear more than once, because nodes are referred to by position and not by
// name. The second Delay reads the first, so it repeats echoes that already repeat.
constexpr RigPresetNode kP14[] = {
    {"Amp", kP14_0, -1, false, 1.0f},
    {"Cab", kP14_1, 0, false, 1.0f},
    {"Delay", kP14_2, 1, false, 1.0f},
    {"Delay", kP14_3, 2, false, 1.0f},
    {"Reverb", kP14_4, 3, true, 1.0f},
};
// About 1.4 Hz with a 0.9 ms swing. Stereo 0.0 overrides the kind's 0.3, so both channels waver
// together, and mix stays at its default of 1 with no dry sound.
constexpr RigPresetParam kP15_0[] = {{"rate", 0.35f}, {"depth", 0.3f}, {"stereo", 0.0f}};
// Cuts at both ends: -2.4 at 100 Hz, -2.4 at 1600 Hz and -4.8 at 3200 Hz.
constexpr RigPresetParam kP15_1[] = {{"g100", 0.4f}, {"g1600", 0.4f}, {"g3200", 0.3f}};
constexpr RigPresetParam kP15_2[] = {{"gain", 0.35f}, {"grit", 0.8f}};
constexpr RigPresetParam kP15_3[] = {{"time", 0.5f}, {"feedback", 0.3f}, {"tone", 0.35f}, {"mode", 1.0f}, {"wow", 0.6f}};
constexpr RigPresetParam kP15_4[] = {{"type", 0.0f}, {"mix", 0.2f}};
// The Boost comes after the EQ, so the bands cut there reach its grit stage already lowered.
constexpr RigPresetNode kP15[] = {
    {"Vibrato", kP15_0, -1, false, 1.0f},
    {"EQ", kP15_1, 0, false, 1.0f},
    {"Boost", kP15_2, 1, false, 1.0f},
    {"Delay", kP15_3, 2, false, 1.0f},
    {"Reverb", kP15_4, 3, true, 1.0f},
};
constexpr RigPresetParam kP16_0[] = {{"threshold", 0.6f}, {"release", 0.2f}, {"hold", 0.1f}};
constexpr RigPresetParam kP16_1[] = {{"distortion", 0.6f}, {"filter", 0.45f}, {"tight", 0.8f}, {"clip", 0.8f}};
constexpr RigPresetParam kP16_2[] = {{"gain", 0.5f}, {"bass", 0.6f}, {"mid", 0.3f}, {"channel", 1.0f}};
constexpr RigPresetParam kP16_3[] = {{"type", 0.5f}, {"mic", 0.1f}};
// +1.2 at 100 and 3200 Hz around a dip of -3.6 at 800 Hz.
constexpr RigPresetParam kP16_4[] = {{"g100", 0.55f}, {"g800", 0.35f}, {"g3200", 0.55f}};
// The EQ is the last node and carries the out flag, so it shapes the finished sound and does not
// alter how hard the Distortion and the Amp are driven.
constexpr RigPresetNode kP16[] = {
    {"Noise Gate", kP16_0, -1, false, 1.0f},
    {"Distortion", kP16_1, 0, false, 1.0f},
    {"Amp", kP16_2, 1, false, 1.0f},
    {"Cab", kP16_3, 2, false, 1.0f},
    {"EQ", kP16_4, 3, true, 1.0f},
};
constexpr RigPresetParam kP17_0[] = {{"fuzz", 0.45f}, {"bias", 0.4f}, {"mode", 0.0f}};
// One sweep takes nearly 8 s (0.13 Hz) and covers 1.87 octaves either way from the default centre
// of about 790 Hz, roughly 216 to 2890 Hz. Stages 1.0 gives all eight allpasses, feedback becomes
// 0.51 and mix an even blend.
constexpr RigPresetParam kP17_1[] = {{"rate", 0.2f}, {"depth", 0.85f}, {"stages", 1.0f}, {"feedback", 0.6f}, {"mix", 1.0f}};
constexpr RigPresetParam kP17_2[] = {{"gain", 0.4f}, {"channel", 0.5f}};
constexpr RigPresetParam kP17_3[] = {{"type", 1.0f}};
constexpr RigPresetParam kP17_4[] = {{"type", 0.5f}, {"mix", 0.25f}};
// The Phaser works on the fuzzed signal, whose dense harmonics give its notches something to cut,
// and the Amp then follows it.
constexpr RigPresetNode kP17[] = {
    {"Fuzz", kP17_0, -1, false, 1.0f},
    {"Phaser", kP17_1, 0, false, 1.0f},
    {"Amp", kP17_2, 1, false, 1.0f},
    {"Cab", kP17_3, 2, false, 1.0f},
    {"Reverb", kP17_4, 3, true, 1.0f},
};
constexpr RigPresetParam kP18_0[] = {{"sustain", 0.4f}};
constexpr RigPresetParam kP18_1[] = {{"gain", 0.5f}, {"treble", 0.6f}, {"bright", 0.5f}, {"channel", 0.0f}};
constexpr RigPresetParam kP18_2[] = {{"type", 0.25f}};
constexpr RigPresetParam kP18_3[] = {{"time", 0.72f}, {"feedback", 0.42f}, {"mix", 0.5f}, {"mode", 0.0f}};
constexpr RigPresetParam kP18_4[] = {{"type", 0.5f}, {"mix", 0.2f}};
// The Delay comes after the Amp and Cab, so repeats are added to the amplified sound and do not
// overdrive the Amp when they overlap.
constexpr RigPresetNode kP18[] = {
    {"Compressor", kP18_0, -1, false, 1.0f},
    {"Amp", kP18_1, 0, false, 1.0f},
    {"Cab", kP18_2, 1, false, 1.0f},
    {"Delay", kP18_3, 2, false, 1.0f},
    {"Reverb", kP18_4, 3, true, 1.0f},
};
constexpr RigPresetParam kP19_0[] = {{"gain", 0.25f}, {"treble", 0.55f}};
constexpr RigPresetParam kP19_1[] = {{"gain", 0.35f}, {"channel", 0.0f}};
constexpr RigPresetParam kP19_2[] = {{"type", 0.25f}};
constexpr RigPresetParam kP19_3[] = {{"time", 0.7f}, {"feedback", 0.5f}, {"mix", 0.4f}, {"mode", 0.5f}, {"pingpong", 0.4f}};
constexpr RigPresetParam kP19_4[] = {{"mix", 1.0f}, {"rate", 0.2f}};
// The same rate and even blend as in the other preset that sets Chorus to 0.2 and 1.0, only listed
// in reverse order, which lookup by name allows.
constexpr RigPresetParam kP19_5[] = {{"type", 1.0f}, {"size", 0.85f}, {"decay", 0.8f}, {"mix", 0.5f}};
// The Chorus sits between Delay and Reverb, so it moves the echoes as well as the direct sound.
constexpr RigPresetNode kP19[] = {
    {"Boost", kP19_0, -1, false, 1.0f},
    {"Amp", kP19_1, 0, false, 1.0f},
    {"Cab", kP19_2, 1, false, 1.0f},
    {"Delay", kP19_3, 2, false, 1.0f},
    {"Chorus", kP19_4, 3, false, 1.0f},
    {"Reverb", kP19_5, 4, true, 1.0f},
};
// Each row pairs a name with its node array, whose length is taken from the array itself, so
// adding a node needs no change here. Adding a preset does mean raising the 20: extra rows fail to
// compile, while missing ones would leave empty entries at the end.
constexpr std::array<RigPreset, 20> kRigPresetTable = {{
    {"Clean Sparkle", kP00},
    {"Blues Crunch", kP01},
    {"Classic Rock Stack", kP02},
    {"High Gain Metal", kP03},
    {"Fuzz Face 70s", kP04},
    {"Shoegaze Wall", kP05},
    {"Ambient Swell", kP06},
    {"Funk Wah", kP07},
    {"Surf Tremolo", kP08},
    {"Jazz Hollow", kP09},
    {"Acoustic Shimmer", kP10},
    {"Country Slap", kP11},
    {"Bass Drive", kP12},
    {"Dual Rig Parallel", kP13},
    {"Space Echo", kP14},
    {"Lo-Fi Tape", kP15},
    {"Metal Rhythm Tight", kP16},
    {"Psychedelic Phaser", kP17},
    {"Ridge Delay Rig", kP18},
    {"Worship Ambient", kP19},
}};
// clang-format on

}  // namespace

// The result refers to constant data with the lifetime of the program, including the nested node
// and parameter arrays, so nothing is copied or freed.
std::span<const RigPreset> rig_presets() {
    return kRigPresetTable;
}

}  // namespace zunt::daw::dsp
