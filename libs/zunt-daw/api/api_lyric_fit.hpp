#pragma once
// Inside the script API: the dispatcher of the "daw_lyrf_" family (lyric preparation for a
// language model, reading its answer, and fitting a lyric to a note clip).

#include <span>
#include <string>
#include <string_view>

#include "zunt/daw/script_api.hpp"

namespace zunt::daw {

DawResult daw_lyrf_dispatch(DawState& state, std::string_view name, std::span<const DawValue> args);

// The model's prompt for a lyric: the few-shot example, then the lyric's non-blank lines.
std::string lyrf_prompt(std::string_view lyric);
// The lyric's sung lines with every word prepared; words by single spaces, lines by " / ".
std::string lyrf_prepare(std::string_view lyric);
// The lyric's sung lines, each word taken from a model's answer where the answer spells it with
// the same letters (hyphens, case and apostrophes aside), else prepared here.
std::string lyrf_accept(std::string_view lyric, std::string_view answer);

// One word as prepared for singing: a Latin word's syllables joined with "-"; words of other
// scripts, words with a hyphen, hold marks and words without letters unchanged.
std::string lyrf_prepare_word(std::string_view word);
// The word's letters, lower-cased.
std::string letters_key(std::string_view word);
// 1 Hangul, 2 kana, 3 Han, 4 Thai, 5 IPA, 0 anything else.
int word_script_class(char32_t c);

}  // namespace zunt::daw
