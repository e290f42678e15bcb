// The guitar rig's processing and its command vocabulary (the JSON answers and the configuration
// reader are guitar_config.cpp).
#include "guitar_rig.hpp"

#include <algorithm>
#include <cmath>

#include "engine/ascii_case.hpp"
#include "zunt/daw/fx_params.hpp"

namespace zunt::daw::dsp {

namespace {

// The result is a view into the caller's text, so it lives no longer than that text. For " AMP\t"
// the first kept character is at 1 and the last at 3, which gives three characters.
std::string_view trim_ascii(std::string_view s) {
    constexpr std::string_view space = " \t\n\r\f\v";
    const auto first = s.find_first_not_of(space);
    // Blank text has no first character to keep, so it leaves here, before the length is worked
    // out from two positions that do not exist.
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(space) - first + 1);
}

// A node index among the numbers: finite, not negative, rounded half away from zero, below
// `count`.
std::optional<std::size_t> index_at(std::span<const double> n, std::size_t at, std::size_t count) {
    // The sign is tested before rounding, so -0.2 is refused instead of becoming node 0.
    if (at >= n.size() || !std::isfinite(n[at]) || n[at] < 0) return std::nullopt;
    const double r = std::round(n[at]);
    // The comparison is made in double, before the cast, because converting a double too large for
    // size_t is undefined. With three nodes 1.5 gives node 2, while 2.5 rounds to 3 and is
    // refused.
    if (r >= static_cast<double>(count)) return std::nullopt;
    return static_cast<std::size_t>(r);
}

// Gives the number without limiting its range: the callers clamp it or test it themselves. An
// absent number and a NaN or infinite one are answered alike.
std::optional<double> finite_at(std::span<const double> n, std::size_t at) {
    if (at >= n.size() || !std::isfinite(n[at])) return std::nullopt;
    return n[at];
}

// The parameter of the node's kind named exactly as the trimmed text.
std::optional<std::size_t> param_index(const RigNode& node, std::string_view text) {
    // The position found here is also the position in node.params, since rig_node_new fills that
    // list in table order. Upper and lower case differ here, unlike in kind names.
    const auto specs = rig_node_kinds()[static_cast<std::size_t>(node.kind)].params;
    const std::string_view name = trim_ascii(text);
    for (std::size_t i = 0; i < specs.size(); ++i)
        if (specs[i].name == name) return i;
    return std::nullopt;
}

// What a command that did its work answers when it has no value to give; an empty list means
// refusal.
const std::vector<double> kOk = {1.0};

// A plain function, so that the constructor table can hold it as an entry.
std::unique_ptr<Effect> make_rig(float rate) {
    return std::make_unique<GuitarRig>(rate);
}

}  // namespace

// A kind's number is its position in the table. Case is ignored but spaces are not, so text typed
// by a user has to be trimmed first, as add does.
std::optional<int> rig_kind_by_name(std::string_view name) {
    const auto kinds = rig_node_kinds();
    for (std::size_t k = 0; k < kinds.size(); ++k)
        if (ascii_iequal(kinds[k].name, name)) return static_cast<int>(k);
    return std::nullopt;
}

// Asks the processor families in turn; a null from the drive, modulation or space maker passes the
// kind on to the next. The dynamics maker comes last and its answer is returned as it is.
std::unique_ptr<NodeDsp> rig_node_dsp(int kind, float fs) {
    if (auto d = rig_drive_dsp(kind, fs)) return d;
    if (kind == kRigAmp) return rig_amp_dsp(fs);
    if (kind == kRigCab) return rig_cab_dsp(fs);
    if (auto d = rig_mod_dsp(kind, fs)) return d;
    if (auto d = rig_space_dsp(kind, fs)) return d;
    return rig_dynamics_dsp(kind);
}

// The kind indexes the table unchecked, so it must come from rig_kind_by_name or a range test. The
// processor sees the parameters only when run_chunk calls update.
RigNode rig_node_new(int kind, float fs) {
    RigNode node;
    for (const RigParamSpec& p : rig_node_kinds()[static_cast<std::size_t>(kind)].params)
        node.params.push_back(p.def);
    node.dsp = rig_node_dsp(kind, fs);
    node.kind = kind;
    return node;
}

float rig_soft_clip(float y) {
    const float a = std::fabs(y);
    if (a <= 1.5f) return y;
    // The excess over 1.5 stops at 3, where the fraction is 36 * 3 / 108 = 1 and the result 2.5.
    // An excess of 1 gives 28 / 36, so 2.5 comes out near 2.28. The curve starts with slope 1, so
    // it joins the straight part without a corner.
    const float g = std::min(a - 1.5f, 3.0f);
    return std::copysign(1.5f + (g * g + 27.0f) * g / (9.0f * g * g + 27.0f), y);
}

