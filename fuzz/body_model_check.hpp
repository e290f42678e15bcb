#pragma once
// What every rest-body model reader's fuzz target checks of a model that reads: whole triangles
// in every part, and the load's own checks of them: only finite corners kept, and the shape test
// answering for whatever remains.
#include <cmath>
#include <cstdlib>

#include "zunt/body/model_load.hpp"
#include "zunt/body/rest_body.hpp"

inline void body_model_check(const zunt::Result<zunt::body::BodyModel>& m) {
    if (!m) return;
    for (const zunt::body::BodyPart& p : m->parts) {
        if (p.soup.size() % 9 != 0) std::abort();
        const std::vector<float> kept = zunt::body::soup_finite_triangles(p.soup);
        for (const float v : kept)
            if (!std::isfinite(v)) std::abort();
        (void)zunt::body::soup_solid_fault(kept);
    }
}
