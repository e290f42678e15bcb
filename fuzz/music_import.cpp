// Fuzz target: any bytes through the music file import entry: the format tests, then the reader
// they pick (the Standard MIDI File import and the FL Studio reader). Tracker modules that read
// are left to the target tracker_import, which writes their samples into a folder of its own. A
// song that imports keeps its promises: notes sorted and at least 0.05 beats long, the song as long
// as its latest note, the tempo map from beat 0 in ascending order.
#include <cstdlib>
#include <cstring>
#include <span>

#include "fuzz_target.hpp"
#include "interchange/music_import.hpp"
#include "interchange/tracker_module.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (zunt::daw::parse_tracker_module(std::span(data, size))) return 0;
    auto song = zunt::daw::import_music_file("fuzz.mid", std::span(data, size));
    if (!song) return 0;
    // FL Studio projects keep notes per channel in playlist order; the target flp checks them.
    if (size >= 4 && std::memcmp(data, "FLhd", 4) == 0) return 0;
    for (const zunt::daw::ImportedTrack& t : song->tracks) {
        double last = 0;
        for (const zunt::daw::Note& n : t.notes) {
            if (n.start < last || !(n.length >= 0.05) || n.start + n.length > song->length_beats)
                std::abort();
            last = n.start;
        }
    }
    double beat = 0;
    for (std::size_t i = 0; i < song->tempo_map.size(); ++i) {
        const auto& p = song->tempo_map[i];
        if ((i == 0 && p.beat != 0) || p.beat < beat || !(p.bpm > 0)) std::abort();
        beat = p.beat;
    }
    if (song->tempo_map.empty() == song->tempo.has_value()) std::abort();
    return 0;
}
