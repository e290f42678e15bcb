#include "zunt/raster/lights.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace zunt::raster {
namespace {

constexpr Vec3 kUp = {0.0f, 1.0f, 0.0f};
constexpr Vec3 kOrigin = {0.0f, 0.0f, 0.0f};

Light light_at(float x, float y, float z, float range = 0.0f) {
    Light l;
    l.x = x, l.y = y, l.z = z, l.range = range;
    return l;
}

TEST(Lights, DefaultMaterialWithoutLightsIsAmbientOnly) {
    const Material m;
    // 0.15 * 255 = 38.25, truncated.
    EXPECT_EQ(light_shade_color(m, kUp, kUp, kOrigin, {}, 0.15f), 0x262626u);
    // A zero normal falls back to +z instead of dropping the lights.
    const std::vector<Light> lights = {light_at(0, 0, 5)};
    EXPECT_GT(light_shade_color(m, kOrigin, kUp, kOrigin, lights, 0.0f), 0u);
    EXPECT_EQ(light_scale_color(0xffffff, kOrigin, kOrigin, lights, 0.15f), 0x262626u);
}

TEST(Lights, OverBrightResultsRollOffKeepingTheHue) {
    Material m;
    m.emission = 0xffffff;
    // Luminance 2 becomes 1 - e^-1.64 = 0.806 before the final clamp: 205 per channel.
    m.emission_strength = 2.0f;
    EXPECT_EQ(light_shade_color(m, kUp, kUp, kOrigin, {}, 0.0f), 0xcdcdcdu);
    // Luminance below 1 is left alone: 0.5 * 255 = 127.5.
    m.emission_strength = 0.5f;
    EXPECT_EQ(light_shade_color(m, kUp, kUp, kOrigin, {}, 0.0f), 0x7f7f7fu);
    // A red emission at strength 4 has luminance 0.85, under the knee, and clamps to pure red.
    m.emission = 0xff0000;
    m.emission_strength = 4.0f;
    EXPECT_EQ(light_shade_color(m, kUp, kUp, kOrigin, {}, 0.0f), 0xff0000u);
}

TEST(Lights, FalloffEndsExactlyAtTheRange) {
    const std::vector<Light> at_range = {light_at(0, 4, 0, 4.0f)};
    const std::vector<Light> inside = {light_at(0, 2, 0, 4.0f)};
    const std::vector<Light> no_range = {light_at(0, 400, 0, 0.0f)};
    EXPECT_EQ(light_scale_color(0xffffff, kUp, kOrigin, at_range, 0.0f), 0u);
    EXPECT_EQ(light_scale_color(0xffffff, kUp, kOrigin, inside, 0.0f), 0x7f7f7fu);
    EXPECT_EQ(light_scale_color(0xffffff, kUp, kOrigin, no_range, 0.0f), 0xffffffu);
}

TEST(Lights, LambertIsTwoSidedAndTheToonTermIsNot) {
    const std::vector<Light> lights = {light_at(0, 10, 0)};
    const Vec3 down = {0.0f, -1.0f, 0.0f};
    EXPECT_EQ(light_scale_color(0x804020, down, kOrigin, lights, 0.0f), 0x804020u);
    EXPECT_EQ(light_scale_color(0x804020, kUp, kOrigin, lights, 0.0f), 0x804020u);
    ShapeLight s;
    s.ambient_mix = 1.0f, s.rim_strength = 0.0f, s.fill = false;
    const Vec3 c = {0.5f, 0.5f, 0.5f};
    EXPECT_FLOAT_EQ(shape_light_term(c, kUp, kOrigin, kOrigin, lights, s)[0], 1.0f);
    EXPECT_FLOAT_EQ(shape_light_term(c, down, kOrigin, kOrigin, lights, s)[0], 0.5f + 0.5f * 0.2f);
}

TEST(Lights, ShadePointSteps) {
    // The light sits at 45 degrees (|n.l| = 0.707): full step; at a grazing angle: 0.08.
    const std::vector<Light> diag = {light_at(10, 10, 0)};
    const std::vector<Light> grazing = {light_at(100, 1, 0)};
    EXPECT_EQ(light_shade_point(0xc8c8c8, kUp, kOrigin, diag, 0.0f), 0xc8c8c8u);
    EXPECT_EQ(light_shade_point(0xc8c8c8, kUp, kOrigin, grazing, 0.0f), 0x101010u);
}

TEST(Lights, ToonBandsSwitchTheHighlightStep) {
    // Light, view and normal all straight up on a black surface: only the highlight shows, with
    // s = 3/pi = 0.955 before the toon step and 1 after it, times a reflectance of 0.08 * 10,
    // which in single precision falls just short of 0.8 (203.99 when scaled).
    const std::vector<Light> lights = {light_at(0, 10, 0)};
    Material m;
    m.albedo = 0;
    m.roughness = 0.5f;
    m.specular = 10.0f;
    EXPECT_EQ(light_shade_color(m, kUp, kUp, kOrigin, lights, 0.0f), 0xcbcbcbu);
    m.toon_bands = 0;
    EXPECT_EQ(light_shade_color(m, kUp, kUp, kOrigin, lights, 0.0f), 0xc2c2c2u);
}

TEST(Lights, MaterialKeys) {
    Material m;
    EXPECT_TRUE(material_set_field(m, "albedo", -5));
    EXPECT_EQ(m.albedo, 0u);
    EXPECT_TRUE(material_set_field(m, "highlight_color", 1e12));
    EXPECT_EQ(m.highlight_color, 0xffffffffu);
    EXPECT_TRUE(material_set_field(m, "toon_bands", 2.9));
    EXPECT_EQ(m.toon_bands, 2u);
    EXPECT_TRUE(material_set_field(m, "roughness", -0.25));
    EXPECT_EQ(m.roughness, -0.25f);
    EXPECT_TRUE(material_set_field(m, "anisotropy_angle", 1.5));
    EXPECT_EQ(m.anisotropy_angle, 1.5f);
    const Material before = m;
    EXPECT_FALSE(material_set_field(m, "Albedo", 1));
    EXPECT_EQ(m.albedo, before.albedo);

    std::optional<Material> slot;
    material_reset(slot).metallic = 0.5f;
    ASSERT_TRUE(slot);
    EXPECT_EQ(material_reset(slot).metallic, 0.5f);  // an existing material is kept
}

}  // namespace
}  // namespace zunt::raster
