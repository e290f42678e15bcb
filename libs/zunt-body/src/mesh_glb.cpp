// The skinned GLB: skeleton fitting, joint weights, the accessors of the binary buffer and the
// JSON document around them.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "bytes_le.hpp"
#include "float_order.hpp"
#include "zunt/body/mesh_export.hpp"
#include "zunt/body/mesher.hpp"
#include "zunt/body/recipe_json.hpp"

namespace zunt::body {
namespace {

using json = nlohmann::json;

// A 32-bit value widened, null when it is not finite.
json f32_json(float v) {
    // JSON has no number for NaN or infinity. The widening to double is exact, so the value keeps
    // every bit of the float it came from.
    return std::isfinite(v) ? json(static_cast<double>(v)) : json(nullptr);
}

// One segment of the skeleton, from a parent joint to its child. A joint with three children
// yields three bones that all name it as their joint.
struct Bone {
    float ax, ay, az;  // the parent joint
    float dx, dy, dz;  // to the child joint
    // The squared length, kept because the projection onto the segment divides by it for every
    // vertex.
    float len2;
    // Same width as the unsigned bytes of JOINTS_0, so an index keeps its value only up to 255.
    std::uint8_t joint;  // the parent's index
};

// The bufferView and accessor lists as the GLB grows, and the data each view stands for; accessor
// i always uses bufferView i. The data are only referred to until the file is assembled, so each
// blob is copied once, straight into the file's bytes.
struct GlbBuilder {
    // Views, not copies: the arrays behind them must stay alive and unchanged until append_buffer
    // has run.
    std::vector<std::string_view> blobs;
    // Leaves out the padding after the last blob, which only append_buffer adds.
    std::size_t length = 0;  // of the binary buffer so far, each blob starting 4-aligned
    json views = json::array();
    json accessors = json::array();

    // Reserves the aligned place of the data, describes it in a view and an accessor, and returns
    // the accessor's index for the document to refer to. No bytes are written yet.
    std::size_t push(std::string_view data, std::optional<int> target, int component_type,
                     std::size_t count, const char* type, const json& min = nullptr,
                     const json& max = nullptr) {
        // The outer % 4 turns a padding of 4 into 0: length 10 gives 2 and moves to 12, while
        // length 12 stays.
        length += (4 - length % 4) % 4;
        json view = {{"buffer", 0}, {"byteOffset", length}, {"byteLength", data.size()}};
        if (target) view["target"] = *target;
        length += data.size();
        blobs.push_back(data);
        views.push_back(std::move(view));
        json acc = {{"bufferView", views.size() - 1},
                    {"componentType", component_type},
                    {"count", count},
                    {"type", type}};
        // Bounds are left out unless given; glTF demands them for POSITION only.
        if (!min.is_null()) acc["min"] = min;
        if (!max.is_null()) acc["max"] = max;
        accessors.push_back(std::move(acc));
        return accessors.size() - 1;
    }

