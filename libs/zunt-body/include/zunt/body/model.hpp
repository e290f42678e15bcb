#pragma once
// Public interface: a rest-body model loaded from a file, the body a script can use in place of
// the parametric humanoid.
//
// A model is a list of named parts, each a triangle soup (nine 32-bit floats a triangle: x, y, z
// of three corners) with a switch, plus the skeleton joints the file names. Loaded models are only
// ever appended to the body state's list; the rest body voxelises the enabled parts of the active
// one.

#include <string>
#include <vector>

namespace zunt::body {

struct BodyJoint {
    std::string name;
    float x = 0, y = 0, z = 0;
};

struct BodyPart {
    std::string name;
    std::vector<float> soup;  // nine floats a triangle
    bool enabled = true;
};

struct BodyModel {
    std::string source;  // the path exactly as the caller passed it
    std::vector<BodyPart> parts;
    std::vector<BodyJoint> joints;  // empty for OBJ and .zmesh files
};

}  // namespace zunt::body
