#pragma once
// "params.json" of the stems bundle: what the stems and MIDI files cannot carry (tempo map,
// levels, pans, mute and solo, every instrument's full state, effect chains, automation, routing)
// with the bundle's own file names for each track. Objects are nlohmann's sorted maps, so keys
// come out in byte order; 32-bit values are widened as they are (0.8 is 0.800000011920929) and
// values that are not finite are written null. Serialised with `dump(2)` by the bundle writer.
// Only the bundle's files include this header: it brings nlohmann-json with it.

#include <nlohmann/json.hpp>

#include "interchange/stems_bundle.hpp"

namespace zunt::daw {

// The document: stems as (name, track), MIDI files and instrument entries as (track, name).
nlohmann::json bundle_params_json(const Project& project, std::span<const BundleStem> stems,
                                  std::span<const BundleFile> midi, double start, double end,
                                  std::span<const BundleFile> instruments);
// The effect objects of a chain, in chain order.
nlohmann::json fx_slots_to_json(const FxChain& chain);
// One automation lane, its beats counted from `start`.
nlohmann::json auto_lane_to_json(const AutoLane& lane, double start);

}  // namespace zunt::daw
