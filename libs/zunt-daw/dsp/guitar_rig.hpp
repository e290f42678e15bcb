#pragma once
// The guitar rig "Dazevevaz": one effect hosting up to 16 nodes of the 20 kinds, wired as a small
// graph in which every node reads the rig's input or an earlier node (so one pass in index order
// evaluates it). Nodes marked as outputs (or, with none marked, the last node) are summed with
// their levels, scaled by the smoothed output gain, soft-clipped at 1.5 (never past 2.5) and
// mixed with the dry signal. Scripts drive it through `command` (add, move, remove, wire, levels,
// parameters, meters, one of 20 presets, a JSON configuration) and read it through `query` as
// compact JSON with sorted keys; the "config" answer is what a project keeps with the slot and
// gives back to "load_config". A failed command answers an empty list and changes nothing: every
// list that replaces the nodes is built whole first.
//
// Per-frame node outputs and chunk peaks live in fixed arrays of 16, and a node's processor owns
// its buffers from birth, so `process` allocates nothing.

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "guitar_nodes.hpp"
#include "zunt/daw/effect.hpp"
#include "zunt/daw/fx_hosting.hpp"

namespace zunt::daw::dsp {

inline constexpr std::size_t kRigMaxNodes = 16;
inline constexpr std::size_t kRigChunk = 128;

struct RigNode {
    std::vector<float> params;  // one 0..1 value per parameter of the kind, in its order
    std::unique_ptr<NodeDsp> dsp;
    int kind = 0;
    int input = -1;       // -1: the rig's input after its gain; else an earlier node
    float level = 1.0f;   // 0..1.5, applied when summed into the output
    float peak = 0.0f;    // output peak meter, 0..1
    float reduction = 0;  // the processor's gain-reduction meter
    bool bypass = false;
    bool out = false;
};

// A node of the kind (0..19) at its defaults with a fresh processor.
RigNode rig_node_new(int kind, float fs);

// A built-in preset: its nodes in order, each with the parameters it sets.
struct RigPresetParam {
    std::string_view name;
    float value;
};
struct RigPresetNode {
    std::string_view kind;
    std::span<const RigPresetParam> params;
    int input;  // -1: the rig input; else an earlier node of the preset
    bool out;
    float level;
};
struct RigPreset {
    std::string_view name;
    std::span<const RigPresetNode> nodes;
};

// The 20 presets in their fixed order.
std::span<const RigPreset> rig_presets();

// The output's soft clip: y within ±1.5, beyond it a rounded knee reaching 2.5 at ±4.5.
float rig_soft_clip(float y);

// A configuration text read into a whole new node list and the controls it names.
struct RigConfig {
    std::vector<RigNode> nodes;
    std::optional<float> input, level, mix;
};

// None when the text is not JSON, or is an object whose "nodes" is not an array.
std::optional<RigConfig> rig_config_read(std::string_view text, float fs);

class GuitarRig final : public Effect {
  public:
    explicit GuitarRig(float rate);
    void process(std::span<float> stereo) override;
    void set_param(std::string_view name, float value) override;
    std::string_view name() const override { return "Dazevevaz"; }
    std::vector<float> meter() const override;
    std::vector<double> command(std::string_view verb, std::span<const double> numbers,
                                std::string_view text) override;
    std::string query(std::string_view key) const override;

    const std::vector<RigNode>& nodes() const { return nodes_; }
    float sample_rate() const { return rate_; }
    float input() const { return input_; }
    float level() const { return level_; }
    float mix() const { return mix_; }

  private:
    std::vector<double> add(std::span<const double> numbers, std::string_view text);
    std::vector<double> move(std::size_t from, std::size_t to);
    std::vector<double> remove(std::size_t index);
    std::vector<double> load_preset(std::string_view name);
    void run_chunk(float* frames, std::size_t count, float in_target, float out_target);

    std::vector<RigNode> nodes_;
    float rate_;
    float input_ = 0.5f, level_ = 0.5f, mix_ = 1.0f;
    float in_gain_ = 1.0f, out_gain_ = 1.0f;
    std::array<RigFrame, kRigMaxNodes> outputs_{};
    std::array<float, kRigMaxNodes> chunk_peaks_{};
};

// The rig's row of the effect constructor table.
std::span<const FxMaker> guitar_rig_makers();

}  // namespace zunt::daw::dsp
