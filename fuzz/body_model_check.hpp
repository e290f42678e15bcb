#pragma once
// What every rest-body model reader's fuzz target checks of a model that reads: whole triangles
// in every part.
#include <cstdlib>

#include "zunt/body/model_load.hpp"

inline void body_model_check(const zunt::Result<zunt::body::BodyModel>& m) {
    if (!m) return;
    for (const zunt::body::BodyPart& p : m->parts)
        if (p.soup.size() % 9 != 0) std::abort();
}
