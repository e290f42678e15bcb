// The bodies of the daw_ai_ builtins about imported songs: the role and genre questions, their
// example, the readers of the model's answers and the choice of a sound for every part. They read
// music files and texts only: no lock, and neither the project nor the engine is touched.
#include <filesystem>
#include <optional>

#include "api_arms.hpp"
#include "songgen/import_answer.hpp"
#include "songgen/import_describe.hpp"
#include "songgen/part_roles.hpp"
#include "songgen/request_words.hpp"
#include "theory/music_library.hpp"
#include "zunt/common/lossy_utf8.hpp"
#include "zunt/common/whole_file.hpp"

namespace zunt::daw {
namespace {

// The song of the file named by argument 1, and the file's name; none when it cannot be read or
// does not import.
struct FileSong {
    std::string file_name;
    ImportedSong song;
};
std::optional<FileSong> file_song(const DawCall& c) {
    const std::string path = arg_str(c.args, 0);
    const auto bytes = read_regular_file(path, kMusicFileLimit);
    if (!bytes) return std::nullopt;
    auto song = import_music_file(
        path, std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()),
        TrackerSampleFiles::Named);
    if (!song) return std::nullopt;
    return FileSong{lossy_utf8(std::filesystem::path(path).filename().native()),
                    std::move(*song)};
}

DawResult ai_available(DawCall&) {
    return num(0);
}

DawResult ai_prompt(DawCall& c) {
    const auto f = file_song(c);
    return text_result(f ? ai_role_prompt(f->file_name, f->song) : "");
}

DawResult ai_example(DawCall&) {
    auto [prompt, answer] = ai_example_texts();
    return DawResult::of(
        DawValue::list({DawValue::str(std::move(prompt)), DawValue::str(std::move(answer))}));
}

DawResult ai_choose(DawCall& c) {
    const auto f = file_song(c);
    DawList out;
    if (!f) return DawResult::of(DawValue::list(std::move(out)));
    const AiImportAnswer answer = ai_import_answer(arg_str(c.args, 1));
    AiPartWalk walk(f->song, answer, arg_str(c.args, 2));
    while (std::optional<AiPartChoice> choice = ai_part_choice(walk)) {
        out.push_back(DawValue::num(static_cast<double>(choice->part)));
        out.push_back(DawValue::str(std::move(choice->kind)));
        out.push_back(DawValue::str(std::move(choice->name)));
        out.push_back(DawValue::str(std::move(choice->description)));
    }
    return DawResult::of(DawValue::list(std::move(out)));
}

DawResult ai_style(DawCall& c) {
    return text_result(ai_import_answer(arg_str(c.args, 0)).style);
}

DawResult ai_roles(DawCall&) {
    return text_result(ai_words_text(ai_role_names()));
}

DawResult ai_genres(DawCall&) {
    return text_result(ai_words_text(ai_genre_names()));
}

DawResult ai_genre_question(DawCall& c) {
    const auto f = file_song(c);
    return text_result(f ? ai_genre_prompt(f->file_name, f->song) : "");
}

DawResult ai_parse_genre_arm(DawCall& c) {
    return text_result(std::string(ai_parse_genre(arg_str(c.args, 0)).value_or("")));
}

DawResult ai_guess_genre_arm(DawCall& c) {
    const auto f = file_song(c);
    return text_result(f ? ai_guess_genre(f->song) : "");
}

constexpr DawArmEntry kAiImportArms[] = {
    {"daw_ai_available", ai_available},
    {"daw_ai_prompt", ai_prompt},
    {"daw_ai_example", ai_example},
    {"daw_ai_choose", ai_choose},
    {"daw_ai_style", ai_style},
    {"daw_ai_roles", ai_roles},
    {"daw_ai_genres", ai_genres},
    {"daw_ai_genre_prompt", ai_genre_question},
    {"daw_ai_parse_genre", ai_parse_genre_arm},
    {"daw_ai_guess_genre", ai_guess_genre_arm},
};

}  // namespace

std::span<const DawArmEntry> ai_import_arms() {
    return kAiImportArms;
}

}  // namespace zunt::daw
