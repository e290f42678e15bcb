// A track's notes for the sheet, and the clef and room of a staff.

#include "notation/sheet_notes.hpp"

#include <algorithm>
#include <cmath>
#include <compare>

namespace zunt::daw {

namespace {

constexpr int kMaxPasses = 512;
constexpr double kSheetShortestNote = 0.05;

// A note starting at or past the visible length is dropped and an overhanging one is cut: start
// 3.5, length 2, visible 4 ends at 4. The 0.05 minimum wins over the cut, so a note at 3.98 ends
// at 4.03.
void add_clip_notes(std::vector<SheetNote>& out, const NoteList& notes, double at, double visible) {
    for (const Note& n : notes) {
        if (!(n.start < visible)) continue;
        const double start = at + n.start;
        const double end =
            start + std::max(std::min(n.length, visible - n.start), kSheetShortestNote);
        out.push_back({start, end, n.velocity, n.key});
    }
}

// Steps of drum keys 35..59; every other key stands at 7.
constexpr std::int32_t kDrumStep[25] = {1, 1,  5, 5, 7,  5, 4, 9,  4, 9,  4, 9, 4,
                                        4, 10, 4, 8, 10, 8, 7, 10, 8, 10, 7, 8};

// Zero up to step 1, then 4.75 a step: step 8 needs 33.25.
double room_above(std::int32_t s) {
    const double d = static_cast<double>(s);
    return std::max({0.0, 4.75 * d - 4.75, 4.75 * d - 28.5});
}

double room_below(std::int32_t s) {
    const double d = static_cast<double>(s);
    return std::max({0.0, 33.25 - 4.75 * d, 9.5 - 4.75 * d});
}

}  // namespace

std::vector<SheetNote> collect_sheet_notes(std::span<const Clip> clips) {
    std::vector<SheetNote> out;
    for (const Clip& clip : clips) {
        const auto* content = std::get_if<NoteContent>(&clip.content);
        if (!content) continue;
        const double len = clip.length;
        const double period = clip.loop_length;
        // The lower bound on the period prevents a division by zero. Length 10 with period 4 gives
        // passes of 4, 4 and 2.
        if (period >= 0.25 && len > period) {
            const double passes = std::min(std::ceil(len / period), double{kMaxPasses});
            const int n = static_cast<int>(passes);
            for (int j = 0; j < n; ++j) {
                const double visible = std::min(period, len - j * period);
                add_clip_notes(out, content->notes, clip.start + j * period, visible);
            }
        } else {
            add_clip_notes(out, content->notes, clip.start, len);
        }
    }
    if (out.size() >= 2)
        std::stable_sort(out.begin(), out.end(), [](const SheetNote& a, const SheetNote& b) {
            // strong_order ranks every double, NaN included, which keeps the comparison valid for
            // the sort.
            const auto c = std::strong_order(a.start, b.start);
            return c != 0 ? c < 0 : a.key < b.key;
        });
    return out;
}

std::int32_t staff_step(std::uint8_t key, std::uint8_t clef) {
    // The bass offset is 12 smaller, so a key stands 12 steps higher on that staff than on the
    // treble one.
    const std::int32_t r = clef == kClefBass ? 25 : 37;
    return 7 * (key / 12) + kPitchStep[key % 12] - r;
}

std::int32_t percussion_step(std::uint8_t key) {
    return key >= 35 && key <= 59 ? kDrumStep[key - 35] : 7;
}

StaffPlan plan_staff(std::span<const SheetNote> part, std::span<const SheetNote> system,
                     bool drums) {
    StaffPlan plan;
    if (drums) {
        plan.clef = kClefPercussion;
    } else if (part.empty()) {
        plan.clef = kClefBass;
    } else {
        std::uint8_t hi = 0, lo = 127;
        for (const SheetNote& n : part) hi = std::max(hi, n.key), lo = std::min(lo, n.key);
        // Keys 55 to 72 need only a treble staff; 48 to 72 passes both limits and becomes a grand
        // staff.
        if (hi <= 61) {
            plan.clef = kClefBass;
        } else if (lo <= 54) {
            plan.clef = kClefTreble;
            plan.grand = true;
            plan.split = 60;
        } else {
            plan.clef = kClefTreble;
        }
    }
    if (plan.grand) {
        double at = 0, bt = 0, ab = 0, bb = 0;
        for (const SheetNote& n : system) {
            if (n.key >= 60) {
                const std::int32_t s = staff_step(n.key, kClefTreble);
                at = std::max(at, room_above(s)), bt = std::max(bt, room_below(s));
            } else {
                const std::int32_t s = staff_step(n.key, kClefBass);
                ab = std::max(ab, room_above(s)), bb = std::max(bb, room_below(s));
            }
        }
        plan.above = std::max(at + 11.4, 24.7);
        plan.below = std::max(bb + 7.6, 28.5);
        // The gap holds what hangs below the treble staff plus what rises above the bass staff.
        plan.gap = std::max(bt + ab + 15.2, 47.5);
        return plan;
    }
    double a = 0, b = 0;
    for (const SheetNote& n : system) {
        const std::int32_t s = drums ? percussion_step(n.key) : staff_step(n.key, plan.clef);
        a = std::max(a, room_above(s)), b = std::max(b, room_below(s));
    }
    plan.above = std::max(a + 11.4, 24.7);
    plan.below = std::max(b + 7.6, 28.5);
    return plan;
}

}  // namespace zunt::daw
