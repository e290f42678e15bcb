// The easing curves at fixed times against the textbook forms of each curve (worked out apart
// from the code, in double precision), and the name rule.
#include "zunt/physics/easing.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

namespace zunt::physics {
namespace {

// Checks curve evaluation against a table of expected values, then the handling of times outside
// 0..1, then the name lookup. Each table row pairs a curve with five results, which the first test
// walks in step with its own list of times. The second test needs no expected values, as it
// compares the evaluator with itself at the ends of the range. The tests share no mutable state
// and can run in any order.
struct CurveRow {
    EaseCurve curve;
    std::array<float, 5> at;  // at t = 0, 0.25, 0.5, 1 and 2
};

// clang-format off
constexpr CurveRow kCurves[] = {
    {EaseCurve::Linear, {0.0f, 0.25f, 0.5f, 1.0f, 1.0f}},
    {EaseCurve::Step, {0.0f, 0.0f, 0.0f, 1.0f, 1.0f}},
    {EaseCurve::QuadIn, {0.0f, 0.0625f, 0.25f, 1.0f, 1.0f}},
    {EaseCurve::QuadOut, {0.0f, 0.4375f, 0.75f, 1.0f, 1.0f}},
    {EaseCurve::QuadInOut, {0.0f, 0.125f, 0.5f, 1.0f, 1.0f}},
    {EaseCurve::CubicIn, {0.0f, 0.015625f, 0.125f, 1.0f, 1.0f}},
    {EaseCurve::CubicOut, {0.0f, 0.578125f, 0.875f, 1.0f, 1.0f}},
    {EaseCurve::CubicInOut, {0.0f, 0.0625f, 0.5f, 1.0f, 1.0f}},
    {EaseCurve::SineIn, {0.0f, 0.07612047f, 0.2928932f, 1.0f, 1.0f}},
    {EaseCurve::SineOut, {0.0f, 0.3826834f, 0.7071068f, 1.0f, 1.0f}},
    {EaseCurve::SineInOut, {0.0f, 0.1464466f, 0.5f, 1.0f, 1.0f}},
    {EaseCurve::ExpoIn, {0.0f, 0.005524272f, 0.03125f, 1.0f, 1.0f}},
    {EaseCurve::ExpoOut, {0.0f, 0.8232233f, 0.96875f, 1.0f, 1.0f}},
    {EaseCurve::ExpoInOut, {0.0f, 0.015625f, 0.5f, 1.0f, 1.0f}},
    {EaseCurve::ElasticIn, {0.0f, -0.005524272f, -0.015625f, 1.0f, 1.0f}},
    {EaseCurve::ElasticOut, {0.0f, 0.9116117f, 1.015625f, 1.0f, 1.0f}},
    {EaseCurve::BackIn, {0.0f, -0.06413656f, -0.0876975f, 1.0f, 1.0f}},
    {EaseCurve::BackOut, {0.0f, 0.8174097f, 1.087697f, 1.0f, 1.0f}},
    {EaseCurve::BackInOut, {0.0f, -0.09968184f, 0.5f, 1.0f, 1.0f}},
    {EaseCurve::BounceIn, {0.0f, 0.02734375f, 0.234375f, 1.0f, 1.0f}},
    {EaseCurve::BounceOut, {0.0f, 0.4726562f, 0.765625f, 1.0f, 1.0f}},
};
// clang-format on

TEST(Easing, EveryCurveAtFixedTimes) {
    // Raising the curve count without adding a row here stops the build.
    static_assert(std::size(kCurves) == kEaseCurveCount);
    // The order must match the columns of CurveRow::at, since both are read with the same index.
    // The last time, 2, is clamped, so its column repeats the one for 1.
    constexpr float kTimes[] = {0.0f, 0.25f, 0.5f, 1.0f, 2.0f};
    for (const CurveRow& row : kCurves)
        for (std::size_t i = 0; i < std::size(kTimes); ++i)
            EXPECT_NEAR(ease_eval(row.curve, kTimes[i]), row.at[i], 2e-6f)
                << "curve " << int(row.curve) << " at t " << kTimes[i];
}

TEST(Easing, TimesOutsideTheUnitAreClampedFirst) {
    // The cast relies on the enum values running from 0 to kEaseCurveCount - 1 without gaps.
    for (int c = 0; c < kEaseCurveCount; ++c) {
        const auto curve = static_cast<EaseCurve>(c);
        // Exact equality is fair here, unlike in the table test, because after clamping both calls
        // evaluate the same float.
        EXPECT_EQ(ease_eval(curve, 1.5f), ease_eval(curve, 1.0f)) << c;
        EXPECT_EQ(ease_eval(curve, -3.0f), ease_eval(curve, 0.0f)) << c;
        // NaN never equals anything, so this would fail if NaN reached a formula and came out
        // again.
        EXPECT_EQ(ease_eval(curve, std::numeric_limits<float>::quiet_NaN()),
                  ease_eval(curve, 0.0f))
            << c;
    }
    // Just below 1 the step must still be 0; a rounded comparison would jump too early.
    EXPECT_EQ(ease_eval(EaseCurve::Step, 0.9999f), 0.0f);
}

TEST(Easing, NamesAreMatchedWithoutTheirPunctuation) {
    struct Row {
        const char* lowered;
        EaseCurve want;
    };
    // Besides punctuation, the rows cover aliases and the fallback to Linear. "QuadIn" misses
    // because capitals are kept but not folded, "quadinquadinquadin" has 18 letters and overflows
    // the 16-character key, and "quadïn" loses its non-ASCII letter and is looked up as "quadn".
    constexpr Row kRows[] = {
        {"quadin", EaseCurve::QuadIn},       {"quad_in", EaseCurve::QuadIn},
        {"quad-in", EaseCurve::QuadIn},      {"quad in", EaseCurve::QuadIn},
        {"  q.u.a.d.i.n  ", EaseCurve::QuadIn}, {"smooth", EaseCurve::CubicInOut},
        {"cubic_in_out", EaseCurve::CubicInOut}, {"elastic", EaseCurve::ElasticOut},
        {"overshoot", EaseCurve::BackOut},   {"bounce", EaseCurve::BounceOut},
        {"bounce_in", EaseCurve::BounceIn},  {"step", EaseCurve::Step},
        {"", EaseCurve::Linear},             {"elasticinout", EaseCurve::Linear},
        {"bounceinout", EaseCurve::Linear},  {"QuadIn", EaseCurve::Linear},  // not lowered
        {"quadinquadinquadin", EaseCurve::Linear}, {"quadïn", EaseCurve::Linear},
    };
    for (const Row& r : kRows) EXPECT_EQ(ease_curve_from_lowered(r.lowered), r.want) << r.lowered;
}

}  // namespace
}  // namespace zunt::physics
