// The "daw_lyrf_" builtins: the model's instructions and prompt, the built-in preparation, the
// word-by-word reading of a model's answer, and the fit of a lyric to a note clip (info and apply).
// The workstation never calls a model: the script brings the answer.

#include "api_lyric_fit.hpp"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "api_song.hpp"
#include "interchange/music_files.hpp"
#include "lyrics/lyric_fit.hpp"
#include "lyrics/lyric_text.hpp"
#include "lyrics/lyrics.hpp"
#include "zunt/daw/engine.hpp"

namespace zunt::daw {

namespace {

// Returned verbatim by daw_lyrf_system. lyrf_accept leans on two of its rules, one line of lyrics
// per line and no word changed, because it pairs the answer with the lyric by line and word
// position and then compares letters.
constexpr std::string_view kSystemPrompt =
    "You prepare song lyrics for a singing synthesizer. Remove section labels like [Verse] and "
    "[Chorus], chord symbols and anything that is not sung. Keep one line of lyrics per line. "
    "Split every word into the syllables it is sung with, joined by hyphens, as in won-der-ful, "
    "ba-by, hel-lo, fire, love, to-geth-er. One-syllable words stay as they are. Do not change, "
    "add or drop any word. Answer with the lyrics only.";

// Ends with a newline so that lyrf_prompt can append the next "<|user|>" turn directly behind it.
constexpr std::string_view kFewShot =
    "<|user|>\n"
    "[Verse 1]\n"
    "Cmaj7         G\n"
    "hello, my beautiful darling\n"
    "we are dancing together again (x2)\n"
    "<|assistant|>\n"
    "hel-lo my beau-ti-ful dar-ling\n"
    "we are dan-cing to-geth-er a-gain\n";

// Splits on code points rather than bytes, so the line is decoded first and each word encoded
// again. Punctuation and hyphens stay inside their words.
std::vector<std::string> words_of(std::string_view line) {
    std::vector<std::string> out;
    const std::u32string s = lyrics::decode(line);
    for (std::u32string_view w : lyrics::white_words(s)) out.push_back(lyrics::encode(w));
    return out;
}

// The script class of the word's first letter (0 when it has none).
int first_letter_class(std::string_view word) {
    // Marks before the first letter are skipped and letters after it are not looked at, so a word
    // of mixed scripts counts as the script it begins with.
    for (char32_t c : lyrics::decode(word))
        if (lyrics::is_letter(c)) return word_script_class(c);
    return 0;
}

std::string join_prepared(const std::vector<std::vector<std::string>>& lines) {
    std::string out;
    for (const auto& line : lines) {
        // The separator depends on text already written, not on the line number, so an empty line
        // at the start leaves no leading " / ".
        if (!out.empty()) out += " / ";
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (i > 0) out += ' ';
            out += line[i];
        }
    }
    return out;
}

}  // namespace

// Gives " / " and line breaks the same meaning, trims each line and drops blank ones. Section
// labels and chord lines stay in, because removing them is part of what the model is asked to do:
// "[Verse] / Am  F" becomes two lines with the inner double space kept.
std::string lyrf_prompt(std::string_view lyric) {
    std::string text(lyric);
    std::erase(text, '\r');
    lyrics::replace_all(text, " / ", "\n");
    std::string joined;
    std::size_t start = 0;
    // Runs one step past the last byte so that a final line without a newline is handled too.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '\n') continue;
        const std::u32string line = lyrics::decode(std::string_view(text).substr(start, i - start));
        const std::u32string_view trimmed = lyrics::trim_white(line);
        // Must advance before the blank-line test, or the next line would start at the blank one.
        // Moving it here is harmless to trimmed, which views the decoded copy in line.
        start = i + 1;
        if (trimmed.empty()) continue;
        if (!joined.empty()) joined += '\n';
        joined += lyrics::encode(trimmed);
    }
    return std::string(kFewShot) + "<|user|>\n" + joined + "\n";
}

// lyric_sung_lines decides what counts as sung, and each word left is hyphenated on its own, so
// the result keeps those lines and their word order.
std::string lyrf_prepare(std::string_view lyric) {
    std::vector<std::vector<std::string>> lines;
    for (const std::string& line : lyric_sung_lines(lyric)) {
        auto& words = lines.emplace_back();
        for (const std::string& w : words_of(line)) words.push_back(lyrf_prepare_word(w));
    }
    return join_prepared(lines);
}