GuitarRig::GuitarRig(float rate)
    : rate_(std::isfinite(rate) ? std::clamp(rate, 8000.0f, 192000.0f) : 44100.0f) {
    // Room for the full rig is taken at once, so adding nodes up to the limit never moves the
    // list.
    nodes_.reserve(kRigMaxNodes);
}

void GuitarRig::set_param(std::string_view name, float value) {
    // A NaN would pass through the clamp and then stay in the smoothed gains, so the old value is
    // kept instead. A name that matches none of the three controls changes nothing.
    if (!std::isfinite(value)) return;
    value = std::clamp(value, 0.0f, 1.0f);
    if (name == "input") input_ = value;
    if (name == "level") level_ = value;
    if (name == "mix") mix_ = value;
}

std::vector<float> GuitarRig::meter() const {
    std::vector<float> peaks;
    for (const RigNode& n : nodes_) peaks.push_back(n.peak);
    return peaks;
}

void GuitarRig::process(std::span<float> stereo) {
    // Counts whole frames only; an odd last sample is left as it was.
    const std::size_t frames = stereo.size() / 2;
    if (frames == 0) return;
    // The control spans 36 dB around its middle: 0 is -18 dB, 0.5 is a gain of exactly 1, and 1 is
    // +18 dB, about 7.94.
    const float in_target = std::pow(10.0f, ((input_ - 0.5f) * 36.0f) / 20.0f);
    const float out_target = std::pow(10.0f, ((level_ - 0.5f) * 36.0f) / 20.0f);
    // Parameters and meters are refreshed once per chunk, so a change is heard at the next chunk
    // at the latest. 300 frames run as 128, 128 and 44.
    for (std::size_t at = 0; at < frames; at += kRigChunk)
        run_chunk(stereo.data() + 2 * at, std::min(kRigChunk, frames - at), in_target, out_target);
}

void GuitarRig::run_chunk(float* frames, std::size_t count, float in_target, float out_target) {
    const std::size_t n = nodes_.size();
    bool any_out = false;
    for (std::size_t i = 0; i < n; ++i) {
        // Bypassed nodes are updated too, so their processors already hold the current parameters
        // when the bypass is lifted.
        nodes_[i].dsp->update(nodes_[i].params, rate_);
        any_out = any_out || nodes_[i].out;
    }
    chunk_peaks_.fill(0.0f);
    const float wet = mix_, dry = 1.0f - mix_;
    for (std::size_t f = 0; f < count; ++f) {
        float* s = frames + 2 * f;
        // The dry samples are kept before the input gain, so the input control does not touch the
        // dry part of the mix.
        const float dl = s[0], dr = s[1];
        // Each frame closes 0.2 % of the remaining distance, a time constant of about 500 frames,
        // which keeps a moved control from clicking. The gains persist between calls, so the glide
        // goes on across blocks.
        in_gain_ += (in_target - in_gain_) * 0.002f;
        out_gain_ += (out_target - out_gain_) * 0.002f;
        const RigFrame x = {dl * in_gain_, dr * in_gain_};
        // With no nodes the gained input itself is the sum, so an empty rig still applies both
        // gains, the clip and the mix.
        RigFrame sum = x;
        if (n > 0) {
            sum = {0.0f, 0.0f};
            for (std::size_t i = 0; i < n; ++i) {
                RigNode& node = nodes_[i];
                // An input is always a lower index, so outputs_ already holds that node's value
                // for this very frame. A later index would read the previous frame.
                const RigFrame src =
                    node.input < 0 ? x : outputs_[static_cast<std::size_t>(node.input)];
                RigFrame y = node.bypass ? src : node.dsp->process(src.l, src.r);
                // Zeroed before it is stored, so one overflowing node cannot carry NaN or infinity
                // into its readers, the meters or the sum.
                if (!std::isfinite(y.l)) y.l = 0.0f;
                if (!std::isfinite(y.r)) y.r = 0.0f;
                outputs_[i] = y;
                chunk_peaks_[i] =
                    std::max(chunk_peaks_[i], std::max(std::fabs(y.l), std::fabs(y.r)));
                // The last node stands in only when no node is flagged, and its level applies then
                // as well.
                if (node.out || (!any_out && i + 1 == n)) {
                    sum.l += y.l * node.level;
                    sum.r += y.r * node.level;
                }
            }
        }
        s[0] = rig_soft_clip(sum.l * out_gain_) * wet + dl * dry;
        s[1] = rig_soft_clip(sum.r * out_gain_) * wet + dr * dry;
    }
    for (std::size_t i = 0; i < n; ++i) {
        RigNode& node = nodes_[i];
        // The fall is per chunk, whatever its length: a peak of 0.5 followed by silence reads
        // 0.45, then 0.405. A louder chunk replaces it at once, up to 1.
        const float decayed = node.peak * 0.9f;
        node.peak = std::min(chunk_peaks_[i] > decayed ? chunk_peaks_[i] : decayed, 1.0f);
        node.reduction = node.dsp->reduction();
    }
}

