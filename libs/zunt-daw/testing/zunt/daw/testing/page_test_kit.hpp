#pragma once
// Test kit of the printable-page builtins: a workstation state on no device in a temporary folder
// whose "bin" sub-folder is all of PATH, so a browser the test writes there is the one found.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "api_test_kit.hpp"
#include "zunt/common/test_dir.hpp"

namespace zunt::daw::testing {

class PageBuiltinsTest : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        state = quiet_state();
        old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
        std::filesystem::create_directories(dir_ / "bin");
        ::setenv("PATH", (dir_ / "bin").string().c_str(), 1);
    }
    void TearDown() override {
        ::setenv("PATH", old_path.c_str(), 1);
        TempDirTest::TearDown();
    }
    Project& project() { return engine_of(*state).project; }

    std::unique_ptr<DawState> state;
    std::string old_path;
};

}  // namespace zunt::daw::testing
