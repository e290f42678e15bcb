// The body project document: writing it from the state, reading it back, and the save and load
// that go through files.
#include "zunt/body/project.hpp"

#include <fmt/format.h>

#include "json_text.hpp"
#include "zunt/body/body_file.hpp"
#include "zunt/body/model_load.hpp"
#include "zunt/body/recipe_json.hpp"

namespace zunt::body {

// Adds the active model's source path and its parts' switches to the recipe's document. The
// geometry is not stored, so loading reads the model file again.
std::string body_project_to_json(const BodyState& st) {
    nlohmann::json doc = body_recipe_to_json(st.recipe);
    // An index past the end of the models counts as no active model.
    const bool active = st.active_model && *st.active_model < st.models.size();
    // Both keys stay null without an active model; body_project_read accepts only a string and an
    // array, so nulls read back as no model and no switches.
    doc["model"] = nullptr;
    doc["parts"] = nullptr;
    if (active) {
        const BodyModel& m = st.models[*st.active_model];
        doc["model"] = m.source;
        nlohmann::json parts = nlohmann::json::array();
        for (const BodyPart& p : m.parts) parts.push_back(p.enabled);
        doc["parts"] = std::move(parts);
    }
    return body_json_text(doc, true);
}

// Only unparsable text or a bad recipe fails. A part entry that is not a boolean counts as enabled
// and keeps its place, so [false, 0, false] reads as off, on, off.
Result<BodyProject> body_project_read(std::string_view text) {
    auto doc = json_text_parse(text);
    if (!doc) return std::unexpected(doc.error());
    auto recipe = body_recipe_from_json(*doc);
    if (!recipe) return std::unexpected(recipe.error());
    BodyProject p{std::move(*recipe), {}, {}};
    if (!doc->is_object()) return p;
    if (const auto it = doc->find("model"); it != doc->end() && it->is_string())
        p.model = it->get<std::string>();
    if (const auto it = doc->find("parts"); it != doc->end() && it->is_array())
        for (const nlohmann::json& e : *it)
            p.parts.push_back(e.is_boolean() ? e.get<bool>() : true);
    return p;
}

Result<std::string> body_project_save(const BodyState& st, const std::string& path) {
    if (auto ok = write_file_with_context(path, body_project_to_json(st)); !ok)
        return std::unexpected(ok.error());
    return fmt::format("saved {}", path);
}

Result<std::string> body_project_load(BodyState& st, const std::string& path) {
    auto text = body_file_read(path);
    if (!text) return std::unexpected(text.error());
    auto project = body_project_read(*text);
    if (!project) return std::unexpected(project.error());
    // The state changes from here on, after the text and recipe have been read, so a failure in
    // either leaves it as it was.
    st.recipe = std::move(project->recipe);
    // Without its mesh the creases and the detail base would bring the dropped body back.
    body_model_select(st, std::nullopt);
    st.mesh.reset();
    if (!project->model) return fmt::format("loaded {}", path);
    auto index = body_model_add_file(st, *project->model);
    if (!index) return std::unexpected(index.error());
    std::vector<BodyPart>& parts = st.models[*index].parts;
    // Switches pair with parts by position; surplus switches are ignored, and parts beyond the
    // list keep the setting they were loaded with.
    for (std::size_t k = 0; k < project->parts.size() && k < parts.size(); ++k)
        parts[k].enabled = project->parts[k];
    body_model_select(st, *index);
    return fmt::format("loaded {}", path);
}

}  // namespace zunt::body
