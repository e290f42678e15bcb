#pragma once
// Test helper: a language model as the assistants' tests meet one. It reads the texts the
// workstation writes for a model and answers the way models write: a reasoning block, a line of
// prose, then the JSON object in a fenced block, with the keys the template asks for. No model
// runs: the answer is made from the texts alone, so a test knows what it holds.

#include <algorithm>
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

// The answer to an articulation prompt: a reasoning block, a line of prose and one JSON array
// with an object per parameter line of the group (the lines after the last "Parameters:"), each
// moving its parameter by a pattern that suits its kind, 0.2 either side of its current value.
inline std::string fake_artic_answer(std::string_view prompt) {
    struct Choice {
        std::string_view kind, pattern, rate;
    };
    static constexpr Choice kChoices[] = {
        {"(filter / brightness)", "wobble", "\"1/2\""}, {"(resonance)", "sweep", "8"},
        {"(drive / distortion)", "swell", "4"},          {"(pitch / tuning)", "drift", "4"},
        {"(effect mix / amount)", "breathe", "8"},       {"(stereo position)", "wobble", "2"},
        {"(envelope time)", "drift", "8"},               {"(modulation depth)", "sweep", "16"},
    };
    std::string json = "[";
    const std::size_t head = prompt.rfind("Parameters:\n");
    std::size_t at = head == std::string_view::npos ? prompt.size() : head + 12;
    while (at < prompt.size()) {
        const std::size_t end = std::min(prompt.find('\n', at), prompt.size());
        const std::string_view line = prompt.substr(at, end - at);
        at = end + 1;
        const std::size_t blank = line.find(' '), now = line.rfind(" now ");
        if (line.empty() || blank == std::string_view::npos || now == std::string_view::npos)
            continue;
        const double value = std::stod(std::string(line.substr(now + 5)));
        Choice pick{"", "steps", "4"};
        for (const Choice& c : kChoices)
            if (line.find(c.kind) != std::string_view::npos) pick = c;
        if (json.size() > 1) json += ", ";
        json += "{\"p\": " + std::string(line.substr(0, blank)) + ", \"pattern\": \"" +
                std::string(pick.pattern) + "\", \"rate\": " + std::string(pick.rate) +
                ", \"lo\": " + std::to_string(std::max(value - 0.2, 0.0)) +
                ", \"hi\": " + std::to_string(std::min(value + 0.2, 1.0)) + "}";
    }
    json += "]";
    return "<think>\nFilters should move the most; pitch only drifts a little.\n</think>\nHere is "
           "the automation for every parameter:\n" + json + "\nEach one follows its job.";
}

// The answer to a mix prompt: a role for every track line ("{index}: \"{name}\" ..."), named
// by a word of the track's name the way a model reads names ("Bass" is bass, "Strings" a pad,
// "Vox" a vocal, anything else keeps its guessed role), and a club style.
inline std::string fake_mix_answer(std::string_view prompt) {
    static constexpr std::pair<std::string_view, std::string_view> kNameWords[] = {
        {"Bass", "bass"}, {"Strings", "strings"}, {"Vox", "vocals"}, {"Lead", "melody"},
        {"Pad", "pad"},   {"Drum", "drums"},      {"Keys", "keys"},
    };
    std::string roles;
    std::size_t at = 0;
    while (at < prompt.size()) {
        const std::size_t end = std::min(prompt.find('\n', at), prompt.size());
        const std::string_view line = prompt.substr(at, end - at);
        at = end + 1;
        const std::size_t colon = line.find(": \"");
        const std::size_t guessed = line.rfind(" guessed ");
        if (colon == std::string_view::npos || guessed == std::string_view::npos ||
            line.find_first_not_of("0123456789") != colon)
            continue;
        const std::size_t name_end = line.find('"', colon + 3);
        const std::string_view name = line.substr(colon + 3, name_end - colon - 3);
        std::string_view role = line.substr(guessed + 9);
        for (const auto& [word, answer] : kNameWords)
            if (name.find(word) != std::string_view::npos) role = answer;
        if (!roles.empty()) roles += ", ";
        roles += "\"" + std::string(line.substr(0, colon)) + "\": \"" + std::string(role) + "\"";
    }
    return model_reply("{\"style\": {\"loudness\": -11, \"brightness\": 0.25, \"punch\": 0.7, "
                       "\"width\": 0.6}, \"roles\": {" + roles + "}}");
}

}  // namespace zunt::daw::testing
