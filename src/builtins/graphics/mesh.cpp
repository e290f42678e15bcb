// Mesh builtins: mesh files, meshes given as lists, baked meshes and their cache.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "builtins/graphics/gfx_args.hpp"
#include "builtins/graphics/gfx_support.hpp"
#include "builtins/registry.hpp"
#include "runtime/builtins.hpp"
#include "zunt/common/whole_file.hpp"
#include "zunt/raster/mesh.hpp"

namespace zunt {

using namespace canvas;
using namespace raster;

namespace {

// Mesh files loaded by mesh_load, by index.
struct MeshRecord : ComponentRecord {
    // Slot under which record_of finds this record in an interpreter, so loaded meshes belong to
    // one Interp and are not shared between two.
    static constexpr Component kSlot = Component::Meshes;
    // The builtins here append to this list and remove nothing, so a number returned by mesh_load
    // keeps naming the same mesh.
    std::vector<LoadedMesh> meshes;
};

std::vector<LoadedMesh>& meshes_of(Interp& st) {
    return record_of<MeshRecord>(st).meshes;
}

void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stderr);
}

EvalResult mesh_load(Interp& st, Args& args) {
    const std::string shown = arg_text(args, 0);
    const auto bytes = read_regular_file(resolve_script_path(st, shown));
    // An unreadable file is not a script error: the call reports it on stderr and gives -1.
    // kNotRegularFile takes its text from os_error_text, the other codes from strerror.
    if (!bytes)
        return load_failed("mesh_load", shown,
                           bytes.error() == kNotRegularFile ? os_error_text(kNotRegularFile)
                                                            : std::strerror(bytes.error()));
    auto mesh =
        zmsh_parse({reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()}, shown);
    // A file that reads but does not parse also gives -1, and nothing is stored, so a failed load
    // uses up no number.
    if (!mesh) {
        say(mesh.error());
        return Value::number(-1);
    }
    // The count divides the colour entries by three, so 6 entries print as 2 tris.
    say(fmt::format("mesh_load: {} ({} tris, h={:.2f})", shown, mesh->colors.size() / 3, mesh->h));
    meshes_of(st).push_back(std::move(*mesh));
    // Read after the push, so the first mesh gets 0 and the second 1.
    return Value::number(static_cast<double>(meshes_of(st).size() - 1));
}

// Items that fail to convert count as 0.
std::vector<std::uint64_t> lenient_indices(const std::vector<Value>& items) {
    std::vector<std::uint64_t> out;
    out.reserve(items.size());
    for (const Value& v : items) {
        auto n = value_to_number(v);
        out.push_back(n ? trunc_sat<std::uint64_t>(*n) : 0);
    }
    return out;
}

// Missing or non-list arguments make the call do nothing: draw_mesh(5) gives (). The numbers are
// read from the third argument on, and one that does not convert is an error.
EvalResult draw_mesh(Interp& st, Args& args) {
    if (args.size() < 2 || !args[0].is_list() || !args[1].is_list()) return Value::unit();
    ZUNT_TRY_NUMBERS(p, 5, {0, 0, 0, 1, 0}, 2);
    const std::vector<Value>& items = args[0].as_list();
    if (items.size() < 3) return Value::unit();
    std::vector<float> world = values_to_f32_parsed(items);
    // Drops an incomplete last vertex: 7 values become 6, that is two vertices.
    world.resize(world.size() / 3 * 3);
    const float offset[3] = {to_f32(p[0]), to_f32(p[1]), to_f32(p[2])};
    const float scale = to_f32(p[3]);
    // k % 3 picks the axis. Scaling comes before the offset, so with scale 3 and offset 1 a
    // coordinate 2 becomes 7.
    for (std::size_t k = 0; k < world.size(); ++k) world[k] = world[k] * scale + offset[k % 3];
    // The flag is on when the number truncates to 1, so 1.9 turns it on and 2 does not.
    draw_mesh_triangles(gfx_of(st), world, lenient_indices(args[1].as_list()),
                        trunc_sat<std::int64_t>(p[4]) == 1);
    return Value::unit();
}

