// The synthesiser rendered through the engine at 48 kHz, measured with a Fourier transform and,
// for pitches, with aubio's pitch tracker on a written WAV file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "synth_x.hpp"
#include "zunt/common/test_dir.hpp"
#include "zunt/daw/instrument_hosting.hpp"
#include "zunt/daw/testing/engine_fixture.hpp"
#include "zunt/music/fft.hpp"

namespace zunt::daw::dsp {
namespace {

// Plays notes through an engine with one synthesiser track and judges the sound by measurement:
// spectra give pitch, level and overtones, sample peaks give the end of a release, and a byte
// comparison gives repeatability. A test builds its own rig, sets parameters before the first
// note, renders, and measures from an offset that lies past the attack. Successive renders of one
// rig continue the same sound, which the release test depends on. Pitch checks through aubiopitch
// write a WAV file, run the program and read its text back; they are left out where the program
// cannot be found.
constexpr float kRate = 48000.0f;

struct SynthRig {
    std::unique_ptr<DawEngine> engine = testing::plain_engine(kRate);
    // Not owned: the engine's track holds the instrument once it has been moved there, so the
    // pointer is taken before the move and is good only while `engine` lives.
    SynthX* synth = nullptr;

    SynthRig() {
        auto inst = instrument_create("synth", kRate);
        synth = dynamic_cast<SynthX*>(inst.get());
        testing::add_track(*engine, std::move(inst));
        engine->project.tracks[0].level = 1.0f;
    }
    std::vector<float> render(double seconds) {
        return testing::render_frames(*engine, static_cast<std::size_t>(seconds * kRate));
    }
};

// `stereo` holds interleaved frames, so c is 0 for left or 1 for right; sample j of channel c
// stands at 2 j + c.
std::vector<float> channel(const std::vector<float>& stereo, std::size_t c) {
    std::vector<float> out(stereo.size() / 2);
    for (std::size_t j = 0; j < out.size(); ++j) out[j] = stereo[2 * j + c];
    return out;
}

// The amplitude spectrum of n samples from `start`, Hann-windowed: a sine of amplitude A shows A.
struct Spectrum {
    std::vector<float> amp;
    float bin_hz = 0;

