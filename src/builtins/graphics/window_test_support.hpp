#pragma once
// Test helpers of the window builtins: fake windows in place of the platform's, a scoped
// environment variable, and a scratch working directory.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "builtins/graphics/present.hpp"
#include "platform/window/fake_window.hpp"
#include "platform/window/scoped_env.hpp"

namespace zunt::window_test {

// While alive, window builtins open fake windows; `last` is the most recent one (owned by the
// graphics state that opened it).
class FakeWindows {
  public:
    FakeWindows() {
        set_window_opener([this](const platform::WindowRequest& req)
                              -> Result<std::unique_ptr<raster::GfxWindow>> {
            if (fail) return zunt::fail(*fail);
            auto w = std::make_unique<platform::FakeWindow>(req);
            last = w.get();
            return w;
        });
    }
    ~FakeWindows() { set_window_opener({}); }

    platform::FakeWindow* last = nullptr;
    std::optional<std::string> fail;  // the next openings fail with this text
};

using EnvVar = platform::ScopedEnv;

// A fresh folder that is the working directory while alive.
class ScratchDir {
  public:
    ScratchDir() : old_(std::filesystem::current_path()) {
        char tmpl[] = "/tmp/zunt-window-test-XXXXXX";
        dir_ = mkdtemp(tmpl);
        std::filesystem::current_path(dir_);
    }
    ~ScratchDir() {
        std::filesystem::current_path(old_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    const std::filesystem::path& path() const { return dir_; }

  private:
    std::filesystem::path old_, dir_;
};

}  // namespace zunt::window_test
