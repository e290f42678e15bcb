// The guitar rig as JSON: its answers to "nodes", "kinds", "presets" and "config" (compact, keys
// sorted, 32-bit values widened to doubles and written shortest, inputs as integers), and the
// reader of a configuration, which builds a whole new node list before anything is replaced.
// Elements it cannot use are dropped and their readers wired to what they read.
#include <nlohmann/json.hpp>

#include "zunt/common/json_parse.hpp"

#include <algorithm>
#include <cstdint>

#include "engine/blank_trim.hpp"
#include "guitar_rig.hpp"

namespace zunt::daw::dsp {

namespace {

using nlohmann::json;

// kind.params and node.params are parallel: entry i of the node is the value of the parameter
// named at i. node.kind must be a valid index into the kind table.
json node_json(const RigNode& node) {
    const RigNodeKind& kind = rig_node_kinds()[static_cast<std::size_t>(node.kind)];
    json params = json::object();
    for (std::size_t i = 0; i < kind.params.size(); ++i)
        params[std::string(kind.params[i].name)] = static_cast<double>(node.params[i]);
    return json{{"bypass", node.bypass},
                {"input", node.input},
                {"kind", std::string(kind.name)},
                {"level", static_cast<double>(node.level)},
                {"out", node.out},
                {"params", std::move(params)}};
}

json nodes_json(const std::vector<RigNode>& nodes) {
    json list = json::array();
    for (const RigNode& n : nodes) list.push_back(node_json(n));
    return list;
}

// The element's source: its integer "input" when it names an earlier element, through the map.
int source_of(const json& element, std::size_t position, const std::vector<int>& map) {
    const auto it = element.find("input");
    // A number written as 2.0 is a float to the parser and does not count as an integer.
    if (it == element.end() || !it->is_number_integer()) return -1;
    std::uint64_t at = 0;
    // Unsigned values are read as such, so one above the signed 64-bit range stays large and fails
    // the position test instead of turning negative.
    if (it->is_number_unsigned()) {
        at = it->get<std::uint64_t>();
    } else {
        const auto v = it->get<std::int64_t>();
        if (v < 0) return -1;
        at = static_cast<std::uint64_t>(v);
    }
    // Accepting only smaller positions rules out self-reference and loops, and keeps the index
    // inside the part of map already filled.
    return at < position ? map[at] : -1;
}

// Empty when the key is absent or not a number, so the caller can keep its default. The clamp to
// 0..top runs in double, before narrowing to float.
std::optional<float> number_in(const json& object, const char* key, double top) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return std::nullopt;
    return static_cast<float>(std::clamp(it->get<double>(), 0.0, top));
}

// Only a literal JSON true sets a flag; 1, "true" and a missing key all read as false.
bool flag_in(const json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

// Takes either a bare array of nodes or an object holding one under "nodes". The whole text is
// refused only when it does not parse or has no such array; a bad element costs just itself.
std::optional<RigConfig> rig_config_read(std::string_view text, float fs) {
    const json doc = json_parse(text);
    if (doc.is_discarded()) return std::nullopt;
    // Points into doc rather than copying the array, so doc must outlive the loop.
    const json* array = &doc;
    if (!doc.is_array()) {
        if (!doc.is_object()) return std::nullopt;
        const auto it = doc.find("nodes");
        if (it == doc.end() || !it->is_array()) return std::nullopt;
        array = &*it;
    }
    RigConfig config;
    config.nodes.reserve(kRigMaxNodes);
    // Maps each element's position to the node its readers should use, or -1 for none. If element
    // 0 is kept, 1 has an unknown kind and input 0, and 2 has input 1, then map[1] is 0 and
    // element 2 reads node 0.
    std::vector<int> map(array->size(), -1);
    for (std::size_t pos = 0; pos < array->size(); ++pos) {
        const json& element = (*array)[pos];
        if (!element.is_object()) continue;
        const int source = source_of(element, pos, map);
        // Stored before the kind is checked, so every skip below leaves the element's own source
        // for its readers. An entry that is not an object has none to pass on and stays at -1.
        map[pos] = source;
        const auto kind_it = element.find("kind");
        // Elements past the node limit are bypassed in the same way as those with no usable kind.
        if (kind_it == element.end() || !kind_it->is_string() ||
            config.nodes.size() >= kRigMaxNodes)
            continue;
        const std::optional<int> kind =
            rig_kind_by_name(blank_trimmed(kind_it->get_ref<const std::string&>()));
        if (!kind) continue;
        RigNode node = rig_node_new(*kind, fs);
        node.input = source;
        node.bypass = flag_in(element, "bypass");
        node.out = flag_in(element, "out");
        // Unlike the other values, a node's level may rise above 1; a missing one means unity.
        node.level = number_in(element, "level", 1.5).value_or(1.0f);
        const auto params = element.find("params");
        if (params != element.end() && params->is_object()) {
            const auto specs = rig_node_kinds()[static_cast<std::size_t>(*kind)].params;
            // Looking up only the kind's own names ignores unknown keys, and a missing or
            // non-numeric parameter keeps what rig_node_new gave it.
            for (std::size_t i = 0; i < specs.size(); ++i)
                if (auto v = number_in(*params, std::string(specs[i].name).c_str(), 1.0))
                    node.params[i] = *v;
        }
        // The size before the push is the index this node is about to take, so this must come
        // first; it replaces the pass-through source.
        map[pos] = static_cast<int>(config.nodes.size());
        config.nodes.push_back(std::move(node));
    }
    // A bare array has nowhere to carry these, so config keeps its initial values for them.
    if (doc.is_object()) {
        config.input = number_in(doc, "input", 1.0);
        config.level = number_in(doc, "level", 1.0);
        config.mix = number_in(doc, "mix", 1.0);
    }
    return config;
}

// Both "nodes" and "config" answer in shapes that rig_config_read accepts, so renaming a key here
// must be matched there. An unknown key returns an empty string.
std::string GuitarRig::query(std::string_view key) const {
    if (key == "nodes") return nodes_json(nodes_).dump();
    if (key == "config")
        return json{{"input", static_cast<double>(input_)},
                    {"level", static_cast<double>(level_)},
                    {"mix", static_cast<double>(mix_)},
                    {"nodes", nodes_json(nodes_)}}
            .dump();
    if (key == "kinds") {
        json kinds = json::array();
        for (const RigNodeKind& k : rig_node_kinds()) {
            json params = json::array();
            // Parameters go in an array to keep the table's order, which an object sorted by key
            // would lose. Each braced list of name and value pairs becomes a JSON object.
            for (const RigParamSpec& p : k.params)
                params.push_back(
                    {{"def", static_cast<double>(p.def)}, {"name", std::string(p.name)}});
            kinds.push_back({{"kind", std::string(k.name)}, {"params", std::move(params)}});
        }
        return kinds.dump();
    }
    if (key == "presets") {
        json names = json::array();
        for (const RigPreset& p : rig_presets()) names.push_back(std::string(p.name));
        return names.dump();
    }
    return {};
}

}  // namespace zunt::daw::dsp
