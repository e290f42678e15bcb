#pragma once
// Public interface: the shape kinds' parameter rules and the per-thread cache of generated meshes.
//
// A shape call names its kind and passes three parameters; a repeated call with equal parameters
// costs a copy of the cached mesh instead of a rebuild (a 256 x 128 torus takes 32,768 sines and
// cosines). Keys compare the parameters by their f32 bit patterns, so 0.0 and -0.0 are two keys
// even though both select the same defaults. The cache is bounded: a script animating a
// parameter would otherwise add a mesh per frame for ever, so the least recently used meshes are
// dropped once the entries or their vertices pass a budget. Dropping only costs a rebuild; what a
// call returns never depends on what the cache holds.

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "zunt/shapes/shape_mesh.hpp"

namespace zunt::shapes {

// A kind's parameters after its rules: counts rounded and clamped, sizes defaulted and clamped.
// Each position holds either a count or a size, as the kind reads it.
struct ShapeParams {
    std::array<std::uint32_t, 3> count{};
    std::array<float, 3> size{};
};

// The parameters of `canonical` after its rules; none for a name that is no canonical kind.
std::optional<ShapeParams> shape_resolve_params(std::string_view canonical, float a, float b,
                                                float c) noexcept;

// The untransformed mesh of `canonical` built from raw parameters, without the cache.
std::optional<ShapeMesh> shape_generate(std::string_view canonical, float a, float b, float c);

struct ShapeKey {
    std::uint8_t kind = 0;                // index of the canonical name in the kind table
    std::array<std::uint32_t, 3> bits{};  // the f32 bit patterns of a, b, c

    bool operator==(const ShapeKey&) const = default;
};

struct ShapeKeyHash {
    std::size_t operator()(const ShapeKey& k) const noexcept;
};

// Least-recently-used store of untransformed meshes (normals empty).
class ShapeCache {
  public:
    // The newest entry is always kept, even alone past the vertex budget.
    ShapeCache(std::size_t max_entries, std::size_t max_vertices)
        : max_entries_(max_entries), max_vertices_(max_vertices) {}

    // The mesh under `key`, now the most recently used; none on a miss.
    const ShapeMesh* find(const ShapeKey& key);
    // Stores `mesh` under `key` (replacing an entry already there) and evicts past the budget.
    void insert(const ShapeKey& key, ShapeMesh mesh);

    std::size_t size() const noexcept { return index_.size(); }
    std::size_t vertices() const noexcept { return vertices_; }
    void clear() noexcept;

  private:
    struct Entry {
        ShapeKey key;
        ShapeMesh mesh;
    };
    void evict();

    std::size_t max_entries_, max_vertices_;
    std::size_t vertices_ = 0;
    std::list<Entry> order_;  // most recently used first
    std::unordered_map<ShapeKey, std::list<Entry>::iterator, ShapeKeyHash> index_;
};

// Budget of each thread's cache: a few dozen of the largest meshes (about 2 MB each).
inline constexpr std::size_t kShapeCacheMaxEntries = 1024;
inline constexpr std::size_t kShapeCacheMaxVertices = std::size_t{1} << 20;

// This thread's cache, created empty on first use.
ShapeCache& thread_shape_cache();

// A copy of the cached mesh of `canonical` for these parameters, built and cached on a miss;
// none (and nothing cached) when the name is no canonical kind.
std::optional<ShapeMesh> shape_mesh_cached(std::string_view canonical, float a, float b, float c);

}  // namespace zunt::shapes
