// Fuzz target: a behaviour-tree description through the tokenizer and the recursive-descent
// parser (nesting is capped, so no input may exhaust the stack) and, when it is accepted, two
// ticks with a fact set between them.
#include <string_view>

#include "fuzz_target.hpp"
#include "zunt/ai/behavior_tree.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto tree = zunt::ai::bt_parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!tree) return 0;
    zunt::ai::bt_tick(*tree);
    tree->facts["hp"] = 10;
    zunt::ai::bt_tick(*tree);
    return 0;
}
