// Fuzz target: a dialogue file's text through the reader, its training texts taught to a small
// model, one epoch of training and a reply, so the tokenizer sees every byte the file holds.
#include <span>
#include <string_view>

#include "fuzz_target.hpp"
#include "zunt/ai/dialog_model.hpp"
#include "zunt/ai/dialogue_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zunt::ai;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto dialogues = parse_dialogues(text);
    if (!dialogues) return 0;
    DialogModel model = *dialog_make(2, 4, 4, 1);
    for (const std::string& t : dialogue_texts(*dialogues)) dialog_add_text(model, t);
    // The tokenizer meets the raw bytes too, ill-formed ones included.
    dialog_add_text(model, text);
    if (dialog_train(model, 1, 0.1f)) dialog_say(model, text.substr(0, 64), 4, 0.8f);
    return 0;
}
