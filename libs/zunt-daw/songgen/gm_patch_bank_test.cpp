/*
 * Checks the loaded bank from four sides: the shape and value range of each record, one patch
 * value by value, program wrapping with sharing between threads, and audible output from the
 * synthesiser. The tests read the same process-wide bank, so none of them may change it or count
 * on being the first to load it.
 */
#include "songgen/gm_patch_bank.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <thread>

#include "zunt/daw/gm_program_names.hpp"
#include "zunt/daw/instrument_hosting.hpp"
#include "zunt/daw/testing/instrument_render.hpp"

namespace zunt::daw {
namespace {

TEST(GmPatchBank, OneSynthPatchPerProgramWithValuesInRangeAtThreeDecimals) {
    const std::vector<PatchRecord>& bank = gm_patch_bank();
    ASSERT_EQ(bank.size(), 128u);
    const std::vector<PatchRecord>& first = bank;
    const std::set<std::string> effects = {"Reverb", "Chorus", "Delay", "Drive"};
    for (std::size_t i = 0; i < bank.size(); ++i) {
        SCOPED_TRACE(i);
        const PatchRecord& p = bank[i];
        EXPECT_EQ(p.type, "synth");
        EXPECT_EQ(p.name, gm_program_names[i]);
        // Fatal on mismatch, because the loop below indexes 44 parameters without checking.
        ASSERT_EQ(p.params.size(), 44u);
        // Every patch names the same parameters in the same order.
        for (std::size_t k = 0; k < 44; ++k) EXPECT_EQ(p.params[k].name, first[0].params[k].name);
        ASSERT_GE(p.fx.size(), 1u);
        EXPECT_LE(p.fx.size(), 2u);
        // A copy, so effect parameters can join the same range check while the shared record stays
        // untouched.
        std::vector<SavedParam> all = p.params;
        for (const FxSpec& fx : p.fx) {
            EXPECT_TRUE(effects.contains(fx.name)) << fx.name;
            all.insert(all.end(), fx.params.begin(), fx.params.end());
        }
        for (const SavedParam& v : all) {
            // Written as a positive range test so that NaN fails as well.
            EXPECT_TRUE(v.value >= 0.0f && v.value <= 1.0f) << v.name << " " << v.value;
            // Floats hold decimals such as 0.877 only approximately, hence the tolerance: 0.877
            // scales to about 877 and passes, while 0.8775 would give 877.5 and fail.
            const double thousandths = static_cast<double>(v.value) * 1000.0;
            EXPECT_NEAR(thousandths, std::round(thousandths), 1e-3) << v.name;
        }
    }
    EXPECT_EQ(bank[127].name, "Gunshot");
}

TEST(GmPatchBank, TheGrandPianoAsWritten) {
    const PatchRecord& p = gm_patch_bank().at(0);
    EXPECT_EQ(p.name, "Acoustic Grand Piano");
    const std::vector<float> values = {
        0.670f, 0.150f, 1.000f, 0.000f, 0.877f, 0.050f, 0.000f, 1.000f, 0.280f, 0.500f, 0.250f,
        0.300f, 0.120f, 0.000f, 0.039f, 0.966f, 0.030f, 0.235f, 0.300f, 0.000f, 0.000f, 0.500f,
        0.617f, 0.000f, 0.500f, 0.000f, 0.500f, 0.500f, 0.000f, 0.250f, 0.130f, 0.300f, 0.500f,
        0.300f, 0.600f, 0.600f, 0.000f, 0.000f, 0.000f, 0.000f, 0.000f, 0.050f, 0.316f, 0.300f};
    ASSERT_EQ(p.params.size(), values.size());
    for (std::size_t k = 0; k < values.size(); ++k)
        EXPECT_FLOAT_EQ(p.params[k].value, values[k]) << p.params[k].name;
    EXPECT_EQ(p.params[6].name, "filt env");  // "_" read as a blank, as the synthesiser names it
    EXPECT_EQ(p.params[9].name, "odd/even");
    EXPECT_EQ(p.params[43].name, "fenv sustain");
    ASSERT_EQ(p.fx.size(), 1u);
    EXPECT_EQ(p.fx[0], (FxSpec{"Reverb", {{"mix", 0.18f}, {"size", 0.55f}, {"damp", 0.4f}}}));
}

TEST(GmPatchBank, ProgramsByTheirLowSevenBitsAndOneBankForEveryThread) {
    EXPECT_EQ(gm_preset(128).name, "Acoustic Grand Piano");
    EXPECT_EQ(gm_preset(-1).name, "Gunshot");
    EXPECT_EQ(gm_preset(81).name, "Saw Lead");
    EXPECT_EQ(gm_preset(81).params, gm_patch_bank()[81].params);
    const std::vector<PatchRecord>* seen[4] = {};
    std::vector<std::thread> threads;
    // Each thread writes its own slot, and the joins come before the reads, so the array needs no
    // lock.
    for (auto& s : seen) threads.emplace_back([&s] { s = &gm_patch_bank(); });
    for (std::thread& t : threads) t.join();
    // Comparing addresses shows that one vector is shared, which equal contents would not.
    for (const auto* s : seen) EXPECT_EQ(s, &gm_patch_bank());
}

// Each patch in the synthesiser, middle C held for a second: the whole second above -50 dBFS.
TEST(GmPatchBank, EveryPatchSoundsAtMiddleC) {
    constexpr float kRate = 48000.0f;
    for (const PatchRecord& p : gm_patch_bank()) {
        SCOPED_TRACE(p.name);
        auto synth = instrument_create(p.type, kRate);
        ASSERT_TRUE(synth);
        // Only the synthesiser parameters are loaded; the patch's effects take no part in the
        // measured level.
        synth->load_params(p.params);
        synth->note_on(60, 0.8f);
        const std::vector<float> out =
            testing::render_in_blocks(*synth, static_cast<std::size_t>(kRate));
        double sum = 0;
        for (float s : out) sum += static_cast<double>(s) * s;
        const double rms = std::sqrt(sum / static_cast<double>(out.size()));
        // The floor keeps log10 away from zero, so pure silence reads as -240 dB. The limit of -50
        // dB is an RMS of about 0.0032.
        EXPECT_GT(20.0 * std::log10(std::max(rms, 1e-12)), -50.0);
    }
}

}  // namespace
}  // namespace zunt::daw
