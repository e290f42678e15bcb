// The particle list: emitting, stepping and drawing.
#include "runtime/game3d/particles.hpp"

#include <algorithm>
#include <cmath>

#include "runtime/game3d/model_draw.hpp"
#include "runtime/game3d/sprites.hpp"
#include "runtime/game3d/textured_queue.hpp"
#include "runtime/game3d/textures.hpp"

namespace zunt::game3d {
namespace {

// Runs the particle list held in Game3dState from birth to drawing. Bursts and rain fill in a copy
// of their `look` from the state's random generator and add it through particle_push, which keeps
// the list bounded. particles_step then changes only life, position and velocity, and removes the
// dead. particles_draw works out colour, size and fade afresh from life against max_life, so
// nothing about a particle's looks has to be stepped.
float lerp(float a, float b, float t) {
    return a + (b - a) * t;
}

std::uint32_t lerp_color(std::uint32_t a, std::uint32_t b, float t) {
    std::uint32_t out = 0;
    for (int shift : {16, 8, 0}) {
        const float ca = static_cast<float>(a >> shift & 0xff);
        const float cb = static_cast<float>(b >> shift & 0xff);
        // Fractions are cut off, not rounded: halfway from 0 to 255 is 127.5 and gives 127. The
        // clamp keeps a channel from spilling into its neighbour.
        out |= static_cast<std::uint32_t>(std::clamp(std::trunc(lerp(ca, cb, t)), 0.0f, 255.0f))
               << shift;
    }
    return out;
}

// The spark's tail: two screen triangles from the head tapering to 30 % at the tail.
void draw_streak(raster::GfxState& g, const Particle& p, std::uint32_t color, float size,
                 float alpha) {
    const raster::Camera cam = raster::camera_of(g);
    const Vec3f head = p.pos;
    // The tail is where the particle was 0.06 seconds ago at its present velocity, so faster
    // sparks draw longer streaks.
    const Vec3f tail = {p.pos[0] - 0.06f * p.vel[0], p.pos[1] - 0.06f * p.vel[1],
                        p.pos[2] - 0.06f * p.vel[2]};
    const float zh = raster::camera_depth(cam, head[0], head[1], head[2]);
    const float zt = raster::camera_depth(cam, tail[0], tail[1], tail[2]);
    // A streak with either end too near is left out whole, not clipped. This return comes before
    // the list's paint is changed, so there is nothing to restore.
    if (!(cam.z_distance + zh > kNearDepth) || !(cam.z_distance + zt > kNearDepth)) return;
    const raster::TexVertex h = project_textured(cam, head[0], head[1], head[2], 0.5f, 0.5f);
    const raster::TexVertex t = project_textured(cam, tail[0], tail[1], tail[2], 0.5f, 0.5f);
    // Half the width on screen, shrinking with distance but held at 0.6 or more so that far sparks
    // do not thin away.
    const float hw = std::max(cam.focal * size * 0.5f / std::max(cam.z_distance + zh, 0.001f), 0.6f);
    const float dx = t.x - h.x, dy = t.y - h.y;
    // The lower bound avoids dividing by zero for a spark at rest, whose two triangles then have
    // no area but are still queued.
    const float len = std::max(std::sqrt(dx * dx + dy * dy), 0.001f);
    const float px = -dy / len * hw, py = dx / len * hw;
    const auto moved = [](raster::TexVertex v, float ox, float oy) {
        v.x += ox, v.y += oy;
        return v;
    };
    const raster::TexVertex h_plus = moved(h, px, py), h_minus = moved(h, -px, -py);
    const raster::TexVertex t_minus = moved(t, -0.3f * px, -0.3f * py);
    const raster::TexVertex t_plus = moved(t, 0.3f * px, 0.3f * py);
    g.draw_list.blend = 1;
    g.draw_list.alpha = std::clamp(alpha, 0.0f, 1.0f);
    // The four-sided streak is split from h_plus to t_minus. Each depth is the mean of the
    // triangle's own corners, so the first counts the head twice and the second the tail twice.
    const struct {
        std::array<raster::TexVertex, 3> v;
        float depth;
    } tris[] = {{{h_plus, h_minus, t_minus}, (2.0f * zh + zt) / 3.0f},
                {{h_plus, t_minus, t_plus}, (zh + 2.0f * zt) / 3.0f}};
    for (const auto& tri : tris) {
        raster::draw_list_push_textured(
            g.draw_list,
            raster::TexturedTriangle{0, tri.v, color, {}, nullptr, white_pixel_texture()},
            tri.depth - kTranslucentShift, color, 1);
    }
    restore_list_paint(g);
}

}  // namespace

float particle_random(std::uint64_t& state) {
    // The state must not be zero: shifts and xors would leave it zero for good.
    std::uint64_t x = state;
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    state = x;
    // The top 24 bits fit a float exactly, so the largest result is 1 - 2^-24 and never rounds up
    // to 1.
    return static_cast<float>((x * 0x2545F4914F6CDD1Dull) >> 40) * 0x1p-24f;
}

void particle_push(Game3dState& s, const Particle& p) {
    // One out for one in: a list already above a lowered limit keeps its size and does not shrink.
    if (!s.particles.empty() && s.particles.size() >= s.particle_limit) s.particles.pop_front();
    s.particles.push_back(p);
}

void set_particle_limit(Game3dState& s, double limit) {
    const double lo = kMinParticleLimit, hi = kMaxParticleLimit;
    // NaN is caught first because clamp would return it and the integer conversion would be
    // undefined.
    s.particle_limit = static_cast<std::size_t>(std::isnan(limit) ? lo : std::clamp(limit, lo, hi));
}

void particle_burst(Game3dState& s, const Burst& b) {
    for (std::uint32_t i = 0; i < b.count; ++i) {
        // Separate declarators are evaluated from left to right, which fixes the order of the
        // draws; as arguments of one call their order would be unspecified.
        const float r1 = particle_random(s.random_state), r2 = particle_random(s.random_state);
        const float r3 = particle_random(s.random_state), r4 = particle_random(s.random_state);
        // An even height on the unit sphere with an even angle around it gives even directions;
        // `sn` is the circle's radius at that height.
        const float u = 2.0f * r1 - 1.0f;
        const float sn = std::sqrt(std::max(0.0f, 1.0f - u * u));
        const float theta = r2 * 6.2831855f;
        const float v = b.speed * (r3 * 0.45f + 0.55f);
        Particle p = b.look;
        p.pos = b.pos;
        p.vel = {std::cos(theta) * sn * v + b.base_vel[0], u * v + b.base_vel[1],
                 std::sin(theta) * sn * v + b.base_vel[2]};
        p.life = b.life * (r4 * 0.4f + 0.6f);
        // particles_draw divides by max_life, so it must stay above zero.
        p.max_life = std::max(p.life, 0.001f);
        // Overrides what `look` may have carried in these fields.
        p.texture = 0, p.spin = 0.0f, p.alpha = 1.0f;
        particle_push(s, p);
    }
}

void particle_rain(Game3dState& s, const Rain& r) {
    // Zero frames count as one, which keeps `frames - 1` below from wrapping round.
    const std::uint32_t frames = std::max<std::uint32_t>(r.frames, 1);
    for (std::uint32_t i = 0; i < r.count; ++i) {
        float d[6];
        for (float& x : d) x = particle_random(s.random_state);
        Particle p = r.look;
        p.pos = {r.x0 + (r.x1 - r.x0) * d[0], r.y + (2.0f * d[2] - 1.0f) * r.y_spread,
                 r.z0 + (r.z1 - r.z0) * d[1]};
        p.life = r.life * (0.25f + 0.75f * d[3]);
        p.max_life = std::max(p.life, 0.001f);
        // With 4 frames a draw of 0.9 gives 3.6 and picks frame 3.
        const auto frame = static_cast<std::uint32_t>(
            std::min<double>(frames - 1, std::trunc(static_cast<double>(d[4]) * frames)));
        p.texture = r.first_texture + frame;
        p.spin = (d[5] - 0.5f) * 2.0f;
        p.vel = {0.0f, r.fall_speed, 0.0f};
        p.gravity_scale = 0.0f;
        p.end_color = p.start_color;
        p.kind = static_cast<std::uint8_t>(ParticleKind::Sprite);
        particle_push(s, p);
    }
}

void particles_step(Game3dState& s, const StepParams& sp) {
    // Strong drag stops a particle but cannot reverse it: drag 10 over 0.2 s gives -1, clamped to
    // 0.
    const float k = std::clamp(1.0f - sp.drag * sp.dt, 0.0f, 1.0f);
    // The predicate does the whole step as well as choosing the dead, in one pass that keeps the
    // survivors in order.
    std::erase_if(s.particles, [&](Particle& p) {
        p.life -= sp.dt;
        if (p.life <= 0.0f) return true;
        // Velocity is updated before position, so this step's gravity and drag already affect the
        // move.
        p.vel[1] = (sp.gravity * p.gravity_scale * sp.dt + p.vel[1]) * k;
        p.vel[0] *= k, p.vel[2] *= k;
        for (int i = 0; i < 3; ++i) p.pos[i] += sp.dt * p.vel[i];
        // Y grows downwards, so a larger y is below the floor. Taking -abs sends the particle up
        // whatever sign its speed had.
        if (p.pos[1] > sp.floor) {
            p.pos[1] = sp.floor;
            p.vel[1] = -std::abs(p.vel[1]) * sp.bounce;
            p.vel[0] *= 0.7f, p.vel[2] *= 0.7f;
        }
        return false;
    });
}

void particles_draw(Game3dState& s, raster::GfxState& g) {
    if (s.particles.empty()) return;
    const Texture glow = choose_texture(s, -1);
    for (const Particle& p : s.particles) {
        const float ratio = std::clamp(p.life / p.max_life, 0.0f, 1.0f), grown = 1.0f - ratio;
        const std::uint32_t color = lerp_color(p.start_color, p.end_color, grown);
        const float size = lerp(p.start_size, p.end_size, grown);
        // Full strength until the last third of life: with 0.2 of 1 second left, the fade is 0.6.
        const float fade = std::min(1.0f, 3.0f * p.life / p.max_life);
        switch (static_cast<ParticleKind>(p.kind)) {
            case ParticleKind::Sprite: {
                const Texture tex = choose_texture(s, p.texture);
                // An index without a texture draws nothing. The angle comes from age times spin,
                // so no angle is stored.
                if (tex)
                    draw_billboard(g, tex, p.pos, color, 0, size, (p.max_life - p.life) * p.spin,
                                   std::min(fade, 1.0f) * p.alpha);
                break;
            }
            case ParticleKind::Spark:
                draw_streak(g, p, color, size, p.alpha * fade);
                draw_billboard(g, glow, p.pos, color, 1, size * 1.6f, 0.0f, fade * p.alpha);
                break;
            default:
                draw_billboard(g, glow, p.pos, color, 1, size, 0.0f, fade * p.alpha);
        }
    }
}

}  // namespace zunt::game3d
