// The guitar rig's JSON answers as script lists (nlohmann-json reads them; an object's members
// come in ascending byte order of their names).
#include "api_rig_lists.hpp"

#include <nlohmann/json.hpp>

#include "zunt/common/json_parse.hpp"

#include <string>

namespace zunt::daw {

namespace {

using Json = nlohmann::json;

// Anything but an array becomes an empty array, so the readers' loops need no error branch:
// {"a":1} yields an empty list.
Json array_of(std::string_view text) {
    Json doc = json_parse(text);
    return doc.is_array() ? doc : Json::array();
}

DawValue text_in(const Json& object, const char* key) {
    const auto it = object.find(key);
    return DawValue::str(it != object.end() && it->is_string() ? it->get<std::string>() : "");
}

// Integers and floating-point numbers both count as numbers here; a numeric string such as "3"
// takes the fallback.
DawValue number_in(const Json& object, const char* key, double fallback) {
    const auto it = object.find(key);
    return DawValue::num(it != object.end() && it->is_number() ? it->get<double>() : fallback);
}

// Only the JSON boolean true gives 1. A number 1 or the text "true" gives 0, just like a missing
// key.
DawValue true_in(const Json& object, const char* key) {
    const auto it = object.find(key);
    return DawValue::num(it != object.end() && it->is_boolean() && it->get<bool>() ? 1 : 0);
}

}  // namespace

DawList rig_view_list(std::string_view nodes, const std::function<double(std::size_t)>& peak_of) {
    const Json array = array_of(nodes);
    DawList entries;
    // Stands in for elements that are not objects. It has to outlive the loop body, because node
    // may be a reference to it. Such an element still gets an entry, ["", -1, 0, 0, 1, [], meter],
    // so entry positions stay equal to node indices.
    const Json none = Json::object();
    for (std::size_t i = 0; i < array.size(); ++i) {
        const Json& node = array[i].is_object() ? array[i] : none;
        DawList params;
        const auto p = node.find("params");
        if (p != node.end() && p->is_object())
            for (const auto& [name, value] : p->items()) {
                // Names and values alternate in one flat list: {"gain":0.5,"mix":"x"} becomes
                // ["gain", 0.5, "mix", 0].
                params.push_back(DawValue::str(name));
                params.push_back(DawValue::num(value.is_number() ? value.get<double>() : 0.0));
            }
        entries.push_back(DawValue::list(
            {text_in(node, "kind"), number_in(node, "input", -1), true_in(node, "out"),
             true_in(node, "bypass"), number_in(node, "level", 1),
             DawValue::list(std::move(params)), DawValue::num(peak_of(i))}));
    }
    return entries;
}

DawList rig_catalog_list(std::string_view kinds) {
    const Json array = array_of(kinds);
    DawList entries;
    const Json none = Json::object();
    for (const Json& element : array) {
        const Json& kind = element.is_object() ? element : none;
        DawList params;
        const auto p = kind.find("params");
        if (p != kind.end() && p->is_array())
            for (const Json& param : *p) {
                // A malformed parameter keeps its pair as "" and 0.5, so the list's length stays
                // even.
                const Json& s = param.is_object() ? param : none;
                params.push_back(text_in(s, "name"));
                params.push_back(number_in(s, "def", 0.5));
            }
        entries.push_back(
            DawValue::list({text_in(kind, "kind"), DawValue::list(std::move(params))}));
    }
    return entries;
}

DawList rig_presets_list(std::string_view presets) {
    DawList names;
    for (const Json& name : array_of(presets)) {
        // One wrong element drops the names gathered so far as well: ["a", 3] gives an empty list,
        // not ["a"].
        if (!name.is_string()) return {};
        names.push_back(DawValue::str(name.get<std::string>()));
    }
    return names;
}

}  // namespace zunt::daw
