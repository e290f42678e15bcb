#pragma once
// Public interface: the body project, one JSON document holding the recipe, the file the active
// model came from and that model's part switches.
//
// Saving writes the indented document through the one body file writer (a failed write keeps the
// former project). Loading replaces the recipe, drops everything built from the former body and,
// when the document names a model file, loads that file again and makes it the active model with
// the saved switches.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zunt/body/state.hpp"
#include "zunt/common/result.hpp"

namespace zunt::body {

// The document as text: the recipe's "format", "params" and "sources", "model" (the active
// model's source path, or null) and "parts" (its switches, or null), keys in byte order, indented
// by two spaces a level.
std::string body_project_to_json(const BodyState& st);
inline std::string body_project_json(const BodyState& st) {
    return body_project_to_json(st);
}

// What a project document holds.
struct BodyProject {
    BodyRecipe recipe;
    std::optional<std::string> model;  // the model file, when "model" is a string
    std::vector<bool> parts;           // the switches to apply, in part order
};

// Reads a document's text: the JSON reader's message with " at line L column C" for text that is
// not JSON, the recipe reader's message ("missing params") for a document without a recipe.
Result<BodyProject> body_project_read(std::string_view text);

// Writes the document to `path` (no folders are made): "saved {path}", or the file error.
Result<std::string> body_project_save(const BodyState& st, const std::string& path);

// Loads the project at `path`: "loaded {path}", or the failure. A file that cannot be read or a
// document that does not read changes nothing. Otherwise the recipe is replaced and the rest
// body, the simulation, the mesh, the creases, the detail base and the active model are dropped
// (the mesh-from-file flag cleared); then a named model is loaded, appended and made active with
// its switches, or its load failure reported with the new recipe kept.
Result<std::string> body_project_load(BodyState& st, const std::string& path);

}  // namespace zunt::body
