// The biped rig: bones from the bounding box, vertices bound to their four nearest bones, and
// posing by per-bone rotations chained from the root.
#include "zunt/physics/gltf_rig.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "zunt/physics/vec.hpp"

namespace zunt::physics {
namespace {

// One bone in proportions of the model's bounding box, so the same table fits a model of any size.
// Heads have no depth of their own and lie on the box's centre plane; only tails can reach forward
// or back.
struct BoneRow {
    const char* name;
    float head_x, head_y;  // half widths from the centre, fraction of the height
    float tail_x, tail_y;
    float tail_z;  // half depths ahead of the centre
    int parent;
};

// A row's position is its bone number, used by `parent`, by the vertices' joints and by the order
// of the pose angles. Parents have to come before their children, because gltf_pose computes the
// bones in one pass.
constexpr BoneRow kBones[] = {
#include "gltf_rig_table.inc"
};
// gltf_autorig returns kRigBones as the number of bones it made, so the table must have exactly
// that many rows.
static_assert(std::size(kBones) == kRigBones);

using Mat4 = std::array<float, 16>;  // column-major

constexpr Mat4 kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The product a * b, which applies b to a point first and a second. Row r of column c is element c
// * 4 + r.
Mat4 mul(const Mat4& a, const Mat4& b) {
    Mat4 out{};
    for (std::size_t c = 0; c < 4; ++c)
        for (std::size_t r = 0; r < 4; ++r) {
            float s = 0.0f;
            for (std::size_t k = 0; k < 4; ++k) s += a[k * 4 + r] * b[c * 4 + k];
            out[c * 4 + r] = s;
        }
    return out;
}

// Quaternions are stored x, y, z, w. The product turns by b first, then by a, so swapping the
// arguments changes the result.
Quatf quat_mul(const Quatf& a, const Quatf& b) {
    return {a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1],
            a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
            a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3],
            a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
}

// [R | t] with R = Rx(x) Ry(y) Rz(z), made from half-angle quaternions.
Mat4 turn_then_move(float x, float y, float z, const Vec3f& t) {
    const Quatf qx{std::sin(x * 0.5f), 0.0f, 0.0f, std::cos(x * 0.5f)};
    const Quatf qy{0.0f, std::sin(y * 0.5f), 0.0f, std::cos(y * 0.5f)};
    const Quatf qz{0.0f, 0.0f, std::sin(z * 0.5f), std::cos(z * 0.5f)};
    // The rightmost factor acts first: a point is turned about z, then y, then x, and moved by t
    // last.
    const Quatf q = quat_mul(quat_mul(qx, qy), qz);
    const float a = q[0], b = q[1], c = q[2], w = q[3];
    // Listed column by column, so each group of four is a column of the matrix and t fills
    // elements 12 to 14.
    return {1 - 2 * (b * b + c * c),
            2 * (a * b + c * w),
            2 * (a * c - b * w),
            0,
            2 * (a * b - c * w),
            1 - 2 * (a * a + c * c),
            2 * (b * c + a * w),
            0,
            2 * (a * c + b * w),
            2 * (b * c - a * w),
            1 - 2 * (a * a + b * b),
            0,
            t[0],
            t[1],
            t[2],
            1};
}

Mat4 translation(const Vec3f& t) {
    Mat4 m = kIdentity;
    m[12] = t[0], m[13] = t[1], m[14] = t[2];
    return m;
}

// Distance from p to the segment from a to e.
float segment_distance(const Vec3f& p, const Vec3f& a, const Vec3f& e) {
    const Vec3f ab = e - a;
    const float len2 = dot(ab, ab);
    // How far along the segment the nearest point lies, clamped to its ends. For a = (0, 0, 0), e
    // = (0, 2, 0) and p = (1, 3, 0) it is 6 / 4, clamped to 1, so the distance is taken from e. A
    // segment of almost no length counts as the point a, which avoids dividing by zero.
    const float t = len2 > 1e-9f ? std::clamp(dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
    return length(p - (a + ab * t));
}

void bind_vertex(GltfVertex& v, const std::vector<RigBone>& rig) {
    std::array<float, 4> dist;
    dist.fill(std::numeric_limits<float>::infinity());
    std::array<std::uint16_t, 4> bone{0, 0, 0, 0};
    // Bone 0 is left out of the search, so vertices follow it only through its children. It stays
    // as the filler of unused slots, whose infinite distance gives them weight 0.
    for (std::size_t b = 1; b < rig.size(); ++b) {
        const float d = segment_distance(v.position, rig[b].head, rig[b].tail);
        for (std::size_t slot = 0; slot < 4; ++slot) {
            // The four slots stay sorted from nearest to farthest, and a nearer bone pushes the
            // rest down one. On a tie the earlier bone keeps its place, and a NaN distance is
            // never taken.
            if (!(dist[slot] > d)) continue;
            for (std::size_t k = 3; k > slot; --k) dist[k] = dist[k - 1], bone[k] = bone[k - 1];
            dist[slot] = d, bone[slot] = static_cast<std::uint16_t>(b);
            break;
        }
    }
    std::array<float, 4> w;
    float sum = 0.0f;
    // Weights fall with the square of the distance: 0.1 gives about 99 and 0.2 about 25, before
    // the division by the sum. The added constant limits a vertex lying on a bone to about 10000
    // instead of infinity.
    for (std::size_t k = 0; k < 4; ++k) sum += w[k] = 1.0f / (dist[k] * dist[k] + 0.0001f);
    v.joints = bone;
    // Coordinates near the float range's edge make every distance overflow: the vertex then
    // follows its first bone alone rather than weights of 0 / 0.
    if (!(sum > 0.0f) || !std::isfinite(sum)) {
        v.weights = {1.0f, 0.0f, 0.0f, 0.0f};
        return;
    }
    for (std::size_t k = 0; k < 4; ++k) v.weights[k] = w[k] / sum;
}

}  // namespace

std::size_t gltf_autorig(GltfModel& model) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    Vec3f lo{kInf, kInf, kInf}, hi{-kInf, -kInf, -kInf};
    for (const GltfMesh& mesh : model.meshes)
        for (const GltfVertex& v : mesh.vertices)
            for (std::size_t k = 0; k < 3; ++k) {
                // NaN never wins a comparison: mark the bounds so the check below refuses them.
                if (std::isnan(v.position[k])) lo[k] = -kInf;
                lo[k] = std::min(lo[k], v.position[k]);
                hi[k] = std::max(hi[k], v.position[k]);
            }
    // A model without vertices also ends here, as its bounds are still infinite. Returning 0
    // leaves any earlier rig and binding untouched.
    if (!is_finite(lo) || !is_finite(hi)) return 0;
    const float cx = (lo[0] + hi[0]) / 2.0f, cz = (lo[2] + hi[2]) / 2.0f;
    // The height is kept whole but width and depth are halved, to match the table's units. For x
    // from -1 to 3, cx is 1 and w is 2, so a head_x of 0.5 lands at 2. The minimum keeps a flat
    // model from giving an extent of zero.
    const float h = std::max(hi[1] - lo[1], 0.001f);
    const float w = std::max(hi[0] - lo[0], 0.001f) * 0.5f;
    const float d = std::max(hi[2] - lo[2], 0.001f) * 0.5f;
    // An extent beyond the float range places no bone anywhere.
    if (!std::isfinite(cx) || !std::isfinite(cz) || !std::isfinite(h) || !std::isfinite(w) ||
        !std::isfinite(d))
        return 0;
    auto y = [&](float f) { return lo[1] + f * h; };
    std::vector<RigBone> rig;
    rig.reserve(kRigBones);
    for (const BoneRow& row : kBones)
        rig.push_back({row.name,
                       {cx + row.head_x * w, y(row.head_y), cz},
                       {cx + row.tail_x * w, y(row.tail_y), cz + row.tail_z * d},
                       row.parent});
    // Stored before the vertices are bound, since bind_vertex reads the bones from model.rig.
    model.rig = std::move(rig);
    for (GltfMesh& mesh : model.meshes)
        for (GltfVertex& v : mesh.vertices) bind_vertex(v, model.rig);
    return kRigBones;
}

