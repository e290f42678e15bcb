// Fuzz target: any bytes through the tracker import (`import_tracker_module`): the readers, the
// player and the assembly, with sample files written into a folder of this run's own, emptied
// after every input. A song that imports keeps its promises: notes of each track sorted by start
// and at least 0.03 beats long, the tempo map from beat 0 in ascending order within 20..400 beats
// per minute, the lanes within their ranges, and every zone naming a sample file that exists.
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

#include "fuzz_target.hpp"
#include "interchange/tracker_import.hpp"

namespace {

const std::string& run_folder() {
    static const std::string folder = [] {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "fuzz-tracker-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        return tmpl;
    }();
    return folder;
}

bool within(const std::vector<zunt::daw::AutoPoint>& lane, float lo, float hi) {
    for (const auto& p : lane)
        if (!(p.value >= lo && p.value <= hi)) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string base = run_folder() + "/samples";
    auto song = zunt::daw::import_tracker_module(std::span(data, size), "fuzz.it", base);
    if (song) {
        for (const zunt::daw::ImportedTrack& t : song->tracks) {
            double last = 0;
            for (const zunt::daw::Note& n : t.notes) {
                if (n.start < last || !(n.length >= 0.03)) std::abort();
                last = n.start;
            }
            if (!within(t.pitch_lane, 0, 1) || !(t.bend_range >= 1 && t.bend_range <= 24))
                std::abort();
            for (const auto& lane : t.param_lanes)
                if (!within(lane.points, 0, 1)) std::abort();
            if (t.sampler)
                for (const auto& z : t.sampler->zones)
                    if (!std::filesystem::is_regular_file(z.file)) std::abort();
        }
        double beat = 0;
        for (std::size_t i = 0; i < song->tempo_map.size(); ++i) {
            const auto& p = song->tempo_map[i];
            if ((i == 0 && p.beat != 0) || p.beat < beat || !(p.bpm >= 20 && p.bpm <= 400))
                std::abort();
            beat = p.beat;
        }
        if (song->tempo_map.empty() || !song->tempo) std::abort();
    }
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
    return 0;
}
