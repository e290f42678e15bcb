// The listening builtins through the dispatcher: their answers without a run, a short run on a
// small box stepped one chunk a call, and hostile budgets and paths.
#include <gtest/gtest.h>

#include "builtins/body/body_record.hpp"
#include "builtins/family_test.hpp"
#include "zunt/common/test_dir.hpp"

namespace zunt {
namespace {
using namespace family_test;

TEST(BodyListenBuiltins, WithoutARun) {
    EXPECT_EQ(eval("[body_listen_step(), body_listen_done(), body_listen_finish(\"a.wav\"), "
                   "body_message()]"),
              ok("[[0, 0], 0, 0, start listening first]"));
    EXPECT_EQ(eval("[body_listen_begin(), body_message(), body_listen_step(\"1e300\")]"),
              ok("[-1, no mesh to listen to; preview a body or simulate first, [0, 0]]"));
}

class BodyListenRun : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        body::BodyState& st = record_of<BodyRecord>(interp_).state;
        // A closed box 0.3 by 0.5 by 0.2 m standing on y = 0, heard for 64 steps at 8000 Hz.
        body::BodyMesh m;
        for (int i = 0; i < 8; ++i)
            m.positions.insert(m.positions.end(), {i & 1 ? 0.15f : -0.15f, i & 2 ? 0.5f : 0.0f,
                                                   i & 4 ? 0.1f : -0.1f});
        m.indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                     2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
        st.mesh = m;
        st.recipe.params["sig_sr"] = 8000;
        st.recipe.params["sig_dur"] = 0.001;
        st.recipe.params["sig_excite"] = 0;
    }
    Outcome run(const std::string& body) { return eval_in(interp_, body); }
    Interp interp_;
};

TEST_F(BodyListenRun, BeginStepFinish) {
    const std::string wav = path("sig.wav");
    const struct {
        std::string body;
        Outcome want;
    } cases[] = {
        {"[body_listen_begin(), body_message(), body_listen_done()]", ok("[64, 64 steps, 0]")},
        {"[body_listen_finish(\"" + wav + "\"), body_message()]",
         ok("[0, signature has not run]")},
        // Budgets a hostile script might pass: minus infinity runs one chunk; text that is no
        // number and a list count as the default.
        {"body_listen_step(\"-1e400\", 1, 2)", ok("[32, 64]")},
        {"[body_listen_step(\"soon\"), body_listen_done()]", ok("[[64, 64], 1]")},
        {"body_listen_step([1, 2])", ok("[64, 64]")},
        // Paths: a folder, a device, a list, nothing; then a real file.
        {"[body_listen_finish(\"" + dir_.string() + "\"), body_message()]",
         ok("[0, " + dir_.string() + ": Is a directory (os error 21)]")},
        {"[body_listen_finish(\"/dev/zero/x.wav\"), body_listen_finish(\"/dev/zero\"), "
         "body_listen_finish(), len(body_listen_spectrum())]",
         ok("[0, 0, 0, 0]")},
        {"[body_listen_finish(\"" + wav + "\"), body_message(), len(body_listen_spectrum())]",
         ok("[1, 0.01 s signature → " + wav + ", 48]")},
        {"[body_listen_begin(), body_listen_step(0), body_listen_done()]", ok("[64, [32, 64], 0]")},
    };
    for (const auto& c : cases) EXPECT_EQ(run(c.body), c.want) << c.body;
}

}  // namespace
}  // namespace zunt
