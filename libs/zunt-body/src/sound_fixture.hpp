#pragma once
// Test helper: recordings made by sox in a test's own folder, read back as 32-bit float samples,
// and commands run through the shell.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zunt/common/whole_file.hpp"

namespace zunt::body::testing {

inline bool have_command(const char* name) {
    return std::system((std::string("command -v ") + name + " > /dev/null 2>&1").c_str()) == 0;
}

inline int run(const std::string& cmd) {
    return std::system(cmd.c_str());
}

// Runs sox with no input at RATE (the synthesis too, not only the output), CHANNELS and the
// effects into a raw 32-bit float file and returns its interleaved samples; empty when sox fails.
inline std::vector<float> sox_samples(const std::string& folder, double rate, int channels,
                                      const std::string& effects) {
    const std::string out = folder + "/sox.f32";
    const std::string cmd = fmt::format("sox -r {0} -n -r {0} -c {1} -t f32 {2} {3} 2>/dev/null",
                                        rate, channels, out, effects);
    if (run(cmd) != 0) return {};
    auto bytes = read_whole_file(out);
    if (!bytes) return {};
    std::vector<float> v(bytes->size() / 4);
    std::memcpy(v.data(), bytes->data(), v.size() * 4);
    return v;
}

struct Channels {
    std::vector<float> left, right;
};

inline Channels split(const std::vector<float>& stereo) {
    Channels c;
    for (std::size_t i = 0; i + 1 < stereo.size(); i += 2) {
        c.left.push_back(stereo[i]);
        c.right.push_back(stereo[i + 1]);
    }
    return c;
}

}  // namespace zunt::body::testing