std::vector<double> GuitarRig::add(std::span<const double> numbers, std::string_view text) {
    if (nodes_.size() >= kRigMaxNodes) return {};
    const std::string_view name = trim_ascii(text);
    std::optional<int> kind = rig_kind_by_name(name);
    // A number picks the kind only when the text is blank; an unknown name is refused even beside
    // a valid number. Truncation takes 19.99 to 19 and -0.5 to 0, while 20 and -1 fall outside.
    if (!kind && name.empty() && !numbers.empty() && std::isfinite(numbers[0])) {
        const double k = std::trunc(numbers[0]);
        if (k >= 0 && k < kRigKindCount) kind = static_cast<int>(k);
    }
    if (!kind) return {};
    RigNode node = rig_node_new(*kind, rate_);
    // The new node reads the last one and takes over its output flag. Flags on nodes further back
    // stay, so a rig with parallel outputs keeps them.
    if (!nodes_.empty()) {
        nodes_.back().out = false;
        node.input = static_cast<int>(nodes_.size() - 1);
    }
    node.out = true;
    nodes_.push_back(std::move(node));
    return {static_cast<double>(nodes_.size() - 1)};
}

std::vector<double> GuitarRig::move(std::size_t from, std::size_t to) {
    const std::size_t n = nodes_.size();
    if (from == to || n < 2) return kOk;
    // Notes whether the rig is a plain series and whether only the last node is an output. Each
    // property that holds is restored after the move; otherwise wires and flags travel with their
    // nodes.
    bool chain = true, plain_outs = true;
    for (std::size_t i = 0; i < n; ++i) {
        chain = chain && nodes_[i].input == static_cast<int>(i) - 1;
        plain_outs = plain_outs && nodes_[i].out == (i + 1 == n);
    }
    // order[p] is the old index of the node at new position p; where[old] its new position.
    std::array<std::size_t, kRigMaxNodes> order{}, where{};
    std::size_t p = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (i == from) continue;
        if (p == to) order[p++] = from;
        order[p++] = i;
    }
    // Reached when the target is the last place, since the loop then ends before position `to`
    // comes up. Moving 0 to 3 among four gives the order 1, 2, 3, 0.
    if (p == to) order[p++] = from;
    for (std::size_t q = 0; q < n; ++q) where[order[q]] = q;

    std::array<int, kRigMaxNodes> inputs{};
    for (std::size_t q = 0; q < n; ++q) {
        if (chain) {
            inputs[q] = static_cast<int>(q) - 1;
            continue;
        }
        // Climbs the old wires until it meets a node that now stands before q, or the rig input.
        // It must end, because every old input is lower than its reader. With inputs -1, 0, -1, 2
        // and node 3 moved to the front, that node skips its old source, now at 3, and reads the
        // rig input.
        int a = nodes_[order[q]].input;
        while (a >= 0 && where[static_cast<std::size_t>(a)] >= q)
            a = nodes_[static_cast<std::size_t>(a)].input;
        inputs[q] = a < 0 ? -1 : static_cast<int>(where[static_cast<std::size_t>(a)]);
    }
    std::vector<RigNode> moved;
    moved.reserve(kRigMaxNodes);
    for (std::size_t q = 0; q < n; ++q) {
        moved.push_back(std::move(nodes_[order[q]]));
        moved.back().input = inputs[q];
        if (plain_outs) moved.back().out = q + 1 == n;
    }
    nodes_ = std::move(moved);
    return kOk;
}

std::vector<double> GuitarRig::remove(std::size_t index) {
    const int gone = static_cast<int>(index);
    // The wiring is read before the erase, after which the index names another node. The source
    // lies below the index, so its own number does not shift.
    const int source = nodes_[index].input;
    const bool was_out = nodes_[index].out;
    nodes_.erase(nodes_.begin() + static_cast<std::ptrdiff_t>(index));
    for (RigNode& node : nodes_) {
        if (node.input == gone)
            node.input = source;
        else if (node.input > gone)
            --node.input;
    }
    // If the removed output read the rig input, no flag is handed on; when no other node is
    // flagged, run_chunk then uses the last one.
    if (was_out && source >= 0) nodes_[static_cast<std::size_t>(source)].out = true;
    return kOk;
}

