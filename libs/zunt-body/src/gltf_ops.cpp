// The glTF reader's small operations: index and number readers with their defaults, the accessor
// reads with their bounds checked before anything is allocated, base64, and node matrices.
#include "gltf_ops.hpp"

#include <array>
#include <cmath>
#include <cstring>

#include "zunt/canvas/convert.hpp"

namespace zunt::body::gltf {
namespace {

// Values an accessor without a view (or with a zero stride) may claim: such an accessor reads no
// bytes, so nothing else bounds its count.
constexpr std::uint64_t kUnboundedValues = std::uint64_t{1} << 26;

// a + b * c, or none when it leaves 64 bits.
std::optional<std::uint64_t> mul_add(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
    // Both steps are checked because either can overflow: with b = 2^63 and c = 2 the product
    // already leaves 64 bits, and a product that fits can still overflow once a is added.
    std::uint64_t prod = 0, sum = 0;
    if (__builtin_mul_overflow(b, c, &prod) || __builtin_add_overflow(a, prod, &sum))
        return std::nullopt;
    return sum;
}

// Copies through memcpy because p may fall at any alignment inside a buffer, where dereferencing a
// cast pointer would be undefined. The bytes are taken in the machine's own order. The caller must
// already have checked that sizeof(T) bytes lie at p.
template <class T>
T load(const std::uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Bytes in one component of the given type code. Zero marks a code that is not handled, such as
// 5124, and read_accessor_floats turns it into an error before any byte is read.
int component_size(std::uint64_t type) {
    switch (type) {
        case 5120:
        case 5121: return 1;
        case 5122:
        case 5123: return 2;
        case 5125:
        case 5126: return 4;
        default: return 0;
    }
}

// The type must be one that component_size accepts: the default branch reads four bytes as a
// float, so an unknown code would pass for 5126. `normalized` has no effect on 5125 and 5126.
float component_value(const std::uint8_t* p, std::uint64_t type, bool normalized) {
    switch (type) {
        case 5121: {
            const float v = static_cast<float>(load<std::uint8_t>(p));
            return normalized ? v / 255.0f : v;
        }
        case 5120: {
            const float v = static_cast<float>(load<std::int8_t>(p));
            // The signed range is lopsided: 127 gives 1, but -128 / 127 is about -1.008, so the
            // result is clamped to -1. The 16-bit case below does the same for -32768.
            return normalized ? std::max(v / 127.0f, -1.0f) : v;
        }
        case 5123: {
            const float v = static_cast<float>(load<std::uint16_t>(p));
            return normalized ? v / 65535.0f : v;
        }
        case 5122: {
            const float v = static_cast<float>(load<std::int16_t>(p));
            return normalized ? std::max(v / 32767.0f, -1.0f) : v;
        }
        // A float holds 24 significant bits, so large values may round: 16777217 becomes 16777216.
        case 5125: return static_cast<float>(load<std::uint32_t>(p));
        default: return load<float>(p);
    }
}

// The ranges follow on from each other: 'A' is 0, 'a' is 26 and '0' is 52. '=' also gives -1, so
// base64_decode has to stop at it before asking here.
int base64_value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+' || c == '-') return 62;
    if (c == '/' || c == '_') return 63;
    return -1;
}

// A JSON number as a float, infinite beyond the float range.
float json_f32(const json& v) {
    // The value must be a number, since get<double> throws for other types; both callers test
    // is_number first.
    const double d = v.get<double>();
    // Converting a finite double beyond the float range with a plain cast is undefined, so the
    // infinity is chosen by hand: 1e300 gives +infinity and -1e300 gives -infinity.
    if (std::isfinite(d) && std::abs(d) > static_cast<double>(std::numeric_limits<float>::max()))
        return d > 0 ? std::numeric_limits<float>::infinity()
                     : -std::numeric_limits<float>::infinity();
    return canvas::to_f32(d);
}

}  // namespace

// The JSON parser stores 3 as unsigned, -1 as signed and 3.0 as floating point, so this one type
// test decides. A value built in code from a signed int counts as signed and is refused too.
std::optional<std::uint64_t> json_index(const json* v) {
    if (!v || !v->is_number_unsigned()) return std::nullopt;
    return v->get<std::uint64_t>();
}

// The result points into `v`, so it is valid only while `v` lives and is not changed.
const json* member(const json& v, std::string_view key) {
    if (!v.is_object()) return nullptr;
    const auto it = v.find(key);
    return it == v.end() ? nullptr : &*it;
}

// Takes null for `v`, so a lookup such as element(member(doc, "bufferViews"), i) needs no test in
// between. The bound is checked first because operator[] on a const array does not check it.
const json* element(const json* v, std::uint64_t i) {
    if (!v || !v->is_array() || i >= v->size()) return nullptr;
    return &(*v)[static_cast<std::size_t>(i)];
}

std::vector<float> json_f32_array(const json& node, std::string_view key,
                                  std::span<const float> defaults) {
    // Starting from the defaults gives every return path a full-length result, which is why
    // node_local_matrix can read q[3] without looking at the size.
    std::vector<float> out(defaults.begin(), defaults.end());
    const json* v = member(node, key);
    // A wrong length discards the whole array: [1, 2] against three defaults yields the three
    // defaults, not a mix.
    if (!v || !v->is_array() || v->size() != defaults.size()) return out;
    for (std::size_t k = 0; k < out.size(); ++k)
        if ((*v)[k].is_number()) out[k] = json_f32((*v)[k]);
    return out;
}

// Skipped elements leave no gap: [3, -1, 4] gives {3, 4}, so a position in the result need not be
// the position in the document.
std::vector<std::uint64_t> json_index_list(const json* v) {
    std::vector<std::uint64_t> out;
    if (!v || !v->is_array()) return out;
    for (const json& e : *v)
        if (auto i = json_index(&e)) out.push_back(*i);
    return out;
}

Result<std::string> base64_decode(std::string_view text) {
    std::string out;
    // Four characters carry three bytes; the extra 3 covers a last group that is not complete.
    out.reserve(text.size() / 4 * 3 + 3);
    // The low `held` bits of `bits` are those not yet written out. Older bits stay above them
    // until they shift off the top, which is well defined for an unsigned type.
    std::uint32_t bits = 0;
    int held = 0;
    for (const char ch : text) {
        if (ch == '=') break;
        const int v = base64_value(static_cast<unsigned char>(ch));
        if (v < 0) return std::unexpected("invalid base64 in glTF buffer");
        bits = (bits << 6) | static_cast<std::uint32_t>(v);
        held += 6;
        // At most 6 bits are left over before a character adds 6, so one byte per character is
        // enough. For "QU", 16 and 20 make 1044 in 12 bits; shifted right by 4 that is 65, 'A',
        // and 4 bits stay held.
        if (held >= 8) {
            held -= 8;
            out += static_cast<char>((bits >> held) & 0xFF);
        }
    }
    return out;
}

// Checks the buffer index but not the offset against the buffer's size; the readers do that before
// they read. The View points into `buffers`, which must outlive it.
Result<View> gltf_accessor_view(const json& doc, std::span<const std::string> buffers,
                                const json& accessor) {
    const auto view_index = json_index(member(accessor, "bufferView"));
    if (!view_index) return std::unexpected("accessor without bufferView");
    static const json kEmpty = json::object();
    const json* found = element(member(doc, "bufferViews"), *view_index);
    // A view index past the array, or a missing array, acts as an empty view: buffer 0, byte
    // offset 0 and no stride.
    const json& view = found ? *found : kEmpty;
    const std::uint64_t buffer = json_index(member(view, "buffer")).value_or(0);
    if (buffer >= buffers.size()) return std::unexpected("buffer index");
    const std::uint64_t a = json_index(member(view, "byteOffset")).value_or(0);
    const std::uint64_t b = json_index(member(accessor, "byteOffset")).value_or(0);
    std::uint64_t offset = 0;
    // An offset past 64 bits lies beyond every buffer: the reads below then fail their check.
    if (__builtin_add_overflow(a, b, &offset)) offset = UINT64_MAX;
    return View{&buffers[static_cast<std::size_t>(buffer)], offset,
                json_index(member(view, "byteStride"))};
}

Result<void> push_triangle_positions(std::span<const float> positions, std::vector<float>& out,
                                     std::uint64_t i0, std::uint64_t i1, std::uint64_t i2) {
    for (const std::uint64_t i : {i0, i1, i2}) {
        // Dividing counts whole vertices, so nine floats allow 0 to 2, and testing i before it is
        // multiplied keeps 3 * i from wrapping.
        if (i >= positions.size() / 3) return std::unexpected("index out of range");
        // Three single appends: a ranged insert of three floats costs a library call each time.
        const float* p = positions.data() + 3 * i;
        out.push_back(p[0]);
        out.push_back(p[1]);
        out.push_back(p[2]);
    }
    return {};
}

// Fields are checked first, then the byte range, then the budget, so an accessor that fails its
// own checks uses up none of the budget.
Result<std::vector<float>> read_accessor_floats(const json& doc,
                                                std::span<const std::string> buffers,
                                                const json& accessor, Budget& budget) {
    const auto count = json_index(member(accessor, "count"));
    if (!count) return std::unexpected("accessor count");
    // A missing "type", or one that is not a string, counts as a single component.
    std::uint64_t comps = 1;
    if (const json* type = member(accessor, "type"); type && type->is_string()) {
        const std::string& t = type->get_ref<const std::string&>();
        if (t == "VEC2")
            comps = 2;
        else if (t == "VEC3")
            comps = 3;
        else if (t == "VEC4")
            comps = 4;
        else if (t != "SCALAR")
            return std::unexpected("unsupported accessor type");
    }
    const auto ctype = json_index(member(accessor, "componentType"));
    if (!ctype) return std::unexpected("componentType");
    const int size = component_size(*ctype);
    if (size == 0) return std::unexpected("unsupported component type");
    const json* norm = member(accessor, "normalized");
    const bool normalized = norm && norm->is_boolean() && norm->get<bool>();

    // A null view counts as none and reads as zeros. A value such as 1.0 is neither null nor an
    // index, so it goes on and fails in gltf_accessor_view.
    const json* bv = member(accessor, "bufferView");
    if (!bv || bv->is_null()) {
        // Dividing the limit avoids a product that could wrap. With VEC3 the largest count is
        // 67108864 / 3 = 22369621.
        if (*count > kUnboundedValues / comps) return std::unexpected("accessor count");
        if (auto ok = budget.take(*count * comps); !ok) return std::unexpected(ok.error());
        return std::vector<float>(static_cast<std::size_t>(*count * comps), 0.0f);
    }
    auto view = gltf_accessor_view(doc, buffers, accessor);
    if (!view) return std::unexpected(view.error());
    const std::uint64_t elem = comps * static_cast<std::uint64_t>(size);
    const std::uint64_t stride = view->stride.value_or(elem);
    const std::string& buf = *view->buffer;
    // Starts do not decrease, so checking the last element covers the rest. Four VEC3 floats at
    // offset 0 start last at 36 and end at 48, which fits 48 bytes; a fifth would end at 60. A
    // count of 0 is skipped because count - 1 would wrap.
    if (*count > 0) {
        const auto end = mul_add(view->offset, *count - 1, stride);
        if (!end || *end > buf.size() || elem > buf.size() - *end)
            return std::unexpected("accessor out of range");
    }
    // With a zero stride every element lies on the same bytes, so the range check passes for any
    // count and this limit has to bound it.
    if (stride == 0 && *count > kUnboundedValues / comps) return std::unexpected("accessor count");
    if (auto ok = budget.take(*count * comps); !ok) return std::unexpected(ok.error());
    std::vector<float> out;
    out.reserve(static_cast<std::size_t>(*count * comps));
    const auto* base = reinterpret_cast<const std::uint8_t*>(buf.data()) + view->offset;
    for (std::uint64_t i = 0; i < *count; ++i) {
        const std::uint8_t* p = base + i * stride;
        for (std::uint64_t c = 0; c < comps; ++c)
            out.push_back(
                component_value(p + c * static_cast<std::uint64_t>(size), *ctype, normalized));
    }
    return out;
}

// Needs a view, unlike the float reader, and does not look at "type": the count is the number of
// single indices.
Result<std::vector<std::uint32_t>> read_accessor_indices(const json& doc,
                                                         std::span<const std::string> buffers,
                                                         const json& accessor, Budget& budget) {
    const auto count = json_index(member(accessor, "count"));
    if (!count) return std::unexpected("accessor count");
    const auto ctype = json_index(member(accessor, "componentType"));
    if (!ctype) return std::unexpected("componentType");
    if (*ctype != 5121 && *ctype != 5123 && *ctype != 5125)
        return std::unexpected("unsupported index type");
    auto view = gltf_accessor_view(doc, buffers, accessor);
    if (!view) return std::unexpected(view.error());
    const auto size = static_cast<std::uint64_t>(component_size(*ctype));
    const std::string& buf = *view->buffer;
    // The end here is one past the last byte, so it may equal the size: four 16-bit indices at
    // offset 48 end at 56. With a count of 0 the offset itself must still lie within the buffer.
    const auto end = mul_add(view->offset, *count, size);
    if (!end || *end > buf.size()) return std::unexpected("index accessor out of range");
    if (auto ok = budget.take(*count); !ok) return std::unexpected(ok.error());
    std::vector<std::uint32_t> out(static_cast<std::size_t>(*count));
    const auto* p = reinterpret_cast<const std::uint8_t*>(buf.data()) + view->offset;
    for (std::uint64_t k = 0; k < *count; ++k, p += size)
        out[static_cast<std::size_t>(k)] = *ctype == 5121   ? load<std::uint8_t>(p)
                                           : *ctype == 5123 ? load<std::uint16_t>(p)
                                                            : load<std::uint32_t>(p);
    return out;
}

std::array<float, 16> node_local_matrix(const json& node) {
    std::array<float, 16> m{};
    if (const json* mat = member(node, "matrix"); mat && mat->is_array()) {
        // Numbers are counted before any is stored, so a matrix with 15 or 17 of them leaves `m`
        // alone and the node falls through to translation, rotation and scale.
        std::size_t n = 0;
        for (const json& e : *mat)
            if (e.is_number()) ++n;
        if (n == 16) {
            std::size_t k = 0;
            for (const json& e : *mat)
                if (e.is_number()) m[k++] = json_f32(e);
            return m;
        }
    }
    // With these defaults a node that has none of the three members gets the identity matrix.
    static constexpr float kZero[3] = {0, 0, 0}, kOne[3] = {1, 1, 1}, kQuat[4] = {0, 0, 0, 1};
    const auto t = json_f32_array(node, "translation", kZero);
    const auto q = json_f32_array(node, "rotation", kQuat);
    const auto s = json_f32_array(node, "scale", kOne);
    const float len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    const float x = q[0] / len, y = q[1] / len, z = q[2] / len, w = q[3] / len;
    // Each four values are one column: an axis of the rotation times its own scale, so the scale
    // acts first, and the last column is the translation. Rotation [0, 0, 2, 0] normalises to z =
    // 1; with scale 2 that gives m[0] = 2 * (1 - 2) = -2 and m[10] = 2.
    m = {s[0] * (1 - 2 * (y * y + z * z)),
         s[0] * (2 * (x * y + z * w)),
         s[0] * (2 * (x * z - y * w)),
         0,
         s[1] * (2 * (x * y - z * w)),
         s[1] * (1 - 2 * (x * x + z * z)),
         s[1] * (2 * (y * z + x * w)),
         0,
         s[2] * (2 * (x * z + y * w)),
         s[2] * (2 * (y * z - x * w)),
         s[2] * (1 - 2 * (x * x + y * y)),
         0,
         t[0],
         t[1],
         t[2],
         1};
    return m;
}

}  // namespace zunt::body::gltf
