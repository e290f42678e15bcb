#pragma once
// The node kinds of the guitar rig: the fixed table of 20 kinds with their parameters and
// defaults (its row index is a node's kind and the number "add" takes), and `NodeDsp`, the
// processor one node of a kind owns. A rig calls `update` on every node at the start of every
// 128-frame chunk (coefficients follow the parameters there, never per frame), `process` once per
// frame and `reduction` after each chunk. A processor's buffers are made with it, so a rig's
// `process` never allocates.

#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace zunt::daw::dsp {

struct RigParamSpec {
    std::string_view name;
    float def;  // 0..1
};

struct RigNodeKind {
    std::string_view name;
    std::span<const RigParamSpec> params;
};

inline constexpr int kRigKindCount = 20;

// Kind indices used by name in the code.
enum RigKind : int {
    kRigGate = 0,
    kRigCompressor = 1,
    kRigBoost = 2,
    kRigOverdrive = 3,
    kRigDistortion = 4,
    kRigFuzz = 5,
    kRigAmp = 6,
    kRigCab = 7,
    kRigEq = 8,
    kRigWah = 9,
    kRigChorus = 10,
    kRigFlanger = 11,
    kRigPhaser = 12,
    kRigTremolo = 13,
    kRigVibrato = 14,
    kRigDelay = 15,
    kRigReverb = 16,
    kRigOctaver = 17,
    kRigVolume = 18,
    kRigSlicer = 19,
};

std::span<const RigNodeKind> rig_node_kinds();

// The kind whose name equals `name` without regard to ASCII case (no trimming here).
std::optional<int> rig_kind_by_name(std::string_view name);

struct RigFrame {
    float l, r;
};

class NodeDsp {
  public:
    virtual ~NodeDsp() = default;
    // `params` holds one value 0..1 per parameter of the kind, in the kind's order.
    virtual void update(std::span<const float> params, float fs) = 0;
    virtual RigFrame process(float l, float r) = 0;
    virtual float reduction() const { return 0.0f; }
};

// A fresh processor of the kind (0..19) at the rate.
std::unique_ptr<NodeDsp> rig_node_dsp(int kind, float fs);

// The processors by family; each gives null for a kind of another family.
std::unique_ptr<NodeDsp> rig_drive_dsp(int kind, float fs);
std::unique_ptr<NodeDsp> rig_amp_dsp(float fs);
std::unique_ptr<NodeDsp> rig_cab_dsp(float fs);
// EQ, Wah, Chorus, Flanger, Phaser, Tremolo, Vibrato and Slicer.
std::unique_ptr<NodeDsp> rig_mod_dsp(int kind, float fs);
// Delay and Reverb, each one stereo processor.
std::unique_ptr<NodeDsp> rig_space_dsp(int kind, float fs);
// Noise Gate, Compressor, Volume and Octaver.
std::unique_ptr<NodeDsp> rig_dynamics_dsp(int kind);

}  // namespace zunt::daw::dsp
