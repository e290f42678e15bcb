/*
 * Checks the sound catalogue with synthetic instruments whose right answers are known beforehand.
 * The fixture registers instrument kinds built on one additive generator, writes small patch files
 * naming them into a temporary folder, and scans them through catalogues whose cache file lies in
 * that folder. Opening a second catalogue on the same file separates what the memo remembers from
 * what the file remembers, and the measurement count tells which of them answered. The row format
 * is tested on plain strings, and the measured pitch is compared with the external `aubiopitch`
 * program.
 */
#include "songgen/soundcat.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>

#include "dsp/synth_x.hpp"
#include "zunt/common/test_command.hpp"
#include "zunt/common/test_dir.hpp"
#include "zunt/daw/instrument_hosting.hpp"
#include "zunt/daw/patch_text.hpp"
#include "zunt/daw/testing/test_instruments.hpp"
#include "zunt/music/wav_builder.hpp"

namespace zunt::daw {
namespace {

// Sums partials of a held key: each a ratio to the key's frequency (times a fixed detune) and an
// amplitude; keys listed in `noisy` play white noise instead.
class PartialsInstrument final : public Instrument {
  public:
    // The detune scales every partial by the same factor, so `cents` moves the pitch without
    // changing how harmonic the tone is: 40 cents is a factor of 2^(40/1200), about 1.023.
    PartialsInstrument(float rate, std::vector<std::pair<double, float>> partials, double cents,
                       std::vector<std::uint8_t> noisy = {})
        : rate_(rate), partials_(std::move(partials)), cents_(cents), noisy_(std::move(noisy)) {}

    // Holds one note at a time: a new key replaces the old one. Restarting the phases at zero
    // makes a pitched note come out the same however often it is struck.
    void note_on_pan(std::uint8_t key, float velocity, float, float, float) override {
        key_ = key;
        velocity_ = velocity;
        phases_.assign(partials_.size(), 0.0);
    }
    // Ignoring the release keeps the tone at full level until `all_notes_off` or the next note.
    void note_off(std::uint8_t) override {}
    void all_notes_off() override { velocity_ = 0; }
    void render(std::span<float> stereo) override {
        if (velocity_ == 0) return;
        const bool noise = std::ranges::find(noisy_, key_) != noisy_.end();
        // Key 60 without detune gives 440 * 2^(-9/12), about 261.6 Hz, the value the sine test
        // expects its centroid to be near.
        const double f0 = 440.0 * std::exp2((key_ - 69) / 12.0 + cents_ / 1200.0);
        for (std::size_t j = 0; j < stereo.size() / 2; ++j) {
            double s = 0;
            if (noise) {
                // One step of a 64-bit linear congruential generator. Its top 24 bits, 0 to
                // 16777215, divided by 2^23 and less 1 give samples in [-1, 1). The seed starts at
                // 7 in a new instance, so a run of the tests hears the same noise as the last.
                seed_ = seed_ * 6364136223846793005ull + 1442695040888963407ull;
                s = static_cast<double>(seed_ >> 40) / 8388608.0 - 1.0;
            } else {
                for (std::size_t p = 0; p < partials_.size(); ++p) {
                    s += partials_[p].second * std::sin(2 * std::numbers::pi * phases_[p]);
                    phases_[p] += f0 * partials_[p].first / rate_;
                    // Phases count whole turns, so dropping the integer part leaves the sine
                    // unchanged and keeps precision from fading over a long note.
                    phases_[p] -= std::floor(phases_[p]);
                }
            }
            // Samples are added to the buffer, so the caller has to clear it before rendering.
            stereo[2 * j] += static_cast<float>(0.3 * velocity_ * s);
            stereo[2 * j + 1] += static_cast<float>(0.3 * velocity_ * s);
        }
    }
    std::vector<Param> params() const override { return {}; }
    void set_param(std::string_view, float) override {}
    std::string_view name() const override { return "Test Partials"; }