EvalResult mesh_draw(Interp& st, Args& args) {
    // The numbers convert before the mesh number is looked up, so mesh_draw(0, "a") is an error
    // even when no mesh is loaded.
    ZUNT_TRY_NUMBERS(p, 11, {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0});
    const std::uint64_t number = trunc_sat<std::uint64_t>(p[0]);
    // An unknown number draws nothing and raises no error.
    if (number >= meshes_of(st).size()) return Value::unit();
    MeshPose pose;
    pose.x = to_f32(p[1]), pose.y = to_f32(p[2]), pose.z = to_f32(p[3]);
    pose.scale = to_f32(p[4]), pose.yaw = to_f32(p[5]);
    // pose.p reads the slots from 6 on. The 11 slots leave room for five values, so a longer
    // pose.p needs a larger count above.
    for (std::size_t k = 0; k < pose.p.size(); ++k) pose.p[k] = to_f32(p[6 + k]);
    mesh_colored_draw(gfx_of(st), meshes_of(st)[number], pose);
    return Value::unit();
}

EvalResult mesh_bake_begin(Interp& st, Args&) {
    // Starting again while a recording is open replaces the buffer and loses the triangles
    // gathered so far.
    gfx_of(st).bake_buffer.emplace();
    return Value::unit();
}

EvalResult mesh_bake_end(Interp& st, Args&) {
    GfxState& g = gfx_of(st);
    // Without a mesh_bake_begin this bakes an empty list, which still gets a mesh number.
    std::vector<BakeTri> tris = g.bake_buffer ? std::move(*g.bake_buffer) : std::vector<BakeTri>{};
    // Moving the vector out leaves the optional engaged, so without the reset later triangles
    // would still find an open recording.
    g.bake_buffer.reset();
    return Value::number(static_cast<double>(mesh_bake_finish(g, std::move(tris))));
}

EvalResult baked_draw(Interp& st, Args& args, bool own_colors) {
    // Defaults place the mesh at the origin with a = (1, 0, 0), b = (0, 1, 0) and scale 1.
    ZUNT_TRY_NUMBERS(p, 11, {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1});
    BakePlacement at;
    at.origin = {to_f32(p[1]), to_f32(p[2]), to_f32(p[3])};
    at.a = {to_f32(p[4]), to_f32(p[5]), to_f32(p[6])};
    at.b = {to_f32(p[7]), to_f32(p[8]), to_f32(p[9])};
    at.scale = to_f32(p[10]);
    baked_mesh_draw(gfx_of(st), trunc_sat<std::uint64_t>(p[0]), at, own_colors);
    return Value::unit();
}

EvalResult mesh_bake_draw(Interp& st, Args& args) {
    return baked_draw(st, args, false);
}

EvalResult mesh_bake_draw_col(Interp& st, Args& args) {
    return baked_draw(st, args, true);
}

EvalResult mesh_cache_put(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(p, 2, {0, 0});
    zunt::mesh_cache_put(gfx_of(st), trunc_sat<std::int64_t>(p[0]), trunc_sat<std::uint64_t>(p[1]));
    return Value::unit();
}

EvalResult mesh_cache_get(Interp& st, Args& args) {
    ZUNT_TRY_NUMBERS(p, 1, {0});
    const GfxState& g = gfx_of(st);
    const auto it = g.mesh_cache.find(trunc_sat<std::int64_t>(p[0]));
    // -1 marks an unknown key; it cannot be mistaken for a mesh, since mesh numbers start at 0.
    return Value::number(it == g.mesh_cache.end() ? -1.0 : static_cast<double>(it->second));
}

EvalResult mesh_cache_clear(Interp& st, Args&) {
    zunt::mesh_cache_clear(gfx_of(st));
    return Value::unit();
}

using B = BuiltinId;

// clang-format off
constexpr BuiltinEntry kMeshBuiltins[] = {
    {B::mesh_load, mesh_load},
    {B::mesh_draw, mesh_draw},
    {B::draw_mesh, draw_mesh},
    {B::mesh_bake_begin, mesh_bake_begin},
    {B::mesh_bake_end, mesh_bake_end},
    {B::mesh_bake_draw, mesh_bake_draw},
    {B::mesh_bake_draw_col, mesh_bake_draw_col},
    {B::mesh_cache_put, mesh_cache_put},
    {B::mesh_cache_get, mesh_cache_get},
    {B::mesh_cache_clear, mesh_cache_clear},
};
// clang-format on

}  // namespace

void install_mesh_builtins(BuiltinTable& t) {
    t.add_all(kMeshBuiltins);
}

}  // namespace zunt
