// Fuzz target: a rest-body OBJ file's text.
#include <string_view>

#include "body_model_check.hpp"
#include "fuzz_target.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    body_model_check(zunt::body::obj_model_read(text, "m.obj"));
    return 0;
}
