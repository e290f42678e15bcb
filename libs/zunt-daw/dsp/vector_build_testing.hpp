#pragma once
// For tests that run under each build of the vector loops: a parameterised test takes the build
// as its parameter, runs with the loops held to it, and is skipped on a processor without it.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "vector_build.hpp"

namespace zunt::daw::dsp {

class VectorBuildTest : public ::testing::TestWithParam<VectorBuild> {
  protected:
    void SetUp() override {
        if (widest_vector_build() < GetParam()) GTEST_SKIP() << "this processor lacks the build";
        limit_vector_build(GetParam());
    }
    void TearDown() override { limit_vector_build(VectorBuild::Avx512); }
};

inline std::string vector_build_name(VectorBuild build) {
    switch (build) {
        case VectorBuild::Avx512: return "Avx512";
        case VectorBuild::Avx2: return "Avx2";
        default: return "Plain";
    }
}

inline std::string vector_build_test_name(const ::testing::TestParamInfo<VectorBuild>& info) {
    return vector_build_name(info.param);
}

// (For the test's listed name.)
inline void PrintTo(VectorBuild build, std::ostream* out) {
    *out << vector_build_name(build);
}

// Every build, widest last.
inline const auto kEveryVectorBuild =
    ::testing::Values(VectorBuild::Plain, VectorBuild::Avx2, VectorBuild::Avx512);

}  // namespace zunt::daw::dsp
