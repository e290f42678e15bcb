// Fuzz target: a tracker sheet options text as `daw_trk_pdf` reads it, every field in its range,
// then a sheet of a two-channel song drawn with those options, the same bytes as its title and
// track name: at most one page per pattern page and channel group, each page's markup closed.
#include <cstdlib>
#include <string_view>

#include "fuzz_target.hpp"
#include "notation/tracker_sheet.hpp"
#include "zunt/daw/project.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zunt::daw;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const TrackerSheetOptions o = parse_tracker_sheet_options(text);
    if (o.rows < 8 || o.rows > 256 || !(o.rows_per_beat >= 1 && o.rows_per_beat <= 16) ||
        o.from < 1 || o.font > 2 || o.tracks.size() > text.size())
        std::abort();
    Project p;
    p.name = std::string(text);
    Track t = track_new(std::string(text), TrackKind::Instrument, 0xFFFFFFFF, nullptr);
    Clip c = clip_new("c", 0, 8);
    c.content = NoteContent{{Note{"", 0, 1, 0.5f}, Note{"", 0.5, 7, 1.0f, 0, 0.5f, 0.5f, 127}}};
    t.clips.push_back(std::move(c));
    p.tracks.push_back(std::move(t));
    const TrackerSheet sheet = draw_tracker_sheet(tracker_sheet_song(p), tracker_view_of(p), o);
    if (sheet.pages.size() > 32 * 2 || sheet.refused_pages != 0) std::abort();
    for (const std::string& page : sheet.pages)
        if (!page.ends_with("</text>\n") || page.find("<rect") != 0) std::abort();
    return 0;
}
