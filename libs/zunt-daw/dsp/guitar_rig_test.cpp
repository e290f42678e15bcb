/*
 * Runs the guitar rig as its host does: each test gets a rig from the effect factory, drives it
 * with command strings and blocks of samples, and checks the nodes, the answers or the sound.
 * MadeRig holds the slot that owns the effect beside a typed reference to it, and its helpers turn
 * the node list into plain vectors to compare. The early tests cover building and rewiring the
 * graph, the middle ones the JSON configuration, and the later ones the audio path and the
 * presets. Within a test, commands often build on the state left by earlier ones, so their order
 * matters.
 */
#include "guitar_rig.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "zunt/daw/testing/alloc_count_for_tests.hpp"
#include "zunt/daw/fx_hosting.hpp"
#include "zunt/daw/fx_presets.hpp"
#include "zunt/daw/project_doc.hpp"

namespace zunt::daw::dsp {
namespace {

constexpr float kRigRate = 48000.0f;
// The answer of a command that succeeded with nothing to report; a refused one gives an empty
// vector.
const std::vector<double> kRigOk = {1.0};

// The reference points at the effect the slot holds by pointer, so moving the slot leaves it valid
// as long as the effect lives.
struct MadeRig {
    FxSlot slot;
    GuitarRig& rig;
    std::vector<double> cmd(std::string_view verb, std::vector<double> numbers = {},
                            std::string_view text = {}) {
        // The numbers are taken by value, so the span handed on stays valid for the whole call.
        return rig.command(verb, numbers, text);
    }
    std::vector<int> inputs() const {
        std::vector<int> v;
        for (const RigNode& n : rig.nodes()) v.push_back(n.input);
        return v;
    }
    std::vector<bool> outs() const {
        std::vector<bool> v;
        for (const RigNode& n : rig.nodes()) v.push_back(n.out);
        return v;
    }
    std::vector<int> kinds() const {
        std::vector<int> v;
        for (const RigNode& n : rig.nodes()) v.push_back(n.kind);
        return v;
    }
};

MadeRig made_rig(float rate = kRigRate) {
    // Going through the factory by name also tests the rig's row in the constructor table.
    std::optional<FxSlot> slot = fx_create("Dazevevaz", rate);
    EXPECT_TRUE(slot.has_value());
    // The factory returns the general effect type; the cast gives access to nodes() and the other
    // members that only the rig has.
    auto* rig = dynamic_cast<GuitarRig*>(slot->effect.get());
    EXPECT_NE(rig, nullptr);
    return {std::move(*slot), *rig};
}

TEST(GuitarRig, TheFactoryMakesAnEmptyRigAtAHeldRate) {
    struct Case {
        float asked, works;
    };
    // The rate is held to 8000..192000: 4000 rises to 8000 and 500000 falls to 192000, while NaN
    // gets 44100.
    for (const Case& c : {Case{48000, 48000}, Case{4000, 8000}, Case{500000, 192000},
                          Case{std::numeric_limits<float>::quiet_NaN(), 44100}}) {
        MadeRig r = made_rig(c.asked);
        EXPECT_EQ(r.rig.sample_rate(), c.works);
        EXPECT_TRUE(r.rig.nodes().empty());
    }
    MadeRig r = made_rig();
    ASSERT_EQ(r.slot.params.size(), 3u);
    EXPECT_EQ(r.slot.params[2].name, "mix");
    EXPECT_EQ(r.rig.query("nodes"), "[]");
    EXPECT_EQ(r.rig.query("config"), R"({"input":0.5,"level":0.5,"mix":1.0,"nodes":[]})");
    // An unknown key is answered with an empty string, not with JSON.
    EXPECT_EQ(r.rig.query("other"), "");
    EXPECT_TRUE(r.rig.meter().empty());
}

TEST(GuitarRig, AddBuildsASerialChainUpToSixteenNodes) {
    MadeRig r = made_rig();
    // The loop counter is also the expected answer, since add returns the index of the new node.
    for (double i = 0; i < 3; ++i) EXPECT_EQ(r.cmd("add", {}, "Boost"), std::vector<double>{i});
    EXPECT_EQ(r.inputs(), (std::vector<int>{-1, 0, 1}));
    EXPECT_EQ(r.outs(), (std::vector<bool>{false, false, true}));

    struct Case {
        std::vector<double> numbers;
        std::string_view text;
        int kind;  // -1: refused
    };
    // Seven cases succeed, on top of the three nodes above, so the refusals at the end meet a rig
    // of ten and cannot be blamed on the limit. The number 3 beside "cab" shows that a name wins
    // over a number, and 6 beside "xyz" that a wrong name does not fall back on one.
    for (const Case& c :
         {Case{{}, "amp ", kRigAmp}, Case{{}, " AMP\t", kRigAmp}, Case{{3}, "cab", kRigCab},
          Case{{6.9}, "", kRigAmp}, Case{{6.9}, "  ", kRigAmp}, Case{{-0.5}, "", 0},
          Case{{19.99}, "", 19}, Case{{6}, "xyz", -1}, Case{{20}, "", -1}, Case{{-1}, "", -1},
          Case{{std::nan("")}, "", -1}, Case{{}, "", -1}, Case{{}, "Am p", -1}}) {
        // The count before the call serves twice: as the index an accepted node must get and as
        // the size a refusal must leave.
        const std::size_t before = r.rig.nodes().size();
        const auto got = r.cmd("add", c.numbers, c.text);
        if (c.kind < 0) {
            EXPECT_TRUE(got.empty()) << c.text;
            EXPECT_EQ(r.rig.nodes().size(), before);
        } else {
            EXPECT_EQ(got, std::vector<double>{static_cast<double>(before)}) << c.text;
            EXPECT_EQ(r.rig.nodes().back().kind, c.kind) << c.text;
        }
    }
    while (r.rig.nodes().size() < 16) r.cmd("add", {2});
    // The rig is full with 16 nodes, so even a valid name is refused and the count stays.
    EXPECT_TRUE(r.cmd("add", {}, "Boost").empty());
    EXPECT_EQ(r.cmd("count"), std::vector<double>{16});
    EXPECT_EQ(r.cmd("kinds"), std::vector<double>{20});
    EXPECT_EQ(r.cmd("clear"), kRigOk);
    EXPECT_EQ(r.cmd("count"), std::vector<double>{0});
}

TEST(GuitarRig, NodeCommandsCheckTheirIndexAndArguments) {
    MadeRig r = made_rig();
    for (int i = 0; i < 3; ++i) r.cmd("add", {}, "Overdrive");
    struct Case {
        std::string_view verb;
        std::vector<double> numbers;
        std::string_view text;
        std::vector<double> want;
    };
    const double nan = std::nan("");
    // The cases run in order on one rig and some read what earlier ones wrote: setting drive to 2
    // stores 1, which get_param then returns, and tone at -3 stores 0. The index 1.5 rounds to
    // node 2, while 2.5 rounds to 3 and is past the end. The meter reads zeros because nothing has
    // been processed.
    for (const Case& c : {
             Case{"set_input", {2, 2}, "", {}},
             Case{"set_input", {2, -2}, "", {}},
             Case{"set_input", {1, 0.5}, "", {}},
             Case{"set_input", {2, nan}, "", {}},
             Case{"set_input", {2}, "", {}},
             Case{"set_input", {2, -0.6}, "", kRigOk},
             Case{"set_level", {0, 9}, "", kRigOk},
             Case{"set_level", {1, -1}, "", kRigOk},
             Case{"set_level", {1, nan}, "", {}},
             Case{"bypass", {-0.2, 1}, "", {}},
             Case{"bypass", {2.5, 1}, "", {}},
             Case{"bypass", {nan, 1}, "", {}},
             Case{"bypass", {1.5, 0.5}, "", kRigOk},
             Case{"bypass", {0}, "", {}},
             Case{"param", {0, 2}, " drive ", kRigOk},
             Case{"param", {0, 0.25}, "Drive", {}},
             Case{"param", {0, nan}, "drive", {}},
             Case{"param", {1, -3}, "tone", kRigOk},
             Case{"get_param", {0}, "\tdrive", {1.0}},
             Case{"get_param", {1}, "tone", {0.0}},
             Case{"get_param", {0}, "nope", {}},
             Case{"meter", {2}, "", {0.0, 0.0}},
             Case{"meter", {3}, "", {}},
             Case{"frobnicate", {0}, "", {}},
             Case{"load_preset", {}, "Clean Sparkles", {}},
         })
        EXPECT_EQ(r.cmd(c.verb, c.numbers, c.text), c.want) << c.verb << " " << c.text;
    // Only the input of -0.6 was accepted, rounding to -1; the refused ones left the chain's
    // wiring in place.
    EXPECT_EQ(r.inputs(), (std::vector<int>{-1, 0, -1}));
    // The 9 was held to 1.5 and the -1 below to 0: levels out of range are clamped, not refused.
    EXPECT_EQ(r.rig.nodes()[0].level, 1.5f);
    EXPECT_EQ(r.rig.nodes()[1].level, 0.0f);
    EXPECT_TRUE(r.rig.nodes()[2].bypass);
}

TEST(GuitarRig, RemoveReconnectsReadersAndHandsOnTheOutput) {
    MadeRig r = made_rig();
    for (std::string_view k : {"Boost", "Overdrive", "Amp"}) r.cmd("add", {}, k);
    // The Amp read node 1, so it now reads that node's source, node 0. A plain shift by one would
    // have given the same number here.
    EXPECT_EQ(r.cmd("remove", {1}), kRigOk);
    EXPECT_EQ(r.kinds(), (std::vector<int>{kRigBoost, kRigAmp}));
    EXPECT_EQ(r.inputs(), (std::vector<int>{-1, 0}));
    EXPECT_EQ(r.cmd("remove", {1}), kRigOk);  // the output went: the node it read takes over
    EXPECT_EQ(r.outs(), (std::vector<bool>{true}));
    // One node is left, so index 1 no longer exists.
    EXPECT_TRUE(r.cmd("remove", {1}).empty());
}

TEST(GuitarRig, MoveRewiresChainsAndGraphs) {
    MadeRig r = made_rig();
    for (std::string_view k : {"Boost", "Overdrive", "Amp"}) r.cmd("add", {}, k);
    // The new order is old 2, 0, 1. The rig was a plain series, so it is wired as a series again
    // and the output flag goes to the new last node instead of following the Amp.
    EXPECT_EQ(r.cmd("move", {2, 0}), kRigOk);
    EXPECT_EQ(r.kinds(), (std::vector<int>{kRigAmp, kRigBoost, kRigOverdrive}));
    EXPECT_EQ(r.inputs(), (std::vector<int>{-1, 0, 1}));
    EXPECT_EQ(r.outs(), (std::vector<bool>{false, false, true}));
    // A move onto its own place is accepted and does nothing, whereas a target past the end is
    // refused.
    EXPECT_EQ(r.cmd("move", {1, 1}), kRigOk);
    EXPECT_TRUE(r.cmd("move", {0, 3}).empty());

    // Two branches from the input (0 -> 1 and 2 -> 3), both ends outputs: moving 3 to the front
    // walks its input back to the rig input; flags stay with their nodes.
    r.cmd("clear");
    for (std::string_view k : {"Boost", "Overdrive", "Amp", "Cab"}) r.cmd("add", {}, k);
    r.cmd("set_input", {2, -1});
    r.cmd("set_out", {1, 1});
    // The order becomes old 3, 0, 1, 2. The Cab's source, the Amp, now stands behind it, so the
    // search goes on to what the Amp read, the rig input. The Overdrive still reads the Boost, now
    // at 1.
    EXPECT_EQ(r.cmd("move", {3, 0}), kRigOk);
    EXPECT_EQ(r.kinds(), (std::vector<int>{kRigCab, kRigBoost, kRigOverdrive, kRigAmp}));
    EXPECT_EQ(r.inputs(), (std::vector<int>{-1, -1, 1, -1}));
    // Two nodes were flagged, so this is not the plain layout with the last node alone as output,
    // and the flags travel with the Cab and the Overdrive.
    EXPECT_EQ(r.outs(), (std::vector<bool>{true, false, true, false}));
}

// The three-node rig whose configuration is kept byte for byte.
MadeRig three_node_rig() {
    // Each setting below leaves its default, so a field lost on the way to JSON or back would show
    // in the text.
    MadeRig r = made_rig();
    for (std::string_view k : {"Boost", "Overdrive", "Cab"}) r.cmd("add", {}, k);
    r.slot.effect->set_param("mix", 0.75f);
    r.cmd("param", {1, 0.7}, "drive");
    r.cmd("set_level", {2, 1.25});
    r.cmd("bypass", {0, 1});
    return r;
}

// Values are floats written as doubles, so 0.7 appears as 0.699999988079071. Keys are sorted,
// hence the parameters stand in alphabetical order and not in the order of the kind's table. A
// change in any digit or key here means that saved projects read differently.
constexpr std::string_view kGoldenConfig =
    R"({"input":0.5,"level":0.5,"mix":0.75,"nodes":[)"
    R"({"bypass":true,"input":-1,"kind":"Boost","level":1.0,"out":false,"params":{)"
    R"("bass_cut":0.20000000298023224,"gain":0.4000000059604645,"grit":0.10000000149011612,)"
    R"("level":0.5,"treble":0.5}},)"
    R"({"bypass":false,"input":0,"kind":"Overdrive","level":1.0,"out":false,"params":{)"
    R"("asym":0.30000001192092896,"drive":0.699999988079071,"level":0.5,"mid":0.5,)"
    R"("tight":0.30000001192092896,"tone":0.5}},)"
    R"({"bypass":false,"input":1,"kind":"Cab","level":1.25,"out":true,"params":{)"
    R"("high_cut":0.699999988079071,"level":0.5,"low_cut":0.10000000149011612,)"
    R"("mic":0.30000001192092896,"room":0.10000000149011612,"type":0.5}}]})";

TEST(GuitarRig, TheConfigurationIsKeptByteForByteThroughADocument) {
    MadeRig r = three_node_rig();
    EXPECT_EQ(r.rig.query("config"), kGoldenConfig);

    MadeRig fresh = made_rig();
    // Loading the text and asking for it again must give the same bytes, which holds only if each
    // float survives the trip exactly.
    EXPECT_EQ(fresh.cmd("load_config", {}, kGoldenConfig), kRigOk);
    EXPECT_EQ(fresh.rig.query("config"), kGoldenConfig);

    // A document written and read back rebuilds the slot with the same rig.
    ProjectDoc doc = project_doc_new();
    FxChain chain;
    // The slot and its effect leave r here, so r is not used again.
    chain.push_back(std::move(r.slot));
    doc.master_effects = fx_slot_to_doc(chain);
    auto back = project_doc_parse(project_doc_to_json(doc, DocForm::Compact));
    ASSERT_TRUE(back.has_value()) << back.error();
    ASSERT_EQ(back->master_effects.size(), 1u);
    // The slot is rebuilt from the document alone; equal text afterwards shows that the nodes
    // travelled with it and not just the three controls.
    auto slot = fx_slot_from_doc(back->master_effects[0], std::nullopt, kRigRate);
    ASSERT_TRUE(slot.has_value());
    EXPECT_EQ(slot->effect->query("config"), kGoldenConfig);
}

TEST(GuitarRig, LoadConfigBuildsTheWholeListBeforeReplacing) {
    struct Case {
        std::string text;
        bool ok;
        std::vector<int> kinds, inputs;
    };
    std::string seventeen = "[";
    // One node more than the rig can hold, joined by commas, to show that the list is cut at 16
    // and not refused.
    for (int i = 0; i < 17; ++i) seventeen += std::string(i ? "," : "") + R"({"kind":"boost"})";
    seventeen += "]";
    // A bare array counts as the node list, while an object needs a "nodes" array. An input that
    // is the node itself, a later node or a huge integer becomes -1. Nodes that name no input read
    // the rig's input, unlike those made by add, which follow the node before them.
    for (const Case& c : {
             Case{R"([{"kind":"Amp"},{"kind":" cab ","input":0}])", true, {6, 7}, {-1, 0}},
             Case{R"({"nodes":[{"kind":"Amp"}]})", true, {6}, {-1}},
             Case{R"({"input":0.2})", false, {}, {}},
             Case{R"({"nodes":{"kind":"Amp"}})", false, {}, {}},
             Case{R"([{"kind":"Amp"})", false, {}, {}},
             Case{"17", false, {}, {}},
             // An unknown kind is dropped and its reader reads what it read.
             Case{R"([{"kind":"Amp"},{"kind":"Banjo","input":0},{"kind":"Cab","input":1}])",
                  true,
                  {6, 7},
                  {-1, 0}},
             // Not an object: its reader reads the rig input; a fractional input counts as none.
             Case{R"([{"kind":"Amp"},7,{"kind":"Cab","input":1},{"kind":"Cab","input":0.0}])",
                  true,
                  {6, 7, 7},
                  {-1, -1, -1}},
             Case{R"([{"kind":"Amp","input":0},{"kind":"Cab","input":5},)"
                  R"({"kind":"Cab","input":18446744073709551615}])",
                  true,
                  {6, 7, 7},
                  {-1, -1, -1}},
             Case{seventeen, true, std::vector<int>(16, 2), std::vector<int>(16, -1)},
         }) {
        MadeRig r = made_rig();
        // A node that none of the texts contains: it must survive a refused text and be gone after
        // an accepted one.
        r.cmd("add", {}, "Fuzz");
        const auto got = r.cmd("load_config", {}, c.text);
        EXPECT_EQ(got.empty(), !c.ok) << c.text;
        if (!c.ok) {
            EXPECT_EQ(r.kinds(), std::vector<int>{kRigFuzz}) << c.text;
            continue;
        }
        EXPECT_EQ(r.kinds(), c.kinds) << c.text;
        EXPECT_EQ(r.inputs(), c.inputs) << c.text;
    }

    // Values are clamped, wrong types ignored, controls set only by numbers.
    MadeRig r = made_rig();
    // Numbers out of range are clamped: input 2 to 1, mix -1 to 0, node level 9 to 1.5. The text
    // given for level is ignored, so the control keeps 0.5, and "bypass":1 is not a boolean, so it
    // stays off.
    EXPECT_EQ(r.cmd("load_config", {},
                    R"({"input":2,"level":"x","mix":-1,"nodes":[{"kind":"boost","level":9,)"
                    R"("bypass":1,"out":true,"params":{"gain":-4,"treble":"high","grit":0.25,)"
                    R"("other":1}}]})"),
              kRigOk);
    const RigNode& n = r.rig.nodes()[0];
    EXPECT_EQ(n.level, 1.5f);
    EXPECT_FALSE(n.bypass);
    EXPECT_TRUE(n.out);
    // In table order: gain -4 is held to 0, grit takes its 0.25 at the end, and the rest keep
    // their defaults, including treble, whose value was text. The unknown "other" matches no
    // parameter and leaves no trace.
    EXPECT_EQ(n.params, (std::vector<float>{0.0f, 0.5f, 0.2f, 0.5f, 0.25f}));
    EXPECT_EQ(r.rig.input(), 1.0f);
    EXPECT_EQ(r.rig.level(), 0.5f);
    EXPECT_EQ(r.rig.mix(), 0.0f);
}

TEST(GuitarRig, TheKindsAnswerListsEveryParameterWithItsDefault) {
    MadeRig r = made_rig();
    const std::string kinds = r.rig.query("kinds");
    // rfind with position 0 can match only at the very start, so this tests the prefix without
    // searching the whole answer.
    EXPECT_EQ(kinds.rfind(R"([{"kind":"Noise Gate","params":[{"def":0.5,"name":"threshold"},)", 0),
              0u);
    EXPECT_NE(kinds.find(R"({"kind":"Slicer","params":[{"def":0.4000000059604645,"name":"rate"},)"),
              std::string::npos);
    const std::string presets = r.rig.query("presets");
    EXPECT_EQ(presets.rfind(R"(["Clean Sparkle",)", 0), 0u);
}

// Interleaved stereo of `frames` frames from a function of the frame index and channel.
template <class F>
std::vector<float> frames_of(std::size_t frames, F f) {
    // Calls f for left and then right, frame by frame, so a function that keeps state, such as the
    // noise below, gives the same samples on each run.
    std::vector<float> b(2 * frames);
    for (std::size_t i = 0; i < frames; ++i)
        for (std::size_t c = 0; c < 2; ++c) b[2 * i + c] = f(i, c);
    return b;
}

TEST(GuitarRig, AnEmptyRigPassesItsInputAndMixZeroIsDry) {
    std::uint32_t noise = 99;
    const auto in = frames_of(1000, [&](std::size_t, std::size_t) {
        noise = noise * 1664525u + 1013904223u;
        // The top 24 bits become -1..1, scaled to ±1.5: the widest signal that the soft clip
        // passes unchanged.
        return (static_cast<float>(noise >> 8) / 8388608.0f - 1.0f) * 1.5f;
    });
    MadeRig r = made_rig();
    auto out = in;
    r.rig.process(out);
    // Exact equality is right here: both gains start at 1 and have 1 as their target, the dry
    // share is 0, and no step rounds.
    EXPECT_EQ(out, in);

    for (std::string_view k : {"Fuzz", "Amp", "Cab"}) r.cmd("add", {}, k);
    r.slot.effect->set_param("mix", 0.0f);
    out = in;
    r.rig.process(out);
    // The wet product is zero and the dry samples were taken before the input gain, so this holds
    // to the last bit as well.
    EXPECT_EQ(out, in);
    EXPECT_GT(r.rig.meter()[2], 0.0f);  // the nodes ran all the same

    std::vector<float> odd = {0.25f};  // no whole frame: nothing happens
    r.rig.process(odd);
    EXPECT_EQ(odd[0], 0.25f);
}

TEST(GuitarRig, GainsSpanEighteenDecibelsAndTheClipStopsAtTwoAndAHalf) {
    struct Case {
        std::string_view control;
        float value, want;
    };
    // Half the 36 dB range, a factor of about 7.94.
    const float up = std::pow(10.0f, 18.0f / 20.0f);
    for (const Case& c : {Case{"input", 1.0f, up}, Case{"level", 1.0f, up},
                          Case{"input", 0.0f, 1.0f / up}, Case{"level", 0.5f, 1.0f}}) {
        MadeRig r = made_rig();
        r.slot.effect->set_param(c.control, c.value);
        // The gains glide by 0.2 % per frame, so after 20000 frames practically nothing of the
        // distance is left. The small 0.01 stays under 0.08 even at full gain, far from the clip.
        auto b = frames_of(20000, [](std::size_t, std::size_t) { return 0.01f; });
        r.rig.process(b);
        // Only the last sample is compared, as the earlier ones still contain the glide.
        EXPECT_NEAR(b.back() / 0.01f, c.want, c.want * 1e-4) << c.control << " " << c.value;
    }
    struct Clip {
        float in, want;
    };
    // For 10 the excess of 8.5 is held to 3, which gives 2.5 just as 4.5 does. The value 1.5001
    // shows that the knee starts without a jump.
    for (const Clip& c : {Clip{10.0f, 2.5f}, Clip{-10.0f, -2.5f}, Clip{4.5f, 2.5f},
                          Clip{1.5f, 1.5f}, Clip{-0.75f, -0.75f}, Clip{1.5001f, 1.5001f}})
        EXPECT_NEAR(rig_soft_clip(c.in), c.want, 1e-5f) << c.in;
    // Sweeps the whole knee and some way beyond, since single points would not reveal an overshoot
    // between them.
    for (float y = 1.5f; y < 6.0f; y += 0.01f) EXPECT_LE(rig_soft_clip(y), 2.5f);
}

TEST(GuitarRig, OutputsSumWithTheirLevelsAndTheLastNodeStandsInForNone) {
    MadeRig r = made_rig();
    r.cmd("add", {}, "Amp");
    r.cmd("add", {}, "Cab");
    // Both nodes now read the rig's input side by side. Bypassed, each passes it on unchanged, so
    // the output shows nothing but the levels.
    r.cmd("set_input", {1, -1});
    for (double i : {0, 1}) r.cmd("bypass", {i, 1});
    r.cmd("set_level", {0, 0.5});
    r.cmd("set_level", {1, 0.25});
    const auto in = frames_of(256, [](std::size_t i, std::size_t c) {
        return 0.5f * std::sin(0.01f * static_cast<float>(i) + static_cast<float>(c));
    });
    struct Case {
        std::vector<double> out0, out1;
        float gain;
    };
    // Both flagged give 0.5 + 0.25; the first alone gives 0.5; with none, the last node stands in
    // at its own level, 0.25. The input peaks at 0.5, so the clip never bends the result.
    for (const Case& c :
         {Case{{0, 1}, {1, 1}, 0.75f}, Case{{0, 1}, {1, 0}, 0.5f}, Case{{0, 0}, {1, 0}, 0.25f}}) {
        r.cmd("set_out", c.out0);
        r.cmd("set_out", c.out1);
        auto out = in;
        r.rig.process(out);
        for (std::size_t i = 0; i < in.size(); ++i) ASSERT_FLOAT_EQ(out[i], in[i] * c.gain) << i;
    }
}

TEST(GuitarRig, PeaksHoldTheChunkMaximumAndDecay) {
    MadeRig r = made_rig();
    r.cmd("add", {}, "Amp");
    r.cmd("bypass", {0, 1});
    // One single chunk whose largest value is negative and not at the end, which shows that the
    // meter takes magnitudes and keeps the maximum.
    auto loud = frames_of(128, [](std::size_t i, std::size_t) { return i == 5 ? -0.5f : 0.1f; });
    r.rig.process(loud);
    EXPECT_FLOAT_EQ(r.rig.meter()[0], 0.5f);
    auto quiet = frames_of(256, [](std::size_t, std::size_t) { return 0.0f; });
    r.rig.process(quiet);  // two chunks
    // Each silent chunk multiplies the peak by 0.9, so 0.5 falls to 0.405.
    EXPECT_FLOAT_EQ(r.cmd("meter", {0})[0], 0.5f * 0.9f * 0.9f);
    auto huge = frames_of(128, [](std::size_t, std::size_t) { return 7.0f; });
    r.rig.process(huge);
    // The meter stops at 1 although the node put out 7.
    EXPECT_EQ(r.rig.meter()[0], 1.0f);
}

TEST(GuitarRig, ANodeThatOverflowsOutputsZero) {
    MadeRig r = made_rig();
    r.cmd("add", {}, "Boost");
    r.cmd("param", {0, 1}, "gain");
    r.cmd("add", {}, "Cab");
    r.cmd("bypass", {1, 1});
    // Finite, but close to the largest float, about 3.4e38, so the Boost at full gain goes past
    // it.
    auto b = frames_of(300, [](std::size_t, std::size_t) { return 3e37f; });
    r.rig.process(b);
    // The dry share is 0, so the output is the zeros put in place of the overflow; the bypassed
    // Cab merely hands them on.
    for (float s : b) ASSERT_EQ(s, 0.0f);
    // Peaks are taken after the replacement, so they show 0 and not the cap of 1.
    EXPECT_EQ(r.rig.meter(), (std::vector<float>{0.0f, 0.0f}));
}

TEST(GuitarRig, ProcessingAllocatesNothing) {
    // Two rigs between them hold every kind.
    for (int first : {0, 8}) {
        MadeRig r = made_rig();
        // Starting at 0 gives kinds 0 to 15; starting at 8 gives 8 to 19 and then 0 to 3.
        for (int i = 0; i < 16; ++i) r.cmd("add", {static_cast<double>((first + i) % 20)});
        // A second output beside the last node, so that summing several outputs is measured too.
        r.cmd("set_out", {3, 1});
        auto b = frames_of(1000, [](std::size_t i, std::size_t) {
            return 0.3f * std::sin(0.05f * static_cast<float>(i));
        });
        // Counting begins only after the rig and the buffer exist, because building both
        // allocates. It is switched off before the checks, which may allocate themselves.
        testing_alloc::count() = 0;
        testing_alloc::counting() = true;
        // A block of 1000 frames is seven chunks of 128 and one of 104, so short chunks are
        // included.
        for (int i = 0; i < 4; ++i) r.rig.process(b);
        testing_alloc::counting() = false;
        EXPECT_EQ(testing_alloc::count(), 0) << first;
        for (float s : b) ASSERT_TRUE(std::isfinite(s));
    }
}

TEST(GuitarRig, LoadPresetReplacesTheNodesAndKeepsTheControls) {
    MadeRig r = made_rig();
    // A full rig, so loading can work only by replacing the nodes; adding to them would be
    // refused.
    for (int i = 0; i < 16; ++i) r.cmd("add", {}, "Fuzz");
    r.slot.effect->set_param("input", 0.3f);
    r.slot.effect->set_param("level", 0.6f);
    r.slot.effect->set_param("mix", 0.7f);
    EXPECT_EQ(r.cmd("load_preset", {}, "Clean Sparkles"), std::vector<double>{});
    EXPECT_EQ(r.cmd("load_preset", {}, ""), std::vector<double>{});
    EXPECT_EQ(r.rig.nodes().size(), 16u);

    // Spaces around the name and its case are ignored, but the extra letter above was not.
    EXPECT_EQ(r.cmd("load_preset", {}, " clean sparkle\t"), kRigOk);
    EXPECT_EQ(r.kinds(), (std::vector<int>{1, 6, 7, 10, 16}));
    EXPECT_EQ(r.inputs(), (std::vector<int>{-1, 0, 1, 2, 3}));
    EXPECT_EQ(r.outs(), (std::vector<bool>{false, false, false, false, true}));
    EXPECT_EQ(r.cmd("get_param", {1}, "mid"), std::vector<double>{0.5});
    // Expected as 0.35f because the answer is the stored float widened to double, which differs
    // from the double 0.35.
    EXPECT_EQ(r.cmd("get_param", {1}, "gain"), std::vector<double>{0.35f});
    EXPECT_EQ(r.cmd("get_param", {4}, "decay"), std::vector<double>{0.45f});
    // A preset holds nodes only, so the three controls keep what was set before, unlike
    // load_config, which may change them.
    EXPECT_EQ(r.rig.input(), 0.3f);
    EXPECT_EQ(r.rig.level(), 0.6f);
    EXPECT_EQ(r.rig.mix(), 0.7f);

    // The two presets that are not chains sum two branches.
    struct Graph {
        std::string_view name;
        std::vector<int> inputs;
        std::vector<bool> outs;
        std::vector<float> levels;
    };
    for (const Graph& g : {Graph{"Bass Drive", {-1, 0, -1}, {false, true, true}, {1, 0.8f, 0.7f}},
                           Graph{"DUAL RIG PARALLEL",
                                 {-1, 0, -1, 2},
                                 {false, true, false, true},
                                 {1, 0.8f, 1, 0.7f}}}) {
        EXPECT_EQ(r.cmd("load_preset", {}, g.name), kRigOk) << g.name;
        EXPECT_EQ(r.inputs(), g.inputs) << g.name;
        EXPECT_EQ(r.outs(), g.outs) << g.name;
        std::vector<float> levels;
        for (const RigNode& n : r.rig.nodes()) levels.push_back(n.level);
        EXPECT_EQ(levels, g.levels) << g.name;
    }
}

TEST(GuitarRig, EveryPresetIsWellFormedAndSounds) {
    const auto presets = rig_presets();
    ASSERT_EQ(presets.size(), 20u);
    // The host's general preset list for this effect must offer the same names in the same order
    // as the rig's own table.
    const auto slot_presets = fx_presets_for("Dazevevaz");
    ASSERT_EQ(slot_presets.size(), presets.size());
    // Half a second of a decaying 82.4 Hz tone that falls from 0.5 to about 0.07, so presets meet
    // both a loud and a soft signal.
    const auto pluck = frames_of(24000, [](std::size_t i, std::size_t) {
        const float t = static_cast<float>(i) / kRigRate;
        return 0.5f * std::exp(-4.0f * t) * std::sin(2.0f * std::numbers::pi_v<float> * 82.4f * t);
    });
    for (std::size_t p = 0; p < presets.size(); ++p) {
        const RigPreset& preset = presets[p];
        EXPECT_EQ(preset.name, slot_presets[p].name);
        for (std::size_t i = 0; i < preset.nodes.size(); ++i) {
            const RigPresetNode& node = preset.nodes[i];
            const std::optional<int> kind = rig_kind_by_name(node.kind);
            // Stops the test on failure, because the kind is dereferenced just below.
            ASSERT_TRUE(kind.has_value()) << preset.name << " " << node.kind;
            // load_preset would quietly turn a wrong input into the rig's input, so a wiring slip
            // in the table shows up only here.
            EXPECT_LT(node.input, static_cast<int>(i)) << preset.name;
            for (const RigPresetParam& set : node.params) {
                const auto specs = rig_node_kinds()[static_cast<std::size_t>(*kind)].params;
                // Unknown parameter names are skipped on loading, so a misspelt one would leave
                // the default in place without any error.
                EXPECT_TRUE(std::any_of(specs.begin(), specs.end(),
                                        [&](const RigParamSpec& s) { return s.name == set.name; }))
                    << preset.name << " " << node.kind << " " << set.name;
            }
        }
        // A fresh rig for each preset, so no echo or meter from the one before can make a silent
        // preset pass.
        MadeRig r = made_rig();
        ASSERT_EQ(r.cmd("load_preset", {}, preset.name), kRigOk) << preset.name;
        EXPECT_EQ(r.rig.nodes().size(), preset.nodes.size());
        auto b = pluck;
        r.rig.process(b);
        double sum = 0;
        for (float s : b) {
            ASSERT_TRUE(std::isfinite(s)) << preset.name;
            sum += double{s} * s;
        }
        // The root mean square over both channels must rise above 0.001, about -60 dB, so a preset
        // that loads but gives silence fails.
        EXPECT_GT(std::sqrt(sum / static_cast<double>(b.size())), 1e-3) << preset.name;
    }
    MadeRig r = made_rig();
    EXPECT_EQ(r.rig.query("presets").rfind(R"(["Clean Sparkle","Blues Crunch",)", 0), 0u);
}

}  // namespace
}  // namespace zunt::daw::dsp