namespace {

// An answer's text without white space and code fences around it.
std::string without_fences(std::string_view answer) {
    const std::u32string s = lyrics::decode(answer);
    // A view into s, which therefore has to live until the text is encoded again. White space
    // between a fence and the lyrics is left for the line splitting in lyrf_accept.
    std::u32string_view t = lyrics::trim_white(s);
    while (t.starts_with(U"```")) t.remove_prefix(3);
    while (t.ends_with(U"```")) t.remove_suffix(3);
    return lyrics::encode(t);
}

// Tells whether an answer's word may replace the lyric's own. The letters must agree, so
// "won-der-fol" fails for "wonderful" while "Won-derf-ul" passes: where the hyphens fall is up to
// the answer.
bool candidate_fits(std::string_view candidate, std::string_view reference) {
    if (letters_key(candidate) != letters_key(reference)) return false;
    if (candidate.starts_with('-') || candidate.ends_with('-')) return false;
    std::size_t pieces = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= candidate.size(); ++i) {
        if (i < candidate.size() && candidate[i] != '-') continue;
        // Empty pieces between doubled hyphens do not count, so "a--b" has two.
        if (i > start) ++pieces;
        start = i + 1;
    }
    // More than eight syllables is refused: "a-b-c-d-e-f-g-h-i" has nine. The script test looks at
    // the lyric's word, so Hangul, kana, Han, Thai and IPA words keep their own spelling whatever
    // the answer split.
    return pieces <= 8 && first_letter_class(reference) == 0;
}

}  // namespace

// The lyric sets the shape of the result, and the answer can only supply the spelling of single
// words. A word it omits, adds or misspells costs the hyphens it chose there, not the lyric's
// text.
std::string lyrf_accept(std::string_view lyric, std::string_view answer) {
    const std::vector<std::string> reference = lyric_sung_lines(lyric);
    // The answer goes through the same line filter as the lyric, so that both sides are counted in
    // sung lines and words.
    const std::vector<std::string> answered = lyric_sung_lines(without_fences(answer));
    std::vector<std::vector<std::string>> answer_words;
    std::vector<std::string> flat;
    for (const std::string& line : answered) {
        answer_words.push_back(words_of(line));
        flat.insert(flat.end(), answer_words.back().begin(), answer_words.back().end());
    }
    const bool same_lines = reference.size() == answered.size();
    std::vector<std::vector<std::string>> out;
    // Number of lyric words in the lines already done, the offset into flat.
    std::size_t before = 0;
    for (std::size_t i = 0; i < reference.size(); ++i) {
        const std::vector<std::string> words = words_of(reference[i]);
        auto& line = out.emplace_back();
        for (std::size_t k = 0; k < words.size(); ++k) {
            const std::string* candidate = nullptr;
            if (same_lines) {
                if (k < answer_words[i].size()) candidate = &answer_words[i][k];
            } else if (before + k < flat.size()) {
                candidate = &flat[before + k];
            }
            if (candidate && candidate_fits(*candidate, words[k])) {
                std::string_view used = *candidate;
                while (used.starts_with('-')) used.remove_prefix(1);
                while (used.ends_with('-')) used.remove_suffix(1);
                line.emplace_back(used);
            } else {
                // Reached when the answer has run out of words or its word does not fit. The word
                // is then split by the built-in rules, so it is not lost.
                line.push_back(lyrf_prepare_word(words[k]));
            }
        }
        before += words.size();
    }
    return join_prepared(out);
}

