// Scanline polygon fillers: one edge table and one span scanner shared by the plain and the
// anti-aliased filler, and the anti-aliased filler's kept coverage masks.
#include "zunt/canvas/polygon_fill.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>

#include "zunt/canvas/blend_word.hpp"
#include "zunt/canvas/canvas_view.hpp"
#include "zunt/canvas/convert.hpp"
#include "zunt/canvas/simd.hpp"
#include "zunt/canvas/span.hpp"

namespace zunt::canvas {
namespace {

// An edge oriented downwards; `dir` remembers which way the contour ran (+1 towards larger y).
struct Edge {
    float y_top, y_bottom, x_top, dxdy;
    int dir;
};

struct Crossing {
    float x;
    int dir;
};

struct EdgeTable {
    std::vector<Edge> edges;  // ordered by y_top, so the scanner can activate them in turn
    float min_x = std::numeric_limits<float>::infinity();
    float max_x = -std::numeric_limits<float>::infinity();
    float min_y = std::numeric_limits<float>::infinity();
    float max_y = -std::numeric_limits<float>::infinity();
};

bool finite(const Point2& p) {
    return std::isfinite(p[0]) && std::isfinite(p[1]);
}

// Fills `t` (its edge list's storage reused) from the contours.
void build_edge_table(std::span<const Contour> contours, EdgeTable& t) {
    t.edges.clear();
    t.min_x = t.min_y = std::numeric_limits<float>::infinity();
    t.max_x = t.max_y = -std::numeric_limits<float>::infinity();
    for (const Contour& c : contours) {
        for (std::size_t k = 0; k + 1 < c.size(); ++k) {
            const Point2& a = c[k];
            const Point2& b = c[k + 1];
            if (!finite(a) || !finite(b)) continue;
            t.min_x = std::min({t.min_x, a[0], b[0]});
            t.max_x = std::max({t.max_x, a[0], b[0]});
            t.min_y = std::min({t.min_y, a[1], b[1]});
            t.max_y = std::max({t.max_y, a[1], b[1]});
            if (!(std::fabs(b[1] - a[1]) >= 1e-9f)) continue;  // horizontal: crosses no sample
            if (a[1] < b[1])
                t.edges.push_back({a[1], b[1], a[0], (b[0] - a[0]) / (b[1] - a[1]), 1});
            else
                t.edges.push_back({b[1], a[1], b[0], (a[0] - b[0]) / (a[1] - b[1]), -1});
        }
    }
    std::sort(t.edges.begin(), t.edges.end(),
              [](const Edge& a, const Edge& b) { return a.y_top < b.y_top; });
}

// Stable: insertion sort for the short lists of ordinary shapes, a merge sort for long ones.
void sort_crossings(std::vector<Crossing>& xs) {
    auto less = [](const Crossing& a, const Crossing& b) { return a.x < b.x; };
    if (xs.size() == 2) {  // the common case, a convex row
        if (less(xs[1], xs[0])) std::swap(xs[0], xs[1]);
        return;
    }
    if (xs.size() > 20) {
        std::stable_sort(xs.begin(), xs.end(), less);
        return;
    }
    for (std::size_t i = 1; i < xs.size(); ++i) {
        Crossing c = xs[i];
        std::size_t j = i;
        for (; j > 0 && less(c, xs[j - 1]); --j) xs[j] = xs[j - 1];
        xs[j] = c;
    }
}

// Walks sample heights in increasing order, keeping only the edges that span the current one
// active, so a sample costs its own crossings rather than the whole edge table.
class SpanScanner {
  public:
    // `active` and `crossings` are working storage, emptied here and kept by the caller so that
    // their capacity outlives the fill.
    SpanScanner(const std::vector<Edge>& edges, std::vector<std::size_t>& active,
                std::vector<Crossing>& crossings)
        : edges_(edges), active_(active), crossings_(crossings) {
        active_.clear();
    }

