/*
 * Checks the sampler configuration's JSON text in both directions: the exact text that is written,
 * the record that comes back from it, and the message for a text that does not read. The helpers
 * build expected texts and a record filled with awkward values, and the tests compare whole
 * records, so a field that is lost or changed on the way shows up. Many expectations are literal
 * strings, so a new or reordered key, or another wording or column in a message, has to be changed
 * here too.
 */
#include "sampler_config.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace zunt::daw::dsp {
namespace {

// Has no `sustain_end`: that key is written only when it is set, and so is missing from an empty
// envelope.
constexpr std::string_view kEmptyEnv = R"({"pts":[],"sustain":null,"looped":null})";

// Ends at `rnd_res`, because the four fields after it hold their defaults here and are left out.
std::string empty_config_text() {
    return std::string(R"({"name":"","zones":[],"attack":0.0,"decay":0.3,"sustain":1.0,)") +
           R"("release":0.25,"tune":0.0,"gain":0.0,"cutoff":1.0,"reso":0.0,"env":[],)" +
           R"("env_sustain":null,"env_loop":null,"fade":0.0,"pan_env":)" + std::string(kEmptyEnv) +
           R"(,"pitch_env":)" + std::string(kEmptyEnv) + R"(,"filter_env":)" +
           std::string(kEmptyEnv) +
           R"(,"it_cut":0.0,"rnd_vol":0.0,"rnd_pan":0.0,"rnd_cut":0.0,"rnd_res":0.0})";
}

// A zone of the new-zone values, as written, with `extra` in place of its closing brace.
std::string zone_text(std::string_view extra = "}") {
    // The values are a new zone's except for the two names and `loop_end`, which the tests set to
    // 22050 on their own zone before comparing.
    return std::string(
               R"({"name":"kick","file":"kick.wav","root":60,"lo":0,"hi":127,"vlo":1,"vhi":127,)"
               R"("tune":0.0,"vol":0.0,"pan":0.0,"loop_mode":0,"loop_start":0,"loop_end":22050,)"
               R"("one_shot":false,"start":0,"end":0,"reverse":false,"track":1.0)") +
           std::string(extra);
}

// Many values lie outside any musical range, such as a root of 255 or a pan of -3, because the
// text must carry them unchanged: neither writer nor reader clamps. The name holds a quote, a
// backslash, a newline, a control character and a letter beyond ASCII to try the escaping.
Config everything_set() {
    Config c;
    c.name = "pad \"one\"\\\n\x01 é";
    Zone z = sampler_zone_new("a", "samples/a b.wav");
    z.root = 255;
    z.lo = 3;
    z.hi = 90;
    z.vlo = 0;
    z.vhi = 200;
    z.tune = -12.5f;
    z.vol = 0.1f;
    z.pan = -3.0f;
    z.loop_mode = 7;
    z.loop_start = 4294967295u;
    z.loop_end = 12;
    z.one_shot = true;
    z.start = 5;
    z.end = 99;
    z.reverse = true;
    z.track = 0.5f;
    z.fx.echo = 1.0f;
    z.fx.time = 3e-7f;
    c.zones = {z, sampler_zone_new("b", "")};
    c.attack = 0.1f;
    c.decay = 1e30f;
    c.sustain = -0.0f;
    // Has no finite binary or decimal form, so it comes back equal only if enough digits are
    // written.
    c.release = 1.0f / 3.0f;
    c.tune = 12;
    c.gain = -24;
    c.cutoff = 5;
    c.reso = 0.7f;
    c.env = {{0.0f, 0.0f}, {0.5f, 1.0f}, {2.0f, 0.25f}};
    c.env_sustain = 1;
    // The largest 64-bit value, which a reader going through a double would not bring back
    // exactly.
    c.env_loop = EnvLoop{0, 18446744073709551615u};
    c.fade = 0.5f;
    // Loops from point 2 to 5 with one point in the list: point numbers are not checked against
    // the points there are.
    c.pan_env = {{{0.0f, -1.0f}}, std::nullopt, EnvLoop{2, 5}};
    c.pitch_env = {{{1.0f, 2.0f}, {3.0f, 4.0f}}, 7, std::nullopt};
    c.it_cut = 127;
    c.rnd_vol = 0.2f;
    c.rnd_pan = 0.3f;
    c.rnd_cut = 0.4f;
    c.rnd_res = 0.6f;
    c.pitch_env.sustain_end = 9;
    c.env_sustain_end = 2;
    c.env_rules = 2;
    c.env_tick = 0.02f;
    c.vel_curve = 1;
    return c;
}

// The shortest valid text must give the same record as a default-made `Config`, which ties the
// reader's defaults to the struct's.
TEST(SamplerConfig, TheDefaultsWriteTheKnownText) {
    const auto config = sampler_config_from_json(R"({"zones":[]})");
    ASSERT_TRUE(config) << config.error();
    EXPECT_EQ(*config, Config{});
    EXPECT_EQ(sampler_config_to_json(*config), empty_config_text());

    Zone kick = sampler_zone_new("kick", "kick.wav");
    kick.loop_end = 22050;
    Config with_kick;
    with_kick.zones = {kick};
    const std::string text = sampler_config_to_json(with_kick);
    EXPECT_NE(text.find(zone_text()), std::string::npos) << text;
    const auto back = sampler_config_from_json(text);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->zones, std::vector<Zone>{kick});
}

