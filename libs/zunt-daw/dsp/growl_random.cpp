// The growl's patch randomiser: a seeded xorshift draws one of ten styles (wobble, talk, sync,
// gated, chord lead, pad, pluck, drop, FM, vowel) and fills the vector from the defaults. The order
// of the draws is part of the result: the same seed gives the same patch on every build.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "growl.hpp"

namespace zunt::daw::dsp {

namespace {

// Modulation sources and destinations, as the amount names order them.
enum GrowlSrc : std::size_t { kSrcL1, kSrcL2, kSrcL3, kSrcL4, kSrcEnv, kSrcVel, kSrcWhl };
// A destination's value is its column in the amount grid. A cell at 0.5 means no modulation, lower
// values pull the destination down and higher values push it up.
enum GrowlDst : std::size_t {
    kDstP,
    kDstW,
    kDstF,
    kDstC,
    kDstQ,
    kDstV,
    kDstD,
    kDstA,
    kDstN,
    kDstR
};

// Cells lie row by row, ten to a source: kSrcL1 with kDstC gives Amounts + 3, kSrcWhl with kDstC
// gives Amounts + 63. A destination of 10 would land on the next source's first cell.
constexpr std::size_t growl_amount(std::size_t source, std::size_t dest) {
    return Gp::Amounts + 10 * source + dest;
}

// The whole state is one 32-bit word that each draw advances, so a value depends on the seed and
// on the number of draws before it. Adding, removing or moving a draw changes what is drawn after
// it.
class GrowlDraws {
  public:
    // The arithmetic wraps modulo 2^32. The multiplier is odd, so exactly one seed lands on 0,
    // where a xorshift would stay for good; that seed starts at 1 instead. Six steps are thrown
    // away before the first value is used.
    explicit GrowlDraws(std::uint32_t seed) : x_(seed * 0x9E3779B1u + 0x9E3779B9u) {
        if (x_ == 0) x_ = 1;
        for (int i = 0; i < 6; ++i) step();
    }

    std::uint32_t step() {
        x_ ^= x_ << 13;
        x_ ^= x_ >> 17;
        x_ ^= x_ << 5;
        return x_;
    }

    float u() {
        // The factor is 2^-32, so w runs from -1 to 1 and the result from 0 to 1. Both ends can
        // occur, because a state near 2^32 rounds up to 2^32 as a float. Simplifying the
        // arithmetic could change the rounding and with it the patch.
        const float w = static_cast<float>(step()) * 2.3283064e-10f * 2.0f - 1.0f;
        return (w + 1.0f) * 0.5f;
    }

    std::size_t pick(std::size_t n) {
        const float f = std::floor(static_cast<float>(n) * u());
        // With n = 5 a draw of 0.5 gives floor(2.5) = 2. A draw of exactly 1 would give n, which
        // the min brings back to n - 1.
        return std::min(f > 0 ? static_cast<std::size_t>(f) : 0, n - 1);
    }

    // a + b·u of one draw.
    float span(float a, float b) { return a + b * u(); }