    // Calls span(x_begin, x_end) for every inside span at height y under the non-zero rule; y
    // never decreases from one call to the next.
    template <typename Span>
    void scan(float y, Span&& span) {
        while (next_ < edges_.size() && edges_[next_].y_top <= y) active_.push_back(next_++);
        std::erase_if(active_, [&](std::size_t i) { return edges_[i].y_bottom <= y; });
        crossings_.clear();
        for (std::size_t i : active_) {
            const Edge& e = edges_[i];
            float x = e.x_top + (y - e.y_top) * e.dxdy;
            // Only an overflowing slope gives NaN; such an edge has no place on the row.
            if (!std::isnan(x)) crossings_.push_back({x, e.dir});
        }
        sort_crossings(crossings_);
        int winding = 0;
        for (std::size_t i = 0; i + 1 < crossings_.size(); ++i) {
            winding += crossings_[i].dir;
            if (winding != 0) span(crossings_[i].x, crossings_[i + 1].x);
        }
    }

    // Whether a scan at any height up to y would see the active edges of the last scan.
    bool unchanged_through(float y) const {
        if (next_ < edges_.size() && edges_[next_].y_top <= y) return false;
        for (std::size_t i : active_)
            if (edges_[i].y_bottom <= y) return false;
        return true;
    }

    // Whether every active edge is vertical: its crossing is then the same at every height.
    bool all_vertical() const {
        for (std::size_t i : active_)
            if (edges_[i].dxdy != 0.0f) return false;
        return true;
    }

