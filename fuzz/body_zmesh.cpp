// Fuzz target: a rest-body model from the own mesh file's bytes.
#include "body_model_check.hpp"
#include "fuzz_target.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    body_model_check(zunt::body::zmesh_model_read({data, size}, "m.zmesh"));
    return 0;
}
