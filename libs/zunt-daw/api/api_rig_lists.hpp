#pragma once
// The guitar rig's JSON answers turned into plain script lists, so that a script can draw the rig
// without parsing JSON. Each reader takes the answer text, which must be a JSON array (white
// space around it allowed); anything else gives an empty list. Missing keys and values of another
// type take the defaults of their item.

#include <functional>
#include <string_view>

#include "zunt/daw/script_api.hpp"

namespace zunt::daw {

// "nodes": per node [kind, input, out, bypass, level, [name, value ...], meter], with the meter
// from `peak_of` (the node's index).
DawList rig_view_list(std::string_view nodes, const std::function<double(std::size_t)>& peak_of);

// "kinds": per kind [kind, [name, default ...]].
DawList rig_catalog_list(std::string_view kinds);

// "presets": the names, or nothing when one element is not a text.
DawList rig_presets_list(std::string_view presets);

}  // namespace zunt::daw
