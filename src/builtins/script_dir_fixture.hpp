#pragma once
// Test fixture of the builtin tests that read and write files: a fresh folder, bound as `dir` in
// every script body, and one runtime state kept across the bodies of a test.

#include <string>

#include "builtins/family_test.hpp"
#include "zunt/common/test_dir.hpp"

namespace zunt {

class ScriptDirTest : public TempDirTest {
  protected:
    family_test::Outcome run(const std::string& body) {
        return family_test::eval_in(st_, "bind dir = \"" + dir_.string() + "\"\n" + body);
    }
    Interp st_;
};

}  // namespace zunt
