// The simulation builtins through the dispatcher, on a hand-made rest body.
#include <gtest/gtest.h>

#include "builtins/body/body_record.hpp"
#include "builtins/family_test.hpp"
#include "zunt/body/rest_fixture.hpp"

namespace zunt {
namespace {
using namespace family_test;

// Runs `body` on a state holding a coarse rest body (0.06 m, stride 2) and, unless `sources` is
// false, one source at the chest.
Outcome with_body(const std::string& body, bool sources = true, double steps = 800) {
    // Each call gets its own interpreter, so the cases cannot affect one another and their order
    // does not matter.
    Interp st;
    body::BodyState& b = record_of<BodyRecord>(st).state;
    // Set before the rest body goes in, because some parameter edits drop the rest body.
    body::body_state_param_set(b, "steps", steps);
    b.rest = body::rest_body_fixture(0.06f, 2);
    if (sources) body::body_sources_add(b, 0, 1.3f, 0, 0, 220);
    return eval_in(st, body);
}

TEST(BodySimBuiltins, WithoutARun) {
    // Reading without a run is not an error: the answers are zeros and empty lists of the usual
    // shape. Beginning is what fails, with -1 and a message.
    const Case cases[] = {
        {"[body_sim_step(), body_sim_done(), body_sim_active(), body_slice(), body_mic_tail(), "
         "body_displacement()]",
         ok("[[0, 0], 0, 0, [0, 0], [], [0, 0]]")},
        {"bind r = [body_sim_begin(), body_message(), body_sim_active()]\nr",
         ok("[-1, add at least one acoustic source, 0]")},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.body), c.want) << c.body;
    // The same message comes back when a rest body is present, so the missing source is the reason
    // for the refusal in both cases.
    EXPECT_EQ(with_body("bind r = [body_sim_begin(), body_message()]\nr", false),
              ok("[-1, add at least one acoustic source]"));
}

TEST(BodySimBuiltins, BeginStepAndRead) {
    // A chunk is 8 steps here, and budgets of 0, NaN and -1e308 each run one: 8, 16, 24. After
    // that 24 samples exist, so longer requests, the default 256 among them, get 24, while 0 and 0
    // / 0 are raised to 1.
    const Case cases[] = {
        {"bind r = [body_sim_begin(), body_message(), body_sim_active(), body_sim_done()]\nr",
         ok("[800, 800 steps, 1, 0]")},
        {"body_sim_begin()\nbind r = [body_sim_step(0), body_sim_step(\"nan\"), "
         "body_sim_step(\"-1e308\"), len(body_mic_tail(0)), len(body_mic_tail(100000)), "
         "len(body_mic_tail(\"1e300\")), len(body_mic_tail(0 / 0)), len(body_mic_tail())]\nr",
         ok("[[8, 800], [16, 800], [24, 800], 1, 24, 24, 1, 24]")},
    };
    for (const Case& c : cases) EXPECT_EQ(with_body(c.body), c.want) << c.body;
    // 1 / 0 is an infinite budget, which finishes the 50 steps in a single call. Stepping again
    // after the end changes nothing and reports [50, 50].
    EXPECT_EQ(with_body("body_sim_begin()\nbody_sim_step(1 / 0)\n"
                        "bind r = [body_sim_done(), body_sim_step(1 / 0), len(body_displacement())]\nr",
                        true, 50),
              ok("[1, [50, 50], 2]"));
}

TEST(BodySimBuiltins, Slices) {
    // The coarse grid of the fixture is 22 x 26 x 13 nodes.
    const Case cases[] = {
        {"body_sim_begin()\nbody_sim_step(0)\nbind s = body_slice(2, 2)\nbind r = [s[0], s[1], len(s)]\nr",
         ok("[22, 26, 574]")},
        {"body_sim_begin()\nbind s = body_slice(7, -1)\nbind r = [s[0], s[1], len(s)]\nr", ok("[22, 26, 574]")},
        {"body_sim_begin()\nbind s = body_slice(0)\nbind r = [s[0], s[1]]\nr", ok("[13, 26]")},
        {"body_sim_begin()\nbind s = body_slice(1, 0 / 0)\nbind r = [s[0], s[1]]\nr", ok("[22, 13]")},
        {"body_sim_begin()\nbind s = body_slice(\"x\", [])\nbind r = [s[0], s[1]]\nr", ok("[22, 26]")},
    };
    // The script further down starts at index 2 to skip the two sizes; counting them would make
    // the peak 26 instead of 1.
    for (const Case& c : cases) EXPECT_EQ(with_body(c.body), c.want) << c.body;
    // The scaled values peak at 1 in size once sound has spread.
    EXPECT_EQ(with_body("body_sim_begin()\nbody_sim_step(0)\nbody_sim_step(0)\n"
                        "bind s = body_slice(2, 0.5)\nbind peak = 0\nbind i = 2\n"
                        "while i < len(s) {\nif abs(s[i]) > peak { bind peak = abs(s[i]) }\n"
                        "bind i = i + 1\n}\npeak"),
              ok("1"));
}

TEST(BodySimBuiltins, MeshUpdate) {
    // Without a run the update fails with a message and leaves no mesh, so the vertex count stays
    // 0.
    EXPECT_EQ(eval("bind r = [body_mesh_update(), body_message(), body_mesh_counts()[0]]\nr"),
              ok("[0, no simulation running, 0]"));
    // An unfinished run gives a mesh with one displacement a vertex and no recording; a finished
    // one keeps its microphones as the recording.
    for (const bool finish : {false, true}) {
        Interp st;
        body::BodyState& b = record_of<BodyRecord>(st).state;
        // Fifty steps are more than one chunk of 8, so a zero budget leaves the run unfinished
        // while an infinite one completes it.
        body::body_state_param_set(b, "steps", 50);
        b.rest = body::rest_body_fixture(0.06f, 2);
        body::body_sources_add(b, 0, 1.3f, 0, 0, 220);
        const std::string run = finish ? "body_sim_step(1 / 0)\n" : "body_sim_step(0)\n";
        // Entry 2 of the counts is the closed flag and entry 1 the triangle count, which is merely
        // checked to be above zero so that the test does not rest on the mesher's exact output.
        EXPECT_EQ(eval_in(st, "body_sim_begin()\n" + run +
                                  "bind u = [body_mesh_update(), body_message()]\n"
                                  "bind c = body_mesh_counts()\nbind r = [u[0], u[1], c[2], c[1] > 0]\nr"),
                  ok("[1, mesh updated, 1, true]"))
            << finish;
        // Asserted because the lines below dereference the mesh.
        ASSERT_TRUE(b.mesh.has_value());
        EXPECT_GT(b.mesh->indices.size(), 0u);
        EXPECT_EQ(b.displacement.size(), b.mesh->positions.size() / 3);
        EXPECT_EQ(b.recording.has_value(), finish);
        if (finish) {
            // One sample was kept for each of the 50 steps.
            EXPECT_EQ(b.recording->left.size(), 50u);
        }
    }
}

TEST(BodySimBuiltins, EditsDropTheRun) {
    // An edit drops what was computed from the value it changes. "iso" matters just for meshing,
    // so nothing goes; "damping" and the sources shape the run; "height" shapes the rest body, and
    // the run built on it goes too. Deleting source 5 or asking for the joint "nose" changes
    // nothing, so the run must survive.
    const struct {
        const char* edit;
        bool keeps_run, keeps_rest;
    } cases[] = {
        {"body_param_set(\"iso\", 0.01)", true, true},
        {"body_param_set(\"damping\", 0.01)", false, true},
        {"body_param_set(\"height\", 2)", false, false},
        {"body_src_add()", false, true},
        {"body_src_del(0)", false, true},
        {"body_src_del(5)", true, true},
        {"body_src_clear()", false, true},
        {"body_param_reset()", false, false},  // every parameter back: the rest body too
        {"body_src_at_joint(\"head\")", false, true},
        {"body_src_at_joint(\"nose\")", true, true},
    };
    for (const auto& c : cases) {
        Interp st;
        body::BodyState& b = record_of<BodyRecord>(st).state;
        // Put in place for every case, since some edits remove it and the run cannot be set up
        // without it.
        b.rest = body::rest_body_fixture(0.06f, 2);
        body::body_sources_add(b, 0, 1.3f, 0, 0, 220);
        // Begin, edit and query run as one script, so the 0 or 1 at the end shows what the edit
        // alone did to a run that had just started.
        EXPECT_EQ(eval_in(st, std::string("body_sim_begin()\n") + c.edit + "\nbody_sim_active()"),
                  ok(c.keeps_run ? "1" : "0"))
            << c.edit;
        // Read from the state directly, as the run's answer says nothing about the rest body:
        // "damping" drops the one and keeps the other.
        EXPECT_EQ(b.rest.has_value(), c.keeps_rest) << c.edit;
    }
}

}  // namespace
}  // namespace zunt
