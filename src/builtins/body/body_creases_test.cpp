// The crease, detail and listening-spectrum builtins through the dispatcher: their answers without
// creases, and on a state holding a detail base and curves, including hostile export paths.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "builtins/body/body_record.hpp"
#include "builtins/family_test.hpp"
#include "zunt/body/rest_fixture.hpp"
#include "zunt/common/test_dir.hpp"

namespace zunt {
namespace {
using namespace family_test;

// List items run from left to right, so body_message() reports on the call before it. The row that
// expects an empty message follows rows that stored failures, which holds only because each eval
// starts with fresh body state.
TEST(BodyCreaseBuiltins, NothingFoundYet) {
    const Case cases[] = {
        {"[body_crease_detect(), body_message()]",
         ok("[0, simulate first: creases come from the pressure field]")},
        {"[body_crease_apply(), body_message()]", ok("[0, find creases first]")},
        {"[body_detail_reset(), body_message()]", ok("[0, no detail to remove]")},
        {"[body_crease_export(\"c.json\"), body_message()]",
         ok("[0, no creases to export; find creases first]")},
        {"[body_crease_count(), body_crease_segments(), body_crease_clear(), body_message()]",
         ok("[0, 0, (), ]")},
        {"body_listen_spectrum()", ok("[]")},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.body), c.want) << c.body;
}

// Detection reads the run's fields: after a finished run and its mesh update, creases are found,
// the message counts them, and a second detection finds the same curves.
TEST(BodyCreaseBuiltins, DetectAfterARun) {
    Interp st;
    // This is the same record the bridge looks up for the interpreter, so the test can prepare and
    // inspect in C++ what the scripts work on.
    body::BodyState& b = record_of<BodyRecord>(st).state;
    body::body_state_param_set(b, "steps", 50);
    b.rest = body::rest_body_fixture(0.06f, 2);
    body::body_sources_add(b, 0, 1.3f, 0, 0, 220);
    // The infinite argument 1 / 0 lets a single step call finish the run. The order matters:
    // detection needs the run that begin creates, and the detail base checked below needs the mesh
    // update.
    EXPECT_EQ(eval_in(st, "body_sim_begin()\nbody_sim_step(1 / 0)\nbody_mesh_update()\n"
                          "bind r = [body_crease_detect(), body_crease_count() > 0]\nr"),
              ok("[1, true]"));
    std::size_t segments = 0;
    for (const body::BodyCrease& c : b.creases) segments += c.controls.size() / 12;
    EXPECT_EQ(b.message, fmt::format("{} crease curves, {} Bezier segments", b.creases.size(), segments));
    // A copy, since the second detection writes to b.creases and a reference would compare the
    // list with itself.
    const std::vector<body::BodyCrease> first = b.creases;
    EXPECT_EQ(eval_in(st, "body_crease_detect()"), ok("1"));
    ASSERT_EQ(b.creases.size(), first.size());
    // Exact float equality, with no tolerance: the same fields must give the same curves bit for
    // bit in value.
    for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(b.creases[i].controls, first[i].controls);
    ASSERT_TRUE(b.detail_base.has_value());
    EXPECT_EQ(b.detail_base->phi.size(), b.sim->membrane.phi.size());
}

// Builds by hand the state that a run and a detection would leave, so applying, exporting and
// resetting are tested without simulating.
class BodyCreaseState : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        body::BodyState& st = record_of<BodyRecord>(interp_).state;
        body::BodyMesh square;
        // A flat square of side 0.1 at y = 0: four corners, and two triangles both wound to face
        // +y.
        square.positions = {0, 0, 0, 0.1f, 0, 0, 0.1f, 0, 0.1f, 0, 0, 0.1f};
        square.indices = {0, 3, 1, 1, 3, 2};
        st.mesh = square;
        // The base holds the same smooth square as the mesh, which is what a reset has to bring
        // back.
        st.detail_base = body::DetailBase{square, {1, 1, 1, 1}, {}, {}};
        body::BodyCrease c;
        // Two Bezier segments of four points each. The second starts at x = 0.03 where the first
        // ends, and all points lie on one line, hence the length of 0.06.
        c.controls = {0, 0, 0, 0.01f, 0, 0, 0.02f, 0, 0, 0.03f, 0, 0,
                      0.03f, 0, 0, 0.04f, 0, 0, 0.05f, 0, 0, 0.06f, 0, 0};
        c.length = 0.06f;
        c.weight = 1;
        // The same curve twice gives the 2 curves and 4 segments expected below.
        st.creases = {c, c};
    }
    Outcome run(const std::string& body) { return eval_in(interp_, body); }
    Interp interp_;
};

// The rows share one interpreter and build on each other: the exports need the curves, the resets
// follow an apply, and the row that clears the creases must come last.
TEST_F(BodyCreaseState, CountExportApplyResetClear) {
    const std::string json = path("c.json"), py = path("c.py");
    const struct {
        std::string body;
        Outcome want;
    } cases[] = {
        {"[body_crease_count(), body_crease_segments()]", ok("[2, 4]")},
        {"[body_crease_export(\"" + json + "\"), body_message()]", ok("[1, 2 curves → " + json + "]")},
        {"[body_crease_export(\"" + py + "\"), body_message()]", ok("[1, 2 curves → " + py + "]")},
        // Paths a hostile script might pass: a folder, a device, a list, nothing.
        {"[body_crease_export(\"" + dir_.string() + "\"), body_message()]",
         ok("[0, crease export must be .json or .py]")},
        {"body_crease_export(\"/dev/zero/c.py\")", ok("0")},
        {"[body_crease_export([1, 2]), body_crease_export(), body_message()]",
         ok("[0, 0, crease export must be .json or .py]")},
        {"[body_crease_apply(), body_message()]", ok("[1, detail added: 8 triangles]")},
        {"[body_detail_reset(), body_detail_reset(), body_message()]",
         ok("[1, 1, smooth mesh restored]")},
        {"body_crease_apply()\nbind r = [body_crease_clear(), body_crease_count(), body_crease_apply()]\nr",
         ok("[(), 0, 0]")},
    };
    for (const auto& c : cases) EXPECT_EQ(run(c.body), c.want) << c.body;
    body::BodyState& st = record_of<BodyRecord>(interp_).state;
    // Clearing the creases ended the detail as well: the base is gone, and the last apply in the
    // script had nothing to work on.
    EXPECT_FALSE(st.detail_base);
    ASSERT_TRUE(st.mesh);
    // Two triangles of three indices; the detailed mesh of 8 triangles would have 24.
    EXPECT_EQ(st.mesh->indices.size(), 6u);  // the smooth square again

    // The spectrum a listening run stored, as numbers.
    st.spectrum = {0.5f, 1, 0};
    // The argument 7 is ignored, and the values are chosen to be exact in binary so they print
    // without rounding noise.
    EXPECT_EQ(run("body_listen_spectrum(7)"), ok("[0.5, 1, 0]"));
}

}  // namespace
}  // namespace zunt
