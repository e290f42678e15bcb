#include "vector_build.hpp"

#include <algorithm>
#include <atomic>

namespace zunt::daw::dsp {
namespace {

VectorBuild detect() {
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma"))
        return VectorBuild::Plain;
    const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                        __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq");
    return avx512 ? VectorBuild::Avx512 : VectorBuild::Avx2;
}

// Read once per block or per eight lanes: relaxed, since only tests change it, between renders.
// (Made on first use, since other files' static values ask for it as they are made.)
std::atomic<VectorBuild>& current() {
    static std::atomic<VectorBuild> build{widest_vector_build()};
    return build;
}

}  // namespace

VectorBuild widest_vector_build() {
    static const VectorBuild widest = detect();
    return widest;
}

VectorBuild vector_build() {
    return current().load(std::memory_order_relaxed);
}

void limit_vector_build(VectorBuild most) {
    current().store(std::min(most, widest_vector_build()), std::memory_order_relaxed);
}

}  // namespace zunt::daw::dsp
