// Fuzz target: any bytes as a script's song plan text and as a form written in words. Reading
// never fails; a plan written after reading reads back to the same text, and every form read
// has at least three sections of 1..64 bars. A progression checked against a key keeps at most
// eight chords; a written progression reads one token per chord, and what the plan could not read
// is told without failing.
#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "fuzz_target.hpp"
#include "songgen/request_words.hpp"
#include "songgen/section_notes.hpp"
#include "songgen/song_plan.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zunt::daw;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    SongPlan plan;
    plan.genre = "pop";
    plan.sections = default_form_sections(FormKind::Song, 1);
    song_plan_apply_text(plan, text);
    const std::string written = song_plan_text(plan);
    SongPlan again;
    song_plan_apply_text(again, written);
    if (song_plan_text(again) != written) std::abort();
    for (FormKind kind : {FormKind::Club, FormKind::Song, FormKind::Score}) {
        const auto sections = form_sections_from_text(text, kind);
        if (!sections) continue;
        if (sections->size() < 3) std::abort();
        for (const SongSection& s : *sections)
            if (s.bars < 1 || s.bars > 64) std::abort();
    }
    for (std::uint8_t tonic : {0, 3, 11}) {
        const ProgressionCheck check = progression_check(text, tonic == 3, tonic);
        if (std::ranges::count(check.numerals, ' ') > 7) std::abort();
        const WrittenProgression w = read_written_progression(text, Key{tonic, tonic == 3});
        if (w.chords.size() != w.read.size()) std::abort();
    }
    plan.prog = text;
    plan.chorus = text;
    (void)unread_progression_notes(plan);
    return 0;
}
