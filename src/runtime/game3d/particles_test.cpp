// The particle list: its limit, the generator's order, one step's motion and the draw commands.
#include "runtime/game3d/particles.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "runtime/game3d/textures.hpp"

namespace zunt::game3d {
namespace {

// Tests the particle list through its public calls, on small states built for each case. Most
// tests start from `moving`, whose x and z speeds are 3 and -4, so a step that scales both alike
// keeps their ratio. Expected motion is worked out by hand, the generator is compared with a
// second copy of its formula, and drawing is judged by the commands left in the draw list.
Particle moving(float y, float vy, float life = 1.0f) {
    Particle p;
    p.pos = {1.0f, y, 2.0f};
    p.vel = {3.0f, vy, -4.0f};
    p.life = life, p.max_life = life;
    return p;
}

TEST(Particles, AFullListDropsItsOldest) {
    Game3dState s;
    set_particle_limit(s, 16);
    // The y value serves as a serial number: 20 pushes into 16 places lose 0 to 3 and leave 4 to
    // 19.
    for (int i = 0; i < 20; ++i) particle_push(s, moving(static_cast<float>(i), 0));
    ASSERT_EQ(s.particles.size(), 16u);
    EXPECT_EQ(s.particles.front().pos[1], 4.0f);
    EXPECT_EQ(s.particles.back().pos[1], 19.0f);
}

TEST(Particles, TheLimitIsClampedAndALowerOneTrimsOnlyByPushes) {
    Game3dState s;
    // The cases lie below, above and inside the range, with a fraction that is cut off and a NaN
    // that becomes the minimum.
    for (const auto& [asked, stored] : {std::pair{10.0, 16u}, {1e9, 100000u}, {-5.0, 16u},
                                        {300.7, 300u}, {std::nan(""), 16u}}) {
        set_particle_limit(s, asked);
        EXPECT_EQ(s.particle_limit, stored) << asked;
    }
    set_particle_limit(s, 100);
    for (int i = 0; i < 40; ++i) particle_push(s, moving(0, 0));
    set_particle_limit(s, 16);
    EXPECT_EQ(s.particles.size(), 40u);
    // Removes one and adds one, so the 40 stay 40 although the limit is now 16.
    particle_push(s, moving(0, 0));
    EXPECT_EQ(s.particles.size(), 40u);
}

TEST(Particles, TheGeneratorIsXorshiftStar) {
    std::uint64_t x = 0x9E3779B97F4A7C15ull, ref = x;
    for (int i = 0; i < 5; ++i) {
        ref ^= ref >> 12, ref ^= ref << 25, ref ^= ref >> 27;
        const float want = static_cast<float>((ref * 0x2545F4914F6CDD1Dull) >> 40) / 16777216.0f;
        EXPECT_EQ(particle_random(x), want);
        // The stored state is the shifted value before the multiplication, so it is checked apart
        // from the result.
        EXPECT_EQ(x, ref);
        EXPECT_GE(want, 0.0f);
        EXPECT_LT(want, 1.0f);
    }
}

TEST(Particles, OneStep) {
    // In the first case life reaches exactly 0, which counts as dead. Gravity 2 over 0.5 s gives
    // speed 1 and then a move of 0.5. The bounce would reach 9 + 0.1 x 100 = 19, so y is set to
    // the floor at 10, the speed of 100 turns into -40 and x slows from 3 to 2.1. Drag 10 over 0.2
    // s brings the factor to 0.
    struct Case {
        const char* what;
        Particle p;
        StepParams step;
        bool alive;
        float y, vx, vy;
    } cases[] = {
        {"life runs out", moving(0, 0, 0.5f), {0.5f, 9.8f, 0, 1e9f, 0.4f}, false, 0, 0, 0},
        {"gravity then motion", moving(0, 0), {0.5f, 2.0f, 0, 1e9f, 0.4f}, true, 0.5f, 3, 1},
        {"floor bounce", moving(9, 100), {0.1f, 0, 0, 10, 0.4f}, true, 10, 2.1f, -40},
        {"drag stops all", moving(0, 7), {0.2f, 9.8f, 10, 1e9f, 0.4f}, true, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Game3dState s;
        particle_push(s, c.p);
        particles_step(s, c.step);
        ASSERT_EQ(s.particles.size(), c.alive ? 1u : 0u) << c.what;
        // A removed particle leaves an empty list, so there is no front to read.
        if (!c.alive) continue;
        const Particle& p = s.particles.front();
        EXPECT_NEAR(p.pos[1], c.y, 1e-5f) << c.what;
        EXPECT_NEAR(p.vel[0], c.vx, 1e-5f) << c.what;
        EXPECT_NEAR(p.vel[1], c.vy, 1e-4f) << c.what;
        // Drag and the floor scale x and z alike, so z follows from x: 2.1 gives -2.8.
        EXPECT_NEAR(p.vel[2], c.vx * -4.0f / 3.0f, 1e-5f) << c.what;
    }
}

TEST(Particles, StepKeepsTheOrderOfTheSurvivors) {
    Game3dState s;
    // A default step lasts 1/60 s, about 0.017, which outlasts the two lives of 0.01. The step
    // leaves max_life alone, so it identifies the survivors.
    for (float life : {1.0f, 0.01f, 2.0f, 0.01f, 3.0f}) particle_push(s, moving(life, 0, life));
    particles_step(s, {});
    ASSERT_EQ(s.particles.size(), 3u);
    EXPECT_EQ(s.particles[0].max_life, 1.0f);
    EXPECT_EQ(s.particles[1].max_life, 2.0f);
    EXPECT_EQ(s.particles[2].max_life, 3.0f);
}

TEST(Particles, BurstsRepeatAndDrawFourNumbersEach) {
    Burst b;
    b.count = 50;
    b.speed = 10.0f;
    b.base_vel = {0, 5, 0};
    Game3dState one, two;
    particle_burst(one, b);
    particle_burst(two, b);
    ASSERT_EQ(one.particles.size(), 50u);
    std::uint64_t x = Game3dState{}.random_state;
    // Fifty particles at four draws each; a draw added to or removed from the burst would shift
    // all the later ones.
    for (int i = 0; i < 200; ++i) particle_random(x);
    EXPECT_EQ(one.random_state, x);
    for (std::size_t i = 0; i < 50; ++i) {
        const Particle& p = one.particles[i];
        EXPECT_EQ(p.vel, two.particles[i].vel);
        // The base velocity is taken off first, leaving the burst's own speed of 5.5 to 10.
        const float dx = p.vel[0], dy = p.vel[1] - 5, dz = p.vel[2];
        const float speed = std::sqrt(dx * dx + dy * dy + dz * dz);
        EXPECT_GE(speed, 5.5f - 1e-4f);
        EXPECT_LE(speed, 10.0f + 1e-4f);
        EXPECT_GE(p.life, 0.6f - 1e-6f);
        EXPECT_EQ(p.max_life, p.life);
    }
    Game3dState none;
    // An empty burst must leave the generator untouched.
    b.count = 0;
    particle_burst(none, b);
    EXPECT_EQ(none.random_state, Game3dState{}.random_state);
}

TEST(Particles, RainUsesItsRunOfTexturesAndSpins) {
    Game3dState s;
    Rain r;
    r.x0 = -10, r.x1 = 10, r.z0 = 0, r.z1 = 5, r.y = 3, r.y_spread = 1;
    r.count = 400;
    r.first_texture = 10, r.frames = 4;
    particle_rain(s, r);
    std::set<std::uint32_t> used;
    for (const Particle& p : s.particles) {
        used.insert(p.texture);
        EXPECT_EQ(p.kind, 2);
        EXPECT_EQ(p.vel[1], 90.0f);
        EXPECT_EQ(p.gravity_scale, 0.0f);
        EXPECT_GE(p.pos[0], -10.0f);
        EXPECT_LE(p.pos[0], 10.0f);
        EXPECT_GE(p.pos[1], 2.0f);
        EXPECT_LE(p.pos[1], 4.0f);
        EXPECT_GE(p.spin, -1.0f);
        EXPECT_LT(p.spin, 1.0f);
    }
    // The seed is fixed, so whether 400 particles reach all four textures does not vary between
    // runs.
    EXPECT_EQ(used, (std::set<std::uint32_t>{10, 11, 12, 13}));
    EXPECT_EQ(s.particles.size(), 400u);
}

TEST(Particles, DrawQueuesGlowsSparksAndOnlyKnownSprites) {
    Game3dState s;
    // The list holds one texture, so index 0 is known and index 1 is beyond it.
    s.textures.push_back(white_pixel_texture());
    raster::GfxState g;
    const auto at = [](std::uint8_t kind, std::uint32_t tex, std::array<float, 3> vel) {
        Particle p = moving(0, 0);
        p.pos = {0, 0, 5};
        p.vel = vel;
        p.start_size = p.end_size = 1.0f;
        p.kind = kind;
        p.texture = tex;
        return p;
    };
    // A billboard queues two triangles and a streak two more, which makes four for a spark. At
    // rest its streak has no area but still counts.
    struct Case {
        const char* what;
        Particle p;
        std::size_t commands;
    } cases[] = {
        {"glow", at(0, 0, {0, 0, 0}), 2},
        {"unknown kind draws as glow", at(7, 0, {0, 0, 0}), 2},
        {"sprite", at(2, 0, {0, 0, 0}), 2},
        {"sprite beyond the list", at(2, 1, {0, 0, 0}), 0},
        {"spark: streak and glow", at(1, 0, {10, 0, 0}), 4},
        {"still spark: degenerate streak", at(1, 0, {0, 0, 0}), 4},
    };
    for (const Case& c : cases) {
        s.particles = {c.p};
        g.draw_list.cmds.clear();
        particles_draw(s, g);
        EXPECT_EQ(g.draw_list.cmds.size(), c.commands) << c.what;
        // Every command must carry the large negative shift in its sort depth, whatever the kind
        // of particle.
        for (const raster::DrawCmd& cmd : g.draw_list.cmds)
            EXPECT_LT(cmd.sort_depth, -999000.0f) << c.what;
    }
}

TEST(Particles, ColourAndSizeMoveFromBirthToDeath) {
    Game3dState s;
    raster::GfxState g;
    Particle p = moving(0, 0, 1.0f);
    p.pos = {0, 0, 5};
    // Half of the one-second life is left, so the colour stands halfway.
    p.life = 0.5f;
    p.start_color = 0x000000, p.end_color = 0xff80ff;
    p.start_size = p.end_size = 1.0f;
    s.particles = {p};
    particles_draw(s, g);
    ASSERT_FALSE(g.draw_list.cmds.empty());
    // Each channel is truncated: 255 / 2 gives 127, or 7f, and 128 / 2 gives 64, or 40.
    EXPECT_EQ(g.draw_list.cmds[0].color, 0x7f407fu);
}

}  // namespace
}  // namespace zunt::game3d
