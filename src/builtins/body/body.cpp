// The body bridge: every name that begins "body_" is offered here. The rest of the name (4 to 18
// bytes) is matched by its length, then its exact bytes, against the 65 body builtins; a name
// that matches none is not the bridge's, and the dispatcher goes on with it like any other name.
// The bridge keeps nothing between calls: every body reads and changes the run's body state.
#include <string_view>

#include "builtins/body/body_bodies.hpp"
#include "builtins/body/body_record.hpp"
#include "builtins/registry.hpp"

namespace zunt {
namespace {

using body::BodyState;
using body_builtins::BodyFn;

Value message(BodyState& st, Args&) {
    return Value::str(st.message);
}

Value notes(BodyState& st, Args&) {
    return body_list_texts(st.notes);
}

struct BodyName {
    std::string_view rest;  // the name after "body_"
    BodyFn fn;
    body_builtins::BodyDrawFn draw = nullptr;  // in place of fn, for the builtins that draw
};

namespace b = body_builtins;

constexpr BodyName kNames[] = {
    // Parameters, sources, joints.
    {"param_count", b::param_count},
    {"param_name", b::param_name},
    {"param_group", b::param_group},
    {"param_min", b::param_min},
    {"param_max", b::param_max},
    {"param_default", b::param_default},
    {"param_get", b::param_get},
    {"param_set", b::param_set},
    {"param_reset", b::param_reset},
    {"src_count", b::src_count},
    {"src_add", b::src_add},
    {"src_at_joint", b::src_at_joint},
    {"src_del", b::src_del},
    {"src_clear", b::src_clear},
    {"src_get", b::src_get},
    {"src_set", b::src_set},
    {"src_name", b::src_name},
    {"joint_count", b::joint_count},
    {"joint_name", b::joint_name},
    {"joint_pos", b::joint_pos},
    {"joint_parent", b::joint_parent},
    // The bridge's own.
    {"message", message},
    {"notes", notes},
    // Models and project files.
    {"model_load", b::model_load},
    {"model_use", b::model_use},
    {"model_active", b::model_active},
    {"model_part_count", b::model_part_count},
    {"model_part_name", b::model_part_name},
    {"model_part_tris", b::model_part_tris},
    {"model_part_enabled", b::model_part_enabled},
    {"model_part_set", b::model_part_set},
    {"project_save", b::project_save},
    {"project_load", b::project_load},
    // Mesh and drawing.
    {"preview", b::preview},
    {"mesh_update", b::mesh_update},
    {"mesh_counts", b::mesh_counts},
    {"mesh_bounds", b::mesh_bounds},
    {"mesh_positions", b::mesh_positions},
    {"mesh_normals", b::mesh_normals},
    {"mesh_indices", b::mesh_indices},
    {"grid_info", b::grid_info},
    {"export_mesh", b::export_mesh},
    {"draw", nullptr, b::draw},
    {"draw_creases", nullptr, b::draw_creases},
    // Simulation, listening, creases, sound files.
    {"sim_begin", b::sim_begin},
    {"sim_step", b::sim_step},
    {"sim_done", b::sim_done},
    {"sim_active", b::sim_active},
    {"mic_tail", b::mic_tail},
    {"slice", b::slice},
    {"displacement", b::displacement},
    {"listen_begin", b::listen_begin},
    {"listen_step", b::listen_step},
    {"listen_done", b::listen_done},
    {"listen_finish", b::listen_finish},
    {"listen_spectrum", b::listen_spectrum},
    {"crease_detect", b::crease_detect},
    {"crease_apply", b::crease_apply},
    {"crease_clear", b::crease_clear},
    {"crease_count", b::crease_count},
    {"crease_segments", b::crease_segments},
    {"crease_export", b::crease_export},
    {"detail_reset", b::detail_reset},
    {"export_wav", b::export_wav},
    {"import_wav", b::import_wav},
};
static_assert(std::size(kNames) == 65);

constexpr std::string_view kPrefix = "body_";

const BodyName* find_body(std::string_view name) {
    if (!name.starts_with(kPrefix)) return nullptr;
    const std::string_view rest = name.substr(kPrefix.size());
    if (rest.size() < 4 || rest.size() > 18) return nullptr;
    for (const BodyName& n : kNames)
        if (n.rest.size() == rest.size() && n.rest == rest) return &n;
    return nullptr;
}

BridgeResult body_builtin_call(Interp& st, std::string_view name, Args& args) {
    const BodyName* n = find_body(name);
    if (!n) return std::nullopt;
    BodyState& body = record_of<BodyRecord>(st).state;
    return EvalResult(n->draw ? n->draw(st, body, args) : n->fn(body, args));
}

}  // namespace

void install_body_builtins(BuiltinTable& t) {
    t.body_bridge = body_builtin_call;
}

}  // namespace zunt
