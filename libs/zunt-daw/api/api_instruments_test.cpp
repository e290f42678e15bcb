/*
 * Runs the instrument builtins by name through `daw_call` on a real engine state, with a fake
 * audio device and a temporary directory. The fixture puts tracks straight into the project, calls
 * a builtin, then checks the answer and what changed in the track, the status text, the revision
 * count or the files. A small recording instrument shows exactly which values arrive, while real
 * kinds and a generated SoundFont cover patches and programs. Tests set up tracks before calling,
 * since the builtins name a track by its position.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "api_arms.hpp"
#include "platform/audio/fake_audio.hpp"
#include "zunt/common/test_dir.hpp"
#include "zunt/daw/engine.hpp"
#include "zunt/daw/fx_hosting.hpp"
#include "zunt/daw/instrument_hosting.hpp"
#include "zunt/daw/script_api.hpp"
#include "zunt/daw/testing/api_test_kit.hpp"
#include "zunt/daw/testing/sf2_writer.hpp"

namespace zunt::daw {
namespace {

using testing::N;
using testing::S;

// An instrument that remembers what it was asked.
class Probe final : public Instrument {
  public:
    // Only key and velocity are kept; the remaining arguments do not matter to these tests.
    void note_on_pan(std::uint8_t key, float velocity, float, float, float) override {
        last_key = key;
        last_velocity = velocity;
    }
    void note_off(std::uint8_t key) override { released = key; }
    void all_notes_off() override {}
    void render(std::span<float>) override {}
    // `get_param`, `save_params` and `load_params` are not overridden, so single reads and the A/B
    // switches go through the base class.
    std::vector<Param> params() const override { return {{"a", a}, {"b", b}}; }
    // Every name other than "a" writes `b`, so tests set only these two names.
    void set_param(std::string_view name, float v) override { (name == "a" ? a : b) = v; }
    std::string_view name() const override { return "Probe"; }
    // Seed 0 reports no change, which lets a test see both outcomes of `daw_inst_random` with one
    // instrument.
    bool randomize(std::uint32_t s) override {
        seed = s;
        return s != 0;
    }
    float a = 0.25f, b = 0.5f;
    // The -1 values mean that no such call has come yet; keys sent by the builtin lie in 0 to 127,
    // so they cannot be mistaken for it.
    int last_key = -1;
    float last_velocity = -1;
    int released = -1;
    std::uint32_t seed = 0;
};

class InstrumentBuiltins : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        platform::FakeAudio none;
        // The fake device is left without ranges, so the engine opens without sound hardware.
        none.ranges.reset();
        state_ = daw_state_new(audio_engine_open({}, std::nullopt, none));
    }
    DawEngine& engine() { return *state_->output->engine; }
    Project& project() { return engine().project; }
    // The reference is taken before ownership moves to the track. It stays good when the track
    // list grows, because the probe itself lives on the heap, but ends when its track is removed
    // or given another instrument.
    Probe& add_probe() {
        auto probe = std::make_unique<Probe>();
        Probe& p = *probe;
        project().tracks.push_back(track_new("probe", TrackKind::Instrument, 0, std::move(probe)));
        // The factory does not know this kind, which the test of defaults relies on.
        project().tracks.back().instrument_kind = "probe";
        return p;
    }
    // Builds the instrument with the same function that `daw_inst_load` uses, so the "sf2" kind
    // can take a bank path.
    void add_track(std::string kind, std::string path = {}) {
        auto inst = soundfont_instrument_load(kind, path, 48000.0f);
        project().tracks.push_back(track_new(kind, TrackKind::Instrument, 0, std::move(inst)));
        project().tracks.back().instrument_kind = kind;
    }
    DawResult call(std::string_view name, std::vector<DawValue> args = {}) {
        return daw_call(*state_, name, args);
    }
    double num(std::string_view name, std::vector<DawValue> args = {}) {
        const DawResult r = call(name, std::move(args));
        // An error or an answer that is not a number becomes -12345, a value no test expects, so a
        // failed call cannot pass for the -1 of a missing track.
        return r.kind == DawResult::Kind::Value && r.value.as_num() ? *r.value.as_num() : -12345;
    }
    std::string error(std::string_view name, std::vector<DawValue> args) {
        const DawResult r = call(name, std::move(args));
        return r.kind == DawResult::Kind::Error ? r.error : "(no error)";
    }
    std::string bank_file() {
        const std::string file = path("bank.sf2");
        testing::Sf2Writer w = testing::Sf2Writer::one_tone();
        // The bank gets a second preset with program number 7 at list position 1, so tests can
        // tell a position from a program number.
        w.presets.push_back({"Pad", 7, 0, {{{{41, 0}}}}});
        testing::write_bytes(file, w.bytes());
        return file;
    }

    std::unique_ptr<DawState> state_;
};

TEST_F(InstrumentBuiltins, ReadingParameters) {
    add_probe();
    add_track("synth");
    struct Case {
        std::vector<DawValue> args;
        double value;
    };
    // Indexes are brought into range before the lookup: -3 counts as 0 and 0.9 is cut to 0. Index
    // 2 is past the two tracks, and "zz" is no parameter, so both give -1.
    const Case cases[] = {
        {{N(0), S("b")}, 0.5},
        {{N(-3), S("a")}, 0.25},
        {{N(0.9), S("a")}, 0.25},
        {{N(2), S("a")}, -1},
        {{N(0), S("zz")}, -1},
        {{N(1), S("gain")}, *project().tracks[1].instrument->get_param("gain")},
    };
    for (const Case& c : cases) EXPECT_EQ(num("daw_inst_get", c.args), c.value);
    // The number 5 stands where a name belongs; it must yield -1 in its place and not shorten the
    // list.
    const DawResult many =
        call("daw_inst_get_many", {N(0), DawValue::list({S("b"), N(5), S("zz")})});
    EXPECT_EQ(many.value, DawValue::list({N(0.5), N(-1), N(-1)}));
    // A lone string is not taken as a list of one name.
    EXPECT_EQ(call("daw_inst_get_many", {N(0), S("b")}).value, DawValue::list({}));
    EXPECT_EQ(call("daw_inst_params", {N(0)}).value,
              DawValue::list({S("a"), N(0.25), S("b"), N(0.5)}));
    EXPECT_EQ(call("daw_inst_params", {N(5)}).value, DawValue::list({}));
}

TEST_F(InstrumentBuiltins, DefaultsComeFromAFreshInstrumentOfTheKind) {
    add_track("synth");
    add_track("sf2", bank_file());
    add_probe();
    // The live gain is moved away first, so an answer read from the track's own instrument would
    // fail the next check.
    project().tracks[0].instrument->set_param("gain", 0.1f);
    const double synth_gain = *instrument_create("synth", 48000.0f)->get_param("gain");
    EXPECT_EQ(num("daw_inst_default", {N(0), S("gain")}), synth_gain);
    EXPECT_EQ(num("daw_inst_default", {N(0), S("zz")}), -1);
    EXPECT_EQ(num("daw_inst_default", {N(1), S("gain")}), -1);  // "sf2" is no factory word
    // The probe has a parameter "a", yet the answer is -1, because the default comes from the kind
    // and not from the live instrument.
    EXPECT_EQ(num("daw_inst_default", {N(2), S("a")}), -1);
    EXPECT_EQ(num("daw_inst_default", {N(3), S("gain")}), -1);
}

TEST_F(InstrumentBuiltins, SettingMarksTheProjectEvenWithoutATrack) {
    Probe& p = add_probe();
    EXPECT_EQ(call("daw_inst_set", {N(0), S("a"), N(0.75)}).value, DawValue::nothing());
    EXPECT_EQ(p.a, 0.75f);
    EXPECT_EQ(call("daw_inst_set", {N(9), S("a"), N(0.1)}).value, DawValue::nothing());
    EXPECT_TRUE(state_->dirty);
    // Both calls count, including the one for track 9, which does not exist.
    EXPECT_EQ(state_->revision, 2u);
}

TEST_F(InstrumentBuiltins, RandomSeedsAreMagnitudesWithinThirtyTwoBits) {
    Probe& p = add_probe();
    // Each row gives the seed passed, the seed the probe receives and the answer. 1e12 is held to
    // the largest 32-bit value, and 0.9 is cut to 0, which the probe reports as no change.
    const struct {
        double seed;
        std::uint32_t used;
        double result;
    } cases[] = {{-7, 7, 1}, {1e12, 4294967295u, 1}, {0.9, 0, 0}, {NAN, 0, 0}};
    for (const auto& c : cases) {
        const std::uint64_t before = state_->revision;
        EXPECT_EQ(num("daw_inst_random", {N(0), N(c.seed)}), c.result);
        EXPECT_EQ(p.seed, c.used);
        // The revision is compared before and after each call, so a mark made without a change
        // would show.
        EXPECT_EQ(state_->revision - before, c.result == 1 ? 1u : 0u);
    }
    // Track 4 does not exist, so nothing is randomized and the answer is 0.
    EXPECT_EQ(num("daw_inst_random", {N(4), N(3)}), 0);
}

TEST_F(InstrumentBuiltins, AbSwitchesKeepBothSides) {
    Probe& p = add_probe();
    EXPECT_EQ(num("daw_inst_ab_side", {N(0)}), -1);
    EXPECT_EQ(num("daw_inst_ab", {N(0)}), 1);  // B starts as a copy of A
    EXPECT_EQ(p.a, 0.25f);
    p.a = 0.9f;  // an edit on B
    // Going back to A stores B as a = 0.9, b = 0.5, and reloads A with a = 0.25.
    EXPECT_EQ(num("daw_inst_ab", {N(0)}), 0);
    EXPECT_EQ(p.a, 0.25f);
    EXPECT_EQ(num("daw_inst_ab_side", {N(0)}), 0);
    p.b = 0.1f;  // an edit on A
    // Now A is stored with b = 0.1 and B comes back whole, so `b` reads 0.5 again: the edit on A
    // did not leak into B.
    EXPECT_EQ(num("daw_inst_ab", {N(0)}), 1);
    EXPECT_EQ(p.a, 0.9f);
    EXPECT_EQ(p.b, 0.5f);
    EXPECT_EQ(num("daw_inst_ab", {N(0)}), 0);
    EXPECT_EQ(p.b, 0.1f);
    EXPECT_EQ(num("daw_inst_ab", {N(3)}), -1);
    EXPECT_EQ(num("daw_inst_ab_side", {N(3)}), -1);
    // Only the four switches that found an instrument count; the call for track 3 and the
    // questions about the side do not.
    EXPECT_EQ(state_->revision, 4u);
}

TEST_F(InstrumentBuiltins, AbMemoryGoesWhenTracksAreRenumberedOrReplaced) {
    add_probe();
    for (const char* name : {"daw_track_move", "daw_track_remove", "daw_new"}) {
        // The calls before may have left the project without tracks, and the A/B switch needs an
        // instrument at index 0.
        if (project().tracks.empty()) add_probe();
        // An answer of 1 in each round also shows that the switch starts afresh, as a remembered
        // side B would have answered 0.
        EXPECT_EQ(num("daw_inst_ab", {N(0)}), 1);
        call(name, {N(0), N(1)});
        EXPECT_EQ(num("daw_inst_ab_side", {N(0)}), -1) << name;
    }
}

TEST_F(InstrumentBuiltins, PatchFilesSaveAndLoad) {
    add_track("synth");
    add_track("synth");
    project().tracks.push_back(track_new("empty", TrackKind::Instrument, 0, nullptr));
    project().tracks[0].name = "Bell";
    call("daw_inst_preset", {N(0), S("FM Bell")});
    project().tracks[0].effects.push_back(*fx_create("Reverb", 48000.0f));
    // Track 1 starts with a different effect from the one in the patch, so the later check proves
    // that its chain was replaced and not added to.
    project().tracks[1].effects.push_back(*fx_create("Delay", 48000.0f));
    const std::string file = path("bell.zunt");
    EXPECT_EQ(num("daw_inst_save", {N(0), S(file)}), 1);
    // The temporary has been renamed over the target, so nothing is left beside it.
    EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));
    // Track 2 has no instrument, so the answer is 0 and no file appears.
    EXPECT_EQ(num("daw_inst_save", {N(2), S(path("none.zunt"))}), 0);
    EXPECT_FALSE(std::filesystem::exists(path("none.zunt")));
    EXPECT_EQ(error("daw_inst_save", {N(0), S(path("no/such/dir.zunt"))}),
              "No such file or directory (os error 2)");

    // Kept name, then taken name; the effects follow the patch.
    EXPECT_EQ(num("daw_inst_load", {N(1), S(file), N(1)}), 1);
    EXPECT_EQ(project().tracks[1].name, "synth");
    // The same parameters, to the thousandth the patch text keeps.
    const DawList loaded = *call("daw_inst_params", {N(1)}).value.as_list();
    const DawList saved = *call("daw_inst_params", {N(0)}).value.as_list();
    ASSERT_EQ(loaded.size(), saved.size());
    // Names and values alternate in the list, so for a number at `i` the name shown on failure is
    // at `i - 1`.
    for (std::size_t i = 0; i < saved.size(); ++i) {
        if (saved[i].as_num())
            EXPECT_NEAR(*loaded[i].as_num(), *saved[i].as_num(), 0.0005) << *saved[i - 1].as_str();
        else
            EXPECT_EQ(loaded[i], saved[i]);
    }
    ASSERT_EQ(project().tracks[1].effects.size(), 1u);
    EXPECT_EQ(project().tracks[1].effects[0].name, "Reverb");
    EXPECT_EQ(project().tracks[1].patch, file);
    // Loading needs a track but no instrument on it. Without the third argument the patch's name
    // is taken, so the track becomes "Bell".
    EXPECT_EQ(num("daw_inst_load", {N(2), S(file)}), 1);
    EXPECT_EQ(project().tracks[2].name, "Bell");
    // The file is good but track 7 does not exist, so the answer is 0.
    EXPECT_EQ(num("daw_inst_load", {N(7), S(file)}), 0);

    // A patch without effect lines empties the chain; a missing file is an error with its path.
    std::ofstream(path("plain.zunt")) << "type = synth\n";
    EXPECT_EQ(num("daw_inst_load", {N(1), S(path("plain.zunt"))}), 1);
    EXPECT_TRUE(project().tracks[1].effects.empty());
    EXPECT_EQ(error("daw_inst_load", {N(1), S(path("gone.zunt"))}),
              path("gone.zunt") + ": No such file or directory (os error 2)");
    // A device is refused before a byte is read, not read to the memory limit.
    EXPECT_EQ(error("daw_inst_load", {N(1), S("/dev/zero")}), "/dev/zero: not a regular file");
    std::ofstream(path("kind.zunt")) << "type = nothing\n";
    // An unknown type is found before the track is touched, so the synth loaded just above stays.
    EXPECT_EQ(num("daw_inst_load", {N(1), S(path("kind.zunt"))}), 0);
    EXPECT_EQ(project().tracks[1].instrument_kind, "synth");
}

// Every instrument kind, with values away from its defaults and a chain of every effect (the
// names with blanks among them), saved as a patch and loaded onto a track of another kind: the
// same kind, the same values to the thousandth, every slot with its values.
TEST_F(InstrumentBuiltins, APatchOfEveryKindLoadsBackAsItWasSaved) {
    // Half a thousandth, and a float's rounding of the decimal written.
    constexpr float kThousandth = 0.0005f + 1e-6f;
    const std::string bank = bank_file();
    const std::vector<std::string> kinds = {"synth", "voice", "prism", "script", "sampler",
                                            "growl", "pluck", "drums", "sf2"};
    for (const std::string& kind : kinds) {
        SCOPED_TRACE(kind);
        project().tracks.clear();
        add_track(kind, kind == "sf2" ? bank : "");
        // The target is of another kind, so a load that left the instrument alone could not pass.
        add_track(kind == "synth" ? "drums" : "synth");
        ASSERT_NE(project().tracks[0].instrument, nullptr);
        // A kind that does not answer 1 to the random call gets its last preset, if it has one, to
        // move it off its defaults.
        if (num("daw_inst_random", {N(0), N(7)}) != 1) {
            const DawList presets = *call("daw_inst_presets", {N(0)}).value.as_list();
            if (!presets.empty()) call("daw_inst_preset", {N(0), presets.back()});
        }
        FxChain& chain = project().tracks[0].effects;
        for (std::string_view name : fx_effect_names()) {
            auto slot = fx_create(name, 48000.0f);
            if (!slot) continue;
            // Spreads the values over 0 to 1 so that slots and parameters mixed up on loading
            // would show. The first slot gets 0.137, 0.274 and so on; the eighth step, 1.096,
            // wraps to 0.096.
            for (std::size_t j = 0; j < slot->params.size(); ++j)
                fx_slot_set_param(*slot, j, std::fmod(0.137f * float(chain.size() + j + 1), 1.0f));
            chain.push_back(std::move(*slot));
        }
        const std::string file = path(kind + ".zunt");
        ASSERT_EQ(num("daw_inst_save", {N(0), S(file)}), 1);
        // Cleared so that a message about effects left out could come only from the load that
        // follows.
        state_->status.clear();
        ASSERT_EQ(num("daw_inst_load", {N(1), S(file)}), 1);
        EXPECT_EQ(state_->status, "");
        // Both references are taken after the load, which replaces a track's contents but does not
        // change the list of tracks.
        const Track& saved = project().tracks[0];
        const Track& loaded = project().tracks[1];
        EXPECT_EQ(loaded.instrument_kind, kind);
        EXPECT_EQ(loaded.instrument->name(), saved.instrument->name());
        const auto want = saved.instrument->save_params();
        const auto got = loaded.instrument->save_params();
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(got[i].name, want[i].name);
            EXPECT_NEAR(got[i].value, want[i].value, kThousandth) << want[i].name;
        }
        ASSERT_EQ(loaded.effects.size(), saved.effects.size());
        for (std::size_t k = 0; k < saved.effects.size(); ++k) {
            EXPECT_EQ(loaded.effects[k].name, saved.effects[k].name);
            for (std::size_t j = 0; j < saved.effects[k].params.size(); ++j)
                EXPECT_NEAR(loaded.effects[k].params[j].value, saved.effects[k].params[j].value,
                            kThousandth)
                    << saved.effects[k].name << " " << saved.effects[k].params[j].name;
        }
    }
}

// Pluck patches written before the kind and the pluck's own "type" were told apart load too,
// and an effect line the loader cannot place is named, the rest of the patch loaded.
TEST_F(InstrumentBuiltins, OlderPluckPatchesLoadAndUnknownEffectsAreNamed) {
    add_track("synth");
    // The first "type" line names the kind; the "type=1.000" in the line after is the pluck's own
    // parameter. Both must be read for what they are.
    std::ofstream(path("koto.zunt")) << "# Zunt Synth X patch\nname = \"Koto\"\ntype = pluck\n"
                                        "type=1.000 tone=0.250\nfx Vox Reverb mix=0.125\n"
                                        "fx Tape Warble depth=1\nfx Reverb\n";
    const std::string file = path("koto.zunt");
    ASSERT_EQ(num("daw_inst_load", {N(0), S(file)}), 1);
    const Track& t = project().tracks[0];
    EXPECT_EQ(t.instrument_kind, "pluck");
    EXPECT_EQ(t.instrument->get_param("type"), 1.0f);
    EXPECT_EQ(t.instrument->get_param("tone"), 0.25f);
    // Three effect lines were written and one is unknown, so two slots remain, in the order of the
    // file.
    ASSERT_EQ(t.effects.size(), 2u);
    EXPECT_EQ(t.effects[0].name, "Vox Reverb");
    EXPECT_EQ(t.effects[0].params[0].value, 0.125f);
    EXPECT_EQ(t.effects[1].name, "Reverb");
    EXPECT_EQ(state_->status, file + ": unknown effect \"Tape Warble\" left out");
}

// A patch with more effect lines than a chain holds is refused whole, naming the bound.
TEST_F(InstrumentBuiltins, PatchesPastAChainsBoundAreRefused) {
    add_track("synth");
    // Writes a patch with the given number of equal effect lines to a file named after that
    // number.
    const auto patch = [&](int lines) {
        std::string text = "type = drums\n";
        for (int i = 0; i < lines; ++i) text += "fx EQ low=0.25\n";
        const std::string file = path("fx" + std::to_string(lines) + ".zunt");
        std::ofstream(file) << text;
        return file;
    };
    // One patch exactly at the bound and one a single line past it.
    const std::string full = patch(64), past = patch(65);
    const std::string refused = past + ": more than 64 effects in a chain";
    EXPECT_EQ(error("daw_inst_load", {N(0), S(past)}), refused);
    // The refusal comes before the swap: the track is still a synth, not the drums of the patch.
    EXPECT_EQ(project().tracks[0].instrument_kind, "synth");
    EXPECT_TRUE(project().tracks[0].effects.empty());
    EXPECT_EQ(num("daw_inst_load", {N(0), S(full)}), 1);
    EXPECT_EQ(project().tracks[0].effects.size(), 64u);
    // Adding a track from the same patch meets the same bound, and the next check shows that no
    // half-made track stays behind.
    EXPECT_EQ(error("daw_track_add", {S("synth"), S(past)}), refused);
    ASSERT_EQ(project().tracks.size(), 1u);
    // A new track's compressor finds no room on a full chain.
    EXPECT_EQ(num("daw_track_add", {S("synth"), S(full)}), 1);
    EXPECT_EQ(project().tracks[1].effects.size(), 64u);
    EXPECT_EQ(project().tracks[1].effects[0].name, "EQ");
}

TEST_F(InstrumentBuiltins, SoundFontProgramsAndTheGeneralMidiBank) {
    const std::string file = bank_file();
    add_track("sf2", file);
    EXPECT_EQ(call("daw_sf_presets", {N(0)}).value,
              DawValue::list({S("000:000  Tone"), S("000:007  Pad")}));
    call("daw_sf_select", {N(0), N(1)});
    EXPECT_EQ(num("daw_sf_preset", {N(0)}), 1);
    // Position 1 holds program number 7, and the parameter gives that number as a share of 127.
    EXPECT_EQ(num("daw_inst_get", {N(0), S("program")}), 7.0f / 127.0f);
    EXPECT_EQ(num("daw_sf_preset", {N(4)}), 0);
    EXPECT_EQ(call("daw_sf_select", {N(4), N(0)}).value, DawValue::nothing());
    // Both selections count, even the one for track 4, which does not exist; reading does not.
    EXPECT_EQ(state_->revision, 2u);

    EXPECT_EQ(num("daw_gm_sf2_set", {S(file)}), 2);
    EXPECT_EQ(state_->status, "Soundfont loaded: Test Bank (2 presets)");
    EXPECT_EQ(num("daw_gm_sf2_set", {S(path("gone.sf2"))}), -1);
    EXPECT_EQ(state_->status,
              "Soundfont failed: " + path("gone.sf2") + ": No such file or directory (os error 2)");
    // The failed call just before did not replace the path of the good bank.
    EXPECT_EQ(call("daw_gm_sf2_get").value, S(file));
    const auto here = std::filesystem::current_path();
    // The working directory belongs to the whole process, so it is put back below before other
    // tests run.
    std::filesystem::current_path(dir_);
    EXPECT_EQ(num("daw_gm_sf2_set", {S("./x/../bank.sf2")}), -1);  // ".." stays: x does not exist
    // The relative path names the same file, and the check after the directory is restored shows
    // that it was stored as an absolute one.
    EXPECT_EQ(num("daw_gm_sf2_set", {S(".//bank.sf2")}), 2);
    std::filesystem::current_path(here);
    EXPECT_EQ(call("daw_gm_sf2_get").value, S(file));
    // An empty path clears the setting and answers 0 without trying to load a file.
    EXPECT_EQ(num("daw_gm_sf2_set", {S("")}), 0);
    EXPECT_EQ(call("daw_gm_sf2_get").value, S(""));
}

TEST_F(InstrumentBuiltins, LiveNotesPlayAndRecordOnTheArmedTrack) {
    Probe& p = add_probe();
    // Key 300 is held to 127 and velocity 0 is raised to 0.01.
    call("daw_live", {N(0), N(300), N(0), N(1)});
    EXPECT_EQ(p.last_key, 127);
    EXPECT_EQ(p.last_velocity, 0.01f);
    // The last argument turns the call into a note-off; key -4 becomes 0.
    call("daw_live", {N(0), N(-4), N(0.5), N(0)});
    EXPECT_EQ(p.released, 0);
    EXPECT_TRUE(project().tracks[0].clips.empty());  // not armed

    // From here the same calls also record, since the track is armed.
    engine().armed_track = 0;
    engine().song_position = 5.5;
    call("daw_live", {N(0), N(61), N(0.5), N(0)});  // a note-off opens no take
    EXPECT_TRUE(project().tracks[0].clips.empty());
    call("daw_live", {N(0), N(60), N(0.8), N(1)});
    ASSERT_EQ(project().tracks[0].clips.size(), 1u);
    // This reference is used until the end of the test, so the later calls must not add another
    // clip to the track.
    const Clip& clip = project().tracks[0].clips[0];
    EXPECT_EQ(clip.name, "Recording");
    // The note was played at 5.5 but the clip begins at 4.0, so the note starts 1.5 into it, as
    // checked below.
    EXPECT_EQ(clip.start, 4.0);
    EXPECT_EQ(clip.length, 4.0);
    engine().song_position = 13.2;
    call("daw_live", {N(0), N(62), N(0.5), N(0)});  // no held note of that key
    // The note ends when its own key is released: 13.2 - 5.5 gives the length 7.7. Its end lies
    // 9.2 into the clip, which grows from 4 to 12 to hold it.
    call("daw_live", {N(0), N(60), N(0.5), N(0)});
    const auto& notes = std::get<NoteContent>(clip.content).notes;
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].start, 1.5);
    EXPECT_NEAR(notes[0].length, 7.7, 1e-12);
    EXPECT_EQ(notes[0].key, 60);
    EXPECT_EQ(notes[0].velocity, 0.8f);
    EXPECT_EQ(clip.length, 12.0);
    // Recording raises the engine's own counter, while the project stays unmarked because
    // `daw_live` passes `false` to `change`.
    EXPECT_EQ(engine().change_counter, 2u);
    EXPECT_FALSE(state_->dirty);
}

}  // namespace
}  // namespace zunt::daw
