// Fuzz target: a body recipe document from outside text. Any text that parses is written back
// compactly and must parse again (numbers beyond the double range read as infinite and are
// written as null, so the documents need not be equal); a recipe that reads is written in both
// forms and must read back to the same recipe.
#include <cstdlib>
#include <string_view>

#include "fuzz_target.hpp"
#include "zunt/body/recipe_json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zunt::body;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto doc = body_json_parse(text);
    if (!doc) return 0;
    auto again = body_json_parse(body_json_text(*doc, false));
    if (!again) std::abort();
    auto recipe = body_recipe_from_json(*doc);
    if (!recipe) return 0;
    for (bool indented : {false, true}) {
        auto written = body_json_parse(body_json_text(body_recipe_to_json(*recipe), indented));
        if (!written) std::abort();
        auto back = body_recipe_from_json(*written);
        if (!back || !(*back == *recipe)) std::abort();
    }
    return 0;
}