TEST(SamplerConfig, EveryValueReadsBackFromItsText) {
    const Config c = everything_set();
    const std::string text = sampler_config_to_json(c);
    // The name is the first key, and its newline is written as an escape. The first raw blank in
    // the text must therefore be the space after "pad", three characters on from where "pad"
    // starts.
    EXPECT_EQ(text.find_first_of(" \t\n"), text.find("pad") + 3) << "only inside strings";
    EXPECT_NE(text.find(R"("name":"pad \"one\"\\\n\u0001 é")"), std::string::npos) << text;
    // Only `echo` and `time` were changed, yet the untouched effects are written too, since `fx`
    // goes out whole or not at all.
    EXPECT_NE(text.find(R"("fx":{"filter":0.0,"cutoff":0.8,"reso":0.25,)"), std::string::npos);
    // The sign of -0.0 has to be checked in the text, because the comparison of the records below
    // takes -0.0 and 0.0 as equal.
    EXPECT_NE(text.find(R"("decay":1e+30,"sustain":-0.0,)"), std::string::npos) << text;
    const auto back = sampler_config_from_json(text);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, c);
}

TEST(SamplerConfig, ValuesThatAreNotFiniteWriteAsTheirAbsentValue) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Config c;
    c.decay = nan;
    c.cutoff = -inf;
    c.env = {{nan, inf}};
    Zone z = sampler_zone_new("z", "z.wav");
    z.track = nan;
    z.fx.size = inf;  // differs from its default, so the zone's fx is written
    c.zones = {z};
    const std::string text = sampler_config_to_json(c);
    // `"env_sustain":` is 14 characters long, so the first `null,` in the text must be that key's
    // own value. The zones and `decay` stand before it, so a NaN written there as `null` would be
    // found first.
    EXPECT_EQ(text.find("null,"), text.find("\"env_sustain\":null") + 14) << text;
    const auto back = sampler_config_from_json(text);
    ASSERT_TRUE(back) << back.error() << "\n" << text;
    EXPECT_EQ(back->decay, 0.3f);
    EXPECT_EQ(back->cutoff, 1.0f);
    EXPECT_EQ(back->env, (std::vector<EnvPoint>{{0.0f, 0.0f}}));
    // 0.0 and not the new zone's 1.0, because `track` is a required key; `decay` and `cutoff`
    // above are optional and come back as their defaults.
    EXPECT_EQ(back->zones.at(0).track, 0.0f);
    EXPECT_EQ(back->zones.at(0).fx, InsertParams{});
}

