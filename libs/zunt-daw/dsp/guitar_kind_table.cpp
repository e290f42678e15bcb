// The guitar rig's 20 node kinds: names, parameters and their defaults, one row per kind.
#include <array>

#include "guitar_nodes.hpp"

namespace zunt::daw::dsp {

namespace {

// clang-format off
constexpr RigParamSpec kGate[] = {{"threshold", 0.5f}, {"attack", 0.2f}, {"hold", 0.3f}, {"release", 0.4f}, {"range", 0.8f}};
// Order within a row is a contract: a processor's update receives bare values by position, so p[0]
// is the first name listed here. Moving or inserting an entry also means renumbering the reads in
// that kind's update.
constexpr RigParamSpec kComp[] = {{"sustain", 0.5f}, {"attack", 0.3f}, {"release", 0.4f}, {"level", 0.5f}, {"blend", 1.0f}, {"tone", 0.5f}};
constexpr RigParamSpec kBoost[] = {{"gain", 0.4f}, {"treble", 0.5f}, {"bass_cut", 0.2f}, {"level", 0.5f}, {"grit", 0.1f}};
constexpr RigParamSpec kOverdrive[] = {{"drive", 0.4f}, {"tone", 0.5f}, {"level", 0.5f}, {"mid", 0.5f}, {"asym", 0.3f}, {"tight", 0.3f}};
constexpr RigParamSpec kDistortion[] = {{"distortion", 0.5f}, {"filter", 0.5f}, {"tone", 0.5f}, {"level", 0.5f}, {"tight", 0.3f}, {"clip", 0.5f}};
// A gate of 0 lets quiet playing through: the fuzz test gets sound from a 0.2 sine at 0 and exact
// silence at 1.
constexpr RigParamSpec kFuzz[] = {{"fuzz", 0.6f}, {"tone", 0.5f}, {"level", 0.5f}, {"bias", 0.5f}, {"gate", 0.0f}, {"mode", 0.0f}};
constexpr RigParamSpec kAmp[] = {{"gain", 0.4f}, {"bass", 0.5f}, {"mid", 0.5f}, {"treble", 0.5f}, {"presence", 0.4f}, {"master", 0.5f}, {"channel", 0.0f}, {"sag", 0.3f}, {"bright", 0.3f}};
constexpr RigParamSpec kCab[] = {{"type", 0.5f}, {"mic", 0.3f}, {"low_cut", 0.1f}, {"high_cut", 0.7f}, {"level", 0.5f}, {"room", 0.1f}};
// A band at 0.5 is flat, since EqDsp computes (0.5 - 0.5) * 24 = 0 for its gain.
constexpr RigParamSpec kEq[] = {{"g100", 0.5f}, {"g400", 0.5f}, {"g800", 0.5f}, {"g1600", 0.5f}, {"g3200", 0.5f}, {"level", 0.5f}};
// With auto at 0 the envelope adds nothing and the pedal alone places the centre; a mix of 1
// leaves no dry signal.
constexpr RigParamSpec kWah[] = {{"pedal", 0.5f}, {"auto", 0.0f}, {"sens", 0.5f}, {"decay", 0.4f}, {"q", 0.5f}, {"mix", 1.0f}, {"level", 0.5f}};
constexpr RigParamSpec kChorus[] = {{"rate", 0.3f}, {"depth", 0.5f}, {"delay", 0.4f}, {"mix", 0.8f}, {"tone", 0.6f}, {"spread", 0.5f}};
constexpr RigParamSpec kFlanger[] = {{"rate", 0.25f}, {"depth", 0.6f}, {"delay", 0.3f}, {"feedback", 0.7f}, {"mix", 0.8f}, {"spread", 0.4f}};
// The stages default gives round(2 * 0.5) = 1, hence 4 + 2 * 1 = 6 allpasses.
constexpr RigParamSpec kPhaser[] = {{"rate", 0.25f}, {"depth", 0.7f}, {"center", 0.5f}, {"feedback", 0.4f}, {"stages", 0.5f}, {"mix", 0.8f}, {"spread", 0.3f}};
constexpr RigParamSpec kTremolo[] = {{"rate", 0.4f}, {"depth", 0.6f}, {"shape", 0.0f}, {"stereo", 0.0f}};
constexpr RigParamSpec kVibrato[] = {{"rate", 0.4f}, {"depth", 0.4f}, {"stereo", 0.3f}, {"tone", 0.7f}, {"mix", 1.0f}};
constexpr RigParamSpec kDelay[] = {{"time", 0.3f}, {"feedback", 0.35f}, {"tone", 0.5f}, {"mix", 0.35f}, {"mode", 0.0f}, {"wow", 0.2f}, {"pingpong", 0.0f}};
constexpr RigParamSpec kReverb[] = {{"type", 0.5f}, {"size", 0.5f}, {"decay", 0.5f}, {"damping", 0.5f}, {"predelay", 0.1f}, {"mix", 0.3f}, {"tone", 0.2f}, {"mod", 0.3f}};
constexpr RigParamSpec kOctaver[] = {{"sub", 0.6f}, {"up", 0.3f}, {"dry", 0.6f}, {"tone", 0.5f}, {"range", 0.5f}, {"level", 0.5f}};
constexpr RigParamSpec kVolume[] = {{"volume", 1.0f}, {"boost", 0.0f}, {"pan", 0.5f}, {"swell", 0.0f}, {"sens", 0.5f}};
// Pattern 0 selects the first entry of SlicerDsp's pattern list, and stereo 0 keeps both channels
// on the same step.
constexpr RigParamSpec kSlicer[] = {{"rate", 0.4f}, {"depth", 0.9f}, {"smooth", 0.3f}, {"pattern", 0.0f}, {"stereo", 0.0f}};

// Rows must stay in the order of RigKind, because the enum values index this array directly. An
// extra row fails to compile, but a missing one would leave a kind with an empty name and no
// parameters at the end.
constexpr std::array<RigNodeKind, kRigKindCount> kKinds = {{
    {"Noise Gate", kGate},
    {"Compressor", kComp},
    {"Boost", kBoost},
    {"Overdrive", kOverdrive},
    {"Distortion", kDistortion},
    {"Fuzz", kFuzz},
    {"Amp", kAmp},
    {"Cab", kCab},
    {"EQ", kEq},
    {"Wah", kWah},
    {"Chorus", kChorus},
    {"Flanger", kFlanger},
    {"Phaser", kPhaser},
    {"Tremolo", kTremolo},
    {"Vibrato", kVibrato},
    {"Delay", kDelay},
    {"Reverb", kReverb},
    {"Octaver", kOctaver},
    {"Volume", kVolume},
    {"Slicer", kSlicer},
}};
// clang-format on

}  // namespace

// The span views constant storage that lives as long as the program, so callers may keep it and
// the names in it.
std::span<const RigNodeKind> rig_node_kinds() {
    return kKinds;
}

}  // namespace zunt::daw::dsp
