#pragma once
// Test helper: a fresh temporary folder of the test's own, removed afterwards. Tests of several
// checkouts, or of one suite's shards, run side by side on one machine: a fixed name under /tmp
// would be written by two of them at once.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace zunt {

// A folder made with a name no other process has, removed with what it holds when this ends.
class TempDir {
  public:
    explicit TempDir(const std::string& prefix = "zunt-test") {
        std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("cannot make " + tmpl);
        path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

class TempDirTest : public ::testing::Test {
  protected:
    void SetUp() override {
        temp_.emplace();
        dir_ = temp_->path();
    }
    void TearDown() override { temp_.reset(); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    std::filesystem::path dir_;

  private:
    std::optional<TempDir> temp_;
};

}  // namespace zunt
