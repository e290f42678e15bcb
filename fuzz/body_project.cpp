// Fuzz target: a body project document. A document that reads is written from a state holding
// its recipe and no model, and must read back to the same recipe and no model.
#include <cstdlib>
#include <string_view>

#include "fuzz_target.hpp"
#include "zunt/body/project.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zunt::body;
    auto project = body_project_read(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!project) return 0;
    BodyState st;
    st.recipe = project->recipe;
    auto back = body_project_read(body_project_to_json(st));
    if (!back || !(back->recipe == project->recipe) || back->model || !back->parts.empty())
        std::abort();
    return 0;
}
