#pragma once
// Public interface: the mesh as a body sound file carries it, quantised and deflated.
//
// Positions keep 16 bits per axis relative to the bounding box, written as zigzag deltas from the
// previous vertex in LEB128 varints, so neighbouring vertices cost a byte or two; indices follow
// as deltas too, and zlib at level 9 compresses the lot (in 1 MiB pieces on the worker pool,
// joined into one stream). Reading inflates only as far as the last index and grows the mesh as
// codes arrive: the counts in the header promise nothing, so a small crafted chunk cannot make the
// reader reserve or inflate more than its codes deliver.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "zunt/body/state.hpp"
#include "zunt/common/result.hpp"

namespace zunt::body {

using Bytes = std::vector<std::uint8_t>;

// The chunk: a 36-byte header (version 1, vertex count, triangle count, minimum and maximum x, y,
// z) and one zlib stream of the coordinate codes and then every index's code.
Bytes mesh_chunk_encode(std::span<const float> positions, std::span<const std::uint32_t> indices);

// Positions and indices back (normals and texture coordinates are left empty). Failures: "mesh
// chunk too short", "unsupported mesh chunk version N", "mesh chunk too large" (a mesh beyond the
// program's 1 GiB limit on what it builds), "mesh inflate: corrupt deflate stream" and "mesh
// inflate: incomplete deflate stream", "truncated mesh chunk", "bad varint", "mesh index out of
// range".
Result<BodyMesh> mesh_chunk_decode(std::span<const std::uint8_t> data);

// One zigzag-coded LEB128 varint at `pos` (at most 5 bytes, the fifth giving bits 28 to 31),
// advancing `pos` past it. Failures: "truncated mesh chunk", "bad varint".
Result<std::int32_t> varint_read_zigzag(std::span<const std::uint8_t> data, std::size_t& pos);

}  // namespace zunt::body
