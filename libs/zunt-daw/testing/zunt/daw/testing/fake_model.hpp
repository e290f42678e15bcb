#pragma once
// Test helper: a language model as the assistants' tests meet one. It reads the texts the
// workstation writes for a model and answers the way models write: a reasoning block, a line of
// prose, then the JSON object in a fenced block, with the keys the template asks for. No model
// runs: the answer is made from the texts alone, so a test knows what it holds.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zunt::daw::testing {

// A model's reply wrapped around `json` as models write it.
inline std::string model_reply(std::string_view json) {
    return "<think>\nThe user wants a song. Let me pick values that fit.\n</think>\nSure! Here is "
           "the plan you asked for:\n```json\n" +
           std::string(json) + "\n```\nLet me know if you want changes.";
}

// The answer to a song prompt: the JSON template of its last line filled in with `fields`
// (key, value as written into the JSON, quotes included), the other keys left as the template
// has them.
inline std::string fake_song_answer(
    std::string_view user_text, const std::vector<std::pair<std::string, std::string>>& fields) {
    const std::size_t line = user_text.rfind('\n');
    std::string json(user_text.substr(line == std::string_view::npos ? 0 : line + 1));
    for (const auto& [key, value] : fields) {
        const std::string quoted = "\"" + key + "\": ";
        const std::size_t at = json.find(quoted);
        if (at == std::string::npos) continue;
        const std::size_t from = at + quoted.size();
        const std::size_t end =
            json[from] == '"' ? json.find('"', from + 1) + 1 : json.find_first_of(",}", from);
        json.replace(from, end - from, value);
    }
    return model_reply(json);
}

}  // namespace zunt::daw::testing
