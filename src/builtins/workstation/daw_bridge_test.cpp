// The workstation bridge as scripts reach it: the "st_" store, the routing of names, the first
// workstation call and the conversions of values.
#include <gtest/gtest.h>

#include "builtins/family_test.hpp"
#include "builtins/workstation/daw_record.hpp"
#include "platform/audio/fake_audio.hpp"

namespace zunt {
namespace {

using family_test::err;
using family_test::eval_in;
using family_test::ok;

// Each test runs scripts in a new interpreter and compares the displayed result or the error, and
// some look into its DawRecord to see whether the workstation state exists. SetUp hands the fake
// sound system to the bridge before any script runs, because the bridge reads that pointer when it
// builds the state; TearDown takes it back, as the pointer is shared by the process. The fake is
// declared before the interpreter and so destroyed after it, which keeps the state's pointer valid
// to the end.
class DawBridge : public ::testing::Test {
  protected:
    void SetUp() override {
        fake_.ranges.reset();  // no device: the engine works, nothing plays
        daw_bridge_use_audio(&fake_);
    }
    void TearDown() override { daw_bridge_use_audio(nullptr); }
    platform::FakeAudio fake_;
    std::unique_ptr<Interp> st_ = interp_new();
};

TEST_F(DawBridge, StoreCases) {
    struct Case {
        const char* script;
        const char* want;
    };
    // All rows run in one interpreter and what they store stays, so each row that writes uses a
    // key of its own. A new row needs a new key too.
    const Case cases[] = {
        {"st_get(\"none\")", "0"},
        {"st_get(\"none\", \"dflt\")", "dflt"},
        {"do { st_set(1, \"one\")\n st_get(\"1\") }", "one"},
        {"[st_add(\"n\", 2), st_add(\"n\", 2)]", "[2, 4]"},
        {"do { st_set(\"t\", \"text\")\n st_add(\"t\", \"3\") }", "3"},
        {"do { st_lset(\"l\", 3, 7)\n st_get(\"l\") }", "[0, 0, 0, 7]"},
        {"do { st_lset(\"big\", 5000000, 1)\n st_has(\"big\") }", "0"},
        {"do { st_set(\"num\", 5)\n st_lpush(\"num\", 1)\n st_get(\"num\") }", "5"},
        {"do { st_lpush(\"p\", 4)\n st_lpush(\"p\", 5)\n st_lget(\"p\", -1) }", "4"},
        {"do { st_lpush(\"d\", 1)\n st_lpush(\"d\", 2)\n st_ldel(\"d\", 0)\n st_get(\"d\") }", "[2]"},
        {"do { st_lpush(\"c\", 1)\n st_lclear(\"c\")\n st_llen(\"c\") }", "0"},
        {"[st_llen(\"nothing\"), st_lget(\"nothing\", 0), st_has(\"nothing\")]", "[0, 0, 0]"},
        {"do { st_set(\"u\")\n st_get(\"u\", 9) }", "()"},
        {"do { st_lpush(\"s\", 1)\n bind grown = list_push(st_get(\"s\"), 2)\n"
         " bind both = [grown, st_get(\"s\")]\n both }",
         "[[1, 2], [1]]"},
    };
    for (const Case& c : cases) EXPECT_EQ(eval_in(*st_, c.script), ok(c.want)) << c.script;
}

TEST_F(DawBridge, StoreCallsOpenNoOutput) {
    eval_in(*st_, "st_set(\"a\", 1)");
    // A script that uses only the store must not open a sound output.
    EXPECT_FALSE(record_of<DawRecord>(*st_).state);
}

TEST_F(DawBridge, RoutingOfNames) {
    // Names the bridge refuses go on to the other candidates, here none.
    EXPECT_EQ(eval_in(*st_, "st_nope(1)"), err("unknown function 'st_nope'"));
    // The prefix leads to the canvas table, which has no such row, so the name is refused there.
    EXPECT_EQ(eval_in(*st_, "px_clear()"), err("unknown function 'px_clear'"));
    // This has to stand before the "fs_" call, which builds the state.
    EXPECT_FALSE(record_of<DawRecord>(*st_).state);
    // The bare prefix reaches the dispatcher, whose error says "unknown builtin"; a name the
    // bridge itself declines ends as "unknown function".
    EXPECT_EQ(eval_in(*st_, "fs_()"), err("unknown builtin fs_"));
    EXPECT_TRUE(record_of<DawRecord>(*st_).state);
    EXPECT_EQ(eval_in(*st_, "daw_nope()"), err("unknown builtin daw_nope"));
    EXPECT_EQ(eval_in(*st_, "dlg_x()"), err("unknown builtin dlg_x"));
}

TEST_F(DawBridge, TheFirstWorkstationCallBuildsTheStateWhateverTheName) {
    EXPECT_EQ(eval_in(*st_, "daw_unknown_thing()"), err("unknown builtin daw_unknown_thing"));
    const DawRecord& rec = record_of<DawRecord>(*st_);
    ASSERT_TRUE(rec.state);
    EXPECT_EQ(rec.state->output->device_name, "no audio device");
    EXPECT_EQ(rec.state->settings.latency_ms, 60u);
    // The second call reads what the first left in the same state: 20 for the 10 asked for.
    EXPECT_EQ(eval_in(*st_, "do { daw_set_bpm(10)\n daw_bpm() }"), ok("20"));
}

TEST_F(DawBridge, ValuesCrossBothWays) {
    EXPECT_EQ(display_string(daw_value_to_value(value_to_daw_value(Value::boolean(true)))), "1");
    // Unit goes out as a text, while the workstation's nothing comes back as unit, so the two
    // directions do not mirror each other.
    EXPECT_EQ(value_to_daw_value(Value::unit()), daw::DawValue::str("()"));
    EXPECT_EQ(daw_value_to_value(daw::DawValue::nothing()).kind(), ValueKind::Unit);
    const Value nested = Value::list({Value::number(1), Value::list({Value::str("a")})});
    EXPECT_EQ(display_string(daw_value_to_value(value_to_daw_value(nested))), "[1, [a]]");
    EXPECT_EQ(eval_in(*st_, "daw_play()"), ok("()"));
    EXPECT_EQ(eval_in(*st_, "daw_set_loop(true, 2, 3)"), ok("()"));
    // The flag went in as true, crossed as the number 1 and is read back as a number.
    EXPECT_EQ(eval_in(*st_, "daw_loop_on()"), ok("1"));
}

}  // namespace
}  // namespace zunt
