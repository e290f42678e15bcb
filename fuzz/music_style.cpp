// Fuzz target: any bytes as a file of a music library: imported, its usable tracks made style
// tracks and described at the song's tempo. Every style track holds notes; the story and the
// fields hold no line break; fields are written exactly when there are notes, and then name the
// key and the tempo.
#include <cstdlib>
#include <span>

#include "fuzz_target.hpp"
#include "theory/music_library.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zunt::daw;
    const auto song =
        import_music_file("fuzz.mid", std::span(data, size), TrackerSampleFiles::Named);
    if (!song) return 0;
    const std::vector<StyleTrack> tracks = track_notes_from_import(song->tracks);
    if (tracks.size() > song->tracks.size()) std::abort();
    for (const StyleTrack& t : tracks)
        if (t.notes.empty()) std::abort();
    const StyleDescription style = describe_style(tracks, song->tempo.value_or(120.0));
    if (style.story.find('\n') != std::string::npos || style.fields.find('\n') != std::string::npos)
        std::abort();
    if (style.fields.empty() != tracks.empty()) std::abort();
    if (!tracks.empty() &&
        (!spec_text_value(style.fields, "key") || !spec_text_value(style.fields, "bpm")))
        std::abort();
    return 0;
}
