// glTF model builtins: loading into the run's model list, the triangle count, the skin and
// animation readers, the automatic rig, and drawing at rest or posed. Loading and rigging take the
// list exclusively, the rest share it. A model index that names no model is no error: the call
// answers its default and draws nothing; only a non-numeric argument fails.
#include <algorithm>
#include <span>
#include <vector>

#include "builtins/game/physics_record.hpp"
#include "builtins/graphics/gfx_args.hpp"
#include "builtins/graphics/gfx_record.hpp"
#include "builtins/registry.hpp"
#include "runtime/builtins.hpp"
#include "zunt/canvas/convert.hpp"
#include "zunt/physics/gltf_place.hpp"
#include "zunt/physics/gltf_rig.hpp"
#include "zunt/raster/mesh.hpp"

namespace zunt {
namespace {

using canvas::to_f32;
using physics::GltfModel;
using physics::GltfModelList;

GltfModelList& models_of(Interp& st) {
    return record_of<PhysicsRecord>(st).models;
}

EvalResult gltf_load(Interp& st, Args& args) {
    const std::string shown = arg_text(args, 0);
    Result<GltfModel> model = physics::gltf_read_file(resolve_script_path(st, shown));
    if (!model) return load_failed("mesh_load", shown, model.error());
    const std::size_t index = models_of(st).take().push(std::move(*model));
    return Value::number(static_cast<double>(index));
}

EvalResult gltf_autorig(Interp& st, Args& args) {
    ZUNT_TRY_NUMBER(index, args, 0, -1.0);
    GltfModelList::Exclusive models = models_of(st).take();
    GltfModel* model = models.at(to_i64(index));
    return Value::number(model ? static_cast<double>(physics::gltf_autorig(*model)) : 0.0);
}

// The model's answer to `ask`, or `none` when the index names no model.
template <class Ask>
EvalResult ask_model(Interp& st, double index, Value none, Ask ask) {
    GltfModelList::Shared models = models_of(st).share();
    const GltfModel* model = models.at(to_i64(index));
    return model ? ask(*model) : none;
}

EvalResult gltf_tris(Interp& st, Args& args) {
    ZUNT_TRY_NUMBER(index, args, 0, -1.0);
    return ask_model(st, index, Value::number(0), [](const GltfModel& m) {
        return Value::number(static_cast<double>(physics::gltf_triangle_count(m)));
    });
}

EvalResult gltf_anim_count(Interp& st, Args& args) {
    ZUNT_TRY_NUMBER(index, args, 0, -1.0);
    return ask_model(st, index, Value::number(0), [](const GltfModel& m) {
        return Value::number(static_cast<double>(m.animations.size()));
    });
}

EvalResult gltf_anim_dur(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(n, 2, {-1.0, 0.0});
    const std::uint64_t anim = to_unsigned(n[1]);
    return ask_model(st, n[0], Value::number(0), [anim](const GltfModel& m) {
        return Value::number(anim < m.animations.size() ? m.animations[anim].duration : 0.0);
    });
}

EvalResult gltf_anim_name(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(n, 2, {-1.0, 0.0});
    const std::uint64_t anim = to_unsigned(n[1]);
    return ask_model(st, n[0], Value::str(""), [anim](const GltfModel& m) {
        return Value::str(anim < m.animations.size() ? m.animations[anim].name : "");
    });
}

EvalResult gltf_joint_count(Interp& st, Args& args) {
    ZUNT_TRY_NUMBER(index, args, 0, -1.0);
    return ask_model(st, index, Value::number(0), [](const GltfModel& m) {
        return Value::number(m.skins.empty() ? 0.0 : static_cast<double>(m.skins[0].joints.size()));
    });
}

EvalResult gltf_joint_name(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(n, 2, {-1.0, 0.0});
    const std::uint64_t joint = to_unsigned(n[1]);
    return ask_model(st, n[0], Value::str(""), [joint](const GltfModel& m) {
        if (m.skins.empty() || joint >= m.skins[0].joints.size()) return Value::str("");
        const std::uint64_t node = m.skins[0].joints[joint];
        return Value::str(node < m.nodes.size() ? m.nodes[node].name : "");
    });
}

// Queues every mesh with vertices in its colour, from `positions` (one list per mesh, x, y, z
// each; a missing or empty list skips its mesh).
void draw_meshes(Interp& st, const GltfModel& model, std::vector<std::vector<float>> positions,
                 const physics::GltfPlacement& at) {
    raster::GfxState& g = gfx_of(st);
    for (std::size_t i = 0; i < model.meshes.size() && i < positions.size(); ++i) {
        const physics::GltfMesh& mesh = model.meshes[i];
        std::vector<float>& xyz = positions[i];
        if (mesh.vertices.empty() || xyz.empty()) continue;
        physics::gltf_place(xyz, at);
        raster::draw_mesh_triangles(g, xyz, mesh.indices, physics::gltf_mesh_colour(mesh.name));
    }
}

// Draws the model at rest, or posed by the list in argument 6 when `posed`.
EvalResult draw_model(Interp& st, Args& args, bool posed) {
    ZUNT_TRY_NUMBERS(n, 6, {-1.0, 0.0, 0.0, 0.0, 1.0, 0.0});
    const physics::GltfPlacement at{to_f32(n[1]), to_f32(n[2]), to_f32(n[3]), to_f32(n[4]),
                                    to_f32(n[5])};
    GltfModelList::Shared models = models_of(st).share();
    const GltfModel* model = models.at(to_i64(n[0]));
    if (!model) return Value::unit();
    std::vector<std::vector<float>> positions;
    if (posed) {
        // Only the angles the rig can use are read, so a huge list costs nothing more.
        std::span<const Value> items;
        if (args.size() > 6 && args[6].is_list()) items = args[6].as_list();
        items = items.first(std::min(items.size(), 3 * model->rig.size()));
        positions = physics::gltf_pose(*model, values_to_f32_parsed(items));
    } else {
        for (const physics::GltfMesh& mesh : model->meshes)
            positions.push_back(physics::gltf_rest_positions(mesh));
    }
    draw_meshes(st, *model, std::move(positions), at);
    return Value::unit();
}

EvalResult gltf_draw(Interp& st, Args& args) {
    return draw_model(st, args, false);
}

EvalResult gltf_pose_draw(Interp& st, Args& args) {
    return draw_model(st, args, true);
}

using B = BuiltinId;

// clang-format off
constexpr BuiltinEntry kGltfBuiltins[] = {
    {B::gltf_load, gltf_load},
    {B::gltf_autorig, gltf_autorig},
    {B::gltf_tris, gltf_tris},
    {B::gltf_anim_count, gltf_anim_count},
    {B::gltf_anim_dur, gltf_anim_dur},
    {B::gltf_anim_name, gltf_anim_name},
    {B::gltf_joint_count, gltf_joint_count},
    {B::gltf_joint_name, gltf_joint_name},
    {B::gltf_draw, gltf_draw},
    {B::gltf_pose_draw, gltf_pose_draw},
};
// clang-format on

}  // namespace

void install_gltf_builtins(BuiltinTable& t) {
    t.add_all(kGltfBuiltins);
}

}  // namespace zunt
