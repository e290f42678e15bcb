/*
 * Runs single rig nodes over generated sines, an impulse and silence, and checks levels, gating,
 * clipping symmetry, the switching points of stepped parameters and numeric behaviour at the
 * extremes. KindNode starts from the defaults in the kind table, takes overrides by parameter name
 * and hands the values to the processor at each chunk start. Filter and envelope state stays in
 * the processor between runs, so comparisons of two settings build a new node for each, while the
 * silence check reuses one on purpose. The kinds covered are Boost, Overdrive, Distortion, Fuzz,
 * Amp and Cab.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <string_view>
#include <vector>

#include "guitar_nodes.hpp"

namespace zunt::daw::dsp {
namespace {

constexpr float kKindRate = 48000.0f;

// One node processor of a kind with its parameters, run over a mono signal in 128-frame chunks
// as the rig runs it (both channels get the signal; the left comes back).
struct KindNode {
    int kind;
    std::vector<float> params;
    std::unique_ptr<NodeDsp> dsp;

    // The defaults are copied in table order, which is the order update expects, so params can be
    // passed on as it is.
    explicit KindNode(int k, float fs = kKindRate) : kind(k), dsp(rig_node_dsp(k, fs)) {
        for (const RigParamSpec& p : rig_node_kinds()[static_cast<std::size_t>(k)].params)
            params.push_back(p.def);
    }
    // A name the kind does not have matches no entry and leaves all values as they were. Returning
    // the node itself lets calls be chained, even on a temporary.
    KindNode& set(std::string_view name, float v) {
        const auto specs = rig_node_kinds()[static_cast<std::size_t>(kind)].params;
        for (std::size_t i = 0; i < specs.size(); ++i)
            if (specs[i].name == name) params[i] = v;
        return *this;
    }
    // The rate given here must equal the one given to the constructor: the processor was built for
    // that one, and update designs its coefficients for this one.
    std::vector<float> run(const std::vector<float>& in, float fs = kKindRate) {
        std::vector<float> out(in.size());
        for (std::size_t i = 0; i < in.size(); ++i) {
            // Frame 0 satisfies this too, so update always comes before the first process call. A
            // last chunk shorter than 128 frames needs no special case.
            if (i % 128 == 0) dsp->update(params, fs);
            const RigFrame y = dsp->process(in[i], in[i]);
            // Holds only for kinds that treat both channels alike; a spread or stereo offset would
            // break it. A NaN fails here as well, since it never equals itself.
            EXPECT_EQ(y.l, y.r);
            out[i] = y.l;
        }
        return out;
    }
};

std::vector<float> sine(float hz, float amplitude, std::size_t n, float fs = kKindRate) {
    std::vector<float> s(n);
    for (std::size_t i = 0; i < n; ++i)
        s[i] = amplitude *
               std::sin(2.0f * std::numbers::pi_v<float> * hz * static_cast<float>(i) / fs);
    return s;
}

// `from` skips the settling time and must be below the size, or the mean divides by zero. The sum
// is kept in double so thousands of small squares are not rounded away.
float rms(const std::vector<float>& v, std::size_t from) {
    double sum = 0;
    for (std::size_t i = from; i < v.size(); ++i) sum += double{v[i]} * v[i];
    return static_cast<float>(std::sqrt(sum / static_cast<double>(v.size() - from)));
}

TEST(RigKinds, ABoostWithNoGainPassesAKilohertzSineAtUnity) {
    KindNode boost(kRigBoost);
    boost.set("gain", 0).set("treble", 0).set("grit", 0).set("level", 0.5f);
    // 9600 frames are 200 ms. The measured second half holds 4800 / 48 = 100 whole cycles, so no
    // partial cycle skews the ratio.
    const auto in = sine(1000, 0.5f, 9600);
    const auto out = boost.run(in);
    EXPECT_NEAR(rms(out, 4800) / rms(in, 4800), 1.0f, 1e-3f);
}

TEST(RigKinds, AFuzzGateSilencesWhatStaysUnderAQuarter) {
    struct Case {
        float gate, amplitude;
        bool silent;
    };
    // The first two cases bracket the full gate's threshold from both sides, the third shows that
    // gate 0 passes the same 0.2 sine, and the last that a half-way gate still stops 0.05.
    for (const Case& c : {Case{1, 0.2f, true}, Case{1, 0.5f, false}, Case{0, 0.2f, false},
                          Case{0.5f, 0.05f, true}}) {
        for (float mode : {0.0f, 1.0f}) {
            KindNode fuzz(kRigFuzz);
            fuzz.set("gate", c.gate).set("mode", mode);
            const auto out = fuzz.run(sine(1000, c.amplitude, 4800));
            // Silence means exact zeros from the very first frame, so a gate that fades out or
            // starts open would fail.
            const bool silent =
                std::all_of(out.begin(), out.end(), [](float s) { return s == 0.0f; });
            EXPECT_EQ(silent, c.silent) << c.gate << " " << c.amplitude << " mode " << mode;
        }
    }
}

TEST(RigKinds, OverdriveAsymmetryLowersTheNegativePeaks) {
    struct Peaks {
        float high, low;
    };
    // Peaks of a 220 Hz sine through the overdrive over [from, to) frames.
    const auto peaks = [](float asym, std::size_t from, std::size_t to) {
        KindNode od(kRigOverdrive);
        od.set("asym", asym);
        // The run ends at `to`, so the end of the output is also the end of the window. With `to`
        // at 240 the window just covers one cycle of 220 Hz, about 218 frames.
        const auto out = od.run(sine(220, 0.3f, to));
        const auto [lo, hi] = std::minmax_element(out.begin() + from, out.end());
        // The lowest sample is negated so that both peaks compare as positive heights.
        return Peaks{*hi, -*lo};
    };
    const Peaks even = peaks(0, 12000, 24000);
    // Without asymmetry the two peaks may differ by 2 percent at most, which is the baseline for
    // the lopsided case below.
    EXPECT_NEAR(even.high, even.low, 0.02f * even.high);
    // The negative half peaks lower: far lower before the 20 Hz high-pass takes out the offset
    // the lopsided clipping makes, still lower once the waveform has settled about zero.
    const Peaks start = peaks(1, 0, 240), later = peaks(1, 12000, 24000);
    EXPECT_GT(start.high, 1.5f * start.low);
    EXPECT_GT(later.high, 1.05f * later.low);
}

// Equal outputs for parameter values of one voicing, different ones across a boundary.
void expect_voicings(int kind, std::string_view param, std::initializer_list<float> same_a,
                     std::initializer_list<float> same_b) {
    // One low and one higher sine are mixed so that voicings differing at either end of the
    // spectrum give different output.
    std::vector<float> in = sine(110, 0.4f, 6000);
    const auto more = sine(1700, 0.2f, 6000);
    for (std::size_t i = 0; i < in.size(); ++i) in[i] += more[i];
    // Each render uses a new node, so no filter state leaks between values and exact equality of
    // whole outputs is a fair demand.
    const auto render = [&](float v) { return KindNode(kind).set(param, v).run(in); };
    const auto a = render(*same_a.begin()), b = render(*same_b.begin());
    // Comparing the first value of each list is enough, because the loops below tie every other
    // value to the first of its own list.
    EXPECT_NE(a, b) << param << " " << *same_a.begin() << " / " << *same_b.begin();
    for (float v : same_a) EXPECT_EQ(render(v), a) << param << " " << v;
    for (float v : same_b) EXPECT_EQ(render(v), b) << param << " " << v;
}

TEST(RigKinds, AmpChannelsSwitchAtAThirdAndTwoThirds) {
    // 0.33 and 0.34 lie on either side of one third; the next call does the same for two thirds
    // with 0.66 and 0.67.
    expect_voicings(kRigAmp, "channel", {0.0f, 0.33f}, {0.34f, 0.5f, 0.66f});
    expect_voicings(kRigAmp, "channel", {0.5f, 0.66f}, {0.67f, 1.0f});
}

TEST(RigKinds, CabTypesPickTheNearestOfFiveRows) {
    // Rows sit 0.25 apart, so the choice changes half-way between them: 0.124 * 4 = 0.496 still
    // rounds to row 0, while 0.125 * 4 = 0.5 rounds up to row 1.
    expect_voicings(kRigCab, "type", {0.0f, 0.124f}, {0.125f, 0.25f, 0.374f});
    expect_voicings(kRigCab, "type", {0.75f, 0.874f}, {0.875f, 0.9f, 1.0f});
}

TEST(RigKinds, TheCabRoomOnlyAddsItsTaps) {
    std::vector<float> impulse(400, 0.0f);
    impulse[0] = 1.0f;
    const auto dry = KindNode(kRigCab).set("room", 0).run(impulse);
    const auto wet = KindNode(kRigCab).set("room", 1).run(impulse);
    // The first tap sits 38.4 samples behind the last write: nothing reaches it before frame 39.
    for (std::size_t i = 0; i < 39; ++i) EXPECT_EQ(dry[i], wet[i]) << i;
    float apart = 0;
    // Once the taps can be heard the outputs must differ somewhere in this window, otherwise the
    // equality above would also pass with a room that does nothing.
    for (std::size_t i = 39; i < 200; ++i) apart = std::max(apart, std::fabs(dry[i] - wet[i]));
    EXPECT_GT(apart, 1e-4f);
}

TEST(RigKinds, EveryBuiltKindStaysFiniteAndQuietAtItsExtremes) {
    for (int kind : {kRigBoost, kRigOverdrive, kRigDistortion, kRigFuzz, kRigAmp, kRigCab}) {
        // 3000 Hz stays below half of even the lowest rate, 8000 Hz, so the burst is a real sine
        // at all three.
        for (float fs : {8000.0f, 44100.0f, 192000.0f}) {
            for (float p : {0.0f, 1.0f}) {
                KindNode node(kind, fs);
                // All parameters go to the same end of their range at once, replacing the
                // defaults.
                std::fill(node.params.begin(), node.params.end(), p);
                const auto loud = node.run(sine(3000, 4.0f, 2000, fs), fs);
                // ASSERT ends the test at the first bad sample instead of reporting thousands of
                // them.
                for (float s : loud) ASSERT_TRUE(std::isfinite(s)) << kind << " " << fs;
                // Silence after a burst dies away without passing through subnormal numbers.
                const auto after =
                    node.run(std::vector<float>(static_cast<std::size_t>(fs), 0.0f), fs);
                // FLT_MIN is the smallest normal float, so a tail has to jump to exact zero before
                // it gets below that.
                for (float s : after) ASSERT_TRUE(s == 0.0f || std::fabs(s) >= FLT_MIN);
                // After one second of silence (fs frames) the last sample must be under 1e-9,
                // which is -180 dB.
                EXPECT_LT(std::fabs(after.back()), 1e-9f) << kind << " " << fs << " " << p;
            }
        }
    }
}

}  // namespace
}  // namespace zunt::daw::dsp
