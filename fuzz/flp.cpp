// Fuzz target: any bytes as an FL Studio project through the walk and the song import, which
// looks for samples in a fresh empty folder. What imports keeps its promises: notes at least 0.03
// beats long with keys up to 127, the song as long as its latest note, no more notes than the
// import places.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

#include "fuzz_target.hpp"
#include "interchange/flp_import.hpp"

namespace {

const std::string& empty_folder() {
    static const std::string folder = [] {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "zunt-fuzz-flp-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        return tmpl;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto project = zunt::daw::flp_scan(std::span(data, size));
    auto song = zunt::daw::read_flp(project, empty_folder() + "/fuzz.flp");
    if (!song) return 0;
    std::size_t notes = 0;
    for (const zunt::daw::ImportedTrack& t : song->tracks) {
        for (const zunt::daw::Note& n : t.notes) {
            if (!(n.length >= 0.03) || n.key > 127 || n.start + n.length > song->length_beats)
                std::abort();
        }
        notes += t.notes.size();
    }
    if (notes > zunt::daw::kFlpPlacedNoteLimit) std::abort();
    if (song->tempo_map.empty() == song->tempo.has_value()) std::abort();
    return 0;
}