  private:
    const std::vector<Edge>& edges_;
    std::size_t next_ = 0;
    std::vector<std::size_t>& active_;
    std::vector<Crossing>& crossings_;
};

// The working storage of the fillers, one set per thread: text draws a fill per glyph, and
// allocating the lists afresh each time would cost more than the filling.
struct FillScratch {
    EdgeTable table;
    std::vector<std::size_t> active;
    std::vector<Crossing> crossings;
    std::vector<float> cover;
};

FillScratch& fill_scratch() {
    thread_local FillScratch scratch;
    return scratch;
}

// A run of whole pixels: the colour with the mark, or the colour added with the mark.
void write_solid(std::uint32_t* p, std::size_t n, std::uint32_t color, bool additive) {
    if (additive)
        add_span(p, n, color, kMarkBit);
    else
        fill_span(p, n, (color & 0xffffffu) | kMarkBit);
}

// Boxes up to this wide are filled by adding each span's coverage as it comes; wider ones keep
// lists of spans so that cells covered whole are written as runs, never summed.
constexpr std::size_t kNarrowCells = 64;

// Writes cells [a, b) of a row by their summed coverage. Full coverage is the colour itself, or
// a plain saturating add: no float arithmetic. The blend runs four cells to a vector, each lane
// doing `coverage_word`'s operations in its order.
void write_cells(std::uint32_t* row, const float* cover, std::size_t a, std::size_t b,
                 std::uint32_t color, bool additive) {
    const std::uint32_t solid = (color & 0xffffffu) | kMarkBit;
    if (additive) {
        for (std::size_t i = a; i < b; ++i) {
            const float c = cover[i];
            if (!(c > 0.0f)) continue;
            row[i] = c < 1.0f ? coverage_word(row[i], color, c, true)
                              : add_word(row[i], color) | kMarkBit;
        }
        return;
    }
    using VF = simd::VecF<4>;
    using VU = simd::VecU<4>;
    const VF red = simd::splat<VF>(static_cast<float>((color >> 16) & 0xff));
    const VF green = simd::splat<VF>(static_cast<float>((color >> 8) & 0xff));
    const VF blue = simd::splat<VF>(static_cast<float>(color & 0xff));
    const VF zero{}, one = simd::splat<VF>(1.0f);
    const auto blend = [&](VF c, VU dst) {
        const VF keep = one - c;
        const auto mix = [&](VF C, int shift) {
            const VF D = simd::byte_at<4>(dst, shift);
            return VU(simd::channels_u8<4>(D * keep + C * c)) << shift;
        };
        VU out = mix(red, 16) | mix(green, 8) | mix(blue, 0) | kMarkBit;
        out = c >= one ? simd::splat<VU>(solid) : out;
        return c > zero ? out : dst;
    };
    std::size_t i = a;
    for (; i + 4 <= b; i += 4)
        simd::store(row + i, blend(simd::load<VF>(cover + i), simd::load<VU>(row + i)));
    if (i < b) {  // the last one to three cells, in lanes of their own
        VF c{};
        VU dst{};
        const std::size_t n = b - i;  // lane by lane: a loop here would become a memcpy call
        c[0] = cover[i], dst[0] = row[i];
        if (n > 1) c[1] = cover[i + 1], dst[1] = row[i + 1];
        if (n > 2) c[2] = cover[i + 2], dst[2] = row[i + 2];
        const VU out = blend(c, dst);
        row[i] = out[0];
        if (n > 1) row[i + 1] = out[1];
        if (n > 2) row[i + 2] = out[2];
    }
}

// write_cells, then the sums of cells [a, b) back to 0.
void write_covered(std::uint32_t* row, float* cover, std::size_t a, std::size_t b,
                   std::uint32_t color, bool additive) {
    if (a >= b) return;
    write_cells(row, cover, a, b, color, additive);
    std::fill(cover + a, cover + b, 0.0f);
}

// One span of a sample line in the cells of the box: its ends K < W and the cells it touches.
struct CellSpan {
    float K, W;
    std::size_t first, last;
};

// Cells [begin, end) of the box.
struct Cells {
    std::size_t begin, end;
};

// out = the cells in both sorted, disjoint lists.
void intersect(const std::vector<Cells>& a, const std::vector<Cells>& b, std::vector<Cells>& out) {
    out.clear();
    for (std::size_t i = 0, k = 0; i < a.size() && k < b.size();) {
        const std::size_t lo = std::max(a[i].begin, b[k].begin);
        const std::size_t hi = std::min(a[i].end, b[k].end);
        if (lo < hi) out.push_back({lo, hi});
        if (a[i].end < b[k].end)
            ++i;
        else
            ++k;
    }
}

// Calls run(a, b) for the parts of [begin, end) outside the sorted, disjoint `cells`.
template <typename Run>
void outside(const std::vector<Cells>& cells, std::size_t begin, std::size_t end, Run&& run) {
    for (const Cells& c : cells) {
        if (c.end <= begin) continue;
        if (c.begin >= end) break;
        if (begin < c.begin) run(begin, c.begin);
        begin = c.end;
    }
    if (begin < end) run(begin, end);
}

// One row of the anti-aliased filler: the spans of its four sample lines in the cells of the
// polygon's box, the cells they cover whole, and the coverage sums of the others.
class CoverageRow {
  public:
    // `cover` holds at least `cells` zeros and is left so.
    CoverageRow(std::size_t cells, float left, std::vector<float>& cover)
        : n_(cells), nf_(static_cast<float>(cells)), left_(left), cover_(cover) {}

    // The spans of row j. Between rows whose active edges are all vertical and unchanged (the
    // sides of an upright rectangle), every sample line has the same spans: they are kept.
    void scan(SpanScanner& scanner, float j) {
        const auto sample = [&](int k) { return j + (static_cast<float>(k) + 0.5f) * 0.25f; };
        if (steady_ && scanner.unchanged_through(sample(3))) return;
        for (int k = 0; k < 4; ++k) {
            lines_[k].clear();
            if (k > 0 && steady_) {
                lines_[k] = lines_[0];
                continue;
            }
            scanner.scan(sample(k), [&](float xa, float xb) {
                const float K = std::max(xa - left_, 0.0f);
                const float W = std::min(xb - left_, nf_);
                if (!(K < W)) return;
                const auto first = static_cast<std::size_t>(K);  // K >= 0: truncation is floor
                const auto last = static_cast<std::size_t>(std::min(std::ceil(W), nf_)) - 1;
                lines_[k].push_back({K, W, first, last});
            });
            if (k == 0) steady_ = scanner.all_vertical() && scanner.unchanged_through(sample(3));
        }
        // Cells strictly inside a span on all four sample lines: a quarter from each line, so
        // exactly 1, the colour itself. They are written whole and never summed.
        if (lines_[0].size() == 1 && lines_[1].size() == 1 && lines_[2].size() == 1 &&
            lines_[3].size() == 1) {  // a convex row: one span per line
            std::size_t lo = 0, hi = n_;
            for (const auto& line : lines_)
                lo = std::max(lo, line[0].first + 1), hi = std::min(hi, line[0].last);
            full_.clear();
            if (lo < hi) full_.push_back({lo, hi});
            return;
        }
        for (int k = 0; k < 4; ++k) {
            inner_.clear();
            for (const CellSpan& c : lines_[k])
                if (c.last > c.first + 1) inner_.push_back({c.first + 1, c.last});
            if (k == 0) {
                full_.swap(inner_);
                continue;
            }
            intersect(full_, inner_, both_);
            full_.swap(both_);
        }
    }

