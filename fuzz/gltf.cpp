// Fuzz target: a glTF model's bytes (JSON or the binary container) through the model reader, with
// no folder, so only data URIs and the container's own chunk can supply buffers; a model that
// reads has every index checked against its mesh here, as drawing relies on it.
#include <cstdlib>
#include <span>

#include "fuzz_target.hpp"
#include "zunt/physics/gltf.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto model = zunt::physics::gltf_read_memory(std::span(data, size), "");
    if (!model) return 0;
    for (const auto& mesh : model->meshes)
        for (auto i : mesh.indices)
            if (i >= mesh.vertices.size()) std::abort();
    for (const auto& node : model->nodes)
        for (auto c : node.children)
            if (c >= model->nodes.size()) std::abort();
    return 0;
}
