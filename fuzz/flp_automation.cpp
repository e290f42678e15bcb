// Fuzz target: any bytes through the FL Studio automation reader. Every lane has points, in
// ascending beats, values within 0..1, no more than a lane's bound, and its name split at " - ".
#include <cstdlib>
#include <span>

#include "fuzz_target.hpp"
#include "interchange/flp_project.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t total = 0;
    for (const auto& lane : zunt::daw::read_flp_automation(std::span(data, size))) {
        if (lane.points.empty() || lane.points.size() > zunt::daw::kFlpLanePointLimit) std::abort();
        for (std::size_t i = 0; i < lane.points.size(); ++i) {
            const auto& p = lane.points[i];
            if (!(p.value >= 0 && p.value <= 1) || (i > 0 && p.beat < lane.points[i - 1].beat))
                std::abort();
        }
        if (lane.target.empty() && lane.name.find(" - ") == std::string::npos &&
            lane.parameter != lane.name)
            std::abort();
        total += lane.points.size();
    }
    if (total > zunt::daw::kFlpAutomationPointLimit) std::abort();
    return 0;
}
