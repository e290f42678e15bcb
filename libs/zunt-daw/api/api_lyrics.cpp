// The bodies of the lyric builtins: a lyric text in sung IPA words and the script of a text
// (neither touches the project, so neither takes the engine lock), a lyric spread over a note
// clip's notes in time order (converted before the lock is taken), and single syllables and a
// clip's lyric text read and set under the lock.
#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <numeric>

#include "api_arms.hpp"
#include "api_song.hpp"
#include "api_words.hpp"
#include "lyrics/lyric_fit.hpp"
#include "lyrics/lyrics.hpp"

namespace zunt::daw {
namespace {

DawResult daw_lyric_ipa(DawCall& c) {
    // The script name picks how the text is read before it is turned into sung words.
    const auto script = static_cast<LyricScriptCode>(lyric_script_from_name(arg_str(c.args, 1)));
    std::string joined;
    for (const std::string& word : lyric_ipa_words(arg_str(c.args, 0), script)) {
        if (!joined.empty()) joined += ' ';
        joined += word;
    }
    return DawResult::of(DawValue::str(std::move(joined)));
}

DawResult daw_lyric_script(DawCall& c) {
    static constexpr std::array<std::string_view, 6> kScriptWords = {
        "ipa", "latin", "chinese", "korean", "japanese", "thai"};
    const LyricScriptCode code = lyric_script_of_text(arg_str(c.args, 0));
    // The codes count from 1 and the table from 0, so the table must keep the order of
    // LyricScriptCode: "ni3" is reported as "chinese", entry 2, from code 3.
    return DawResult::of(DawValue::str(std::string(kScriptWords[code - 1])));
}

// Gives one word to each note with no regard to fit, and returns how many notes got one. Notes
// beyond the last word are cleared, and words beyond the last note are dropped.
DawResult daw_lyric_apply(DawCall& c) {
    const std::string text = arg_str(c.args, 2), language = arg_str(c.args, 3);
    const std::vector<std::string> words =
        lyric_ipa_words(text, static_cast<LyricScriptCode>(lyric_script_from_name(language)));
    std::size_t given = 0;
    {
        std::lock_guard<std::mutex> hold(c.engine.lock);
        Clip* clip = clip_arg(c.engine.project, c.args);
        auto* content = clip ? std::get_if<NoteContent>(&clip->content) : nullptr;
        // Leaves before mark, so a missing or audio clip does not count as a change.
        if (!content) return num(0);
        NoteList& notes = content->notes;
        // Holds stored positions sorted by start time. Syllables are written through it, so the
        // notes themselves keep their stored order.
        const std::vector<std::size_t> order = notes_by_start(notes);
        std::vector<Note>& edit = notes.edit();
        for (std::size_t k = 0; k < order.size(); ++k)
            edit[order[k]].lyric = k < words.size() ? words[k] : std::string();
        // Three words on five notes give 3.
        given = std::min(order.size(), words.size());
        clip->lyric_text = text;
        // The language is stored as the caller wrote it, not as the script it was resolved to.
        clip->lyric_lang = language;
    }
    mark(c.state);
    return num(static_cast<double>(given));
}

// A clip of any kind answers with two strings, even if both are empty; an empty list means there
// is no such clip.
DawResult daw_lyric_text(DawCall& c) {
    return read_locked(c, [&](DawEngine& e) {
        DawList out;
        if (const Clip* clip = clip_arg(e.project, c.args)) {
            out.push_back(DawValue::str(clip->lyric_text));
            out.push_back(DawValue::str(clip->lyric_lang));
        }
        return DawResult::of(DawValue::list(std::move(out)));
    });
}

// Syllables come in stored order, the same order that daw_note_lyric_set indexes, which need not
// be time order.
DawResult daw_note_lyrics(DawCall& c) {
    return read_locked(c, [&](DawEngine& e) {
        DawList out;
        if (const NoteList* notes = notes_arg(e.project, c.args))
            for (const Note& n : *notes) out.push_back(DawValue::str(n.lyric));
        return DawResult::of(DawValue::list(std::move(out)));
    });
}

// A missing note or an audio clip is passed over silently, yet the call still marks the state as
// changed.
DawResult daw_note_lyric_set(DawCall& c) {
    return change(c, true, [&](DawEngine& e) {
        NoteList* notes = notes_arg(e.project, c.args);
        const std::uint64_t i = arg_index(c.args, 2).index;
        if (notes && i < notes->size()) (*notes)[i].lyric = arg_str(c.args, 3);
    });
}

// Pairs each builtin's name with its body; a new one can be called once it has a row here.
constexpr DawArmEntry kLyricArms[] = {
    {"daw_lyric_ipa", daw_lyric_ipa},     {"daw_lyric_script", daw_lyric_script},
    {"daw_lyric_apply", daw_lyric_apply}, {"daw_lyric_text", daw_lyric_text},
    {"daw_note_lyrics", daw_note_lyrics}, {"daw_note_lyric_set", daw_note_lyric_set},
};

}  // namespace

// The span views a constant array that lives as long as the program, so callers may keep it.
std::span<const DawArmEntry> lyric_arms() {
    return kLyricArms;
}

}  // namespace zunt::daw
