/*
 * Checks the cache's bookkeeping on small hand-made meshes, then the cached lookup with real
 * shapes. The first group builds its own caches with tiny limits, so that evictions can be
 * followed by hand. The second works on the calling thread's shared cache, so each of those tests
 * clears it before counting entries.
 */
#include "zunt/shapes/shape_cache.hpp"

#include <gtest/gtest.h>

#include "zunt/shapes/shapes.hpp"

namespace zunt::shapes {
namespace {

// Only positions are filled, since they are all the cache counts towards its vertex budget.
ShapeMesh mesh_of(std::size_t vertices) {
    ShapeMesh m;
    m.positions.resize(vertices);
    return m;
}

ShapeKey key(std::uint32_t n) {
    return ShapeKey{0, {n, 0, 0}};
}

TEST(ShapeCache, EvictsTheLeastRecentlyUsedPastTheEntryLimit) {
    ShapeCache cache(2, 1000);
    cache.insert(key(1), mesh_of(1));
    cache.insert(key(2), mesh_of(2));
    ASSERT_NE(cache.find(key(1)), nullptr);  // 1 is now the most recent
    cache.insert(key(3), mesh_of(3));
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_EQ(cache.find(key(2)), nullptr);
    ASSERT_NE(cache.find(key(1)), nullptr);
    EXPECT_EQ(cache.find(key(3))->positions.size(), 3u);
    // Meshes 1 and 3 remain, 1 + 3 vertices.
    EXPECT_EQ(cache.vertices(), 4u);
}

TEST(ShapeCache, EvictsPastTheVertexBudgetButKeepsTheNewest) {
    ShapeCache cache(100, 10);
    cache.insert(key(1), mesh_of(4));
    cache.insert(key(2), mesh_of(4));
    cache.insert(key(3), mesh_of(4));  // 12 > 10: the oldest goes
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_EQ(cache.find(key(1)), nullptr);
    // The total is 8 + 50 = 58; dropping 2 leaves 54 and dropping 3 leaves 50, where the loop
    // stops at the last entry.
    cache.insert(key(4), mesh_of(50));  // alone past the budget, still kept
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_NE(cache.find(key(4)), nullptr);
    EXPECT_EQ(cache.vertices(), 50u);
}

TEST(ShapeCache, ReinsertingAKeyReplacesItsMesh) {
    ShapeCache cache(10, 100);
    cache.insert(key(1), mesh_of(5));
    cache.insert(key(1), mesh_of(7));
    EXPECT_EQ(cache.size(), 1u);
    // 7 rather than 12: the replaced mesh's vertices were taken off.
    EXPECT_EQ(cache.vertices(), 7u);
    EXPECT_EQ(cache.find(key(1))->positions.size(), 7u);
}

TEST(ShapeMeshCached, KeysAreTheParametersBitPatterns) {
    ShapeCache& cache = thread_shape_cache();
    cache.clear();
    const auto torus = shape_mesh_cached("torus", 0, 0, 0);
    ASSERT_TRUE(torus);
    EXPECT_EQ(*torus, shape_torus(32, 12, 0.35f));
    EXPECT_EQ(shape_mesh_cached("torus", 0, 0, 0), torus);
    EXPECT_EQ(cache.size(), 1u);
    // -0.0 selects the same defaults but is another key.
    EXPECT_EQ(shape_mesh_cached("torus", -0.0f, 0, 0), torus);
    EXPECT_EQ(cache.size(), 2u);
    // Parameters a kind does not read still belong to the key.
    EXPECT_EQ(shape_mesh_cached("cube", 1, 0, 0), shape_mesh_cached("cube", 2, 0, 0));
    EXPECT_EQ(cache.size(), 4u);
    EXPECT_FALSE(shape_mesh_cached("ring", 0, 0, 0));
    // An unknown kind returns before the cache is touched.
    EXPECT_EQ(cache.size(), 4u);
}

// What a call returns never depends on what the cache still holds.
TEST(ShapeMeshCached, EvictionDoesNotChangeResults) {
    ShapeCache& cache = thread_shape_cache();
    cache.clear();
    const auto first = shape_mesh_cached("sphere", 20, 10, 0);
    // Each cube has its own first parameter and so its own key; eight more than the limit push the
    // sphere out, and the next lookup has to build it again.
    for (std::size_t i = 0; i < kShapeCacheMaxEntries + 8; ++i)
        shape_mesh_cached("cube", static_cast<float>(i), 0, 0);
    EXPECT_EQ(cache.size(), kShapeCacheMaxEntries);
    EXPECT_EQ(shape_mesh_cached("sphere", 20, 10, 0), first);
    cache.clear();
}

}  // namespace
}  // namespace zunt::shapes
