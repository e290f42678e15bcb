// Fuzz target: a dialog-model file's bytes through the reader (every count it declares is weighed
// against the bytes left, so no input may make it allocate beyond a small multiple of its size)
// and, when it accepts them, replies, a lesson and a short training, which read the embeddings and
// the network by the sizes the file gave. Writing the model back and reading that again must give
// the same bytes, no more than the input held.
#include <cstdlib>
#include <span>
#include <vector>

#include "fuzz_target.hpp"
#include "zunt/ai/dialog_model.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zunt::ai;
    auto model = dialog_model_from_bytes(std::span(data, size));
    if (!model) return 0;
    const std::vector<std::uint8_t> back = dialog_model_to_bytes(*model);
    auto again = dialog_model_from_bytes(back);
    if (back.size() > size || !again || dialog_model_to_bytes(*again) != back) std::abort();
    dialog_say(*model, "who goes there", 4, 0.0f);
    dialog_say(*model, "who goes there", 4, 0.8f);
    dialog_add_text(*model, "a friend of the king.");
    if (dialog_train(*model, 1, 0.1f)) dialog_say(*model, "a friend", 4, 0.8f);
    return 0;
}
