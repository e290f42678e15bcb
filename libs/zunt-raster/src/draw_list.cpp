// Appending to the draw list, the farthest-first sort, and the process-wide values that
// producers and band workers read.

#include "zunt/raster/draw_list.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "zunt/canvas/convert.hpp"

namespace zunt::raster {

using canvas::pack_rgb;
using canvas::trunc_sat;

namespace {

// The line hue cycle is process-wide: it outlives the runtime state. Written only by
// `set_line_hue_cycle`, read by the line pushes; relaxed atomics are enough.
std::atomic<double> g_line_hue_speed{0.0};
std::atomic<double> g_line_hue_start{0.0};

double wall_clock_seconds() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const double s = std::chrono::duration<double>(since).count();
    return s > 0.0 ? s : 0.0;
}

// A command's place in the sort: its key and its index in the list.
struct Keyed {
    float key;
    std::uint32_t index;
};

inline float key_of(const DrawCmd& c) {
    return c.sort_depth;
}
inline float key_of(const Keyed& k) {
    return k.key;
}

// "a before b" in the farthest-first order: only a strictly greater key moves a command ahead.
template <typename T>
inline bool farther(const T& a, const T& b) {
    return key_of(a) > key_of(b);
}

// Sorts v[lo, hi) by insertion.
template <typename T>
void insertion_sort(std::vector<T>& v, std::size_t lo, std::size_t hi) {
    for (std::size_t i = lo + 1; i < hi; ++i) {
        if (!farther(v[i], v[i - 1])) continue;
        T moving = std::move(v[i]);
        std::size_t j = i;
        for (; j > lo && farther(moving, v[j - 1]); --j) v[j] = std::move(v[j - 1]);
        v[j] = std::move(moving);
    }
}

// Bottom-up merge sort over runs of 16 presorted by insertion; the right element is taken only
// when strictly farther, which keeps equal keys (and NaN keys) in their order. It moves small
// (key, index) pairs, never the commands themselves.
void merge_sort(std::vector<Keyed>& keys) {
    constexpr std::size_t run = 16;
    const std::size_t n = keys.size();
    for (std::size_t lo = 0; lo < n; lo += run) insertion_sort(keys, lo, std::min(lo + run, n));
    std::vector<Keyed> scratch(n);
    std::vector<Keyed>* src = &keys;
    std::vector<Keyed>* dst = &scratch;
    for (std::size_t width = run; width < n; width *= 2) {
        for (std::size_t lo = 0; lo < n; lo += 2 * width) {
            const std::size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            std::size_t a = lo, b = mid, o = lo;
            while (a < mid && b < hi)
                (*dst)[o++] = farther((*src)[b], (*src)[a]) ? (*src)[b++] : (*src)[a++];
            while (a < mid) (*dst)[o++] = (*src)[a++];
            while (b < hi) (*dst)[o++] = (*src)[b++];
        }
        std::swap(src, dst);
    }
    if (src != &keys) keys = std::move(*src);
}

// The merge sort's order for keys without NaN, where it is simply the stable order of descending
// keys: four counting passes, a byte of the key at a time from the lowest. The key's bits are
// mapped to an unsigned number that falls as the key grows, with -0 and +0 made equal.
void radix_sort(std::vector<Keyed>& keys) {
    const auto rank = [](const Keyed& k) {
        std::uint32_t u = std::bit_cast<std::uint32_t>(k.key == 0.0f ? 0.0f : k.key);
        u = (u >> 31) != 0 ? ~u : (u | 0x80000000u);  // grows with the key
        return ~u;
    };
    std::vector<Keyed> scratch(keys.size());
    for (int shift = 0; shift < 32; shift += 8) {
        std::array<std::size_t, 257> at{};
        for (const Keyed& k : keys) ++at[((rank(k) >> shift) & 0xff) + 1];
        for (std::size_t d = 0; d < 256; ++d) at[d + 1] += at[d];
        for (const Keyed& k : keys) scratch[at[(rank(k) >> shift) & 0xff]++] = k;
        keys.swap(scratch);
    }
}

}  // namespace

const TexturedTriangle& textured_at(std::span<const TexturedTriangle> textured, TexturedRef ref) {
    if (ref.index >= textured.size()) throw std::out_of_range("textured command without its list");
    return textured[ref.index];
}

void draw_list_push(DrawList& list, DrawCmd cmd) {
    cmd.alpha = list.alpha;
    cmd.blend = list.blend;
    list.cmds.push_back(cmd);
}

void draw_list_push_textured(DrawList& list, TexturedTriangle tri, float sort_depth,
                             std::uint32_t color, std::uint8_t mark) {
    list.cmds.push_back(DrawCmd{TexturedRef{static_cast<std::uint32_t>(list.textured.size())},
                                sort_depth, color, list.alpha, list.blend, mark});
    list.textured.push_back(std::move(tri));
}

void draw_list_clear(DrawList& list) {
    list.cmds.clear();
    list.textured.clear();
}

void draw_list_push_depth_triangle(DrawList& list, std::uint32_t color, float z, float x0, float y0,
                                   float x1, float y1, float x2, float y2) {
    DrawCmd cmd;
    cmd.shape = FlatTriangle{{DrawVertex{x0, y0, z}, DrawVertex{x1, y1, z}, DrawVertex{x2, y2, z}}};
    cmd.sort_depth = z;
    cmd.color = color;
    draw_list_push(list, std::move(cmd));
}