    // The caller must see that start + n does not pass the end of `mono`, for nothing checks it
    // here. With n = 16384 there are 8193 bins, 2.93 Hz apart.
    Spectrum(const std::vector<float>& mono, std::size_t start, std::size_t n) {
        music::RealFft fft(n);
        const auto window = music::hann_window(n);
        float window_sum = 0;
        for (std::size_t i = 0; i < n; ++i) {
            fft.input()[i] = mono[start + i] * window[i];
            window_sum += window[i];
        }
        amp.resize(n / 2 + 1);
        fft.magnitudes(amp);
        // A real sine splits its amplitude between a positive and a negative frequency, each A/2
        // times the sum of the window, so 2 / window_sum brings it back to A.
        for (float& a : amp) a *= 2.0f / window_sum;
        bin_hz = kRate / static_cast<float>(n);
    }
    // The largest amplitude within a few bins of a frequency.
    float near(float hz) const {
        // 440 Hz with n = 32768 lies at 300.4 bins, so bins 297 to 303 are searched. A Hann window
        // spreads a sine over two bins to each side, which the three taken here cover. A frequency
        // beyond the last bin gives 0.
        const auto centre = static_cast<long>(std::lround(hz / bin_hz));
        float best = 0;
        for (long b = std::max(0L, centre - 3); b <= centre + 3 && b < static_cast<long>(amp.size()); ++b)
            best = std::max(best, amp[static_cast<std::size_t>(b)]);
        return best;
    }
    // The strongest frequency, refined between bins by a parabola through the log amplitudes.
    float peak_hz(float from_hz = 20.0f) const {
        // The search starts above the lowest bins so that a constant offset cannot win. `from_hz`
        // must be at least one bin wide, since the refinement reads best - 1; the loop stops one
        // bin early so that best + 1 exists too.
        std::size_t best = static_cast<std::size_t>(from_hz / bin_hz);
        for (std::size_t b = best; b + 1 < amp.size(); ++b)
            if (amp[b] > amp[best]) best = b;
        // The shift is the parabola's vertex, in bins: logs of -2, 0 and -1 give 0.5 × -1 / -3, or
        // 0.17 of a bin towards the louder neighbour. Silence gives NaN, which fails an
        // EXPECT_NEAR.
        const float l = std::log(amp[best - 1]), m = std::log(amp[best]), r = std::log(amp[best + 1]);
        const float shift = 0.5f * (l - r) / (l - 2.0f * m + r);
        return (static_cast<float>(best) + shift) * bin_hz;
    }
    // The largest amplitude from a frequency up.
    float highest_above(float hz) const {
        float best = 0;
        for (auto b = static_cast<std::size_t>(hz / bin_hz); b < amp.size(); ++b) best = std::max(best, amp[b]);
        return best;
    }
};

// For amplitudes, so 0.001 is -60 dB. A ratio of 0 gives minus infinity, which passes the "less
// than" checks.
float db(float ratio) { return 20.0f * std::log10(ratio); }

class SynthRender : public TempDirTest {
  protected:
    // aubiopitch's median pitch of the written sound (yin, frames of 4096), 0 when the program
    // is missing.
    float aubio_pitch(const std::vector<float>& mono) {
        const std::string wav = path("note.wav");
        write_wav(wav, mono);
        const std::string out = path("pitch.txt");
        const std::string cmd = "aubiopitch -i '" + wav + "' -p yin -B 4096 -H 1024 > '" + out +
                                "' 2>/dev/null";
        if (std::system(cmd.c_str()) != 0) return 0;
        std::ifstream in(out);
        std::vector<float> pitches;
        float t = 0, hz = 0;
        // An output line holds a time and a pitch. Frames with no pitch found read 0 and are
        // dropped, or they would pull the median down.
        while (in >> t >> hz)
            if (hz > 0) pitches.push_back(hz);
        if (pitches.empty()) return 0;
        // The median keeps a few stray frames, such as those at the attack, from moving the
        // result. Only the middle element is put in place; with an even count it is the upper of
        // the two middle ones.
        std::nth_element(pitches.begin(), pitches.begin() + pitches.size() / 2, pitches.end());
        return pitches[pitches.size() / 2];
    }

    static void write_wav(const std::string& file, const std::vector<float>& mono) {
        std::ofstream out(file, std::ios::binary);
        // Writes the lowest byte first, as WAV wants its numbers: 48000 in four bytes becomes 80
        // BB 00 00.
        auto put = [&](std::uint32_t v, int bytes) {
            for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
        };
        const auto data = static_cast<std::uint32_t>(mono.size() * 2);
        out.write("RIFF", 4);
        // The RIFF size leaves out its own eight bytes of tag and length, so the 44-byte header
        // counts for 36: a second of sound has 96000 data bytes and 96036 here.
        put(36 + data, 4);
        out.write("WAVEfmt ", 8);
        put(16, 4);
        put(1, 2);  // PCM
        put(1, 2);  // mono
        put(48000, 4);
        // Bytes per second, 48000 frames of 2 bytes. This and the rate above are literals and must
        // follow kRate if it changes.
        put(96000, 4);
        put(2, 2);
        put(16, 2);
        out.write("data", 4);
        put(data, 4);
        // Clamping comes before scaling so that a loud sample cannot wrap round to the other sign
        // in 16 bits.
        for (float s : mono)
            put(static_cast<std::uint16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f)), 2);
    }

    static bool has_aubio() { return std::system("command -v aubiopitch >/dev/null 2>&1") == 0; }
};

TEST_F(SynthRender, InitSawA4SoundsAt440) {
    SynthRig rig;
    rig.synth->note_on(69, 1.0f);
    const auto left = channel(rig.render(1.0), 0);
    const Spectrum s(left, 8192, 32768);
    EXPECT_NEAR(s.peak_hz(), 440.0f, 0.5f);
    EXPECT_GT(s.near(880.0f), 0.1f * s.near(440.0f)) << "a saw carries its overtones";
    // The skip stands after the spectral checks, so these still count where the program is
    // missing.
    if (!has_aubio()) GTEST_SKIP() << "aubiopitch is not installed";
    EXPECT_NEAR(aubio_pitch(left), 440.0f, 2.0f);
}

