// The checked accessor reader: locate every element inside its view and buffer, then decode it.

#include "gltf_accessor.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

#include "gltf_tinygltf.hpp"

namespace zunt::physics {
namespace {

// Bytes of one component, or 0 for a type the format does not define.
std::size_t component_size(int type) {
    switch (type) {
        case TINYGLTF_COMPONENT_TYPE_BYTE:
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return 1;
        case TINYGLTF_COMPONENT_TYPE_SHORT:
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return 2;
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
        case TINYGLTF_COMPONENT_TYPE_FLOAT: return 4;
        default: return 0;
    }
}

template <typename T>
T load(const std::uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// One component as f32; normalised integers map onto [0, 1] or [-1, 1] as the format defines.
float decode(const std::uint8_t* p, int type, bool normalized) {
    switch (type) {
        case TINYGLTF_COMPONENT_TYPE_FLOAT: return load<float>(p);
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: {
            float v = load<std::uint8_t>(p);
            return normalized ? v / 255.0f : v;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
            float v = load<std::uint16_t>(p);
            return normalized ? v / 65535.0f : v;
        }
        case TINYGLTF_COMPONENT_TYPE_BYTE: {
            float v = load<std::int8_t>(p);
            return normalized ? std::max(v / 127.0f, -1.0f) : v;
        }
        case TINYGLTF_COMPONENT_TYPE_SHORT: {
            float v = load<std::int16_t>(p);
            return normalized ? std::max(v / 32767.0f, -1.0f) : v;
        }
        default: {
            float v = static_cast<float>(load<std::uint32_t>(p));
            return normalized ? v / 4294967295.0f : v;
        }
    }
}

std::uint32_t decode_index(const std::uint8_t* p, int type) {
    switch (type) {
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return load<std::uint8_t>(p);
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return load<std::uint16_t>(p);
        default: return load<std::uint32_t>(p);
    }
}

// `count` elements of `size` bytes inside a buffer, `stride` bytes apart.
struct Strided {
    const std::uint8_t* base = nullptr;
    std::size_t stride = 0;
    const std::uint8_t* at(std::size_t i) const { return base + i * stride; }
};

// Finds `count` elements of `size` bytes at `offset` into view `view_index`, checking that the
// last one ends inside the view and the view inside its buffer. `strided` allows the view's own
// stride (vertex data); index and sparse data are always packed.
Result<Strided> locate(const tinygltf::Model& doc, int view_index, std::size_t offset,
                       std::size_t count, std::size_t size, bool strided) {
    if (view_index < 0 || static_cast<std::size_t>(view_index) >= doc.bufferViews.size())
        return fail(fmt::format("missing buffer view {}", view_index));
    const auto& view = doc.bufferViews[static_cast<std::size_t>(view_index)];
    if (view.buffer < 0 || static_cast<std::size_t>(view.buffer) >= doc.buffers.size())
        return fail(fmt::format("buffer view {} names a missing buffer", view_index));
    const auto& data = doc.buffers[static_cast<std::size_t>(view.buffer)].data;
    if (view.byteOffset > data.size() || view.byteLength > data.size() - view.byteOffset)
        return fail(fmt::format("buffer view {} lies beyond its buffer", view_index));
    std::size_t stride = strided && view.byteStride != 0 ? view.byteStride : size;
    if (stride < size)
        return fail(
            fmt::format("buffer view {} has a stride below its elements' size", view_index));
    if (count != 0) {
        // Each element takes at least one byte, so a count past the view's length fails before
        // the product below could overflow.
        std::size_t avail = view.byteLength;
        if (offset > avail || count > avail || (count - 1) * stride > avail - offset ||
            size > avail - offset - (count - 1) * stride)
            return fail(fmt::format("reads beyond buffer view {}", view_index));
    }
    return Strided{data.data() + view.byteOffset + offset, stride};
}

const tinygltf::Accessor* find(const tinygltf::Model& doc, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= doc.accessors.size()) return nullptr;
    return &doc.accessors[static_cast<std::size_t>(index)];
}

// The model's total buffer bytes: the most elements an accessor without a view may claim, so a
// tiny file cannot ask for gigabytes of zeros.
std::size_t buffer_bytes(const tinygltf::Model& doc) {
    std::size_t total = 0;
    for (const auto& b : doc.buffers) total += b.data.size();
    return total;
}

// Reads accessor `acc`: checks where every element lies, then calls `start()` (the count is now
// known to be backed by data), `put(i, element_bytes)` for each base element (none without a
// view: those stay zero) and then for each sparse substitution.
template <typename Start, typename Put>
Result<void> visit(const tinygltf::Model& doc, int index, const tinygltf::Accessor& acc,
                   std::size_t elem_size, Start start, Put put) {
    Strided base;
    if (acc.bufferView >= 0) {
        ZUNT_TRY(found, locate(doc, acc.bufferView, acc.byteOffset, acc.count, elem_size, true));
        base = found;
    } else if (acc.count > buffer_bytes(doc)) {
        return fail(fmt::format("accessor {} claims more elements than the buffers hold", index));
    }
    Strided idx, val;
    std::size_t n = 0;
    int itype = TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
    if (acc.sparse.isSparse) {
        const auto& sp = acc.sparse;
        if (sp.count < 0 || static_cast<std::size_t>(sp.count) > acc.count)
            return fail(fmt::format("accessor {} has more sparse values than elements", index));
        n = static_cast<std::size_t>(sp.count);
        itype = sp.indices.componentType;
        if (itype != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
            itype != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
            itype != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT)
            return fail(fmt::format("accessor {} has sparse indices of a wrong type", index));
        if (sp.indices.byteOffset < 0 || sp.values.byteOffset < 0)
            return fail(fmt::format("accessor {} has a negative sparse offset", index));
        ZUNT_TRY(found_idx,
                 locate(doc, sp.indices.bufferView, static_cast<std::size_t>(sp.indices.byteOffset),
                        n, component_size(itype), false));
        ZUNT_TRY(found_val,
                 locate(doc, sp.values.bufferView, static_cast<std::size_t>(sp.values.byteOffset),
                        n, elem_size, false));
        idx = found_idx, val = found_val;
    }
    start();
    if (base.base)
        for (std::size_t i = 0; i < acc.count; ++i) put(i, base.at(i));
    for (std::size_t k = 0; k < n; ++k) {
        std::uint32_t i = decode_index(idx.at(k), itype);
        if (i >= acc.count)
            return fail(fmt::format("accessor {} has a sparse index out of range", index));
        put(i, val.at(k));
    }
    return {};
}

}  // namespace

Result<std::size_t> gltf_accessor_count(const tinygltf::Model& doc, int index) {
    const auto* acc = find(doc, index);
    if (!acc) return fail(fmt::format("missing accessor {}", index));
    return acc->count;
}

Result<std::vector<float>> gltf_read_floats(const tinygltf::Model& doc, int index, int components) {
    const auto* acc = find(doc, index);
    if (!acc) return fail(fmt::format("missing accessor {}", index));
    if (tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(acc->type)) != components)
        return fail(fmt::format("accessor {} has the wrong type", index));
    std::size_t csize = component_size(acc->componentType);
    if (csize == 0) return fail(fmt::format("accessor {} has an unknown component type", index));
    auto n = static_cast<std::size_t>(components);
    std::vector<float> out;
    auto fill = [&](std::size_t i, const std::uint8_t* p) {
        for (std::size_t c = 0; c < n; ++c)
            out[i * n + c] = decode(p + c * csize, acc->componentType, acc->normalized);
    };
    ZUNT_CHECK(visit(
        doc, index, *acc, csize * n, [&] { out.assign(acc->count * n, 0.0f); }, fill));
    return out;
}

Result<std::vector<std::uint32_t>> gltf_read_indices(const tinygltf::Model& doc, int index) {
    const auto* acc = find(doc, index);
    if (!acc) return fail(fmt::format("missing accessor {}", index));
    int type = acc->componentType;
    if (acc->type != TINYGLTF_TYPE_SCALAR || (type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
                                              type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
                                              type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT))
        return fail(fmt::format("accessor {} is not a list of unsigned indices", index));
    std::vector<std::uint32_t> out;
    ZUNT_CHECK(visit(
        doc, index, *acc, component_size(type), [&] { out.assign(acc->count, 0); },
        [&](std::size_t i, const std::uint8_t* p) { out[i] = decode_index(p, type); }));
    return out;
}

}  // namespace zunt::physics