namespace {

// Shared by info and apply. Both measure the fit and return the same seven numbers, but only apply
// changes the notes, the clip's lyric fields and the revision.
DawResult fit_clip(DawState& state, std::span<const DawValue> args, bool apply) {
    const std::string lyric = arg_str(args, 2);
    const std::string option_text = arg_str(args, 3);
    // Option text that does not parse falls back to the defaults instead of failing the call.
    const LyricFitOptions options =
        lyric_fit_options_parse(option_text).value_or(LyricFitOptions{});
    const std::shared_ptr<DawEngine> engine = state.output->engine;
    std::vector<double> numbers;
    {
        // Held from the clip lookup to the last write, since clip and notes point into the
        // project. The numbers are copied out before it is released.
        std::lock_guard hold(engine->lock);
        Clip* clip = clip_arg(engine->project, args);
        auto* content = clip ? std::get_if<NoteContent>(&clip->content) : nullptr;
        // A missing clip or one without notes gives an empty list and leaves before mark, so the
        // project does not count as changed.
        if (!content) return DawResult::of(DawValue::list(DawList{}));
        NoteList& notes = content->notes;
        // Info skips this step and measures the notes as they stand, so with the shape option its
        // numbers can differ from those of apply. The test's two long notes carry 2 syllables
        // under info and 5 after apply.
        if (apply && options.shape && !notes.empty()) {
            const std::vector<NoteSpan> shaped =
                reshape_melody_to_lyrics(note_spans_from_notes(notes), lyric, options);
            // Needs the old notes beside the new spans, so it has to run before the swap.
            std::vector<Note> rebuilt = notes_from_spans(shaped, notes);
            notes.swap(rebuilt);
        }
        // Spans are taken again here, after any reshaping, so that fit.texts lines up index by
        // index with the notes written below.
        const LyricFit fit = fit_lyrics_to_notes(note_spans_from_notes(notes), lyric, options);
        const auto sung =
            std::ranges::count_if(fit.texts, [](const std::string& t) { return !t.empty(); });
        if (apply) {
            for (std::size_t i = 0; i < notes.size(); ++i) notes[i].lyric = fit.texts[i];
            clip->lyric_text = lyric;
            // The option text is kept for the clip as given when it starts with "fit"; anything
            // else, such as an empty text, is stored as plain "fit".
            clip->lyric_lang =
                option_text.size() >= 3 && option_text.starts_with("fit") ? option_text : "fit";
        }
        const LyricFitStats& st = fit.stats;
        // Scripts read these by position, so the order is part of the builtin's contract.
        numbers = {static_cast<double>(sung),          static_cast<double>(st.syllables),
                   static_cast<double>(st.lines),      static_cast<double>(st.onsets),
                   static_cast<double>(st.phrases),    static_cast<double>(st.chords),
                   static_cast<double>(st.sung_onsets)};
    }
    if (apply) mark(state);
    return DawResult::of(list_from_numbers(numbers));
}

}  // namespace

int word_script_class(char32_t c) {
    if (lyrics::is_hangul(c)) return 1;
    if (lyrics::is_kana(c)) return 2;
    if (lyrics::is_han(c)) return 3;
    if (lyrics::is_thai(c)) return 4;
    if (lyrics::is_ipa_letter(c)) return 5;
    return 0;
}

// Drops hyphens, apostrophes and other marks, so "Don't-Stop" and "dont-stop" both give
// "dontstop". A word without letters gives an empty key.
std::string letters_key(std::string_view word) {
    std::u32string letters;
    for (char32_t c : lyrics::decode(word))
        if (lyrics::is_letter(c)) letters.push_back(c);
    return lyrics::encode(lyrics::lower(letters));
}

std::string lyrf_prepare_word(std::string_view word) {
    const std::u32string s = lyrics::decode(word);
    if (std::ranges::none_of(s, lyrics::is_letter)) return std::string(word);
    // A hyphen already there is taken as the split wanted, so preparing a prepared word changes
    // nothing.
    if (word.find('-') != std::string_view::npos) return std::string(word);
    if (word == "—" || word == "–" || word == "--" || word == "_" || word == "~")
        return std::string(word);
    if (first_letter_class(word) != 0) return std::string(word);
    const std::vector<std::string> pieces = latin_word_syllables(word);
    // Without this a word the splitter returns no pieces for would vanish from the line.
    if (pieces.empty()) return std::string(word);
    std::string out;
    for (const std::string& p : pieces) {
        if (!out.empty()) out += '-';
        out += p;
    }
    return out;
}

// Prompts, preparation and accept work on their text arguments alone; info and apply also reach
// the project through state. An unmatched name ends in the unknown-builtin error.
DawResult daw_lyrf_dispatch(DawState& state, std::string_view name,
                            std::span<const DawValue> args) {
    if (name == "daw_lyrf_system") return DawResult::of(DawValue::str(std::string(kSystemPrompt)));
    if (name == "daw_lyrf_prompt")
        return DawResult::of(DawValue::str(lyrf_prompt(arg_str(args, 0))));
    if (name == "daw_lyrf_prepare")
        return DawResult::of(DawValue::str(lyrf_prepare(arg_str(args, 0))));
    if (name == "daw_lyrf_accept")
        return DawResult::of(DawValue::str(lyrf_accept(arg_str(args, 0), arg_str(args, 1))));
    if (name == "daw_lyrf_info") return fit_clip(state, args, false);
    if (name == "daw_lyrf_apply") return fit_clip(state, args, true);
    return unknown_builtin(name);
}

}  // namespace zunt::daw
