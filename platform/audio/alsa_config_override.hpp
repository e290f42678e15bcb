#pragma once
// Test helper: points ALSA at a configuration file of the test's own (ALSA_CONFIG_PATH) and puts
// the previous setting back when it goes.

#include <stdlib.h>

#include <optional>
#include <string>

namespace zunt::platform {

class AlsaConfigOverride {
  public:
    AlsaConfigOverride() {
        if (const char* old = std::getenv("ALSA_CONFIG_PATH")) old_ = old;
    }
    ~AlsaConfigOverride() {
        if (old_) {
            setenv("ALSA_CONFIG_PATH", old_->c_str(), 1);
        } else {
            unsetenv("ALSA_CONFIG_PATH");
        }
    }
    AlsaConfigOverride(const AlsaConfigOverride&) = delete;
    AlsaConfigOverride& operator=(const AlsaConfigOverride&) = delete;

    void use(const std::string& path) { setenv("ALSA_CONFIG_PATH", path.c_str(), 1); }

  private:
    std::optional<std::string> old_;
};

}  // namespace zunt::platform
