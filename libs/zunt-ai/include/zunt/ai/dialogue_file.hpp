#pragma once
// Dialogue files: plain UTF-8 text that a dialog model learns from. Each line is a turn
// ("Guard: Halt!"), a continuation of the last turn, a "= name" line that starts a new dialogue,
// an "@meta" header, a comment after "#" or nothing. The reader keeps the speakers, though the
// model learns only the turn texts: one training text per dialogue, its turns joined by <eos>.

#include <string>
#include <string_view>
#include <vector>

#include "zunt/common/result.hpp"

namespace zunt::ai {

// The largest dialogue file read: a corpus many times any game's script, small enough that its
// vocabulary cannot exhaust memory.
inline constexpr std::size_t kDialogueFileLimit = std::size_t{16} << 20;

struct DialogTurn {
    std::string speaker;
    std::string text;
    bool operator==(const DialogTurn&) const = default;
};

struct Dialogue {
    std::string name;  // from its "=" line; empty for a dialogue begun by a turn
    std::vector<DialogTurn> turns;
    bool operator==(const Dialogue&) const = default;
};

// The dialogues of a file's text in file order; fails for text that is not well-formed UTF-8.
Result<std::vector<Dialogue>> parse_dialogues(std::string_view text);

// The training texts: per dialogue with turns, the turn texts joined by " <eos> ", skipping a join
// that is empty.
std::vector<std::string> dialogue_texts(const std::vector<Dialogue>& dialogues);

}  // namespace zunt::ai
