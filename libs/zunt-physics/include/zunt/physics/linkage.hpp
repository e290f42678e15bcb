#pragma once
// Mechanisms of the game world in 32-bit floats: the two angles of a two-bone limb that reaches
// for a target, and the speeds along a train of meshing gears. Pure functions; near-zero tooth
// counts give a speed of 0 instead of a division by them.

#include <span>
#include <vector>

namespace zunt::physics {

struct LimbAngles {
    float shoulder = 0.0f;  // the first bone's angle from the x axis
    float elbow = 0.0f;     // the second bone's bend: 0 straight, negative when bent
};

// Bones of lengths a and b from a shoulder at the origin toward the target (tx, ty). The reach is
// held inside (|a - b|, a + b) by 0.0001 on each side; with no such range (a bone of length 0, a
// NaN) the limb points straight at the target.
LimbAngles ik2(float a, float b, float tx, float ty) noexcept;

// One speed per gear: the first turns at `speed`, each next one at -previous speed x previous
// teeth / its teeth (0 for a tooth count below 1e-6 in size).
std::vector<float> gear_train(float speed, std::span<const float> teeth);

}  // namespace zunt::physics
