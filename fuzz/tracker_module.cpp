// Fuzz target: any bytes through the tracker module readers (`parse_tracker_module`). A module
// that reads keeps the model's promises: at least one channel, every pattern as wide as the
// channel count, one pan per channel (none for an S3M without enabled channels), only cells that
// hold something kept, in order and in exactly their room (each block once, however many patterns
// share it), notes and volumes in their ranges, and the key maps of the formats that check them
// pointing at samples held.
#include <cstdlib>
#include <set>
#include <span>
#include <string_view>

#include "fuzz_target.hpp"
#include "interchange/tracker_module.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto module = zunt::daw::parse_tracker_module(std::span(data, size));
    if (!module) return 0;
    const auto& m = *module;
    const std::string_view format = m.format_name;
    if (m.channels < 1) std::abort();
    if (m.channel_pans.size() != m.channels &&
        !(format == "ScreamTracker S3M" && m.channel_pans.empty()))
        std::abort();
    std::set<const void*> seen;  // blocks of cells checked; patterns may share one
    for (const auto& pattern : m.patterns) {
        if (pattern.channels() != m.channels) std::abort();
        if (!pattern.kept().empty() && !seen.insert(pattern.kept().data()).second) continue;
        std::uint64_t last = 0;
        for (const auto& kept : pattern.kept()) {
            // Kept cells hold something, lie inside the pattern and come in place order.
            const std::uint64_t place = std::uint64_t{kept.row()} << 32 | kept.channel();
            if (kept.cell().blank() || kept.row() >= pattern.size() ||
                kept.channel() >= m.channels || (&kept != pattern.kept().data() && place <= last))
                std::abort();
            last = place;
            const auto& cell = kept.cell();
            if (cell.note < -1 || (cell.note > 195 && cell.note != 200 && cell.note != 201))
                std::abort();
            if (cell.volume < -1 || cell.volume > 64) std::abort();
            if (cell.effect.kind == zunt::daw::TrackerEffectKind::SetVolume) std::abort();
        }
        if (pattern.held_bytes() != pattern.kept().size() * zunt::daw::TrackerPattern::kCellBytes)
            std::abort();
    }
    for (const auto& inst : m.instruments) {
        if (inst.sample_map.size() != inst.note_map.size()) std::abort();
        if (format == "FastTracker XM") continue;  // its maps are kept as stored
        for (std::uint8_t i : inst.sample_map)
            if (i != 255 && i >= inst.samples.size()) std::abort();
    }
    return 0;
}
