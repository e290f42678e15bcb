// The sampler as a project plays it: a document's sampler track loads its sample file, the engine
// renders at 48 kHz, and the written WAV is measured by outside programs (aubiopitch for the pitch,
// sox for the level), skipped where they are not installed.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "sampler_config.hpp"
#include "zunt/common/test_dir.hpp"
#include "zunt/daw/audio_file.hpp"
#include "zunt/daw/project_load.hpp"
#include "zunt/daw/testing/engine_fixture.hpp"

namespace zunt::daw::dsp {
namespace {

// Differs from the tone's 44.1 kHz, so a right pitch also shows that the file's rate is converted
// to the engine's.
constexpr float kEngineRate = 48000.0f;

// The shell's exit status is 0 when it finds the program. The name goes into the command line
// unquoted, so pass a plain word.
bool installed(const char* program) {
    return std::system(fmt::format("command -v {} >/dev/null 2>&1", program).c_str()) == 0;
}

// Returns what the command printed, and an empty string when the pipe cannot be opened. The exit
// status is dropped, so callers judge by the text alone.
std::string output_of(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        pclose(p);
    }
    return out;
}

class SamplerHeard : public TempDirTest {
  protected:
    // One second of a 440 Hz sine at 44.1 kHz (whole periods, so a loop over it is seamless).
    void SetUp() override {
        TempDirTest::SetUp();
        std::vector<float> tone;
        // 44100 frames at 440 Hz make exactly 440 periods. Both channels get the same value, with
        // a peak of 0.5.
        for (int i = 0; i < 44100; ++i) {
            const double x = 0.5 * std::sin(2.0 * std::numbers::pi * 440.0 * i / 44100.0);
            tone.push_back(static_cast<float>(x));
            tone.push_back(static_cast<float>(x));
        }
        AudioFileSettings settings;
        settings.sample_rate = 44100;
        settings.bit_depth = 32;
        ASSERT_TRUE(write_audio_file(settings, tone, path("kit/tone.wav")));
    }

    // An engine with the document's one sampler track: a zone over the tone at root 69.
    std::unique_ptr<DawEngine> engine(bool looped) {
        Zone zone = sampler_zone_new("tone", "kit/tone.wav");
        // Key 69 is the A at 440 Hz, so at its root the zone plays the tone untransposed.
        zone.root = 69;
        zone.loop_mode = looped ? 1 : 0;
        Config config;
        config.zones = {zone};
        config.release = 0;
        ProjectDoc doc = project_doc_new();
        // With the limiter off and both levels at 1, the measured level follows the sampler's own
        // settings.
        doc.limiter = false;
        doc.master_level = 1;
        TrackDoc track;
        track.name = "sampler";
        track.kind = "instrument";
        track.instrument = "sampler";
        track.level = 1;
        // The settings travel as JSON text inside the document, so the test also covers writing
        // and reading them.
        track.config = sampler_config_to_json(config);
        doc.tracks = {track};
        auto e = testing::plain_engine(kEngineRate);
        AudioMap audio;
        engine_load_project(*e, doc, dir_.string(), audio);
        return e;
    }

    Instrument& sampler(DawEngine& e) {
        // A sample that failed to load would show up here as an error text, rather than later as a
        // puzzling silence.
        EXPECT_EQ(e.project.tracks.at(0).instrument->query("error"), "");
        return *e.project.tracks.at(0).instrument;
    }

    std::string write(const std::vector<float>& stereo, const std::string& name) {
        AudioFileSettings settings;
        settings.sample_rate = kEngineRate;
        settings.bit_depth = 24;
        auto written = write_audio_file(settings, stereo, path(name));
        EXPECT_TRUE(written) << written.error();
        return path(name);
    }