  private:
    std::uint32_t x_;
};

// Lane k (0..3): length index, loop, trig, int and one of the nine step shapes.
void growl_fill_lane(GrowlParams& p, GrowlDraws& r, std::size_t k, std::size_t length, bool loop,
                     bool trig, float intensity, std::size_t shape) {
    // A lane takes 20 floats, four settings and then 16 steps, so lane 1 starts at Lanes + 20 and
    // its steps at Lanes + 24. Length index 2 is stored as 0.4.
    const std::size_t base = Gp::Lanes + 20 * k;
    p[base + LaneEntry::Len] = static_cast<float>(length) / 5.0f;
    p[base + LaneEntry::Int] = intensity;
    p[base + LaneEntry::Loop] = loop ? 1.0f : 0.0f;
    p[base + LaneEntry::Trig] = trig ? 1.0f : 0.0f;
    float* steps = p.data() + base + LaneEntry::Steps;
    constexpr float kGrowlLanePattern[8] = {0, 1, 0.25f, 0.75f, 0.5f, 1, 0, 0.5f};
    for (std::size_t i = 0; i < 16; ++i) {
        const float e = static_cast<float>(i) / 16.0f;
        float v = 0;
        // Shape 5 uses eight draws, shape 6 sixteen and the others none, so the chosen shape also
        // shifts the draws that follow the lane.
        switch (shape) {
            case 0: v = 0.5f - 0.5f * std::cos(2 * std::numbers::pi_v<float> * e); break;
            case 1: v = 1 - std::fabs(2 * e - 1); break;
            case 2: v = e; break;
            case 3: v = 1 - e; break;
            case 4: v = e < 0.5f ? 1.0f : 0.0f; break;
            case 5:
                // One draw decides two steps. The even step writes its neighbour ahead, and the
                // odd step reads that back because the assignment after the switch stores v in
                // each step.
                if (i % 2 == 0) {
                    v = r.u() > 0.45f ? 1.0f : 0.0f;
                    steps[i + 1] = v;
                } else {
                    v = steps[i];
                }
                break;
            case 6: v = r.u(); break;
            case 7: v = kGrowlLanePattern[i % 8]; break;
            // Shape 8 climbs from 0 to 0.875 over steps 0 to 7, reaches 1 at step 8 and falls to
            // 0.5625 at step 15.
            default: v = e < 0.5f ? std::min(2 * e, 1.0f) : 1 - (e - 0.5f); break;
        }
        steps[i] = v;
    }
}

// Like the other styles, this overwrites some of the common draws. No call here has two draws
// among its arguments, because C++ leaves their order of evaluation open; a second draw goes into
// a local first.
void growl_style_wobble(GrowlParams& p, GrowlDraws& r) {
    // Repeated entries weight the draw: length indexes 1 and 2 come up twice as often as 0 and 3.
    constexpr std::size_t kLen[6] = {0, 1, 1, 2, 2, 3};
    const std::size_t len1 = kLen[r.pick(6)];
    const float intensity = r.pick(2) == 1 ? 0.5f : 1.0f;
    constexpr std::size_t kShape1[5] = {0, 1, 1, 7, 8};
    growl_fill_lane(p, r, 0, len1, true, false, intensity, kShape1[r.pick(5)]);
    const std::size_t len2 = std::min<std::size_t>(len1 + 1, 4);
    constexpr std::size_t kShape2[3] = {0, 1, 6};
    growl_fill_lane(p, r, 1, len2, true, false, 0.5f, kShape2[r.pick(3)]);
    p[Gp::Cut] = r.span(0.12f, 0.23f);
    p[Gp::Res] = r.span(0.3f, 0.3f);
    p[Gp::Drv] = r.span(0.35f, 0.35f);
    p[Gp::Sub] = r.span(0.5f, 0.35f);
    // Eighths give 0.75, 0.875 or 1 here and 0.625, 0.75 or 0.875 on the next line, so both
    // amounts stay above the neutral 0.5.
    p[growl_amount(kSrcL1, kDstC)] = static_cast<float>(6 + r.pick(3)) * 0.125f;
    p[growl_amount(kSrcL2, kDstW)] = static_cast<float>(5 + r.pick(3)) * 0.125f;
    if (r.pick(3) == 0) p[growl_amount(kSrcL1, kDstD)] = 0.625f;
}

void growl_style_talk(GrowlParams& p, GrowlDraws& r) {
    p[Gp::Talk] = r.span(0.7f, 0.3f);
    p[Gp::TRate] = static_cast<float>(2 + r.pick(3)) * 0.25f;
    p[Gp::TGlid] = r.span(0.05f, 0.5f);
    p[Gp::TRes] = r.span(0.3f, 0.5f);
    p[Gp::TSh] = r.span(0.4f, 0.3f);
    p[Gp::TSteps] = static_cast<float>(r.pick(5)) * 0.25f;
    // Each step draws once to choose between a new level and a copy, and again only for a new
    // level, so the number of draws varies with the seed. The loop must run upwards, since a copy
    // reads the step just written.
    for (std::size_t s = 1; s < 16; ++s)
        p[Gp::TSteps + s] =
            r.u() > 0.35f ? static_cast<float>(r.pick(5)) * 0.25f : p[Gp::TSteps + s - 1];
    p[Gp::Cut] = r.span(0.45f, 0.3f);
    p[Gp::Detn] = r.span(0.2f, 0.3f);
    p[Gp::Wide] = r.span(0.15f, 0.35f);
}

void growl_style_sync(GrowlParams& p, GrowlDraws& r) {
    p[Gp::Sync] = r.span(0.3f, 0.45f);
    p[Gp::SMod] = r.span(0.3f, 0.7f);
    const std::size_t len3 = r.pick(3) + 1;
    constexpr std::size_t kShape[3] = {2, 1, 7};
    growl_fill_lane(p, r, 2, len3, true, false, 0.5f, kShape[r.pick(3)]);
    growl_fill_lane(p, r, 0, r.pick(2) == 0 ? 1 : 2, true, false, 1.0f, 0);
    // The + 1 leaves out table 0: the results are 1/3, 2/3 or 1.
    p[Gp::Table] = static_cast<float>(r.pick(3) + 1) / 3.0f;
    p[Gp::Cut] = r.span(0.6f, 0.25f);
    p[Gp::Drv] = r.span(0.5f, 0.3f);
    p[Gp::Shaper] = r.pick(2) == 1 ? 1.0f : 0.5f;
    p[growl_amount(kSrcL1, kDstC)] = 0.75f;
}

void growl_style_gated(GrowlParams& p, GrowlDraws& r) {
    // An int of 0 makes the lane jump between steps, so shape 5 becomes a row of fully open and
    // fully shut pairs.
    growl_fill_lane(p, r, 0, r.pick(2) == 0 ? 1 : 2, true, false, 0.0f, 5);
    const std::size_t len2 = r.pick(3) + 1;
    constexpr std::size_t kShape[3] = {0, 1, 2};
    growl_fill_lane(p, r, 1, len2, true, false, 1.0f, kShape[r.pick(3)]);
    // Zero is the negative end of an amount, not its off position.
    p[growl_amount(kSrcL1, kDstA)] = 0.0f;
    p[growl_amount(kSrcL2, kDstC)] = r.pick(2) == 0 ? 0.75f : 0.875f;
    p[Gp::Cut] = r.span(0.35f, 0.25f);
    p[Gp::Drv] = r.span(0.5f, 0.25f);
    p[Gp::Shaper] = r.pick(2) == 0 ? 0.5f : 1.0f;
    if (r.pick(3) == 0) {
        p[Gp::Talk] = r.span(0.25f, 0.25f);
        p[Gp::TRate] = 0.75f;
    }
}

void growl_style_chord_lead(GrowlParams& p, GrowlDraws& r) {
    p[Gp::Stack] = static_cast<float>(r.pick(5)) * 0.25f;
    p[Gp::Detn] = r.span(0.4f, 0.45f);
    p[Gp::Sub] = r.span(0.0f, 0.2f);
    p[Gp::Cut] = r.span(0.55f, 0.3f);
    p[Gp::AmpS] = 1.0f;
    p[Gp::AmpR] = r.span(0.15f, 0.2f);
    p[Gp::Glid] = r.span(0.15f, 0.25f);
    p[Gp::Verb] = r.span(0.2f, 0.2f);
    p[Gp::Dely] = r.span(0.0f, 0.3f);
    growl_fill_lane(p, r, 0, 2, true, false, 1.0f, 0);
    p[growl_amount(kSrcL1, kDstP)] = 0.625f;
    if (r.pick(2) == 0) p[Gp::Sync] = r.span(0.3f, 0.3f);
}

void growl_style_pad(GrowlParams& p, GrowlDraws& r) {
    // The + 1 keeps the stack off 0, a value the chord lead's draw allows.
    p[Gp::Stack] = static_cast<float>(r.pick(4) + 1) * 0.25f;
    p[Gp::Detn] = r.span(0.45f, 0.35f);
    p[Gp::AmpA] = r.span(0.4f, 0.25f);
    p[Gp::AmpD] = 0.5f;
    p[Gp::AmpS] = 1.0f;
    p[Gp::AmpR] = r.span(0.45f, 0.25f);
    p[Gp::Sub] = r.span(0.1f, 0.2f);
    p[Gp::Cut] = r.span(0.45f, 0.25f);
    p[Gp::Wide] = r.span(0.4f, 0.3f);
    p[Gp::Verb] = r.span(0.35f, 0.25f);
    p[Gp::Drv] = r.span(0.05f, 0.2f);
    const std::size_t shape = r.pick(2) == 0 ? 0 : 8;
    growl_fill_lane(p, r, 0, 4, true, false, 1.0f, shape);
    p[growl_amount(kSrcL1, kDstC)] = 0.75f;
    if (r.pick(2) == 0) {
        p[Gp::Talk] = r.span(0.3f, 0.3f);
        p[Gp::TRate] = 0.0f;
        p[Gp::TGlid] = r.span(0.7f, 0.25f);
    }
}

void growl_style_pluck(GrowlParams& p, GrowlDraws& r) {
    p[Gp::AmpD] = r.span(0.25f, 0.2f);
    p[Gp::AmpS] = 0.0f;
    p[Gp::AmpR] = r.span(0.05f, 0.15f);
    p[Gp::EnvD] = r.span(0.2f, 0.2f);
    p[Gp::Cut] = r.span(0.3f, 0.25f);
    p[Gp::Res] = r.span(0.3f, 0.25f);
    p[growl_amount(kSrcEnv, kDstC)] = r.pick(2) == 0 ? 0.875f : 1.0f;
    if (r.pick(3) == 0) p[Gp::Sync] = r.span(0.3f, 0.3f);
}

void growl_style_drop(GrowlParams& p, GrowlDraws& r) {
    p[Gp::Table] = 0.0f;
    p[Gp::Pos] = 0.0f;
    p[Gp::Sub] = r.span(0.75f, 0.2f);
    p[Gp::Cut] = r.span(0.14f, 0.14f);
    p[Gp::Drv] = r.span(0.15f, 0.35f);
    p[Gp::AmpD] = r.span(0.6f, 0.3f);
    p[Gp::AmpS] = r.span(0.6f, 0.35f);
    // Without loop the falling shape runs once from 1 and stays on its last step, 1/16, instead of
    // jumping back up.
    growl_fill_lane(p, r, 0, r.pick(2) == 0 ? 1 : 2, false, true, 0.5f, 3);
    p[growl_amount(kSrcL1, kDstP)] = r.pick(2) == 1 ? 1.0f : 0.875f;
}

void growl_style_fm(GrowlParams& p, GrowlDraws& r) {
    p[Gp::BWave] = r.pick(2) == 1 ? 1.0f : 0.0f;
    constexpr float kRatios[5] = {1, 3, 4, 5, 7};
    // The ratio is stored in sevenths: 1 becomes about 0.143 and 7 becomes 1.
    p[Gp::BRat] = kRatios[r.pick(5)] / 7.0f;
    p[Gp::BFm] = r.span(0.35f, 0.5f);
    p[Gp::BLvl] = r.span(0.0f, 0.3f);
    p[Gp::Cut] = r.span(0.6f, 0.3f);
    p[Gp::Drv] = r.span(0.1f, 0.3f);
    p[Gp::AmpD] = r.span(0.35f, 0.35f);
    p[Gp::AmpS] = r.span(0.0f, 0.4f);
    p[Gp::AmpR] = r.span(0.25f, 0.25f);
    p[Gp::Verb] = r.span(0.25f, 0.25f);
    // All three lie below 0.5, so the envelope pulls this destination down while lane 0's amount,
    // set below, pushes it up.
    constexpr float kEnvF[3] = {0.375f, 0.25f, 0.125f};
    p[growl_amount(kSrcEnv, kDstF)] = kEnvF[r.pick(3)];
    growl_fill_lane(p, r, 0, 2, true, false, 1.0f, 0);
    p[growl_amount(kSrcL1, kDstF)] = r.pick(2) == 1 ? 0.75f : 0.625f;
}

void growl_style_vowel(GrowlParams& p, GrowlDraws& r) {
    p[Gp::Ftype] = 1.0f;
    p[Gp::Res] = r.span(0.35f, 0.3f);
    p[Gp::Vow] = r.span(0.0f, 0.3f);
    p[Gp::Talk] = r.span(0.3f, 0.3f);
    p[Gp::TRate] = static_cast<float>(std::min<std::size_t>(r.pick(3) + 1, 3)) * 0.25f;
    p[Gp::TGlid] = r.span(0.3f, 0.5f);
    for (std::size_t s = 0; s < 16; ++s) p[Gp::TSteps + s] = static_cast<float>(r.pick(5)) * 0.25f;
    const std::size_t len1 = r.pick(2) == 0 ? 1 : 2;
    constexpr std::size_t kShape[3] = {2, 7, 8};
    growl_fill_lane(p, r, 0, len1, true, true, 0.5f, kShape[r.pick(3)]);
    p[growl_amount(kSrcL1, kDstV)] = r.pick(2) == 1 ? 1.0f : 0.875f;
}

using GrowlStyle = void (*)(GrowlParams&, GrowlDraws&);
// The position here is the style number drawn from a seed, so reordering the entries gives
// existing seeds another style. The size must match pick(10) in both functions below.
constexpr GrowlStyle kGrowlStyles[10] = {
    growl_style_wobble,     growl_style_talk, growl_style_sync,  growl_style_gated,
    growl_style_chord_lead, growl_style_pad,  growl_style_pluck, growl_style_drop,
    growl_style_fm,         growl_style_vowel};

}  // namespace

// Repeats the first draw of randomize; the two agree only while the style is drawn first there.
std::size_t growl_random_style(std::uint32_t seed) {
    GrowlDraws r(seed);
    return r.pick(10);
}

// The patch is built in a local vector from the defaults, so of the patch in use only the five
// kept values carry over.
bool GrowlInstrument::randomize(std::uint32_t seed) {
    constexpr std::size_t kKept[5] = {Gp::Out, Gp::Tempo, Gp::Bend, Gp::Whl, Gp::Hold};
    GrowlParams p = growl_default_params();
    for (std::size_t i : kKept) p[i] = p_[i];
    GrowlDraws r(seed);
    const std::size_t style = r.pick(10);

    // These eleven draws are taken for each style, even where the style overwrites the value, so a
    // style function starts after twelve draws, the style's own included.
    p[Gp::Table] = static_cast<float>(r.pick(4)) / 3.0f;
    p[Gp::Pos] = r.span(0.0f, 0.7f);
    p[Gp::Detn] = r.span(0.1f, 0.45f);
    p[Gp::Sub] = r.span(0.3f, 0.4f);
    p[Gp::Cut] = r.span(0.3f, 0.4f);
    p[Gp::Res] = r.span(0.2f, 0.3f);
    p[Gp::Drv] = r.span(0.25f, 0.3f);
    p[Gp::Shaper] = static_cast<float>(r.pick(3)) * 0.5f;
    p[Gp::Glid] = r.span(0.05f, 0.25f);
    p[Gp::Wide] = r.span(0.1f, 0.3f);
    p[Gp::Verb] = r.span(0.05f, 0.2f);

    kGrowlStyles[style](p, r);

    // This draw comes after the style, so its outcome also depends on how many draws the style
    // used.
    if (r.pick(2) == 0) p[growl_amount(kSrcVel, kDstD)] = 0.625f;
    p[growl_amount(kSrcWhl, kDstC)] = 0.75f;

    p_ = p;
    // Depths are derived from the amounts, and the flag has them worked out again at the next
    // render. Clearing the echo and the lane phases keeps the old patch's repeats and lane
    // positions out of the new one.
    dirty_ = true;
    std::fill(echo_.begin(), echo_.end(), 0.0f);
    lane_phase_.fill(0);
    return true;
}

}  // namespace zunt::daw::dsp