TEST_F(SynthRender, HeldNoteSitsAtSustainThenReleasesSixtyDecibels) {
    SynthRig rig;
    rig.synth->set_param("wave", 0.0f);  // the fast sine
    rig.synth->set_param("cutoff", 1.0f);
    rig.synth->set_param("reso", 0.0f);
    rig.synth->note_on(57, 0.8f);  // 220 Hz
    const auto held = channel(rig.render(1.0), 0);
    // 0.28: the default sustain of 0.7, the velocity of 0.8 and the default gain of 0.5. The
    // window below starts at 0.34 s, after the 5 ms attack and the 0.25 s decay have ended.
    const float expected = 0.7f * 0.8f * 0.5f;
    const float sustained = Spectrum(held, 16384, 16384).near(220.0f);
    EXPECT_NEAR(sustained, expected, 0.02f * expected);

    rig.synth->note_off(57);
    const auto released = channel(rig.render(0.3), 0);
    // The envelope falls by 60 dB over the 0.25 s release: measure around 0.125 s and 0.25 s.
    const float halfway = Spectrum(released, 6000 - 1024, 2048).near(220.0f);
    // In decibels the fall is a straight line, so half the time is half the 60 dB. Bins are 23.4
    // Hz wide here and 220 Hz falls between two of them, which reads a little low; the tolerance
    // covers that.
    EXPECT_NEAR(db(halfway / sustained), -30.0f, 1.5f);
    float late = 0;
    // 240 samples are just over one period of 220 Hz (218 samples), so the range holds a crest
    // wherever the phase stands.
    for (std::size_t j = 12000; j < 12240; ++j) late = std::max(late, std::fabs(released[j]));
    EXPECT_LT(db(late / sustained), -58.0f);
    EXPECT_EQ(rig.synth->active_voices(), 0u) << "the voice is free after its release";
    for (std::size_t j = 13000; j < released.size(); ++j) ASSERT_EQ(released[j], 0.0f) << j;
}

TEST_F(SynthRender, FmWithoutIndexIsAPlainSine) {
    SynthRig rig;
    // Only the first entry names its type; the list's element type is deduced from it and the
    // other braces convert to it.
    for (auto [name, value] : {std::pair{"sub", 0.0f}, {"fm", 1.0f}, {"fm index", 0.0f},
                               {"cutoff", 1.0f}, {"reso", 0.0f}})
        rig.synth->set_param(name, value);
    rig.synth->note_on(69, 1.0f);
    const auto left = channel(rig.render(0.6), 0);
    const Spectrum s(left, 8192, 16384);
    EXPECT_NEAR(s.peak_hz(), 440.0f, 0.5f);
    const float fundamental = s.near(440.0f);
    for (int k = 2; k <= 8; ++k) EXPECT_LT(db(s.near(440.0f * k) / fundamental), -50.0f) << k;
}

TEST_F(SynthRender, BendRaisesTwoSemitonesOrTwentyFour) {
    // A range of -1 means leave the parameter alone, which tests the default of 1/23. Both rows
    // fit 1 + 23 × range semitones: 2 at the default and 24 at 1.
    for (auto [range, semitones] : {std::pair{-1.0f, 2.0f}, {1.0f, 24.0f}}) {
        SCOPED_TRACE(semitones);
        SynthRig rig;
        rig.synth->set_param("wave", 0.0f);
        rig.synth->set_param("bend", 1.0f);
        if (range >= 0) rig.synth->set_param("bend range", range);
        rig.synth->note_on(57, 1.0f);
        const auto left = channel(rig.render(0.8), 0);
        const float want = 220.0f * std::exp2(semitones / 12.0f);
        EXPECT_NEAR(Spectrum(left, 8192, 16384).peak_hz(), want, 0.002f * want);
        // A plain condition and not a skip, which would end the test before the second range is
        // tried.
        if (has_aubio()) {
            EXPECT_NEAR(aubio_pitch(left), want, 0.01f * want);
        }
    }
}

