// The dialogue-file reader: one pass over the lines, keeping the dialogue that lines go to.
#include "zunt/ai/dialogue_file.hpp"

#include "white_space.hpp"
#include "zunt/ai/dialog_model.hpp"

namespace zunt::ai {

// A line starting with = opens a titled dialogue, one with a colon adds a turn, and any other line
// continues the last turn after a space. A plain line before the first turn of a dialogue is
// dropped.
Result<std::vector<Dialogue>> parse_dialogues(std::string_view text) {
    if (!valid_utf8(text)) return fail("not UTF-8 text");
    std::vector<Dialogue> out;
    bool open = false;  // whether out.back() is the current dialogue
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        // The comment is cut before trimming, so a line holding only a comment counts as empty. A
        // # inside a turn's text ends that text too.
        line = trim_white_space(line.substr(0, line.find('#')));
        if (line.empty() || line.starts_with("@meta")) continue;
        if (line.starts_with('=')) {
            out.push_back({std::string(trim_white_space(line.substr(1))), {}});
            open = true;
        } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
            // Turns ahead of any title go to a dialogue with an empty title.
            if (!open) out.emplace_back();
            open = true;
            out.back().turns.push_back({std::string(trim_white_space(line.substr(0, colon))),
                                        std::string(trim_white_space(line.substr(colon + 1)))});
        } else if (open && !out.back().turns.empty()) {
            std::string& turn = out.back().turns.back().text;
            turn += ' ';
            turn += line;
        }
    }
    return out;
}

std::vector<std::string> dialogue_texts(const std::vector<Dialogue>& dialogues) {
    std::vector<std::string> out;
    for (const Dialogue& d : dialogues) {
        std::string joined;
        for (std::size_t k = 0; k < d.turns.size(); ++k) {
            // The spaces matter: dialog_tokenize recognises <eos> only as a word by itself.
            if (k > 0) joined += " <eos> ";
            joined += d.turns[k].text;
        }
        if (!joined.empty()) out.push_back(std::move(joined));
    }
    return out;
}

}  // namespace zunt::ai