// Each case names only its changes from a default `Config`, and the comparison covers the whole
// record, so what the text leaves out must still hold its default.
TEST(SamplerConfig, TextsThatRead) {
    const auto kick = [] {
        Zone z = sampler_zone_new("kick", "kick.wav");
        z.loop_end = 22050;
        return z;
    };
    const struct {
        std::string text;
        std::function<void(Config&)> want;  // the changes from the defaults
    } cases[] = {
        {R"(["kit", []])", [](Config& c) { c.name = "kit"; }},
        {" \t\r\n{\"zones\":[]}\n ", [](Config&) {}},
        {R"({"cutoff":5,"zones":[],"reso":-2e0,"what":{"x":[1,null,"y"]}})",
         [](Config& c) {
             // A whole number and an exponent form both read as floats, and the unknown key `what`
             // is skipped with everything nested in it.
             c.cutoff = 5;
             c.reso = -2;
         }},
        {R"({"zones":[],"env":[[0,1],[2.5,0]],"env_loop":[2,5],"env_sustain":null})",
         [](Config& c) {
             c.env = {{0, 1}, {2.5f, 0}};
             c.env_loop = EnvLoop{2, 5};
         }},
        {R"({"zones":[],"pan_env":[[[1,2]],3],"pitch_env":{"pts":[],"x":1}})",
         [](Config& c) {
             // The envelope comes as an array that stops after its second field, so it gets points
             // and a sustain but no loop.
             c.pan_env = {{{1, 2}}, 3, std::nullopt};
         }},
        {R"({"vel_curve":1,"env_tick":0.02,"env_rules":1,"env_sustain_end":3,"zones":[],)"
         R"("pan_env":{"pts":[],"sustain_end":2}})",
         [](Config& c) {
             c.vel_curve = 1;
             c.env_tick = 0.02f;
             c.env_rules = 1;
             c.env_sustain_end = 3;
             c.pan_env.sustain_end = 2;
         }},
        {R"({"zones":[)" + zone_text(R"(,"fx":{},"more":true})") + "]}",
         [&](Config& c) { c.zones = {kick()}; }},
        {R"({"zones":[)" + zone_text(R"(,"fx":[0.5,0.1],"x":0})") + "]}",
         [&](Config& c) {
             // Two numbers fill the first two effects in table order, and the rest keep their
             // defaults.
             c.zones = {kick()};
             c.zones[0].fx.filter = 0.5f;
             c.zones[0].fx.cutoff = 0.1f;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Config want;
        c.want(want);
        const auto got = sampler_config_from_json(c.text);
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(*got, want);
    }
    // A zone whose fx all hold their defaults is written without them and reads back the same.
    const auto got = sampler_config_from_json(R"({"zones":[)" + zone_text(R"(,"fx":{}})") + "]}");
    ASSERT_TRUE(got);
    EXPECT_EQ(sampler_config_to_json(*got).find("fx"), std::string::npos);
}

// Each message ends with the place where reading stopped. A missing key is noticed at the closing
// bracket: `{"name":"x","attack":1}` is 23 characters long and fails at column 23. Text left over
// is reported at its first character, as in column 14 for the `x` after a 12-character record and
// a space.
TEST(SamplerConfig, TextsThatFailSayWhyAndWhere) {
    // Left open so that a case can add its own faulty keys after the valid ones and close the
    // object itself.
    const std::string z = zone_text("");  // a zone object still open
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"[]", "invalid length 1, expected struct Config with 26 elements at line 1 column 2"},
        {R"(["kit"])",
         "invalid length 1, expected struct Config with 26 elements at line 1 column 7"},
        {R"({"name":"x","attack":1})", "missing field `zones` at line 1 column 23"},
        {R"({"zones":[],"zones":[]})", "duplicate field `zones` at line 1 column 21"},
        {R"({"zones":[],"decay":1,"decay":1})", "duplicate field `decay` at line 1 column 31"},
        {R"({"zones":[]} x)", "trailing characters at line 1 column 14"},
        {R"({"zones":[]}})", "trailing characters at line 1 column 13"},
        {R"("zones")", "invalid type: string \"zones\", expected struct Config at line 1 column 1"},
        {R"({"zones":[],"env_sustain":-1})",
         "invalid value: integer `-1`, expected u64 at line 1 column 27"},
        {R"({"zones":[],"env_sustain":1.0})",
         "invalid type: floating point `1.0`, expected u64 at line 1 column 27"},
        {R"({"zones":[],"env":[[1,2,3]]})", "trailing characters at line 1 column 25"},
        {R"({"zones":[],"env":[[1]]})",
         "invalid length 1, expected a tuple of size 2 at line 1 column 22"},
        {R"({"zones":[],"env":{}})", "invalid type: map, expected a sequence at line 1 column 19"},
        {R"({"zones":[],"env_loop":[1]})",
         "invalid length 1, expected a tuple of size 2 at line 1 column 26"},
        {R"({"zones":[],"pan_env":null})",
         "invalid type: null, expected struct Env at line 1 column 23"},
        {R"({"zones":[],"pan_env":[]})",
         "invalid length 0, expected struct Env with 4 elements at line 1 column 24"},
        {R"({"zones":[],"pan_env":{"sustain":1}})", "missing field `pts` at line 1 column 35"},
        {R"({"zones":[],"pan_env":[[],null,null,1,2]})", "trailing characters at line 1 column 39"},
        {R"({"zones":[],"decay":null})", "invalid type: null, expected f32 at line 1 column 21"},
        {R"({"zones":[],"decay":"1"})",
         "invalid type: string \"1\", expected f32 at line 1 column 21"},
        {R"({"zones":[{"name":"a","file":"b","root":60,"lo":0,"hi":1,"vlo":1,"vhi":2,"tune":0,)"
         R"("loop_mode":0}]})",
         "missing field `vol` at line 1 column 96"},
        {R"({"zones":[["a","b",60,0,127]]})",
         "invalid length 5, expected struct Zone with 19 elements at line 1 column 28"},
        {R"({"zones":[)" + z + R"(,"fx":null}]})",
         "invalid type: null, expected struct InsertParams at line 1 column 233"},
        {R"({"zones":[)" + z + R"(,"fx":{"echo":true}}]})",
         "invalid type: boolean `true`, expected f32 at line 1 column 241"},
        {R"({"zones":[)" + z + R"(,"fx":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]}]})",
         "trailing characters at line 1 column 262"},
        {R"({"zones":[)" + z + R"(,"pan":1,"x":2}]})",
         "duplicate field `pan` at line 1 column 234"},
        {R"({"zones":[{"root":60.0}]})",
         "invalid type: floating point `60.0`, expected u8 at line 1 column 19"},
        {R"({"zones":[{"root":300}]})",
         "invalid value: integer `300`, expected u8 at line 1 column 19"},
        {R"({"zones":[{"loop_end":4294967296}]})",
         "invalid value: integer `4294967296`, expected u32 at line 1 column 23"},
        {R"({"zones":[{"one_shot":1}]})",
         "invalid type: integer `1`, expected a boolean at line 1 column 23"},
        {R"({"zones":[{"name":7}]})",
         "invalid type: integer `7`, expected a string at line 1 column 19"},
        {R"({"zones":[)", "EOF while parsing a list at line 1 column 11"},
        {"", "EOF while parsing a value at line 1 column 1"},
        {"{\n  \"zones\": [],\n  \"tune\" 1}", "expected `:` at line 3 column 10"},
    };
    for (const auto& c : cases) {
        // Puts the case's text into the failure output. It is needed because the assertion in the
        // loop is the same for all cases, and a failed one ends the whole test at that case.
        SCOPED_TRACE(c.text);
        const auto got = sampler_config_from_json(c.text);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), c.message);
    }
}

}  // namespace
}  // namespace zunt::daw::dsp
