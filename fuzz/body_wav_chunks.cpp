// Fuzz target: a body sound file's chunks. The bytes go through the RIFF chunk walk, and every
// chunk (and the whole input) through the mesh chunk reader; a mesh that reads is written again
// and must read back with the same indices and vertex count.
#include <cstdlib>

#include "fuzz_target.hpp"
#include "zunt/body/wavio.hpp"

namespace {

void mesh_round_trip(std::span<const std::uint8_t> data) {
    using namespace zunt::body;
    auto mesh = mesh_chunk_decode(data);
    if (!mesh) return;
    auto again = mesh_chunk_decode(mesh_chunk_encode(mesh->positions, mesh->indices));
    if (!again || again->indices != mesh->indices ||
        again->positions.size() != mesh->positions.size())
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    mesh_round_trip(bytes);
    auto chunks = zunt::body::riff_chunks(bytes);
    if (!chunks) return 0;
    for (const auto& c : *chunks) {
        if (c.data.data() < data || c.data.data() + c.data.size() > data + size) std::abort();
        mesh_round_trip(c.data);
    }
    return 0;
}
