// Fuzz target: any bytes as the lyric a song is written to. The lyric is cut into exactly one
// text per section of a song form, each a trimmed piece of the lyric; its load counts no more
// lines than the text has; a melody fitted to its syllable count keeps at most 1.3 times that
// many notes, plus one.
#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "fuzz_target.hpp"
#include "songgen/song_arrange.hpp"
#include "songgen/sung_fit.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zunt::daw;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<SongSection> form = default_form_sections(FormKind::Song, 1);
    const std::vector<std::string> chunks = lyric_chunks_for_sections(text, form);
    if (chunks.size() != form.size()) std::abort();
    const LyricLoad load = lyric_load(text);
    if (load.lines > static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1)
        std::abort();
    std::vector<NoteEvent> notes;
    for (int i = 0; i < 32; ++i) notes.push_back({i * 0.75, 0.1 + 0.2 * (i % 9), 0.8f, 60});
    const std::vector<NoteEvent> fitted = fit_notes_to_syllables(notes, load.syllables);
    if (load.syllables > 0 && fitted.size() > (13 * load.syllables + 9) / 10 + 1 &&
        fitted.size() > 1)
        std::abort();
    return 0;
}