  private:
    float rate_;
    std::vector<std::pair<double, float>> partials_;
    double cents_;
    std::vector<std::uint8_t> noisy_;
    std::uint8_t key_ = 0;
    float velocity_ = 0;
    std::vector<double> phases_;
    std::uint64_t seed_ = 7;
};

void register_test_kinds() {
    instrument_register("test_sine", [](float rate) -> std::unique_ptr<Instrument> {
        return std::make_unique<PartialsInstrument>(
            rate, std::vector<std::pair<double, float>>{{1, 1}}, 0);
    });
    // Three of the four equally strong partials sit at non-integer ratios, so about three quarters
    // of the power is off the harmonic series, well above the 0.5 the test asks for.
    instrument_register("test_bell", [](float rate) -> std::unique_ptr<Instrument> {
        return std::make_unique<PartialsInstrument>(
            rate, std::vector<std::pair<double, float>>{{1, 1}, {2.76, 1}, {5.4, 1}, {7.4, 1}}, 35);
    });
    instrument_register("test_noise", [](float rate) -> std::unique_ptr<Instrument> {
        return std::make_unique<PartialsInstrument>(
            rate, std::vector<std::pair<double, float>>{}, 0,
            std::vector<std::uint8_t>{0, 36, 48, 60, 64, 67, 69, 72});
    });
    // Clear (and 40 cents sharp) on three test keys, noise on the other three.
    instrument_register("test_half", [](float rate) -> std::unique_ptr<Instrument> {
        return std::make_unique<PartialsInstrument>(
            rate, std::vector<std::pair<double, float>>{{1, 1}, {3.5, 1}}, 40,
            std::vector<std::uint8_t>{67, 69, 72});
    });
}

class SoundCat : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        register_test_kinds();
    }
    // The temporary stream closes at the end of its statement, so the file is complete before a
    // scan reads it or takes its stamp. A folder within `name` must exist already.
    std::string patch(const std::string& name, const std::string& text) {
        const std::string p = path(name);
        std::ofstream(p) << text;
        return p;
    }
    // A file that cannot be opened gives an empty string, so a test expecting rows fails on its
    // comparison.
    std::string file_text(const std::string& name) {
        std::ifstream in(path(name));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(SoundCat, TestKindsMeasure) {
    SoundCatalogue cat(path("cache/soundcat.tsv"));
    const auto sine = cat.scan(patch("sine.zunt", "type = test_sine\n"));
    ASSERT_TRUE(sine);
    EXPECT_TRUE(sine->pitched);
    EXPECT_LT(sine->cents, 2);
    EXPECT_LT(sine->clash, 0.05);
    EXPECT_NEAR(sine->centroid, 261.6, 30);
    EXPECT_EQ(sine->attack, 0);
    EXPECT_GT(sine->sustain, 0.9);
    EXPECT_GT(sine->low, 0.99);

    const auto bell = cat.scan(patch("bell.zunt", "type = test_bell\n"));
    ASSERT_TRUE(bell);
    EXPECT_TRUE(bell->pitched);
    EXPECT_GT(bell->cents, 20);
    EXPECT_GT(bell->clash, 0.5);

    const auto noise = cat.scan(patch("noise.zunt", "type = test_noise\n"));
    ASSERT_TRUE(noise);
    EXPECT_FALSE(noise->pitched);
    EXPECT_EQ(noise->cents, 0);

    // Keys 48, 60 and 64 are clear while 67, 69 and 72 are noise, and three of six are too few to
    // call the patch pitched. Its tuning error is then 0 rather than the 40 cents of the clear
    // keys, but the clash is still reported.
    const auto half = cat.scan(patch("half.zunt", "type = test_half\n"));
    ASSERT_TRUE(half);
    EXPECT_FALSE(half->pitched);
    EXPECT_EQ(half->cents, 0);
    EXPECT_GT(half->clash, 0);
    EXPECT_EQ(cat.measurements(), 4u);
}

TEST_F(SoundCat, UnmeasurableKindsGiveNoneRows) {
    SoundCatalogue cat(path("cache/soundcat.tsv"));
    const std::string drums = patch("kit.zunt", "type = drums\n");
    EXPECT_FALSE(cat.scan(drums));
    EXPECT_FALSE(cat.scan(patch("odd.zunt", "type = no_such_kind\n")));
    EXPECT_FALSE(cat.scan(path("missing.zunt")));  // no stamp: no row
    EXPECT_FALSE(cat.scan(dir_.string()));         // a folder reads as nothing
    const std::string text = file_text("cache/soundcat.tsv");
    // Without a line feed in the text, `npos + 1` wraps to 0 and the substring is empty, so a
    // missing row shows up as a plain mismatch.
    EXPECT_EQ(text.substr(0, text.find('\n') + 1),
              soundcat_key(drums) + "\t" + soundcat_stamp(drums) + "\tnone\n");
    // The rows belong to the kit, the unknown kind and the folder. The missing file leaves no row,
    // yet it is one of the four measurements counted below.
    EXPECT_EQ(std::ranges::count(text, '\n'), 3);
    EXPECT_FALSE(cat.scan(drums));
    EXPECT_EQ(cat.measurements(), 4u);  // the kit was answered from the memo
}

TEST_F(SoundCat, NextRunReadsTheFileAndMeasuresTouchedPatches) {
    const std::string cache = path("cache/soundcat.tsv");
    const std::string sine = patch("sine.zunt", "type = test_sine\n");
    SoundCatalogue first(cache);
    const auto measured = first.scan(sine);
    ASSERT_TRUE(measured);

    // This catalogue has an empty memo, so zero measurements proves that the row was used.
    // Equality with the first result also shows that the profile's floats survive being written as
    // text.
    SoundCatalogue second(cache);
    EXPECT_EQ(second.scan(sine), measured);
    EXPECT_EQ(second.measurements(), 0u);

    // The size stays the same, so only the time half of the stamp changes; five seconds is visible
    // even to a clock that keeps whole seconds.
    std::filesystem::last_write_time(
        sine, std::filesystem::last_write_time(sine) + std::chrono::seconds(5));
    SoundCatalogue third(cache);
    EXPECT_EQ(third.scan(sine), measured);
    EXPECT_EQ(third.measurements(), 1u);
    EXPECT_EQ(first.scan(sine), measured);
    EXPECT_EQ(first.measurements(), 1u);  // a running process keeps its first answer
    // The third catalogue appended a second row for the same key, and reading the file must keep
    // that later one with the new stamp.
    EXPECT_EQ(SoundCatalogue(cache).cache().at(soundcat_key(sine)).stamp, soundcat_stamp(sine));
}

TEST_F(SoundCat, SlashesShareAKeyAndUnwritableKeysStayOutOfTheFile) {
    const std::string cache = path("cache/soundcat.tsv");
    SoundCatalogue cat(cache);
    std::filesystem::create_directories(path("d"));
    patch("d/k.zunt", "type = drums\n");
    cat.scan(path("d") + "/k.zunt");
    // Both spellings turn into one key, so the second scan is answered from the memo and the count
    // stays at 1.
    cat.scan(path("d") + "\\k.zunt");
    EXPECT_EQ(cat.measurements(), 1u);
    cat.scan(patch("tab\tname.zunt", "type = drums\n"));
    cat.scan(patch("line\nname.zunt", "type = drums\n"));
    EXPECT_EQ(cat.measurements(), 3u);
    // The two odd names were measured like others, but only the row for `d/k.zunt` reached the
    // file.
    EXPECT_EQ(std::ranges::count(file_text("cache/soundcat.tsv"), '\n'), 1);
    EXPECT_EQ(SoundCatalogue(cache).cache().size(), 1u);
}

TEST(SoundCatRows, ReadAsWritten) {
    const SoundProfile p{.cents = 3.25f,
                         .clash = 0.1f,
                         .centroid = 1234.5f,
                         .attack = 15,
                         .sustain = 0.0001f,
                         .low = 1e-7f,
                         .pitched = true};
    // The columns do not follow the order of the struct: `pitched` comes third among the values,
    // as 1. Numbers are written in plain decimals without an exponent, so 1e-7 becomes 0.0000001.
    const std::string row = soundcat_row({"a/b.zunt", "12:34", p});
    EXPECT_EQ(row, "a/b.zunt\t12:34\t3.25\t0.1\t1\t1234.5\t15\t0.0001\t0.0000001\tv1\n");
    EXPECT_EQ(soundcat_parse(row).at("a/b.zunt"), (SoundCatalogueEntry{"a/b.zunt", "12:34", p}));
    EXPECT_EQ(soundcat_row({"a\tb", "1:2", std::nullopt}), "");
    EXPECT_EQ(soundcat_row({"k", "1:2", std::nullopt}), "k\t1:2\tnone\n");

    const SoundCatalogueMap map = soundcat_parse(
        "nine\t1:1\t1\t0\t1\t100\t5\t0.5\t0.2\n"
        "ten\t1:1\t1\t0\ttrue\tabc\t5\t0.5\t0.2\tanything\n"
        "twice\t1:1\tnone\n"
        "twice\t2:2\t4\t0.5\t1\t300\t10\t0.5\t0.25\tv1\r\n"
        "short\t1:1\n"
        "\n"
        "nokey\t\tnone\textra");
    // A measured row needs ten fields, and "nine" lacks the last one, whose content is free as
    // "ten" shows. In "ten", the unreadable centroid becomes 0 and "true" does not count as 1. A
    // "none" row may have an empty stamp, an extra field and no line feed.
    EXPECT_FALSE(map.contains("nine"));
    EXPECT_FALSE(map.contains("short"));
    ASSERT_TRUE(map.contains("ten"));
    EXPECT_EQ(map.at("ten").result->centroid, 0);
    EXPECT_FALSE(map.at("ten").result->pitched);
    EXPECT_EQ(map.at("twice").stamp, "2:2");
    EXPECT_EQ(map.at("twice").result->low, 0.25f);
    EXPECT_FALSE(map.at("nokey").result);
    EXPECT_EQ(map.size(), 3u);
}

// The fine fundamental of every test note agrees with aubio's pitch tracker on the same note.
TEST_F(SoundCat, InitSawPitchAgreesWithAubio) {
    if (!have_program("aubiopitch")) GTEST_SKIP() << "aubiopitch is not installed";
    dsp::SynthX synth(48000);
    synth.load_preset("Init Saw");
    const SoundMeasurement m = measure_instrument(synth);
    ASSERT_EQ(m.notes.size(), 6u);
    for (const SoundTestNote& note : m.notes) {
        // 76800 frames are 1.6 s at 48 kHz, which leaves room on both sides of the 0.3 s to 1.2 s
        // window used below.
        const std::vector<float> mono = soundcat_render_note(synth, note.key, 76800);
        std::vector<std::uint64_t> raw;
        for (float x : mono) raw.push_back(music::testing::raw_f32(x));
        const auto bytes =
            music::testing::wav_file(music::testing::WavFormat::Float, 32, 1, 48000, raw);
        const std::string wav = path("note.wav");
        std::ofstream(wav, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        const auto [out, status] = run_command_output("aubiopitch -i " + wav + " -r 48000");
        ASSERT_EQ(status, 0);
        std::vector<double> pitches;
        std::istringstream lines(out);
        for (double t, f; lines >> t >> f;)
            if (t >= 0.3 && t < 1.2 && f > 0) pitches.push_back(f);
        ASSERT_FALSE(pitches.empty());
        std::ranges::sort(pitches);
        // The median keeps a few stray octave errors of the tracker from moving the reference, as
        // they would move a mean.
        const double median = pitches[pitches.size() / 2];
        EXPECT_TRUE(note.pitched);
        // The distance is taken in cents, so the tolerance of 5 is equally strict for low and high
        // keys.
        EXPECT_NEAR(1200 * std::log2(note.fine_hz / median), 0, 5) << int(note.key);
    }
}

}  // namespace
}  // namespace zunt::daw
