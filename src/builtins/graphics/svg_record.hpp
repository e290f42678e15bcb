#pragma once
// The SVG recording a run keeps between svg_begin and svg_end.

#include <optional>

#include "runtime/interp.hpp"
#include "zunt/image/svg.hpp"

namespace zunt {

// The recording between svg_begin and svg_end.
struct SvgRecord : ComponentRecord {
    static constexpr Component kSlot = Component::Svg;
    std::optional<image::SvgDoc> doc;
};

inline std::optional<image::SvgDoc>& svg_of(Interp& st) {
    return record_of<SvgRecord>(st).doc;
}

}  // namespace zunt