    // The blobs laid out as the views say, zero bytes between them and up to a multiple of 4.
    void append_buffer(std::string& out) const {
        // Alignment counts from the start of the binary payload, as the byteOffset values do, not
        // from the start of the file.
        const std::size_t start = out.size();
        for (const std::string_view b : blobs) {
            // Must round exactly as push does, or the blobs would no longer lie at the offsets in
            // their views.
            out.append((4 - (out.size() - start) % 4) % 4, '\0');
            out.append(b);
        }
        out.append((4 - (out.size() - start) % 4) % 4, '\0');
    }
};

std::string_view float_bytes(std::span<const float> v) {
    static_assert(std::endian::native == std::endian::little, "GLB data are written as stored");
    return {reinterpret_cast<const char*>(v.data()), v.size() * sizeof(float)};
}

// glTF takes these codes for component types and buffer targets from OpenGL.
constexpr int kFloat = 5126, kUByte = 5121, kUInt = 5125;
constexpr int kArrayBuffer = 34962, kElementArrayBuffer = 34963;

}  // namespace

// Measures each vertex against all bones, sorts them by distance and keeps the four nearest
// distinct joints, weighted by the inverse fourth power of the distance. The influence belongs to
// the parent end of a bone, so a joint without children takes no part.
JointWeights mesh_joint_weights(std::span<const float> positions,
                                std::span<const SkeletonJoint> skeleton) {
    std::vector<Bone> bones;
    for (const SkeletonJoint& j : skeleton) {
        if (!j.parent || *j.parent >= skeleton.size()) continue;
        const SkeletonJoint& p = skeleton[*j.parent];
        const float dx = j.x - p.x, dy = j.y - p.y, dz = j.z - p.z;
        bones.push_back({p.x, p.y, p.z, dx, dy, dz, dx * dx + dy * dy + dz * dz,
                         static_cast<std::uint8_t>(*j.parent)});
    }
    const std::size_t count = positions.size() / 3;
    JointWeights out;
    // The resize zero-fills, so a vertex with fewer than four joints keeps joint 0 at weight 0 in
    // the spare slots.
    out.joints.resize(count * 4);
    out.weights.resize(count * 4);
    struct Pair {
        float d;
        // The order is decided on this integer rather than on d, because comparisons of a NaN
        // float are all false and would upset the sort.
        std::int32_t key;
        std::uint8_t joint;
    };
    // Allocated once and overwritten for each vertex; after step b the first b + 1 entries are
    // sorted.
    std::vector<Pair> pairs(bones.size());
    for (std::size_t v = 0; v < count; ++v) {
        const float px = positions[3 * v], py = positions[3 * v + 1], pz = positions[3 * v + 2];
        for (std::size_t b = 0; b < bones.size(); ++b) {
            const Bone& bn = bones[b];
            const float qx = px - bn.ax, qy = py - bn.ay, qz = pz - bn.az;
            // Position along the bone, 0 at the parent and 1 at the child. A bone of almost no
            // length keeps 0, which avoids the division and measures to the parent. With a bone
            // from (0, 0, 0) to (0, 2, 0) and a vertex at (1, 3, 0), 6 / 4 = 1.5 is clamped to 1,
            // so the distance is taken to the child.
            float t = 0;
            if (bn.len2 > 1e-12f)
                t = std::clamp((qx * bn.dx + qy * bn.dy + qz * bn.dz) / bn.len2, 0.0f, 1.0f);
            const float ex = px - (bn.ax + t * bn.dx), ey = py - (bn.ay + t * bn.dy),
                        ez = pz - (bn.az + t * bn.dz);
            const float d = std::sqrt(ex * ex + ey * ey + ez * ez);
            // Insertion keeps the sort stable: a pair goes after every pair not farther.
            const Pair pr{d, total_order_key(d), bn.joint};
            std::size_t i = b;
            while (i > 0 && pairs[i - 1].key > pr.key) {
                pairs[i] = pairs[i - 1];
                --i;
            }
            pairs[i] = pr;
        }
        std::uint8_t* js = &out.joints[4 * v];
        float* ws = &out.weights[4 * v];
        std::size_t slots = 0;
        for (const Pair& pr : pairs) {
            if (slots == 4) break;
            // Bones that share a parent repeat its joint. The nearest came first in the sorted
            // list, so later ones are passed over and use no slot.
            if (std::find(js, js + slots, pr.joint) != js + slots) continue;
            const float d4 = ((pr.d * pr.d) * pr.d) * pr.d;
            js[slots] = pr.joint;
            // The small term bounds the weight of a vertex lying on a bone: distance 0 gives
            // 1,000,000 and distance 0.1 about 9,901, so after scaling the first joint holds about
            // 0.99.
            ws[slots++] = 1.0f / (d4 + 1e-6f);
        }
        const float sum = ((ws[0] + ws[1]) + ws[2]) + ws[3];
        for (int k = 0; k < 4; ++k) ws[k] /= sum;
    }
    return out;
}

std::vector<SkeletonJoint> mesh_export_skeleton(std::span<const float> positions) {
    // Without a single whole vertex there are no bounds to fit, so a default figure supplies the
    // skeleton.
    if (positions.size() < 3) return humanoid_build(1.7f, 1, 1, 1).skeleton;
    const std::array<float, 6> b = mesh_position_bounds(positions);
    return humanoid_fit_bounds({b[0], b[1], b[2]}, {b[3], b[4], b[5]}).skeleton;
}

// Checks the indices, pushes every array into the builder, then writes the JSON from the collected
// offsets and last the bytes. The order matters, since the document needs the final length and all
// accessor indices.
std::string mesh_to_glb(const BodyMesh& mesh, std::span<const SkeletonJoint> skeleton) {
    const std::size_t count = mesh.positions.size() / 3;
    for (const std::uint32_t i : mesh.indices)
        if (i >= count) throw std::logic_error("mesh export: index beyond the vertices");
    GlbBuilder g;
    json attributes = json::object();

    json min = json::array(), max = json::array();
    // Bounds of no vertices are infinite and would turn into nulls, so zeros stand in.
    if (count == 0) {
        min = {0.0, 0.0, 0.0};
        max = {0.0, 0.0, 0.0};
    } else {
        const std::array<float, 6> b = mesh_position_bounds(mesh.positions);
        for (int a = 0; a < 3; ++a) {
            min.push_back(f32_json(b[a]));
            max.push_back(f32_json(b[3 + a]));
        }
    }
    // Cut to whole vertices, so that the byte length agrees with the accessor's count.
    const std::span<const float> positions(mesh.positions.data(), count * 3);
    attributes["POSITION"] =
        g.push(float_bytes(positions), kArrayBuffer, kFloat, count, "VEC3", min, max);
    // Normals and texture coordinates are optional: an array whose size does not fit the vertices
    // is left out.
    if (mesh.normals.size() == mesh.positions.size())
        attributes["NORMAL"] = g.push(float_bytes(std::span(mesh.normals).first(count * 3)),
                                      kArrayBuffer, kFloat, count, "VEC3");
    if (mesh.uvs.size() == count * 2)
        attributes["TEXCOORD_0"] =
            g.push(float_bytes(mesh.uvs), kArrayBuffer, kFloat, count, "VEC2");
    // Must outlive append_buffer, as the two pushes below only refer to its arrays.
    const JointWeights w = mesh_joint_weights(positions, skeleton);
    attributes["JOINTS_0"] =
        g.push({reinterpret_cast<const char*>(w.joints.data()), w.joints.size()}, kArrayBuffer,
               kUByte, count, "VEC4");
    attributes["WEIGHTS_0"] = g.push(float_bytes(w.weights), kArrayBuffer, kFloat, count, "VEC4");
    const std::size_t indices =
        g.push({reinterpret_cast<const char*>(mesh.indices.data()), mesh.indices.size() * 4},
               kElementArrayBuffer, kUInt, mesh.indices.size(), "SCALAR");

    // One column-major matrix per joint, with the translation in the last four numbers. The joint
    // nodes carry no rotation or scale, so the inverse is the negated position: a joint at (0, 1,
    // 0) ends in 0, -1, 0, 1.
    std::vector<float> ibm;
    ibm.reserve(skeleton.size() * 16);
    for (const SkeletonJoint& j : skeleton)
        ibm.insert(ibm.end(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -j.x, -j.y, -j.z, 1});
    // No target, because matrices are neither vertex attributes nor indices.
    const std::size_t inverse_binds =
        g.push(float_bytes(ibm), std::nullopt, kFloat, skeleton.size(), "MAT4");

    json nodes = json::array();
    // The mesh takes node 0, so skeleton joint i is node i + 1; the children, the skin's joints
    // and the scene all count on that shift.
    nodes.push_back({{"mesh", 0}, {"name", "body"}, {"skin", 0}});
    json joints = json::array();
    for (std::size_t i = 0; i < skeleton.size(); ++i) {
        const SkeletonJoint& j = skeleton[i];
        float tx = j.x, ty = j.y, tz = j.z;
        // Joint positions are absolute, whereas a node's translation is relative to its parent: a
        // parent at height 1.0 and a child at 1.25 give 0.25. A joint without a usable parent
        // keeps its absolute position.
        if (j.parent && *j.parent < skeleton.size()) {
            const SkeletonJoint& p = skeleton[*j.parent];
            tx -= p.x;
            ty -= p.y;
            tz -= p.z;
        }
        json node = {{"name", j.name}, {"translation", {f32_json(tx), f32_json(ty), f32_json(tz)}}};
        json children = json::array();
        // A joint without a parent equals no i here, so it becomes nobody's child.
        for (std::size_t k = 0; k < skeleton.size(); ++k)
            if (skeleton[k].parent == i) children.push_back(k + 1);
        if (!children.empty()) node["children"] = std::move(children);
        nodes.push_back(std::move(node));
        joints.push_back(i + 1);
    }

    // Every push must be done by now, since the length, views and accessors are taken here. The
    // scene lists the mesh and node 1, the first joint; further joints are reached through the
    // children lists.
    const json doc = {
        {"asset", {{"generator", "zunt-body"}, {"version", "2.0"}}},
        {"scene", 0},
        {"scenes", json::array({{{"nodes", {0, 1}}}})},
        {"nodes", std::move(nodes)},
        {"meshes", json::array({{{"name", "body"},
                                 {"primitives", json::array({{{"attributes", attributes},
                                                              {"indices", indices},
                                                              {"material", 0}}})}}})},
        {"materials", json::array({{{"name", "skin"},
                                    {"pbrMetallicRoughness",
                                     {{"baseColorFactor", {0.93, 0.76, 0.66, 1.0}},
                                      {"metallicFactor", 0.0},
                                      {"roughnessFactor", 0.65}}}}})},
        {"skins", json::array({{{"inverseBindMatrices", inverse_binds},
                                {"joints", std::move(joints)},
                                {"name", "t_pose"},
                                {"skeleton", 1}}})},
        {"buffers", json::array({{{"byteLength", g.length}}})},
        {"bufferViews", std::move(g.views)},
        {"accessors", std::move(g.accessors)},
    };
    std::string text = body_json_text(doc, false);
    // Padded with spaces because trailing blanks are still valid JSON, which zero bytes would not
    // be.
    text.append((4 - text.size() % 4) % 4, ' ');
    // Has to equal the number of bytes append_buffer adds, final padding included.
    const std::size_t bin = g.length + (4 - g.length % 4) % 4;

    std::string out;
    out.reserve(28 + text.size() + bin);
    out += "glTF";
    put_u32(out, 2);
    // The 28 bytes are the 12-byte file header and two chunk headers of 8 bytes each.
    put_u32(out, static_cast<std::uint32_t>(28 + text.size() + bin));
    put_u32(out, static_cast<std::uint32_t>(text.size()));
    out += "JSON";
    out += text;
    put_u32(out, static_cast<std::uint32_t>(bin));
    // The explicit length keeps the closing zero byte, where a plain C string would end before it.
    out.append("BIN\0", 4);
    g.append_buffer(out);
    return out;
}

}  // namespace zunt::body