    // Writes the row's cells into `row` (its box's first pixel): whole cells as spans, the others
    // by their coverage summed line by line in the order of the spans.
    void write(std::uint32_t* row, std::uint32_t color, bool additive) {
        std::size_t lo = n_, hi = 0;  // cells touched, [lo, hi)
        for (const std::vector<CellSpan>& line : lines_)
            for (const CellSpan& c : line) {
                lo = std::min(lo, c.first);
                hi = std::max(hi, c.last + 1);
                if (c.first == c.last) {
                    cover_[c.first] += (c.W - c.K) * 0.25f;
                    continue;
                }
                cover_[c.first] += (static_cast<float>(c.first) + 1.0f - c.K) * 0.25f;
                outside(full_, c.first + 1, c.last, [&](std::size_t a, std::size_t b) {
                    for (std::size_t i = a; i < b; ++i) cover_[i] += 0.25f;
                });
                cover_[c.last] += (c.W - static_cast<float>(c.last)) * 0.25f;
            }
        for (const Cells& f : full_) write_solid(row + f.begin, f.end - f.begin, color, additive);
        outside(full_, lo, hi, [&](std::size_t a, std::size_t b) {
            write_covered(row, cover_.data(), a, b, color, additive);
        });
    }

  private:
    std::size_t n_;
    float nf_, left_;
    std::vector<float>& cover_;                   // summed coverage, 0 between rows
    std::array<std::vector<CellSpan>, 4> lines_;  // the spans of each sample line
    std::vector<Cells> full_, inner_, both_;      // cells covered whole, and scratch
    bool steady_ = false;  // every active edge vertical and unchanged since the last scan
};

// The rows of a narrow box (a glyph): each span of each sample line adds its coverage to the
// cells as it comes, then row(r, sums, lo, hi) takes row r's cells touched, [lo, hi), and sets
// their sums back to 0; no lists of spans or of whole cells. `cover` holds at least `cells` zeros
// and is left so.
template <typename Row>
void fill_narrow_rows(std::size_t rows, std::int64_t top, std::size_t cells, float left,
                      SpanScanner& scanner, std::vector<float>& cover, Row&& row) {
    const float nf = static_cast<float>(cells);
    float* c = cover.data();
    for (std::size_t r = 0; r < rows; ++r) {
        const float j = static_cast<float>(top + static_cast<std::int64_t>(r));
        std::size_t lo = cells, hi = 0;  // cells touched, [lo, hi)
        for (int k = 0; k < 4; ++k)
            scanner.scan(j + (static_cast<float>(k) + 0.5f) * 0.25f, [&](float xa, float xb) {
                const float K = std::max(xa - left, 0.0f);
                const float W = std::min(xb - left, nf);
                if (!(K < W)) return;
                const auto first = static_cast<std::size_t>(K);  // K >= 0: truncation is floor
                const auto last = static_cast<std::size_t>(std::min(std::ceil(W), nf)) - 1;
                lo = std::min(lo, first);
                hi = std::max(hi, last + 1);
                if (first == last) {
                    c[first] += (W - K) * 0.25f;
                    return;
                }
                c[first] += (static_cast<float>(first) + 1.0f - K) * 0.25f;
                for (std::size_t i = first + 1; i < last; ++i) c[i] += 0.25f;
                c[last] += (W - static_cast<float>(last)) * 0.25f;
            });
        row(r, c, lo, hi);
    }
}

// The filler's box: the edges' bounding box in whole pixels, cut to the buffer.
struct Box {
    std::int64_t left, top, right, bottom;
};

Box fill_box(const EdgeTable& t, std::size_t width, std::size_t height) {
    return {
        std::max<std::int64_t>(0, floor_sat<std::int64_t>(t.min_x)),
        std::max<std::int64_t>(0, floor_sat<std::int64_t>(t.min_y)),
        std::min(trunc_sat<std::int64_t>(std::ceil(t.max_x)), static_cast<std::int64_t>(width)),
        std::min(trunc_sat<std::int64_t>(std::ceil(t.max_y)), static_cast<std::int64_t>(height))};
}

}  // namespace

void fb_fill_polygon(std::span<std::uint32_t> pixels, std::size_t width, std::size_t height,
                     std::uint32_t color, bool additive, std::span<const Contour> contours) {
    if (!buffer_ok(pixels, width, height)) return;
    FillScratch& scratch = fill_scratch();
    const EdgeTable& t = scratch.table;
    build_edge_table(contours, scratch.table);
    if (t.edges.empty()) return;
    const auto w = static_cast<std::int64_t>(width);
    const std::int64_t top = std::max<std::int64_t>(0, floor_sat<std::int64_t>(t.min_y));
    const std::int64_t bottom =
        std::min(trunc_sat<std::int64_t>(std::ceil(t.max_y)), static_cast<std::int64_t>(height));
    SpanScanner scanner(t.edges, scratch.active, scratch.crossings);
    for (std::int64_t j = top; j < bottom; ++j) {
        std::uint32_t* row = pixels.data() + j * w;
        scanner.scan(static_cast<float>(j) + 0.5f, [&](float xa, float xb) {
            const std::int64_t from = std::max<std::int64_t>(0, round_sat<std::int64_t>(xa));
            const std::int64_t to = std::min(round_sat<std::int64_t>(xb), w);
            if (from < to)
                write_solid(row + from, static_cast<std::size_t>(to - from), color, additive);
        });
    }
}

void fb_fill_polygon_aa(std::span<std::uint32_t> pixels, std::size_t width, std::size_t height,
                        std::uint32_t color, bool additive, std::span<const Contour> contours) {
    if (!buffer_ok(pixels, width, height)) return;
    FillScratch& scratch = fill_scratch();
    const EdgeTable& t = scratch.table;
    build_edge_table(contours, scratch.table);
    if (t.edges.empty()) return;
    const auto [left, top, right, bottom] = fill_box(t, width, height);
    if (left >= right || top >= bottom) return;
    const auto cells = static_cast<std::size_t>(right - left);
    if (scratch.cover.size() < cells) scratch.cover.resize(cells, 0.0f);
    SpanScanner scanner(t.edges, scratch.active, scratch.crossings);
    if (cells <= kNarrowCells) {
        std::uint32_t* first_row = pixels.data() + top * static_cast<std::int64_t>(width) + left;
        fill_narrow_rows(static_cast<std::size_t>(bottom - top), top, cells,
                         static_cast<float>(left), scanner, scratch.cover,
                         [&](std::size_t r, float* c, std::size_t lo, std::size_t hi) {
                             write_covered(first_row + r * width, c, lo, hi, color, additive);
                         });
        return;
    }
    CoverageRow row(cells, static_cast<float>(left), scratch.cover);
    for (std::int64_t j = top; j < bottom; ++j) {
        row.scan(scanner, static_cast<float>(j));
        row.write(pixels.data() + j * static_cast<std::int64_t>(width) + left, color, additive);
    }
}

namespace {

// The largest box side, in pixels, whose masks are kept.
constexpr double kMaskSide = 64.0;

// The exponent e of [2^e, 2^(e+1)) when [lo, hi] lies inside such a range at or above 1 and below
// 2^20, else -1. Across such a range floats are evenly spaced, by an even fraction of a pixel.
int shared_range(double lo, double hi) {
    if (!(lo >= 1.0) || !(hi < 1048576.0)) return -1;
    const int e = std::ilogb(lo);
    return std::ilogb(hi) == e ? e : -1;
}

// The key of a shape into `key`, and the whole pixels (ox, oy) its points were moved by; false
// when the shape's masks are not kept. A difference of two moved coordinates rounds as the
// unmoved one did, since it is the same number; what the filler rounds at a place is the
// crossings along a row, which come out the same after a move only within one evenly spaced
// range. A shape across two such ranges is keyed by its points where they are, for the same
// shape at the same place.
bool mask_key(std::span<const Contour> contours, std::size_t width, std::size_t height,
              std::vector<std::uint32_t>& key, float& ox, float& oy) {
    float fx0 = std::numeric_limits<float>::infinity(), fy0 = fx0, fx1 = -fx0, fy1 = -fx0;
    std::size_t points = 0;
    for (const Contour& c : contours) {
        for (const Point2& p : c) {
            if (!finite(p)) return false;
            fx0 = std::min(fx0, p[0]), fx1 = std::max(fx1, p[0]);
            fy0 = std::min(fy0, p[1]), fy1 = std::max(fy1, p[1]);
        }
        points += c.size();
    }
    if (points == 0) return false;  // nothing to fill
    const double min_x = fx0, max_x = fx1, min_y = fy0, max_y = fy1;
    if (!(max_x - min_x <= kMaskSide - 2.0) || !(max_y - min_y <= kMaskSide - 2.0)) return false;
    if (!(min_x >= 0.0) || !(min_y >= 0.0) || std::ceil(max_x) > static_cast<double>(width) ||
        std::ceil(max_y) > static_cast<double>(height))
        return false;
    // Below 2^20 the sample heights, whole rows and quarters, are exact wherever they are.
    const int ex = max_y + 1.0 < 1048576.0 ? shared_range(min_x - 1.0, max_x + 1.0) : -1;
    const bool moves = ex >= 0;
    ox = moves ? std::floor(fx0) : 0.0f;
    oy = moves ? std::floor(fy0) : 0.0f;
    key.resize(2 + contours.size() + 2 * points);
    std::uint32_t* k = key.data();
    *k++ = moves ? static_cast<std::uint32_t>(ex) : 0xffffffffu;
    *k++ = static_cast<std::uint32_t>(contours.size());
    for (const Contour& c : contours) *k++ = static_cast<std::uint32_t>(c.size());
    for (const Contour& c : contours)
        for (const Point2& p : c) {
            // Exact: a coordinate of at least the corner's whole pixel, below 2^20.
            *k++ = std::bit_cast<std::uint32_t>(p[0] - ox);
            *k++ = std::bit_cast<std::uint32_t>(p[1] - oy);
        }
    return true;
}

std::uint64_t key_hash(const std::vector<std::uint32_t>& key) {
    std::uint64_t h = 0x9e3779b97f4a7c15u ^ key.size();
    std::size_t i = 0;
    for (; i + 2 <= key.size(); i += 2)
        h = (h ^ (std::uint64_t{key[i]} << 32 | key[i + 1])) * 0xff51afd7ed558ccdu +
            0x632be59bd9b4e019u;
    if (i < key.size()) h = (h ^ key[i]) * 0xff51afd7ed558ccdu;
    h ^= h >> 33;  // the final mix of MurmurHash3: every bit reaches the low ones
    h *= 0xc4ceb9fe1a85ec53u;
    return h ^ (h >> 33);
}

}  // namespace

bool CoverageCache::seen_before(std::uint64_t hash) {
    if (seen_.empty() || seen_count_ >= kSeen / 2) {
        seen_.assign(kSeen, 0);
        seen_count_ = 0;
    }
    if (hash == 0) hash = 1;  // 0 marks an empty slot
    for (std::size_t i = hash % kSeen;; i = (i + 1) % kSeen) {
        if (seen_[i] == hash) return true;
        if (seen_[i] == 0) {
            seen_[i] = hash;
            ++seen_count_;
            return false;
        }
    }
}

void fb_fill_polygon_aa_cached(CoverageCache& cache, std::span<std::uint32_t> pixels,
                               std::size_t width, std::size_t height, std::uint32_t color,
                               std::span<const Contour> contours) {
    if (!buffer_ok(pixels, width, height)) return;
    float ox = 0.0f, oy = 0.0f;
    if (cache.max_bytes_ == 0 || !mask_key(contours, width, height, cache.key_, ox, oy)) {
        fb_fill_polygon_aa(pixels, width, height, color, false, contours);
        return;
    }
    const auto x0 = static_cast<std::int64_t>(ox), y0 = static_cast<std::int64_t>(oy);
    const std::uint64_t hash = key_hash(cache.key_);
    // A shape is kept from its second fill on: text that never comes back at the same place
    // within its pixels (scrolled by fractions of a pixel) costs no more than its key. (A kept
    // shape whose note was emptied with the others is filled once more before it is found.)
    if (!cache.seen_before(hash)) {
        fb_fill_polygon_aa(pixels, width, height, color, false, contours);
        return;
    }
    auto found = cache.masks_.find(hash);
    if (found == cache.masks_.end() || found->second.key != cache.key_) {
        // The fill itself, its rows' sums kept as they are written.
        CoverageCache::Mask mask;
        mask.key = cache.key_;
        FillScratch& scratch = fill_scratch();
        const EdgeTable& t = scratch.table;
        build_edge_table(contours, scratch.table);
        const auto [left, top, right, bottom] = fill_box(t, width, height);
        if (!t.edges.empty() && left < right && top < bottom) {
            const auto cells = static_cast<std::size_t>(right - left);
            if (scratch.cover.size() < cells) scratch.cover.resize(cells, 0.0f);
            mask.dx = left - x0;
            mask.dy = top - y0;
            const auto rows = static_cast<std::size_t>(bottom - top);
            mask.cells.reserve(2 * rows);
            mask.cover.reserve(rows * cells);
            SpanScanner scanner(t.edges, scratch.active, scratch.crossings);
            std::uint32_t* first_row =
                pixels.data() + top * static_cast<std::int64_t>(width) + left;
            fill_narrow_rows(rows, top, cells, static_cast<float>(left), scanner, scratch.cover,
                             [&](std::size_t r, float* c, std::size_t lo, std::size_t hi) {
                                 if (hi < lo) hi = lo;
                                 mask.cells.push_back(static_cast<std::uint8_t>(lo));
                                 mask.cells.push_back(static_cast<std::uint8_t>(hi));
                                 mask.cover.insert(mask.cover.end(), c + lo, c + hi);
                                 write_covered(first_row + r * width, c, lo, hi, color, false);
                             });
        }
        const std::size_t bytes =
            128 + 4 * (mask.key.capacity() + mask.cover.capacity()) + mask.cells.capacity();
        if (cache.bytes_ + bytes > cache.max_bytes_) {
            cache.masks_.clear();
            cache.bytes_ = 0;
        }
        if (bytes <= cache.max_bytes_) {
            cache.masks_.insert_or_assign(hash, std::move(mask));
            cache.bytes_ += bytes;
        }
        return;
    }
    ++cache.hits_;
    const CoverageCache::Mask& mask = found->second;
    const std::size_t rows = mask.cells.size() / 2;
    std::uint32_t* first_row =
        pixels.data() + (y0 + mask.dy) * static_cast<std::int64_t>(width) + (x0 + mask.dx);
    const float* c = mask.cover.data();
    for (std::size_t r = 0; r < rows; ++r) {
        const std::size_t lo = mask.cells[2 * r], hi = mask.cells[2 * r + 1];
        write_cells(first_row + r * width + lo, c, 0, hi - lo, color, false);
        c += hi - lo;
    }
}

}  // namespace zunt::canvas