TEST_F(SynthRender, AdditiveBankLeavesOutOvertonesAboveTheLimit) {
    SynthRig rig;
    for (auto [name, value] : {std::pair{"sub", 0.0f}, {"add", 1.0f}, {"cutoff", 1.0f}})
        rig.synth->set_param(name, value);
    rig.synth->note_on(108, 1.0f);
    const auto left = channel(rig.render(0.6), 0);
    const Spectrum s(left, 8192, 16384);
    const float f = 440.0f * std::exp2(39.0f / 12.0f);  // 4186 Hz
    const float fundamental = s.near(f);
    // Partial 5 stands at 20,930 Hz, below 0.45 × 48,000 = 21,600, and must sound; partial 6 would
    // be at 25,116 Hz, past half the rate.
    for (int k = 2; k <= 5; ++k) EXPECT_GT(db(s.near(f * k) / fundamental), -50.0f) << k;
    // Partials 6 and 7 (about 20 dB down if made) would fold back to 48,000 − 6 f and
    // 48,000 − 7 f; what stands there is the fast sine's own faint distortion.
    EXPECT_LT(db(s.near(kRate - 6 * f) / fundamental), -60.0f);
    // Partial 7 would fold to 18,698 Hz, between partials 4 and 5 and so below the range the last
    // check scans.
    EXPECT_LT(db(s.near(kRate - 7 * f) / fundamental), -60.0f);
    EXPECT_LT(db(s.highest_above(21600.0f) / fundamental), -60.0f);
}

TEST_F(SynthRender, AStringDecaysSixtyDecibelsInAboutOnePointSixFourSeconds) {
    SynthRig rig;
    for (auto [name, value] : {std::pair{"sub", 0.0f}, {"string", 1.0f}, {"cutoff", 1.0f},
                               {"sustain", 1.0f}})
        rig.synth->set_param(name, value);
    rig.synth->note_on(45, 1.0f);  // 110 Hz
    const auto left = channel(rig.render(1.6), 0);
    const float early = Spectrum(left, 9600, 8192).near(110.0f);
    const float later = Spectrum(left, 57600, 8192).near(110.0f);
    // The windows start at 0.2 s and 1.2 s, one second apart, which is the 1.0 here. Sustain is at
    // 1 so that the amplitude envelope adds no decay of its own. A loss of 36.5 dB in that second
    // gives the expected 1.643 s.
    const float seconds_per_60db = 1.0f * 60.0f / -db(later / early);
    EXPECT_NEAR(seconds_per_60db, 0.15f * std::sqrt(120.0f), 0.1f);
}

TEST_F(SynthRender, TheSameCallsGiveTheSameBits) {
    // Each run builds a new rig, so equal output needs every noise source and phase to start from
    // the same state, with nothing left over from an earlier instance.
    auto run = [] {
        SynthRig rig;
        for (auto [name, value] :
             {std::pair{"noise", 0.3f}, {"click", 0.5f}, {"breath", 0.4f}, {"string", 0.5f},
              {"formant", 0.6f}, {"vowel", 0.4f}, {"add", 0.5f}, {"fm", 0.3f},
              {"lfo cut", 0.5f}, {"lfo pitch", 0.3f}, {"lfo amp", 0.2f}, {"pitch env", 0.8f},
              {"damp", 0.3f}, {"inharm", 0.2f}, {"str pos", 0.3f}})
            rig.synth->set_param(name, value);
        rig.engine->project.tracks[0].clips.push_back(testing::note_clip(
            0, 4, {testing::note(60, 0, 0.5, 0.9f), testing::note(64, 0.25, 1, 0.6f),
                   testing::note(67, 0.5, 0.25, 1.0f)}));
        rig.engine->playing = true;
        return rig.render(1.0);
    };
    const auto a = run();
    const auto b = run();
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
    // Two silent renders would also match, so the sound must be shown to be there.
    float peak = 0;
    for (float s : a) peak = std::max(peak, std::fabs(s));
    EXPECT_GT(peak, 0.05f);
}

}  // namespace
}  // namespace zunt::daw::dsp
