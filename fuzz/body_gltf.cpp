// Fuzz target: a rest-body glTF file (JSON text or the binary container) read from memory, then
// placed in the world as a model. The path names a folder that does not exist, so external
// buffers fail rather than reading this machine's files.
#include <string>

#include "body_model_check.hpp"
#include "fuzz_target.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zunt::body;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    auto doc = gltf_doc_read(bytes, "/nonexistent-zunt-fuzz/m.gltf");
    if (doc) body_model_check(gltf_model_build(*doc, "m.gltf"));
    return 0;
}
