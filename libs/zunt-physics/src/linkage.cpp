// Two-bone reach and gear trains.
#include "zunt/physics/linkage.hpp"

#include <algorithm>
#include <cmath>

#include "zunt/common/numbers.hpp"

namespace zunt::physics {

namespace {

float clamp_cos(float x) {
    return std::clamp(x, -1.0f, 1.0f);
}

}  // namespace

LimbAngles ik2(float a, float b, float tx, float ty) noexcept {
    const float lo = std::fabs(a - b) + 0.0001f, hi = a + b - 0.0001f;
    const float toward = std::atan2(ty, tx);
    // No reach range (a bone of length 0 or below, or a NaN, which fails every comparison): the
    // cosines below would divide by 0, so the straight limb is the one defined answer.
    if (!(lo <= hi)) return {toward, 0.0f};
    const float d = std::clamp(std::sqrt(tx * tx + ty * ty), lo, hi);
    const float inner = std::acos(clamp_cos((a * a + b * b - d * d) / (2.0f * a * b)));
    const float offset = std::acos(clamp_cos((a * a + d * d - b * b) / (2.0f * a * d)));
    return {toward + offset, inner - kPi};
}

std::vector<float> gear_train(float speed, std::span<const float> teeth) {
    std::vector<float> speeds;
    speeds.reserve(teeth.size());
    for (std::size_t i = 0; i < teeth.size(); ++i) {
        if (i == 0) {
            speeds.push_back(speed);
            continue;
        }
        const float prev = speeds.back();
        speeds.push_back(std::fabs(teeth[i]) < 1e-6f ? 0.0f : -prev * teeth[i - 1] / teeth[i]);
    }
    return speeds;
}

}  // namespace zunt::physics
