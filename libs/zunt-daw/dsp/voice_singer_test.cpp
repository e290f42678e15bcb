/*
 * Renders single singers directly through singer_render and checks both the samples and the state
 * left behind. The helpers chain: steady builds a segment, singing puts segments into a gated
 * singer, and sing renders into a fresh buffer. State carries over from one sing call to the next,
 * so a test can step one frame at a time or let a sound settle before it measures.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "voice.hpp"
#include "zunt/common/numbers.hpp"

namespace zunt::daw::dsp {
namespace {

constexpr float kSingRate = 48000.0f;

// The length is converted at 48 kHz whatever rate the test renders at, so one second here lasts
// six at 8 kHz. Fields not set keep their defaults.
VoiceSegment steady(float seconds, float f1, float f2, float f3, float voicing) {
    VoiceSegment s;
    s.duration = seconds_to_samples(seconds, kSingRate);
    s.f1 = f1;
    s.f2 = f2;
    s.f3 = f3;
    s.voicing = voicing;
    s.transition = 0.018f;
    return s;
}

// A singer holding `segments` at `key` with its gate set.
Singer singing(std::vector<VoiceSegment> segments, float key = 57.0f) {
    Singer s;
    s.segs.active = std::move(segments);
    s.enter_first_segment();
    // Equal pitch and target mean the note starts without a glide.
    s.pitch = s.target = key;
    s.gate = true;
    return s;
}

std::vector<float> sing(Singer& s, const VoiceParams& p, std::size_t frames,
                        float rate = kSingRate) {
    std::vector<float> out(2 * frames);
    singer_render(s, p, rate, 1.0f, out);
    return out;
}

// Compares exactly a few fields that a rendered frame would move, such as the countdown, the time
// and the random state.
bool same_bits(const Singer& a, const Singer& b) {
    return a.random.state == b.random.state && a.countdown == b.countdown && a.time == b.time &&
           a.level == b.level && a.phase == b.phase && a.f1 == b.f1 && a.drift == b.drift;
}

TEST(VoiceSinger, AnEmptySliceChangesNothing) {
    Singer s = singing({steady(1, 730, 1090, 2440, 1)});
    const Singer before = s;
    singer_render(s, voice_param_defaults(), kSingRate, 1.0f, {});
    EXPECT_TRUE(same_bits(s, before));
}

TEST(VoiceSinger, AReleasedSilentSingerStillAdvances) {
    Singer s = singing({steady(0.01f, 300, 870, 2240, 1), steady(1, 730, 1090, 2440, 1)}, 60);
    s.gate = false;
    s.target = 64;
    const auto random_before = s.random.state;
    // The renderer adds to the buffer, so a filler of 0.25 that survives proves that nothing was
    // added. A zeroed buffer could not tell adding silence from overwriting with it.
    std::vector<float> out(2 * 1000, 0.25f);
    singer_render(s, voice_param_defaults(), kSingRate, 1.0f, out);
    for (float v : out) ASSERT_EQ(v, 0.25f);
    // 1,000 frames outlast the first segment's 480 samples, so playback has moved on although
    // nothing is heard.
    EXPECT_EQ(s.index, 1u);
    EXPECT_GT(s.voicing_s, 0.0f);
    EXPECT_NEAR(s.time, 1000 / kSingRate, 1e-6f);
    EXPECT_GT(s.pitch, 63.5f) << "the glide goes on";
    EXPECT_NE(s.drift, 0.0f);
    EXPECT_NE(s.random.state, random_before) << "the drift draws every frame";
    EXPECT_EQ(s.phase, 0.0f) << "the source keeps its state";
    EXPECT_EQ(s.formant[0].y1, 0.0f);
}

TEST(VoiceSinger, UnisonAndFry) {
    VoiceParams p = voice_param_defaults();
    // "choir" 0.001 or less leaves the unison alone: the same sound as none.
    Singer plain = singing({steady(1, 730, 1090, 2440, 1)});
    Singer faint = plain;
    const auto a = sing(plain, p, 4800);
    // The renderer tests for more than 0.001f, so this exact value is still off: no extra random
    // draws, hence identical bits.
    p[Vp::Choir] = 0.001f;
    const auto b = sing(faint, p, 4800);
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
    EXPECT_EQ(faint.unison_phase[0], 0.31f);
    p[Vp::Choir] = 1.0f;
    Singer choir = singing({steady(1, 730, 1090, 2440, 1)});
    const auto c = sing(choir, p, 4800);
    EXPECT_NE(choir.unison_phase[0], 0.31f);
    EXPECT_NE(c, a);

    // "fry" 0 keeps every pulse at gain 1; "fry" 1 alternates weak (0.4) and full pulses, each
    // reduced by up to a quarter.
    for (float fry : {0.0f, 1.0f}) {
        p = voice_param_defaults();
        p[Vp::Fry] = fry;
        Singer s = singing({steady(1, 730, 1090, 2440, 1)});
        int pulses = 0;
        // Key 57 is 220 Hz, so 40 pulses need about 8,700 frames. The limit of 48,000 only ends
        // the loop if pulses stop coming.
        for (int frame = 0; frame < 48000 && pulses < 40; ++frame) {
            // Parity is read before the frame because the old value picks the gain: true gives a
            // full pulse, false a weak one. Rendering single frames shows each wrap as a change of
            // parity.
            const bool parity = s.parity;
            sing(s, p, 1);
            if (s.parity == parity) continue;
            ++pulses;
            if (fry == 0.0f) {
                EXPECT_EQ(s.pulse_gain, 1.0f);
            } else if (parity) {
                EXPECT_LE(s.pulse_gain, 1.0f);
                EXPECT_GE(s.pulse_gain, 0.75f);
            } else {
                EXPECT_LE(s.pulse_gain, 0.4f);
                EXPECT_GE(s.pulse_gain, 0.3f);
            }
        }
        EXPECT_EQ(pulses, 40);
    }
}

TEST(VoiceSinger, ResonatorsStayBelowNyquist) {
    // At 8 kHz the limit is 3,600 Hz: formant 5 reaches it above "gender" 0.2032, formant 4
    // above 0.7402.
    const auto centre = [](float base, float gender) {
        return resonator_centre(base * std::sqrt(0.82f + 0.5f * gender), 8000.0f);
    };
    // The crossing follows from 3750 × sqrt(0.82 + 0.5 × gender) = 3600, so the root's argument is
    // 0.9216 and "gender" is 0.2032.
    EXPECT_LT(centre(3750, 0.2031f), 3600.0f);
    EXPECT_EQ(centre(3750, 0.2033f), 3600.0f);
    EXPECT_LT(centre(3300, 0.7401f), 3600.0f);
    EXPECT_EQ(centre(3300, 0.7403f), 3600.0f);
    EXPECT_EQ(resonator_centre(10.0f, 8000.0f), 40.0f);

    VoiceParams p = voice_param_defaults();
    p[Vp::Gender] = 1.0f;
    p[Vp::Ring] = 1.0f;
    // At "gender" 1 the scale is 1.32, so formants 2 and 3 ask for 4,620 and 5,148 Hz. Both lie
    // above the 4,000 Hz Nyquist frequency and must be held at the limit.
    Singer s = singing({steady(1, 730, 3500, 3900, 1)});
    const auto out = sing(s, p, 8000, 8000.0f);
    float peak = 0;
    for (float v : out) peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.01f);
    EXPECT_LT(peak, 4.0f);
}

TEST(VoiceSinger, ABurstLastsThirtyMilliseconds) {
    // One segment is shorter than the burst and one longer. In the long case the burst ends while
    // its segment is still playing, because only entering a segment starts one.
    for (float seconds : {0.012f, 0.1f}) {
        SCOPED_TRACE(seconds);
        VoiceSegment burst = steady(seconds, 730, 1090, 2440, 0);
        burst.kind = kBurstSegment;
        burst.burst_freq = 2200;
        burst.burst_bw = 1600;
        burst.burst_amp = 0.77f;
        Singer s = singing({burst, steady(1, 730, 1090, 2440, 1)});
        EXPECT_EQ(s.kind, kBurstSegment);
        EXPECT_EQ(s.burst_time, 0.0f);
        sing(s, voice_param_defaults(), 1430);  // 29.8 ms
        EXPECT_EQ(s.kind, kBurstSegment);
        // 30 ms is 1,440 frames. Checking at 1,430 and 1,450 leaves room for rounding in the
        // summed time.
        sing(s, voice_param_defaults(), 20);
        EXPECT_EQ(s.kind, kSteadySegment);
    }
}

TEST(VoiceSinger, LoudnessHoldsThroughConsonants) {
    Singer s = singing({steady(0.3f, 730, 1090, 2440, 1), steady(1, 730, 1090, 2440, 0)});
    const VoiceParams& p = voice_param_defaults();
    sing(s, p, 14400);
    EXPECT_NE(s.loud_gain, 0.3f) << "the vowel moved the gain";
    while (s.voicing_s > 0.3f) sing(s, p, 1);
    const float gain = s.loud_gain, power = s.power;
    sing(s, p, 9600);
    EXPECT_EQ(s.loud_gain, gain);
    EXPECT_EQ(s.power, power);
}

// The harmonic amplitudes of a held vowel at 55 Hz (formant scale 1): their envelope peaks
// within 10 % of the vowel's first two formants.
TEST(VoiceSinger, AHeldVowelShowsItsFormants) {
    struct Case {
        const char* name;
        float f1, f2, f3;
    };
    for (const Case& c : {Case{"a", 730, 1090, 2440}, Case{"i", 270, 2290, 3010}}) {
        SCOPED_TRACE(c.name);
        VoiceParams p = voice_param_defaults();
        p[Vp::Gender] = 0.36f;
        // Vibrato and drift would spread each harmonic over nearby frequencies, and breath would
        // add noise between them.
        p[Vp::VibDepth] = 0;
        p[Vp::Drift] = 0;
        p[Vp::Breath] = 0;
        Singer s = singing({steady(10, c.f1, c.f2, c.f3, 1)}, 33);
        sing(s, p, 24000);
        // One second holds 55 whole cycles of the fundamental, so every harmonic fits the window
        // exactly and does not leak into its neighbours.
        const std::size_t n = 48000;
        const auto out = sing(s, p, n);
        const auto harmonic = [&](int h) {
            // Goertzel at h × 55 Hz over the left channel.
            const float w = kTwoPi * 55.0f * static_cast<float>(h) / kSingRate;
            double s1 = 0, s2 = 0;
            const double coeff = 2.0 * std::cos(static_cast<double>(w));
            for (std::size_t i = 0; i < n; ++i) {
                const double v = out[2 * i] + coeff * s1 - s2;
                s2 = s1;
                s1 = v;
            }
            return std::sqrt(s1 * s1 + s2 * s2 - coeff * s1 * s2);
        };
        // Entry 0 stays 0. Harmonic 79 is 4,345 Hz, well above the second formants searched for,
        // so best + 1 stays inside the array.
        std::vector<double> amp(80);
        for (int h = 1; h < 80; ++h) amp[h] = harmonic(h);
        for (float formant : {c.f1, c.f2}) {
            // The strongest harmonic within 20 % of the formant, which must be a peak.
            int best = 0;
            for (int h = 1; h < 80; ++h) {
                const float hz = 55.0f * static_cast<float>(h);
                if (std::fabs(hz - formant) <= 0.2f * formant && (best == 0 || amp[h] > amp[best]))
                    best = h;
            }
            EXPECT_NEAR(55.0f * static_cast<float>(best), formant, 0.1f * formant);
            // A maximum at the edge of the search range could be just the slope of another
            // formant; being above both neighbours rules that out.
            EXPECT_GT(amp[best], amp[best - 1]);
            EXPECT_GT(amp[best], amp[best + 1]);
        }
    }
}

}  // namespace
}  // namespace zunt::daw::dsp
