// The shape kind table (parameter rules and generators) and the bounded per-thread mesh cache.
#include "zunt/shapes/shape_cache.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "zunt/canvas/convert.hpp"
#include "zunt/shapes/shapes.hpp"

namespace zunt::shapes {

using canvas::round_sat;

namespace {

enum class ParamKind : std::uint8_t { None, Count, Size };

// A rule covers one of the three input slots. The bounds are floats even for a count, where
// apply_rule casts them to integers, and a default-constructed rule has kind None, so its slot's
// input is ignored.
struct ParamRule {
    ParamKind kind = ParamKind::None;
    float def = 0.0f, lo = 0.0f, hi = 0.0f;
};

using Builder = ShapeMesh (*)(const ShapeParams&);

struct ShapeKind {
    std::string_view name;
    Builder build;
    std::array<ParamRule, 3> params;
};

// Each kind's generator called with the parameters it reads, in the kind table's order.
ShapeMesh build_cube(const ShapeParams&) {
    return shape_cube();
}
ShapeMesh build_sphere(const ShapeParams& p) {
    return shape_sphere(p.count[0], p.count[1]);
}
ShapeMesh build_icosphere(const ShapeParams& p) {
    return shape_icosphere(p.count[0]);
}
ShapeMesh build_dome(const ShapeParams& p) {
    return shape_dome(p.count[0], p.count[1]);
}
ShapeMesh build_cylinder(const ShapeParams& p) {
    return shape_cylinder(p.count[0]);
}
ShapeMesh build_cone(const ShapeParams& p) {
    return shape_cone(p.count[0]);
}
ShapeMesh build_frustum(const ShapeParams& p) {
    return shape_frustum(p.count[0], p.size[1]);
}
ShapeMesh build_prism(const ShapeParams& p) {
    return shape_prism(p.count[0]);
}
ShapeMesh build_star_prism(const ShapeParams& p) {
    return shape_star_prism(p.count[0], p.size[1]);
}
ShapeMesh build_pyramid(const ShapeParams& p) {
    return shape_pyramid(p.count[0]);
}
ShapeMesh build_torus(const ShapeParams& p) {
    return shape_torus(p.count[0], p.count[1], p.size[2]);
}
ShapeMesh build_gear(const ShapeParams& p) {
    return shape_gear(p.count[0], p.size[1]);
}
ShapeMesh build_gyro(const ShapeParams& p) {
    return shape_gyro(p.count[0]);
}
ShapeMesh build_arch(const ShapeParams& p) {
    return shape_arch(p.count[0], p.size[1]);
}
ShapeMesh build_helix(const ShapeParams& p) {
    return shape_helix_tube(p.count[0], p.size[1], p.count[2]);
}
ShapeMesh build_mobius(const ShapeParams& p) {
    return shape_mobius(p.count[0], p.size[1]);
}
ShapeMesh build_stairs(const ShapeParams& p) {
    return shape_stairs(p.count[0]);
}
ShapeMesh build_capsule(const ShapeParams& p) {
    return shape_capsule(p.count[0], p.count[1]);
}
ShapeMesh build_capsule_chain(const ShapeParams& p) {
    return shape_capsule_chain(p.count[0]);
}
ShapeMesh build_tetrahedron(const ShapeParams&) {
    return shape_tetrahedron();
}
ShapeMesh build_octahedron(const ShapeParams&) {
    return shape_octahedron();
}
ShapeMesh build_icosahedron(const ShapeParams&) {
    return shape_icosahedron();
}
ShapeMesh build_dodecahedron(const ShapeParams&) {
    return shape_dodecahedron();
}

// N marks a slot the kind does not read; C and S make count and size rules from a default and an
// inclusive range, which needs lo <= hi for std::clamp.
constexpr ParamRule N{};
constexpr ParamRule C(float def, float lo, float hi) {
    return {ParamKind::Count, def, lo, hi};
}
constexpr ParamRule S(float def, float lo, float hi) {
    return {ParamKind::Size, def, lo, hi};
}

// Each ZK row of the included table becomes one entry. The row's position is the kind number that
// kind_index returns and that cache keys carry, and its rules must match the slots its builder
// reads: build_helix needs count, size, count.
const ShapeKind kKinds[] = {
#define ZK(name, build, a, b, c) {name, build, {a, b, c}},
#include "shape_kinds_table.inc"
#undef ZK
};
// The number of kinds must also stay within std::uint8_t, the type kind_index narrows the position
// to.
static_assert(std::size(kKinds) == 24);

// An exact, case-sensitive scan from the front, so of two rows with the same name only the first
// could be reached. An unknown name gives nullopt, which the public functions pass on.
std::optional<std::uint8_t> kind_index(std::string_view canonical) noexcept {
    for (std::size_t i = 0; i < std::size(kKinds); ++i)
        if (kKinds[i].name == canonical) return static_cast<std::uint8_t>(i);
    return std::nullopt;
}

// A count above 0.5 rounds halves away from zero and is clamped; 0.5 or less, or NaN, is the
// default. A size above 1e-6 is used as given, else the default; then clamped.
void apply_rule(const ParamRule& rule, float v, ShapeParams& out, std::size_t i) noexcept {
    switch (rule.kind) {
        case ParamKind::None: break;
        case ParamKind::Count: {
            const auto lo = static_cast<std::int32_t>(rule.lo);
            const auto hi = static_cast<std::int32_t>(rule.hi);
            // The default skips the clamp here, unlike in the size branch, so a count's default
            // has to lie within its own range. With a range of 3 to 64, an input of 100 becomes 64
            // and 0 becomes the default.
            const std::int32_t n = v > 0.5f ? std::clamp(round_sat<std::int32_t>(v), lo, hi)
                                            : static_cast<std::int32_t>(rule.def);
            out.count[i] = static_cast<std::uint32_t>(n);
            break;
        }
        case ParamKind::Size:
            out.size[i] = std::clamp(v > 1e-6f ? v : rule.def, rule.lo, rule.hi);
            break;
    }
}

// Input i goes to count[i] or size[i], never both; the other one keeps its initial value from
// ShapeParams. For the torus, inputs 0, 0, 0 resolve to count[0] = 32, count[1] = 12 and size[2] =
// 0.35.
ShapeParams resolve(const ShapeKind& kind, float a, float b, float c) noexcept {
    ShapeParams p;
    const float raw[3] = {a, b, c};
    for (std::size_t i = 0; i < 3; ++i) apply_rule(kind.params[i], raw[i], p, i);
    return p;
}

// There is no bounds check on k, so it must come from kind_index.
ShapeMesh build_kind(std::uint8_t k, float a, float b, float c) {
    return kKinds[k].build(resolve(kKinds[k], a, b, c));
}

}  // namespace

std::optional<ShapeParams> shape_resolve_params(std::string_view canonical, float a, float b,
                                                float c) noexcept {
    const auto k = kind_index(canonical);
    if (!k) return std::nullopt;
    return resolve(kKinds[*k], a, b, c);
}

std::optional<ShapeMesh> shape_generate(std::string_view canonical, float a, float b, float c) {
    const auto k = kind_index(canonical);
    if (!k) return std::nullopt;
    return build_kind(*k, a, b, c);
}

// Multiplying after each word makes the order of the words matter and carries low bits upwards;
// the last shift folds high bits back into the low ones.
std::size_t ShapeKeyHash::operator()(const ShapeKey& k) const noexcept {
    std::uint64_t h = k.kind;
    for (std::uint32_t b : k.bits) h = (h ^ b) * 0x9e3779b97f4a7c15ull;
    return static_cast<std::size_t>(h ^ (h >> 29));
}

// A hit also makes the entry the most recent. The pointer refers to the cached mesh itself, so it
// must not be kept across an insert or clear, which may remove the entry.
const ShapeMesh* ShapeCache::find(const ShapeKey& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return nullptr;
    // Splicing relinks the list node without copying the mesh, and the iterator stored in index_
    // stays valid.
    order_.splice(order_.begin(), order_, it->second);
    return &it->second->mesh;
}

void ShapeCache::insert(const ShapeKey& key, ShapeMesh mesh) {
    // An old entry under the same key goes first, so that its vertices are not counted twice and
    // no second list node remains for the key.
    if (auto it = index_.find(key); it != index_.end()) {
        vertices_ -= it->second->mesh.positions.size();
        order_.erase(it->second);
        index_.erase(it);
    }
    // The size has to be read before the mesh is moved from on the next line.
    vertices_ += mesh.positions.size();
    order_.push_front({key, std::move(mesh)});
    index_.emplace(key, order_.begin());
    evict();
}

// Drops entries from the least recent end until both limits hold. The last entry is never dropped,
// so a mesh larger than the whole vertex budget stays until the next insert under another key.
void ShapeCache::evict() {
    while (order_.size() > 1 && (order_.size() > max_entries_ || vertices_ > max_vertices_)) {
        vertices_ -= order_.back().mesh.positions.size();
        // The key and the vertex count are read from the list node, so both uses come before
        // pop_back destroys it.
        index_.erase(order_.back().key);
        order_.pop_back();
    }
}

void ShapeCache::clear() noexcept {
    index_.clear();
    order_.clear();
    vertices_ = 0;
}

// One cache per thread, made on the thread's first call, so lookups need no lock; the reference
// should not be handed to another thread.
ShapeCache& thread_shape_cache() {
    thread_local ShapeCache cache(kShapeCacheMaxEntries, kShapeCacheMaxVertices);
    return cache;
}

std::optional<ShapeMesh> shape_mesh_cached(std::string_view canonical, float a, float b, float c) {
    const auto k = kind_index(canonical);
    if (!k) return std::nullopt;
    // The key holds the raw inputs, not the resolved parameters, so a hit skips resolving too, at
    // the price of several entries for inputs that resolve alike. Comparing bits also lets a NaN
    // match itself.
    const ShapeKey key{*k,
                       {std::bit_cast<std::uint32_t>(a), std::bit_cast<std::uint32_t>(b),
                        std::bit_cast<std::uint32_t>(c)}};
    ShapeCache& cache = thread_shape_cache();
    // The caller gets a copy, which it can transform without touching the cached mesh.
    if (const ShapeMesh* hit = cache.find(key)) return *hit;
    ShapeMesh mesh = build_kind(*k, a, b, c);
    cache.insert(key, mesh);
    return mesh;
}

}  // namespace zunt::shapes
