#pragma once
// Public interface: the recipe as a JSON document, and the one writer of every body document.
//
// Body documents are written by our own writer rather than the JSON library's: every number is a
// float in its shortest round-trip text with ".0" kept on integral values (22050.0), a 32-bit
// field is widened first (0.02 reads 0.019999999552965164), a value that is not finite is null,
// and keys come in byte order at every level. Reading is lenient: only a document without
// "params" fails; every other irregularity falls back to a default. Includes nlohmann-json: only
// the files that build or read documents include this header.

#include <array>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "zunt/body/state.hpp"
#include "zunt/common/result.hpp"

namespace zunt::body {

// The document: "format", "params" (all 47, by name) and "sources".
nlohmann::json body_recipe_to_json(const BodyRecipe& recipe);

// A recipe from a document: parameters from the defaults with each numeric entry of "params" set
// by the table's rules; sources from "sources", each field by its rule or its default. Fails with
// "missing params" when the document is not an object holding "params".
Result<BodyRecipe> body_recipe_from_json(const nlohmann::json& doc);

// Three floats as an array of widened numbers, null where not finite.
nlohmann::json f32x3_to_json(std::array<float, 3> v);

// A document as text: compact on one line, or indented by two spaces a level.
std::string body_json_text(const nlohmann::json& doc, bool indented);

// Parses a text into a document; fails with a short reason for text that is not one JSON value.
Result<nlohmann::json> body_json_parse(std::string_view text);

}  // namespace zunt::body
