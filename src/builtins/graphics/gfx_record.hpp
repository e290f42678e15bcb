#pragma once
// The graphics component's record in a run: the graphics state, and what presenting counts.

#include <cstdint>

#include "runtime/interp.hpp"
#include "zunt/raster/gfx_state.hpp"

namespace zunt {

struct GfxRecord : ComponentRecord {
    static constexpr Component kSlot = Component::Graphics;
    raster::GfxState gfx;
    std::uint64_t frames_presented = 0;   // counted by present
    bool button_held_at_present = false;  // left button, as sampled by the last present
};

// The graphics state, taken for the whole of one builtin's access and never across script code.
inline raster::GfxState& gfx_of(Interp& st) {
    return record_of<GfxRecord>(st).gfx;
}

}  // namespace zunt