std::vector<float> gltf_rest_positions(const GltfMesh& mesh) {
    std::vector<float> out;
    out.reserve(mesh.vertices.size() * 3);
    for (const GltfVertex& v : mesh.vertices)
        out.insert(out.end(), v.position.begin(), v.position.end());
    return out;
}

std::vector<std::vector<float>> gltf_pose(const GltfModel& model, std::span<const float> angles) {
    std::vector<std::vector<float>> out;
    out.reserve(model.meshes.size());
    const std::vector<RigBone>& rig = model.rig;
    if (rig.empty()) {
        for (const GltfMesh& mesh : model.meshes) out.push_back(gltf_rest_positions(mesh));
        return out;
    }
    const std::size_t n = rig.size();
    // Three angles per bone in radians, about x, y and z, in rig order. A short or empty list
    // leaves the remaining angles at 0.
    auto angle = [&](std::size_t i) { return i < angles.size() ? angles[i] : 0.0f; };
    std::vector<Mat4> bones(n, kIdentity);
    // Each bone's matrix builds on its parent's finished one, so a parent must stand earlier in
    // the rig; a later one would still be the identity here.
    for (std::size_t b = 0; b < n; ++b) {
        const RigBone& bone = rig[b];
        const bool has_parent = bone.parent >= 0 && static_cast<std::size_t>(bone.parent) < n;
        // Measured from the parent's head, so a turn of the parent swings the child's head around
        // it. With all angles 0 the offsets add up to the bone's own rest head.
        const Vec3f offset =
            has_parent ? bone.head - rig[static_cast<std::size_t>(bone.parent)].head : bone.head;
        const Mat4 local = turn_then_move(angle(3 * b), angle(3 * b + 1), angle(3 * b + 2), offset);
        bones[b] = has_parent ? mul(bones[static_cast<std::size_t>(bone.parent)], local) : local;
    }
    // A second pass, because children must chain from their parents' matrices before this step.
    // Moving the rest head to the origin first makes each bone turn about its own head, and with
    // all angles 0 the two moves cancel and the mesh keeps its rest shape, up to rounding.
    for (std::size_t b = 0; b < n; ++b) {
        const Vec3f back{-rig[b].head[0], -rig[b].head[1], -rig[b].head[2]};
        bones[b] = mul(bones[b], translation(back));
    }
    for (const GltfMesh& mesh : model.meshes) {
        std::vector<float> posed;
        posed.reserve(mesh.vertices.size() * 3);
        for (const GltfVertex& v : mesh.vertices) {
            const Vec3f& p = v.position;
            Vec3f sum{0.0f, 0.0f, 0.0f};
            for (std::size_t k = 0; k < 4; ++k) {
                const float w = v.weights[k];
                // A joint past the rig cannot come from rigging; it is left out, not read.
                if (w == 0.0f || v.joints[k] >= n) continue;
                const Mat4& m = bones[v.joints[k]];
                // The vertex is moved by each of its bones in turn and the results are averaged by
                // weight, which the binding made add up to 1.
                for (std::size_t r = 0; r < 3; ++r)
                    sum[r] += w * (m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r]);
            }
            posed.insert(posed.end(), sum.begin(), sum.end());
        }
        out.push_back(std::move(posed));
    }
    return out;
}

}  // namespace zunt::physics
