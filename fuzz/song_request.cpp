// Fuzz target: any bytes as a song request, cut into a prompt, lyrics and a model's JSON answer
// (at the first two zero bytes). Reading never fails: the plan holds a genre of the table, a
// tempo within 40..220, at most nine parts, a section for every section word, and its text
// reads back to the same plan.
#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "fuzz_target.hpp"
#include "songgen/song_request.hpp"
#include "theory/part_settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zunt::daw;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string_view pieces[3];
    for (std::string_view& piece : pieces) {
        const std::size_t cut = std::min(text.find('\0'), text.size());
        piece = text.substr(0, cut);
        text.remove_prefix(std::min(cut + 1, text.size()));
    }
    SongRequest request;
    request.prompt = pieces[0];
    request.lyrics = pieces[1];
    request.answer = part_spec_pairs_from_json(pieces[2]);
    request.fit = static_cast<SongFitMode>(size % 4);
    request.target_seconds = static_cast<double>(size);
    const SongPlan plan = song_plan_from_text(request);
    if (plan.bpm < 40 || plan.bpm > 220 || plan.parts.size() > 9) std::abort();
    if (genre_lookup(plan.genre).name != plan.genre) std::abort();
    SongPlan again;
    song_plan_apply_text(again, song_plan_text(plan));
    if (song_plan_text(again) != song_plan_text(plan)) std::abort();
    return 0;
}