std::vector<double> GuitarRig::load_preset(std::string_view name) {
    const std::string_view wanted = trim_ascii(name);
    const auto presets = rig_presets();
    const auto it = std::find_if(presets.begin(), presets.end(),
                                 [&](const RigPreset& p) { return ascii_iequal(p.name, wanted); });
    if (it == presets.end()) return {};
    std::vector<RigNode> nodes;
    nodes.reserve(kRigMaxNodes);
    for (const RigPresetNode& wanted : it->nodes) {
        const std::optional<int> kind = rig_kind_by_name(wanted.kind);
        // The new list is still local here, so a refusal leaves the playing nodes as they were.
        if (!kind) return {};
        RigNode node = rig_node_new(*kind, rate_);
        const auto params = rig_node_kinds()[static_cast<std::size_t>(*kind)].params;
        for (const RigPresetParam& set : wanted.params)
            for (std::size_t i = 0; i < params.size(); ++i)
                if (params[i].name == set.name) node.params[i] = std::clamp(set.value, 0.0f, 1.0f);
        // Only nodes already built may be read; an input at or past the node's own position falls
        // back to the rig input, which keeps the order that run_chunk relies on.
        node.input = wanted.input < static_cast<int>(nodes.size()) ? wanted.input : -1;
        node.out = wanted.out;
        node.level = wanted.level;
        nodes.push_back(std::move(node));
    }
    nodes_ = std::move(nodes);
    return kOk;
}

std::vector<double> GuitarRig::command(std::string_view verb, std::span<const double> numbers,
                                       std::string_view text) {
    const std::size_t n = nodes_.size();
    if (verb == "add") return add(numbers, text);
    if (verb == "clear") {
        nodes_.clear();
        return kOk;
    }
    if (verb == "kinds") return {static_cast<double>(kRigKindCount)};
    if (verb == "count") return {static_cast<double>(n)};
    if (verb == "load_config") {
        std::optional<RigConfig> config = rig_config_read(text, rate_);
        if (!config) return {};
        nodes_ = std::move(config->nodes);
        // The list that was read brings its own capacity, so the room for 16 is asked for again.
        nodes_.reserve(kRigMaxNodes);
        // A control the text does not name keeps its present value.
        input_ = config->input.value_or(input_);
        level_ = config->level.value_or(level_);
        mix_ = config->mix.value_or(mix_);
        return kOk;
    }
    if (verb == "load_preset") return load_preset(text);

    // From here on each verb works on one node, so the index is checked once for all of them. The
    // verbs above take no index and must come first, or an empty rig would refuse them.
    const std::optional<std::size_t> index = index_at(numbers, 0, n);
    if (!index) return {};
    RigNode& node = nodes_[*index];
    if (verb == "move") {
        const std::optional<std::size_t> to = index_at(numbers, 1, n);
        return to ? move(*index, *to) : std::vector<double>{};
    }
    if (verb == "remove") return remove(*index);
    if (verb == "bypass" || verb == "set_out") {
        if (numbers.size() < 2) return {};
        (verb == "bypass" ? node.bypass : node.out) = numbers[1] >= 0.5;
        return kOk;
    }
    if (verb == "set_input") {
        const std::optional<double> input = finite_at(numbers, 1);
        if (!input) return {};
        const double r = std::round(*input);
        // Rounding comes first: -0.6 becomes -1 and is accepted, while 0.5 for node 1 becomes 1,
        // the node itself, and is refused. Node 0 can therefore read only the rig input.
        if (r < -1 || r >= static_cast<double>(*index)) return {};
        node.input = static_cast<int>(r);
        return kOk;
    }
    if (verb == "set_level") {
        const std::optional<double> level = finite_at(numbers, 1);
        if (!level) return {};
        node.level = static_cast<float>(std::clamp(*level, 0.0, 1.5));
        return kOk;
    }
    if (verb == "param") {
        const std::optional<double> value = finite_at(numbers, 1);
        const std::optional<std::size_t> p = param_index(node, text);
        // Both are checked before the write, so a bad value or an unknown name leaves the node
        // alone.
        if (!value || !p) return {};
        node.params[*p] = static_cast<float>(std::clamp(*value, 0.0, 1.0));
        return kOk;
    }
    if (verb == "get_param") {
        const std::optional<std::size_t> p = param_index(node, text);
        if (!p) return {};
        return {node.params[*p]};
    }
    if (verb == "meter") return {node.peak, node.reduction};
    return {};
}

std::span<const FxMaker> guitar_rig_makers() {
    // Static, because the span returned points into it and must outlive the call.
    static const std::array<FxMaker, 1> makers = {
        FxMaker{"Dazevevaz", fx_param_specs("Dazevevaz"), make_rig},
    };
    return makers;
}

}  // namespace zunt::daw::dsp