void draw_list_reserve(DrawList& list, std::size_t more) {
    std::vector<DrawCmd>& cmds = list.cmds;
    if (cmds.capacity() - cmds.size() >= more) return;
    // At least doubling, so that many small reservations still grow the list geometrically.
    cmds.reserve(std::max(cmds.size() + more, 2 * cmds.capacity()));
}

namespace {
// The producers below build their command in place at the end of the list, from the shape alone,
// rather than building it aside and copying it in.
template <class Shape>
void emplace_stamped(DrawList& list, const Shape& shape, float sort_depth, std::uint32_t color,
                     std::uint8_t mark = 0) {
    list.cmds.emplace_back(shape, sort_depth, color, list.alpha, list.blend, mark);
}
}  // namespace

void draw_list_push_triangle(DrawList& list, std::uint32_t color, float x0, float y0, float z0,
                             float x1, float y1, float z1, float x2, float y2, float z2) {
    emplace_stamped(
        list,
        FlatTriangle{{DrawVertex{x0, y0, z0}, DrawVertex{x1, y1, z1}, DrawVertex{x2, y2, z2}}},
        (z0 + z1 + z2) / 3.0f, color);
}

void draw_list_push_shaded(DrawList& list, const std::array<ShadedVertex, 3>& v,
                           std::uint32_t cel_bands, std::uint8_t mark) {
    emplace_stamped(list, ShadedTriangle{v, cel_bands, 0.0f}, (v[0].z + v[1].z + v[2].z) / 3.0f,
                    v[0].color, mark);
}

void draw_list_push_line(DrawList& list, std::uint32_t color, float z, float x0, float y0, float x1,
                         float y1) {
    const double speed = line_hue_speed();
    emplace_stamped(list, LineSegment{x0, y0, z, x1, y1, z}, z,
                    speed > 0.0
                        ? line_hue_color(x0, y0, wall_clock_seconds(), speed, line_hue_start())
                        : color);
}

std::uint32_t line_hue_color(float x0, float y0, double now, double speed, double start) {
    const float sum = x0 + y0;
    const auto t = static_cast<float>(static_cast<double>(sum) * 0.006 + (now - start) * speed);
    auto channel = [](float s) { return trunc_sat<std::uint32_t>((s * 0.5f + 0.5f) * 255.0f); };
    const std::uint32_t r = channel(std::sin(t));
    const std::uint32_t g = channel(std::sin(t + 2.0944f));
    const std::uint32_t b = channel(std::sin(t + 4.1888f));
    return pack_rgb(r, g, b);
}

std::vector<std::uint32_t> draw_list_order(std::span<const DrawCmd> cmds) {
    std::vector<Keyed> keys(cmds.size());
    bool nan = false;
    for (std::size_t i = 0; i < cmds.size(); ++i) {
        keys[i] = {cmds[i].sort_depth, static_cast<std::uint32_t>(i)};
        nan |= std::isnan(keys[i].key);
    }
    if (keys.size() <= 20)
        insertion_sort(keys, 0, keys.size());
    else if (!nan)
        radix_sort(keys);
    else
        merge_sort(keys);
    std::vector<std::uint32_t> order(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) order[i] = keys[i].index;
    return order;
}

void draw_list_sort(std::vector<DrawCmd>& cmds) {
    if (cmds.size() < 2) return;
    if (cmds.size() <= 20) {
        insertion_sort(cmds, 0, cmds.size());
        return;
    }
    std::vector<DrawCmd> sorted;
    sorted.reserve(cmds.size());
    for (std::uint32_t i : draw_list_order(cmds)) sorted.push_back(std::move(cmds[i]));
    cmds = std::move(sorted);
}

std::vector<std::uint32_t> draw_list_bits(const DrawList& list) {
    std::vector<std::uint32_t> out;
    auto put = [&out](auto... v) {
        ((out.push_back(std::is_floating_point_v<decltype(v)>
                            ? std::bit_cast<std::uint32_t>(static_cast<float>(v))
                            : static_cast<std::uint32_t>(v))),
         ...);
    };
    for (const DrawCmd& c : list.cmds) {
        put(static_cast<std::uint32_t>(c.kind()));
        if (const auto* t = std::get_if<FlatTriangle>(&c.shape)) {
            for (const DrawVertex& v : t->v) put(v.x, v.y, v.z);
        } else if (const auto* s = std::get_if<ShadedTriangle>(&c.shape)) {
            for (const ShadedVertex& v : s->v) put(v.x, v.y, v.z, v.color);
            put(s->cel_bands, s->cel_softness);
        } else if (const auto* l = std::get_if<LineSegment>(&c.shape)) {
            put(l->x0, l->y0, l->z0, l->x1, l->y1, l->z1);
        } else if (const auto* r = std::get_if<TexturedRef>(&c.shape)) {
            const TexturedTriangle& x = textured_at(list.textured, *r);
            for (const TexVertex& v : x.v)
                put(v.x, v.y, v.z, v.q, v.uq, v.vq, v.wxq, v.wyq, v.wzq);
            put(x.depth_write, x.tint, x.hole.center_x, x.hole.center_y, x.hole.radius,
                x.hole.depth_limit, x.lighting != nullptr, x.texture != nullptr);
        }
        put(c.sort_depth, c.color, c.alpha, c.blend, c.mark);
    }
    return out;
}

void set_line_hue_cycle(double speed, double start) {
    g_line_hue_speed.store(speed, std::memory_order_relaxed);
    g_line_hue_start.store(start, std::memory_order_relaxed);
}
double line_hue_speed() {
    return g_line_hue_speed.load(std::memory_order_relaxed);
}
double line_hue_start() {
    return g_line_hue_start.load(std::memory_order_relaxed);
}

}  // namespace zunt::raster
