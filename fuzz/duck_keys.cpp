// Fuzz target: a keys text as `daw_duck_add` reads it (any bytes). The keys must come out sorted,
// without duplicates and below 128, and the text they make back ("35,36,38") must read as the
// same keys.
#include <cstdlib>
#include <string>
#include <string_view>

#include "api/api_duck.hpp"
#include "fuzz_target.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zunt::daw;
    const auto keys = duck_keys_parse(std::string_view(reinterpret_cast<const char*>(data), size));
    std::string again;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] >= 128 || (i > 0 && keys[i] <= keys[i - 1])) std::abort();
        if (i > 0) again += ',';
        again += std::to_string(keys[i]);
    }
    if (duck_keys_parse(again) != keys) std::abort();
    return 0;
}