    // aubiopitch's median (yin) over the file.
    float pitch(const std::string& wav) {
        // The output is read as pairs of time and frequency, up to the first pair that does not
        // parse. Frequencies of 0 are left out.
        std::istringstream lines(output_of("aubiopitch -i '" + wav + "' -p yin 2>/dev/null"));
        std::vector<float> hz;
        for (float t, f; lines >> t >> f;)
            if (f > 0) hz.push_back(f);
        if (hz.empty()) return 0;
        // The median keeps a few stray estimates, such as those at the note's start, from moving
        // the result. With an even count it is the upper of the two middle values.
        std::ranges::nth_element(hz, hz.begin() + static_cast<std::ptrdiff_t>(hz.size() / 2));
        return hz[hz.size() / 2];
    }

    // sox's RMS level in dB of the file.
    float rms_db(const std::string& wav) {
        // sox prints its statistics on the error stream, hence the redirection into the pipe.
        const std::string stats = output_of("sox '" + wav + "' -n stats 2>&1");
        const auto at = stats.find("RMS lev dB");
        if (at == std::string::npos) return NAN;
        // The label is 10 characters long, and stof skips the blanks after it and takes the first
        // number, the overall column. The NAN returned above fails a tolerance check.
        return std::stof(stats.substr(at + 10));
    }
};

// An octave is 1200 cents and a semitone 100. A pitch of 0, meaning nothing was detected, gives
// minus infinity and so fails the check.
float cents(float hz, float want) {
    return 1200.0f * std::log2(hz / want);
}

TEST_F(SamplerHeard, KeysSoundAtTheirPitches) {
    if (!installed("aubiopitch")) GTEST_SKIP() << "aubiopitch is not installed";
    const struct {
        std::uint8_t key;
        float hz;
    } cases[] = {{69, 440.0f}, {81, 880.0f}, {57, 220.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.key));
        auto e = engine(false);
        sampler(*e).note_on(c.key, 1.0f);
        // Key 81 reads the file at double speed, so these 0.5 s use up its whole second.
        const auto out = testing::render_frames(*e, 24000);  // within the sample at any of these
        const float off = cents(pitch(write(out, "key.wav")), c.hz);
        RecordProperty(fmt::format("cents_off_at_key_{}", c.key), fmt::format("{:.2f}", off));
        EXPECT_NEAR(off, 0.0f, 5.0f);
    }
}

TEST_F(SamplerHeard, ALoopHoldsItsPitchPastTheSampleEnd) {
    if (!installed("aubiopitch")) GTEST_SKIP() << "aubiopitch is not installed";
    auto e = engine(true);
    sampler(*e).note_on(69, 1.0f);
    const auto out = testing::render_frames(*e, 4 * 48000);
    // Skips 3 s of 48000 stereo frames, 288000 values, leaving a stretch that a one-second sample
    // reaches only by looping.
    const std::vector<float> fourth(out.begin() + 2 * 3 * 48000, out.end());
    EXPECT_GT(*std::ranges::max_element(fourth), 0.3f);
    const float off = cents(pitch(write(fourth, "loop.wav")), 440.0f);
    RecordProperty("cents_off_in_the_fourth_second", fmt::format("{:.2f}", off));
    EXPECT_NEAR(off, 0.0f, 5.0f);
}

TEST_F(SamplerHeard, GainZeroIsTwentyFourDecibelsUnderTheMiddle) {
    if (!installed("sox")) GTEST_SKIP() << "sox is not installed";
    float level[2];
    for (int i = 0; i < 2; ++i) {
        auto e = engine(true);
        // The parameter spans -24 to 12 dB, so 0.667 gives 0.667 * 36 - 24, about 0.01 dB, and 0
        // gives -24 dB.
        sampler(*e).set_param("gain", i == 0 ? 0.0f : 0.667f);
        sampler(*e).note_on(69, 1.0f);
        // Both passes write the same file name, so the level is measured before the next pass
        // overwrites it.
        level[i] = rms_db(write(testing::render_frames(*e, 48000), "gain.wav"));
    }
    RecordProperty("decibels_between", fmt::format("{:.3f}", level[1] - level[0]));
    EXPECT_NEAR(level[1] - level[0], 24.0f, 0.1f);
}

}  // namespace
}  // namespace zunt::daw::dsp
