#include "outline_merge.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace zunt::fonts {
namespace {

OutlineSegment L(float x, float y) {
    return {SegmentKind::Line, {{{x, y}}}};
}
OutlineSegment Q(float cx, float cy, float x, float y) {
    return {SegmentKind::Quad, {{{cx, cy}, {x, y}}}};
}

TEST(MergeCollinear, Cases) {
    // Turns whose sine lies just above and just below the limit of 0.002.
    const float s = 0.0021f, c = std::sqrt(1 - s * s);
    const float just_below = 0.0019f, cb = std::sqrt(1 - just_below * just_below);
    const struct {
        const char* what;
        std::vector<OutlineSegment> in;
        std::vector<OutlineSegment> want;
    } cases[] = {
        {"a side drawn in three pieces", {L(1, 0), L(2, 0), L(3, 0), L(3, 1)}, {L(3, 0), L(3, 1)}},
        {"a turn of sine 0.0021 stays", {L(1, 0), L(1 + c, s)}, {L(1, 0), L(1 + c, s)}},
        {"a turn of sine 0.0019 merges", {L(1, 0), L(1 + cb, just_below)}, {L(1 + cb, just_below)}},
        {"turning back stays", {L(2, 0), L(1, 0)}, {L(2, 0), L(1, 0)}},
        {"a zero-length line stays", {L(1, 0), L(1, 0), L(2, 0)}, {L(1, 0), L(1, 0), L(2, 0)}},
        {"a curve ends the run",
         {L(1, 0), Q(1.5f, 0, 2, 0), L(3, 0), L(4, 0)},
         {L(1, 0), Q(1.5f, 0, 2, 0), L(4, 0)}},
        {"a curve first", {Q(0.5f, 1, 1, 0), L(2, 0)}, {Q(0.5f, 1, 1, 0), L(2, 0)}},
        {"empty", {}, {}},
    };
    for (const auto& k : cases) EXPECT_EQ(merge_collinear({0, 0}, k.in), k.want) << k.what;
}

TEST(MergeCollinear, MeasuresTheWholeMergedLine) {
    // Each piece turns by less than the limit, but against the first piece's start the bend grows:
    // only the pieces that stay within the limit of the whole merged line join it.
    const std::vector<OutlineSegment> in = {L(1, 0), L(2, 0.0015f), L(3, 0.0045f)};
    EXPECT_EQ(merge_collinear({0, 0}, in),
              (std::vector<OutlineSegment>{L(2, 0.0015f), L(3, 0.0045f)}));
}

}  // namespace
}  // namespace zunt::fonts
