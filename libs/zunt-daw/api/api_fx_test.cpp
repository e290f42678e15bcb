/*
 * Drives the effect builtins of the script API by name and compares their answers, the resulting
 * effect chains and the project's changed mark with fixed expectations. Each test builds a
 * Fixture, calls builtins through it, then reads the same engine directly to see what the call
 * really did. Where an effect's own answers matter, a probe effect is put on a chain and asked
 * what reached it. The changed mark is shared state that stays set until it is read, so tests
 * clear it after their setup before judging a later call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "api_arms.hpp"
#include "platform/audio/fake_audio.hpp"
#include "zunt/common/numfmt.hpp"
#include "zunt/daw/fx_hosting.hpp"
#include "zunt/daw/script_api.hpp"
#include "zunt/daw/testing/api_test_kit.hpp"

namespace zunt::daw {
namespace {

constexpr auto fx_num = DawValue::num;
constexpr auto fx_str = DawValue::str;

// An effect that answers every operation the builtins pass through, and keeps what it was sent.
class FxProbe final : public Effect {
  public:
    // Both load_audio_file and command write text, so a test has to read it before the next call
    // of either kind replaces it.
    std::string verb, text;
    std::vector<double> numbers;

    void process(std::span<float>) override {}
    void set_param(std::string_view, float) override {}
    std::string_view name() const override { return "FxProbe"; }
    std::vector<float> meter() const override { return {0.25f, 0.5f}; }
    bool load_audio_file(std::string_view path) override {
        text = path;
        // "3" is accepted so that a path given as the number 3 can be seen to arrive as text and
        // succeed.
        return path == "ok.wav" || path == "3";
    }
    std::vector<double> command(std::string_view v, std::span<const double> n,
                                std::string_view t) override {
        verb = v;
        numbers.assign(n.begin(), n.end());
        text = t;
        // The first value is the count of numbers received and 7 is a fixed marker, so a test can
        // tell that the effect's own list came back whole and in order.
        return {static_cast<double>(n.size()), 7};
    }
    // The answer echoes the key and is not valid JSON, which the rig test relies on for its
    // unparsable case.
    std::string query(std::string_view key) const override { return "answer " + std::string(key); }
    std::string status_text() const override { return "/songs/take.wav"; }
};

// A workstation state on no device with two empty tracks.
struct Fixture {
    std::unique_ptr<DawState> state;
    // Borrowed from state, which owns the engine through its output; it is valid only as long as
    // state is.
    DawEngine* engine;

    Fixture() {
        platform::FakeAudio none;
        none.ranges.reset();
        state = daw_state_new(audio_engine_open({}, std::nullopt, none));
        engine = state->output->engine.get();
        for (const char* name : {"one", "two"})
            engine->project.tracks.push_back(track_new(name, TrackKind::Instrument, 0, nullptr));
    }
    DawResult call(std::string_view name, std::vector<DawValue> args = {}) {
        return daw_call(*state, name, args);
    }
    // Gives the builtin's number, or -12345 when the answer is no number at all. That value
    // differs from the -1 and 0 that the builtins use for refusal, so a wrong answer type cannot
    // pass for an expected failure.
    double num(std::string_view name, std::vector<DawValue> args) {
        const DawResult r = call(name, std::move(args));
        return r.value.as_num() ? *r.value.as_num() : -12345;
    }
    // Follows the builtins' addressing, where a negative target is the master, but does no bounds
    // check: a target of 0 or more must be an existing track, here 0 or 1.
    FxChain& chain(int target) {
        return target < 0 ? engine->project.master_effects : engine->project.tracks[target].effects;
    }
    std::vector<std::string> names(int target) {
        std::vector<std::string> out;
        for (const FxSlot& s : chain(target)) out.push_back(s.name);
        return out;
    }
    // Puts a probe at the end of the chain without going through a builtin, so the changed mark is
    // not touched. The reference is taken before the pointer is moved into the slot; the probe
    // stays at its heap address, and the reference holds until its slot is removed.
    FxProbe& add_probe(int target) {
        auto probe = std::make_unique<FxProbe>();
        FxProbe& p = *probe;
        chain(target).push_back(fx_slot_new("FxProbe", {}, std::move(probe)));
        return p;
    }
    // Clears the changed mark; answers whether the project was marked since the last call.
    bool marked() {
        // Reading resets the mark, so a bare call is how tests discard what their setup marked,
        // and two calls in a row answer false the second time.
        const bool was = state->dirty;
        state->dirty = false;
        return was;
    }
};

DawValue texts(std::vector<std::string> items) {
    DawList list;
    for (std::string& s : items) list.push_back(fx_str(std::move(s)));
    return DawValue::list(std::move(list));
}

TEST(FxBuiltins, TypesAndPresetNamesComeFromFixedTables) {
    Fixture f;
    // The whole list is compared, so the order of the types is part of the expectation, not only
    // their presence.
    EXPECT_EQ(
        f.call("daw_fx_types").value,
        texts({"EQ", "Compressor", "Drive", "Delay", "Reverb", "Chorus", "Vox Filter", "Vox Reverb",
               "Vocal Halo", "Vurorez Uviziredur", "Ducker", "Vocoder", "Dazevevaz"}));
    struct Case {
        const char* type;
        std::size_t count;
        const char* first;
        const char* last;
    };
    // EQ is a real type without presets, while "ducker" shows that type names are matched with
    // their case: "Ducker" has four presets, the lower-case spelling none.
    for (const Case& c : {Case{"Dazevevaz", 20, "Clean Sparkle", "Worship Ambient"},
                          Case{"Ducker", 4, "Kick duck", "Tight gate"},
                          Case{"Vocoder", 14, "Classic Robot", "Sample Stutter"},
                          Case{"EQ", 0, "", ""}, Case{"ducker", 0, "", ""}}) {
        const DawResult r = f.call("daw_fx_presets", {fx_str(c.type)});
        // Refers into r, which must therefore outlive it. The size is asserted before front and
        // back are used, and empty lists skip them, since both need at least one element.
        const DawList& got = *r.value.as_list();
        ASSERT_EQ(got.size(), c.count) << c.type;
        if (c.count == 0) continue;
        EXPECT_EQ(*got.front().as_str(), c.first);
        EXPECT_EQ(*got.back().as_str(), c.last);
    }
    // Listing types and presets only reads, so the project stays unmarked.
    EXPECT_FALSE(f.marked());
}

TEST(FxBuiltins, AddAddressesTheMasterOrATrackAndMarksOnlyOnSuccess) {
    Fixture f;
    struct Case {
        DawValue target;
        const char* name;
        double want;
        int chain;  // where the slot lands: -1 the master
    };
    // Targets lose their fraction toward zero: -7.9 becomes -7 and so the master, -0.5 becomes 0
    // and so the first track, 1.99 becomes 1. The text "1" is read as a number. Target 2 is past
    // the two tracks and 1e300 fits no index, so both answer -1. The rows share one fixture, so
    // their order matters: the EQ gets index 1 because the Reverb already sits on the master.
    const Case cases[] = {
        {fx_num(-1), "Reverb", 0, -1},  {fx_num(-7.9), "EQ", 1, -1},
        {fx_num(-0.5), "Drive", 0, 0},  {fx_str("1"), "Delay", 0, 1},
        {fx_num(1.99), "Chorus", 1, 1}, {fx_num(2), "EQ", -1, 0},
        {fx_num(1e300), "EQ", -1, 0},   {fx_num(0), "reverb", -1, 0},
        {fx_num(0), "ducker", -1, 0},   {fx_num(-1), "", -1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(f.num("daw_fx_add", {c.target, fx_str(c.name)}), c.want) << c.name;
        // The mark is read after every row, which also clears it, so a refused add cannot inherit
        // the mark of the successful one before it.
        EXPECT_EQ(f.marked(), c.want >= 0) << c.name;
        if (c.want >= 0) {
            EXPECT_EQ(f.names(c.chain).back(), c.name);
        }
    }
    EXPECT_EQ(f.names(-1), (std::vector<std::string>{"Reverb", "EQ"}));
    EXPECT_EQ(f.names(0), (std::vector<std::string>{"Drive"}));
    EXPECT_EQ(f.names(1), (std::vector<std::string>{"Delay", "Chorus"}));
    // A missing track counts as an empty chain here, whereas any negative target counts the
    // master.
    for (auto [target, count] : {std::pair{-3.0, 2.0}, {0.0, 1.0}, {1.0, 2.0}, {2.0, 0.0}})
        EXPECT_EQ(f.num("daw_fx_count", {fx_num(target)}), count) << target;
    EXPECT_EQ(f.call("daw_fx_name", {fx_num(1), fx_num(1)}).value, fx_str("Chorus"));
    EXPECT_EQ(f.call("daw_fx_name", {fx_num(1), fx_num(2)}).value, fx_str(""));
    // The slot argument is left out and reads as 0, giving the first effect on the master.
    EXPECT_EQ(f.call("daw_fx_name", {fx_num(-1)}).value, fx_str("Reverb"));
}

// Every builtin that adds a slot leaves a full chain as it is and says why.
TEST(FxBuiltins, AFullChainTakesNoFurtherEffect) {
    Fixture f;
    // The chains are filled directly rather than through daw_fx_add, so no message or mark from
    // the setup can be mistaken for one from the calls under test.
    for (int target : {-1, 0})
        for (std::size_t i = 0; i < kMaxChainEffects; ++i)
            f.chain(target).push_back(*fx_create("EQ", 48000.0f));
    // The 64 is spelled out, so this text must be changed together with kMaxChainEffects.
    const std::string limit = "more than 64 effects in a chain";
    const struct {
        const char* builtin;
        std::vector<DawValue> args;
        std::string answer, status;
    } cases[] = {
        {"daw_fx_add", {fx_num(0), fx_str("Delay")}, "-1|", "Delay not added: " + limit},
        {"daw_fx_add", {fx_num(-1), fx_str("Reverb")}, "-1|", "Reverb not added: " + limit},
        {"daw_script_fx_add",
         {fx_num(-1), fx_str("Half"), fx_str("out = l"), fx_str("")},
         "-1|",
         "Script effect: " + limit},
        {"daw_script_fx_add",
         {fx_num(0), fx_str("Half"), fx_str("out = l"), fx_str("")},
         "-1|",
         "Script effect: " + limit},
        {"daw_duck_add",
         {fx_num(1), fx_num(0), fx_str("36")},
         "0|-1|",
         "Ducker not added: " + limit},
    };
    for (const auto& c : cases) {
        const DawResult r = f.call(c.builtin, c.args);
        // Brings both kinds of answer to one form, each value followed by a bar: the number -1
        // becomes "-1|", and the list of 0 and -1 that daw_duck_add gives becomes "0|-1|".
        const std::string answer =
            r.value.as_list() ? testing::values_text(r) : format_decimal(testing::num_of(r)) + "|";
        EXPECT_EQ(answer, c.answer) << c.builtin;
        // Taking the status out leaves it empty for the next row; otherwise a call that reported
        // nothing could pass on the message left by the one before.
        EXPECT_EQ(std::exchange(f.state->status, {}), c.status) << c.builtin;
        EXPECT_EQ(f.chain(-1).size(), kMaxChainEffects);
        EXPECT_EQ(f.chain(0).size(), kMaxChainEffects);
    }
    // One slot out, one in.
    f.call("daw_fx_remove", {fx_num(0), fx_num(0)});
    // The removal leaves 63 effects in slots 0 to 62, so the new one lands at 63. The empty status
    // below shows that neither call reports anything when it succeeds and no lane is lost.
    EXPECT_EQ(f.num("daw_fx_add", {fx_num(0), fx_str("Delay")}), 63);
    EXPECT_EQ(f.state->status, "");
}

// An "fx" lane follows its effect when the chain changes, on a track and on the master.
TEST(FxBuiltins, LanesFollowTheirEffects) {
    for (int target : {0, -1}) {
        SCOPED_TRACE(target);
        Fixture f;
        f.chain(target).clear();
        for (const char* name : {"Delay", "Reverb", "Chorus"})
            f.call("daw_fx_add", {fx_num(target), fx_str(name)});
        auto& lanes = target < 0 ? f.engine->project.master_automation
                                 : f.engine->project.tracks[0].automation;
        // A lane is named by slot and parameter, so "fx0.1" is parameter 1 of slot 0. "vol"
        // belongs to no effect and has to come through every change untouched.
        for (const char* name : {"fx0.1", "fx1.0", "fx2.2", "vol"}) lanes.push_back({name, {}});
        auto lane_names = [&] {
            std::vector<std::string> out;
            for (const AutoLane& l : lanes) out.push_back(l.param);
            return out;
        };
        // Delay goes from slot 0 to 2 while Reverb and Chorus each step down one, so fx0.1 becomes
        // fx2.1, fx1.0 becomes fx0.0 and fx2.2 becomes fx1.2. Each lane must be renamed once from
        // its old slot: a second pass over the result would take the Delay's new fx2 for the
        // Chorus's old one. The lanes keep their places in the list; only their names change.
        f.call("daw_fx_move", {fx_num(target), fx_num(0), fx_num(2)});  // Reverb, Chorus, Delay
        EXPECT_EQ(lane_names(), (std::vector<std::string>{"fx2.1", "fx0.0", "fx1.2", "vol"}));
        f.call("daw_fx_move", {fx_num(target), fx_num(2), fx_num(-1)});  // Reverb, Delay, Chorus
        EXPECT_EQ(lane_names(), (std::vector<std::string>{"fx1.1", "fx0.0", "fx2.2", "vol"}));
        // The Delay's lane fx1.1 goes with its slot, and the Chorus moves from slot 2 to 1, taking
        // fx2.2 to fx1.2.
        f.call("daw_fx_remove", {fx_num(target), fx_num(1)});  // Reverb, Chorus
        EXPECT_EQ(lane_names(), (std::vector<std::string>{"fx0.0", "fx1.2", "vol"}));
        EXPECT_EQ(std::exchange(f.state->status, {}), "Delay removed with its 1 automation lane");
        f.call("daw_fx_remove", {fx_num(target), fx_num(5)});  // no such slot: nothing moves
        EXPECT_EQ(lane_names(), (std::vector<std::string>{"fx0.0", "fx1.2", "vol"}));
    }
}

// Writing automation makes a lane only for a parameter the chain has.
TEST(FxBuiltins, AutomationWritingNeedsTheSlot) {
    Fixture f;
    // Both flags are needed for a set to write automation. With them on, an absent lane below can
    // only be due to the missing slot or parameter.
    f.engine->auto_write = true;
    f.engine->playing = true;
    f.call("daw_fx_set", {fx_num(-1), fx_num(5), fx_num(0), fx_num(0.5)});
    f.call("daw_fx_set", {fx_num(0), fx_num(0), fx_num(0), fx_num(0.5)});
    EXPECT_TRUE(f.engine->project.master_automation.empty());
    EXPECT_TRUE(f.engine->project.tracks[0].automation.empty());
    f.call("daw_fx_add", {fx_num(0), fx_str("Delay")});
    // Delay has three parameters, so index 99 names none even though the slot exists.
    f.call("daw_fx_set", {fx_num(0), fx_num(0), fx_num(99), fx_num(0.5)});
    EXPECT_TRUE(f.engine->project.tracks[0].automation.empty());
    f.call("daw_fx_set", {fx_num(0), fx_num(0), fx_num(1), fx_num(0.5)});
    ASSERT_EQ(f.engine->project.tracks[0].automation.size(), 1u);
    EXPECT_EQ(f.engine->project.tracks[0].automation[0].param, "fx0.1");
}

TEST(FxBuiltins, MoveTakesAnOffsetClampedToTheChain) {
    struct Case {
        double slot, offset;
        std::vector<std::string> want;
    };
    // The offset loses its fraction toward zero and the destination is held within the chain. From
    // slot 0, an offset of 10 ends at slot 2; 1.9 moves by one; -0.9 moves nothing. An offset of
    // -1e300 still ends at slot 0 instead of overflowing an integer. Slot 3 does not exist, so the
    // order stays.
    const Case cases[] = {
        {0, 10, {"Drive", "Delay", "EQ"}},   {0, -1, {"EQ", "Drive", "Delay"}},
        {2, -1, {"EQ", "Delay", "Drive"}},   {1, 1.9, {"EQ", "Delay", "Drive"}},
        {1, -0.9, {"EQ", "Drive", "Delay"}}, {2, -1e300, {"Delay", "EQ", "Drive"}},
        {3, -1, {"EQ", "Drive", "Delay"}},
    };
    for (const Case& c : cases) {
        Fixture f;
        for (const char* name : {"EQ", "Drive", "Delay"})
            f.call("daw_fx_add", {fx_num(0), fx_str(name)});
        f.marked();
        f.call("daw_fx_move", {fx_num(0), fx_num(c.slot), fx_num(c.offset)});
        EXPECT_EQ(f.names(0), c.want) << c.slot << " by " << c.offset;
        // A move marks the project even when the order stays the same, as with slot 0 moved by -1.
        EXPECT_TRUE(f.marked());
    }
}

TEST(FxBuiltins, BypassIsSetAboveOneHalf) {
    Fixture f;
    f.call("daw_fx_add", {fx_num(-1), fx_str("EQ")});
    struct Case {
        DawValue flag;
        double want;
    };
    // The comparison is strict, so 0.5 leaves bypass off and 0.51 turns it on. Text is read as a
    // number, with "x" counting as 0, and nothing counts as 0 too. The expected state alternates
    // from row to row, so a call that did nothing would fail on every row.
    for (const Case& c :
         {Case{fx_num(1), 1}, Case{fx_num(0.5), 0}, Case{fx_num(0.51), 1}, Case{fx_str("x"), 0},
          Case{fx_str("0.75"), 1}, Case{DawValue::nothing(), 0}}) {
        f.call("daw_fx_bypass", {fx_num(-1), fx_num(0), c.flag});
        EXPECT_EQ(f.num("daw_fx_bypassed", {fx_num(-1), fx_num(0)}), c.want);
        EXPECT_EQ(f.chain(-1)[0].bypass, c.want == 1);
    }
    EXPECT_EQ(f.num("daw_fx_bypassed", {fx_num(-1), fx_num(1)}), 0);
}

TEST(FxBuiltins, ParametersAreSetReadResetAndDefaultedByIndex) {
    Fixture f;
    f.call("daw_fx_add", {fx_num(0), fx_str("Delay")});
    f.call("daw_fx_set", {fx_num(0), fx_num(0), fx_num(1), fx_num(0.9)});
    // Values are held within 0 to 1 at the upper end, so 5 is read back as 1.
    f.call("daw_fx_set", {fx_num(0), fx_num(0), fx_num(0), fx_num(5)});
    f.call("daw_fx_set", {fx_num(0), fx_num(0), fx_num(2), fx_str("0.125")});
    f.call("daw_fx_set",
           {fx_num(0), fx_num(0), fx_num(3), fx_num(0.7)});  // past the parameters: nothing
    // The answer is one flat list of name and value in turn. Values are stored as float, so 0.9 is
    // expected as 0.9f widened to double; 0.125 is exact in both and needs no suffix.
    EXPECT_EQ(f.call("daw_fx_params", {fx_num(0), fx_num(0)}).value,
              DawValue::list({fx_str("time"), fx_num(1), fx_str("feedback"), fx_num(0.9f),
                              fx_str("mix"), fx_num(0.125)}));
    struct Case {
        double slot, index, want;
    };
    // Index 3 is past Delay's last parameter and slot 1 is past the chain; both answer -1.
    for (const Case& c :
         {Case{0, 0, 0.2f}, Case{0, 1, 0.4f}, Case{0, 2, 0.3f}, Case{0, 3, -1}, Case{1, 0, -1}})
        EXPECT_EQ(f.num("daw_fx_default", {fx_num(0), fx_num(c.slot), fx_num(c.index)}), c.want)
            << c.slot << "/" << c.index;
    f.call("daw_fx_reset", {fx_num(0), fx_num(0)});
    EXPECT_EQ(f.call("daw_fx_params", {fx_num(0), fx_num(0)}).value,
              DawValue::list({fx_str("time"), fx_num(0.2f), fx_str("feedback"), fx_num(0.4f),
                              fx_str("mix"), fx_num(0.3f)}));
    EXPECT_EQ(f.call("daw_fx_params", {fx_num(0), fx_num(1)}).value, DawValue::list({}));
}

TEST(FxBuiltins, ASeedGivesTheSameSettingsAndKeepsTheMix) {
    Fixture f;
    for (int i = 0; i < 2; ++i) f.call("daw_fx_add", {fx_num(-1), fx_str("Delay")});
    // Only the first slot's mix is moved off its default, so the checks below can tell a mix that
    // is kept (0.9) from one that is reset (0.3).
    f.call("daw_fx_set", {fx_num(-1), fx_num(0), fx_num(2), fx_num(0.9)});
    struct Case {
        double seed;
        float time, feedback;
    };
    // The generator's first two values, each 85 % of the way from the default.
    for (const Case& c :
         {Case{0, 0.26274967f, 0.34303501f}, Case{-5, 0.26274967f, 0.34303501f},
          Case{1, 0.61160833f, 0.35228276f}, Case{1.9, 0.61160833f, 0.35228276f},
          Case{4294967295, 0.14010376f, 0.23941633f}, Case{1e12, 0.14010376f, 0.23941633f}}) {
        // The slots are not reset between seeds, yet each seed gives its own fixed values, because
        // the result starts from the defaults and not from the current settings.
        for (double slot : {0, 1})
            f.call("daw_fx_random", {fx_num(-1), fx_num(slot), fx_num(c.seed)});
        for (int slot : {0, 1}) {
            const auto& params = f.chain(-1)[slot].params;
            EXPECT_FLOAT_EQ(params[0].value, c.time) << c.seed;
            EXPECT_FLOAT_EQ(params[1].value, c.feedback) << c.seed;
        }
        EXPECT_EQ(f.chain(-1)[0].params[2].value, 0.9f);
        EXPECT_EQ(f.chain(-1)[1].params[2].value, 0.3f);
    }
}

TEST(FxBuiltins, APresetResetsTheSlotThenSetsTheNamesItHas) {
    Fixture f;
    f.chain(0).push_back(fx_slot_new("Vocoder", nullptr));
    f.chain(0).push_back(fx_slot_new("Dazevevaz", nullptr));
    f.call("daw_fx_add", {fx_num(0), fx_str("EQ")});
    const auto specs = fx_param_specs("Vocoder");
    // Moves the settings off their defaults, so that a preset which failed to reset the other
    // parameters would show.
    for (int slot : {0, 1}) f.call("daw_fx_random", {fx_num(0), fx_num(slot), fx_num(3)});
    const auto before = f.call("daw_fx_params", {fx_num(0), fx_num(0)}).value;
    f.marked();

    struct Case {
        double slot, index, want;
    };
    // The Vocoder has presets 0 to 13, so 14 is one past the end; EQ has none; slot 5 does not
    // exist. All three answer 0 and leave the settings alone, yet the project is still marked.
    for (const Case& c : {Case{0, 14, 0}, Case{2, 0, 0}, Case{5, 0, 0}}) {
        EXPECT_EQ(f.num("daw_fx_preset", {fx_num(0), fx_num(c.slot), fx_num(c.index)}), c.want);
        EXPECT_TRUE(f.marked());
    }
    EXPECT_EQ(f.call("daw_fx_params", {fx_num(0), fx_num(0)}).value, before);

    // "Talkbox Funk": source 0, q 0.35, bands 0.4, release 0.2, hiss 0.5, flatten 0.5,
    // cargain 0.6, width 0.2; everything else at its default.
    EXPECT_EQ(f.num("daw_fx_preset", {fx_num(0), fx_num(0), fx_num(3)}), 1);
    const std::vector<std::pair<std::string_view, float>> named = {
        {"source", 0.0f}, {"q", 0.35f},      {"bands", 0.4f},   {"release", 0.2f},
        {"hiss", 0.5f},   {"flatten", 0.5f}, {"cargain", 0.6f}, {"width", 0.2f}};
    const auto& params = f.chain(0)[0].params;
    // Asserted rather than expected, because the loop below uses one index for both lists.
    ASSERT_EQ(params.size(), specs.size());
    for (std::size_t i = 0; i < specs.size(); ++i) {
        // Starts from the default and is replaced only when the preset names this parameter. An
        // entry in named that matches no spec is silently passed over, so a misspelt name there
        // would make the loop expect the default.
        float want = specs[i].value;
        for (auto [name, value] : named)
            if (name == specs[i].name) want = value;
        EXPECT_EQ(params[i].value, want) << specs[i].name;
    }
    // The rig's presets are names only: applying one resets its three parameters.
    EXPECT_EQ(f.num("daw_fx_preset", {fx_num(0), fx_num(1), fx_num(19)}), 1);
    EXPECT_EQ(f.call("daw_fx_params", {fx_num(0), fx_num(1)}).value,
              DawValue::list({fx_str("input"), fx_num(0.5), fx_str("level"), fx_num(0.5),
                              fx_str("mix"), fx_num(1)}));
}

TEST(FxBuiltins, EffectOperationsPassThrough) {
    Fixture f;
    // The probe sits alone on track 1, so slot 1 there, the master and track 0 all serve as places
    // without an effect.
    FxProbe& probe = f.add_probe(1);
    EXPECT_EQ(f.call("daw_fx_info", {fx_num(1), fx_num(0), fx_str("config")}).value,
              fx_str("answer config"));
    EXPECT_EQ(f.call("daw_fx_info", {fx_num(1), fx_num(1), fx_str("config")}).value, fx_str(""));
    EXPECT_EQ(f.call("daw_fx_source", {fx_num(1), fx_num(0)}).value, fx_str("/songs/take.wav"));
    EXPECT_EQ(f.call("daw_fx_source", {fx_num(-1), fx_num(0)}).value, fx_str(""));
    EXPECT_EQ(f.call("daw_fx_view", {fx_num(1), fx_num(0)}).value,
              DawValue::list({fx_num(0.25), fx_num(0.5)}));
    EXPECT_EQ(f.call("daw_fx_view", {fx_num(0), fx_num(0)}).value, DawValue::list({}));
    EXPECT_FALSE(f.marked());

    struct Load {
        DawValue path;
        double want;
        const char* seen;
    };
    // The number 3 reaches the effect as the text "3", and a list reaches it as empty text. The
    // effect is asked each time, as probe.text shows, but only a load it accepts marks the
    // project.
    for (const Load& c : {Load{fx_str("ok.wav"), 1, "ok.wav"}, Load{fx_str("no.wav"), 0, "no.wav"},
                          Load{fx_num(3), 1, "3"}, Load{DawValue::list({}), 0, ""}}) {
        EXPECT_EQ(f.num("daw_fx_load", {fx_num(1), fx_num(0), c.path}), c.want);
        EXPECT_EQ(probe.text, c.seen);
        EXPECT_EQ(f.marked(), c.want == 1);
    }
    EXPECT_EQ(f.num("daw_fx_load", {fx_num(1), fx_num(1), fx_str("ok.wav")}), 0);

    // An entry that is no number becomes 0 instead of being dropped, so later numbers keep their
    // positions: 1.5, "x", -2 arrives as 1.5, 0, -2.
    const DawValue list = DawValue::list({fx_num(1.5), fx_str("x"), fx_num(-2)});
    EXPECT_EQ(
        f.call("daw_fx_command", {fx_num(1), fx_num(0), fx_str("set"), list, fx_str("t")}).value,
        DawValue::list({fx_num(3), fx_num(7)}));
    EXPECT_EQ(probe.verb, "set");
    EXPECT_EQ(probe.numbers, (std::vector<double>{1.5, 0, -2}));
    EXPECT_EQ(probe.text, "t");
    // Text in place of the list gives no numbers at all; "1 2" is not split into values.
    f.call("daw_fx_command", {fx_num(1), fx_num(0), fx_str("set"), fx_str("1 2"), fx_str("t")});
    EXPECT_TRUE(probe.numbers.empty());
    EXPECT_EQ(f.call("daw_fx_command", {fx_num(1), fx_num(4), fx_str("set")}).value,
              DawValue::list({}));
}

TEST(FxBuiltins, CommandsMarkTheProjectByTheirWord) {
    Fixture f;
    f.add_probe(-1);
    struct Case {
        DawValue target;
        const char* word;
        bool marks;
    };
    // The mark depends on the word alone, not on what the command achieved. The four reading words
    // leave the project unmarked, matched with their case, so "Meter" marks. Any other word marks,
    // even the empty one and even on target 2, where there is no effect to receive it.
    const Case cases[] = {
        {fx_num(-1), "get_param", false}, {fx_num(-1), "meter", false},
        {fx_num(-1), "count", false},     {fx_num(-1), "kinds", false},
        {fx_num(-1), "add", true},        {fx_num(-1), "Meter", true},
        {fx_num(-1), "", true},           {fx_num(2), "add", true},
        {fx_num(2), "kinds", false},
    };
    for (const Case& c : cases) {
        f.call("daw_fx_command", {c.target, fx_num(0), fx_str(c.word)});
        EXPECT_EQ(f.marked(), c.marks) << c.word;
    }
}

TEST(FxBuiltins, WithNoSlotEachBuiltinGivesItsEmptyAnswer) {
    struct Case {
        const char* name;
        DawValue want;
        bool marks;
    };
    const DawValue nothing = DawValue::nothing();
    const DawValue empty = DawValue::list({});
    // The third field is whether the call marks the project although nothing could change. The
    // changing builtins mark regardless of the slot, while daw_fx_load marks only when something
    // was loaded.
    const Case cases[] = {
        {"daw_fx_name", fx_str(""), false},    {"daw_fx_info", fx_str(""), false},
        {"daw_fx_source", fx_str(""), false},  {"daw_fx_bypassed", fx_num(0), false},
        {"daw_fx_params", empty, false},       {"daw_fx_view", empty, false},
        {"daw_fx_default", fx_num(-1), false}, {"daw_fx_load", fx_num(0), false},
        {"daw_fx_command", empty, true},       {"daw_fx_remove", nothing, true},
        {"daw_fx_move", nothing, true},        {"daw_fx_bypass", nothing, true},
        {"daw_fx_set", nothing, true},         {"daw_fx_reset", nothing, true},
        {"daw_fx_preset", fx_num(0), true},    {"daw_fx_random", nothing, true},
        {"daw_rig_view", empty, false},        {"daw_rig_catalog", empty, false},
        {"daw_rig_presets", empty, false},
    };
    // Slot 1 of a one-slot chain, and any slot of a target past the tracks.
    for (double target : {-1.0, 2.0}) {
        Fixture f;
        f.call("daw_fx_add", {fx_num(-1), fx_str("EQ")});
        f.marked();
        for (const Case& c : cases) {
            // Every builtin gets the same four arguments, target, slot 1, 0 and 1, whether or not
            // it uses them all.
            EXPECT_EQ(f.call(c.name, {fx_num(target), fx_num(1), fx_num(0), fx_num(1)}).value,
                      c.want)
                << c.name;
            EXPECT_EQ(f.marked(), c.marks) << c.name << " on " << target;
        }
        EXPECT_EQ(f.names(-1), (std::vector<std::string>{"EQ"}));
        // The EQ's first parameter still has its default, so no builtin fell back to slot 0 when
        // slot 1 was missing.
        EXPECT_EQ(f.chain(-1)[0].params[0].value, 0.5f);
    }
}

TEST(FxBuiltins, RemoveTakesOutOneSlot) {
    Fixture f;
    for (const char* name : {"EQ", "Drive", "Delay"})
        f.call("daw_fx_add", {fx_num(-1), fx_str(name)});
    f.call("daw_fx_remove", {fx_num(-1), fx_num(1)});
    EXPECT_EQ(f.names(-1), (std::vector<std::string>{"EQ", "Delay"}));
    // Target -2 is the master like any whole negative number, and the omitted slot reads as 0, so
    // the EQ goes and the Delay stays.
    f.call("daw_fx_remove", {fx_num(-2)});
    EXPECT_EQ(f.names(-1), (std::vector<std::string>{"Delay"}));
}

TEST(FxBuiltins, SettingWhilePlayingArmedWritesTheSlotsLane) {
    Fixture f;
    // Two effects of the same type, so the lane can be told apart only by its slot, not by the
    // effect's name.
    for (int i = 0; i < 2; ++i) f.call("daw_fx_add", {fx_num(-1), fx_str("Reverb")});
    f.call("daw_fx_add", {fx_num(1), fx_str("Delay")});
    f.call("daw_fx_set", {fx_num(-1), fx_num(1), fx_num(2), fx_num(0.7)});  // not playing: no lane
    EXPECT_TRUE(f.engine->project.master_automation.empty());
    f.call("daw_play");
    f.call("daw_auto_rec", {fx_num(1)});
    // Set after playback has started, so the points written below must land on beat 3.
    f.engine->song_position = 3;
    f.call("daw_fx_set", {fx_num(-1), fx_num(1), fx_num(2), fx_num(0.6)});
    f.call("daw_fx_set", {fx_num(1), fx_num(0), fx_num(0), fx_num(0.25)});
    f.call("daw_fx_set", {fx_num(-1), fx_num(7), fx_num(1), fx_num(0.5)});  // no such slot: no lane
    const auto& master = f.engine->project.master_automation;
    ASSERT_EQ(master.size(), 1u);
    // Slot 1, parameter 2. Exactly one lane exists, so neither the set made before playing nor the
    // one aimed at slot 7 left one behind.
    EXPECT_EQ(master[0].param, "fx1.2");
    ASSERT_EQ(master[0].points.size(), 1u);
    EXPECT_EQ(master[0].points[0].beat, 3.0);
    EXPECT_EQ(master[0].points[0].value, 0.6f);
    EXPECT_EQ(f.chain(-1)[1].params[2].value, 0.6f);
    const auto& track = f.engine->project.tracks[1].automation;
    ASSERT_EQ(track.size(), 1u);
    EXPECT_EQ(track[0].param, "fx0.0");
    EXPECT_EQ(track[0].points[0].value, 0.25f);
    EXPECT_TRUE(f.engine->project.tracks[0].automation.empty());
}

TEST(FxBuiltins, TheRigsAnswersBecomePlainLists) {
    Fixture f;
    f.call("daw_fx_add", {fx_num(0), fx_str("Dazevevaz")});
    f.call("daw_fx_add", {fx_num(0), fx_str("EQ")});
    f.add_probe(0);
    // Three effects were added, so this is the slot of the first, with the EQ at rig + 1 and the
    // probe at rig + 2.
    const std::size_t rig = f.chain(0).size() - 3;
    const auto rig_call = [&](const char* name, double slot) {
        return f.call(name, {fx_num(0), fx_num(slot)}).value;
    };
    const DawValue empty = DawValue::list({});
    // A rig starts without nodes, so this empty list is a real answer, unlike the ones further
    // down that stand for no rig.
    EXPECT_EQ(rig_call("daw_rig_view", rig), empty);
    for (const char* kind : {"Boost", "Cab"})
        f.call("daw_fx_command",
               {fx_num(0), fx_num(rig), fx_str("add"), DawValue::list({}), fx_str(kind)});
    // Numbers 0 and 1 switch bypass on for node 0, the Boost, so it passes its input on unchanged.
    f.call("daw_fx_command", {fx_num(0), fx_num(rig), fx_str("bypass"),
                              DawValue::list({fx_num(0), fx_num(1)}), fx_str("")});
    std::vector<float> block(512, 0.5f);
    // Sound has to run through the rig before the view is read, since the last entry of each node
    // is a level. The bypassed Boost then shows 0.5, the value that fills the block.
    f.chain(0)[rig].effect->process(block);
    f.marked();

    // The view gives a node's parameters in order of name, unlike the catalog, where Tremolo
    // starts with rate before depth.
    const DawValue boost_params = DawValue::list(
        {fx_str("bass_cut"), fx_num(0.2f), fx_str("gain"), fx_num(0.4f), fx_str("grit"),
         fx_num(0.1f), fx_str("level"), fx_num(0.5), fx_str("treble"), fx_num(0.5)});
    // Kept in a variable because cab below refers into it; a reference into a temporary answer
    // would dangle.
    const DawValue view = rig_call("daw_rig_view", rig);
    ASSERT_EQ(view.as_list()->size(), 2u);
    EXPECT_EQ((*view.as_list())[0],
              DawValue::list({fx_str("Boost"), fx_num(-1), fx_num(0), fx_num(1), fx_num(1),
                              boost_params, fx_num(0.5)}));
    const DawList& cab = *(*view.as_list())[1].as_list();
    EXPECT_EQ(cab[0], fx_str("Cab"));
    EXPECT_EQ(cab[1], fx_num(0));
    EXPECT_EQ(cab[2], fx_num(1));
    EXPECT_GT(*cab[6].as_num(), 0.0);

    const DawValue catalog = rig_call("daw_rig_catalog", rig);
    ASSERT_EQ(catalog.as_list()->size(), 20u);
    EXPECT_EQ((*catalog.as_list())[13],
              DawValue::list(
                  {fx_str("Tremolo"),
                   DawValue::list({fx_str("rate"), fx_num(0.4f), fx_str("depth"), fx_num(0.6f),
                                   fx_str("shape"), fx_num(0), fx_str("stereo"), fx_num(0)})}));
    const DawValue presets = rig_call("daw_rig_presets", rig);
    ASSERT_EQ(presets.as_list()->size(), 20u);
    EXPECT_EQ(presets.as_list()->back(), fx_str("Worship Ambient"));
    EXPECT_FALSE(f.marked());

    // Another effect (no answer) and one whose answer is not JSON give empty lists.
    for (double slot : {rig + 1.0, rig + 2.0})
        for (const char* name : {"daw_rig_view", "daw_rig_catalog", "daw_rig_presets"})
            EXPECT_EQ(rig_call(name, slot), empty) << name << " " << slot;
    // So does a target past the last track.
    for (const char* name : {"daw_rig_view", "daw_rig_catalog", "daw_rig_presets"})
        EXPECT_EQ(f.call(name, {fx_num(5), fx_num(rig)}).value, empty) << name;

    // A preset through the command, read back as a list; an unknown name changes nothing.
    const auto preset = [&](const char* name) {
        return f
            .call("daw_fx_command",
                  {fx_num(0), fx_num(rig), fx_str("load_preset"), DawValue::list({}), fx_str(name)})
            .value;
    };
    EXPECT_EQ(preset("Cleaner Sparkle"), empty);
    EXPECT_EQ(rig_call("daw_rig_view", rig).as_list()->size(), 2u);
    // Preset names are matched without regard to case or surrounding blanks, and success answers a
    // list holding 1.
    EXPECT_EQ(preset(" clean sparkle "), DawValue::list({fx_num(1)}));
    const DawValue sparkle = rig_call("daw_rig_view", rig);
    ASSERT_EQ(sparkle.as_list()->size(), 5u);
    // The nodes form one line: entry 1 is the index of the node before, -1 for the first, and
    // entry 2 is 1 only on the last. The five nodes thus show -1, 0, 1, 2, 3 and 0, 0, 0, 0, 1.
    for (std::size_t i = 0; i < 5; ++i) {
        const DawList& node = *(*sparkle.as_list())[i].as_list();
        EXPECT_EQ(node[1], fx_num(static_cast<double>(i) - 1)) << i;
        EXPECT_EQ(node[2], fx_num(i == 4 ? 1 : 0)) << i;
    }
    const DawList& amp = *(*sparkle.as_list())[1].as_list();
    EXPECT_EQ(amp[0], fx_str("Amp"));
    const DawList& amp_params = *amp[5].as_list();
    // The flat list holds each name directly before its value, so the value is found one past the
    // name. The assertion must stand before that step, since going past the end is undefined.
    const auto mid = std::find(amp_params.begin(), amp_params.end(), fx_str("mid"));
    ASSERT_NE(mid, amp_params.end());
    EXPECT_EQ(*(mid + 1), fx_num(0.5));
}

}  // namespace
}  // namespace zunt::daw

namespace zunt::daw {
namespace {

// Uses Fixture and the helpers from the unnamed namespace above, which reopens as the same one
// within a translation unit. The slot numbers 0 and 1 are asserted first because every later call
// depends on them.
TEST(FxBuiltins, TheGrowlEffectLoadsItsSourceThroughTheBuiltins) {
    Fixture f;
    ASSERT_EQ(f.num("daw_fx_add", {fx_num(0), fx_str("Vurorez Uviziredur")}), 0);
    ASSERT_EQ(f.num("daw_fx_add", {fx_num(0), fx_str("Vocoder")}), 1);
    f.marked();
    const DawValue view = f.call("daw_fx_view", {fx_num(0), fx_num(0)}).value;
    ASSERT_TRUE(view.as_list());
    EXPECT_EQ(view.as_list()->size(), 51u);
    EXPECT_EQ(f.call("daw_fx_view", {fx_num(0), fx_num(1)}).value.as_list()->size(), 20u);
    // The built-in source is what an empty path loads; a missing file changes nothing.
    EXPECT_EQ(f.num("daw_fx_load", {fx_num(0), fx_num(0), fx_str("")}), 1);
    EXPECT_TRUE(f.marked());
    EXPECT_EQ(f.num("daw_fx_load", {fx_num(0), fx_num(0), fx_str("/no/such/file.wav")}), 0);
    EXPECT_FALSE(f.marked());
    // The source is still the empty text, so the failed load did not leave its path behind.
    EXPECT_EQ(f.call("daw_fx_source", {fx_num(0), fx_num(0)}).value, fx_str(""));
    EXPECT_EQ(f.num("daw_fx_load", {fx_num(0), fx_num(1), fx_str("")}), 0)
        << "the vocoder loads nothing";
}

}  // namespace
}  // namespace zunt::daw
