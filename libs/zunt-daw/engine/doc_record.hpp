#pragma once
// Records of the strict JSON documents, driven by one table of fields per record: the writer's key
// order, which keys are required and how each value reads and writes are written down once. A
// record reads as an object (keys in any order, a key at most once, unknown keys skipped) or as an
// array of its values in table order (optional values may be left off at the end).

#include <fmt/format.h>

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

#include "doc_json.hpp"

namespace zunt::daw::json {

// One key of a record read with the reader `R`: how to read it into the record and write it from
// it, and, where a key is left out of the text at some values, when it is written.
template <class R, class T>
struct Field {
    std::string_view key;
    bool required;
    Result<void> (*read)(R&, T&);
    void (*write)(Writer&, const T&);
    bool (*written)(const T&) = nullptr;  // null: always
};

// What an array that ends before a required value reports as its length: the number of values it
// holds, or the position of the first required value it lacks.
enum class ShortArray : std::uint8_t { Found, FirstMissing };

template <class R, class T, std::size_t N>
Result<void> read_record(R& in, T& t, std::string_view name,
                         const std::array<Field<R, T>, N>& fields,
                         ShortArray short_array = ShortArray::Found) {
    const int c = in.peek();
    if (c == '[') {
        ZUNT_CHECK(in.enter('['));
        for (std::size_t i = 0; i < N; ++i) {
            ZUNT_TRY(more, in.next_element(']', i == 0));
            if (!more) {
                for (std::size_t j = i; j < N; ++j)
                    if (fields[j].required)
                        return fail(in.error_at(
                            fmt::format("invalid length {}, expected struct {} with {} elements",
                                        short_array == ShortArray::Found ? i : j, name, N),
                            in.pos() - 1));
                return {};
            }
            ZUNT_CHECK(fields[i].read(in, t));
        }
        ZUNT_TRY(more, in.next_element(']', false));
        if (more) return fail(in.error("trailing characters"));
        return {};
    }
    if (c != '{') return fail(in.invalid_type(fmt::format("struct {}", name)));
    ZUNT_CHECK(in.enter('{'));
    std::bitset<N> seen;
    for (bool first = true;; first = false) {
        ZUNT_TRY(more, in.next_element('}', first));
        if (!more) break;
        ZUNT_TRY(key, in.key());
        std::size_t i = 0;
        while (i < N && fields[i].key != key) ++i;
        if (i == N) {
            ZUNT_CHECK(in.skip());
            continue;
        }
        if (seen[i]) return fail(in.error(fmt::format("duplicate field `{}`", key)));
        seen[i] = true;
        ZUNT_CHECK(fields[i].read(in, t));
    }
    for (std::size_t i = 0; i < N; ++i)
        if (fields[i].required && !seen[i])
            return fail(
                in.error_at(fmt::format("missing field `{}`", fields[i].key), in.pos() - 1));
    return {};
}

template <class R, class T, std::size_t N>
void write_record(Writer& out, const T& t, const std::array<Field<R, T>, N>& fields) {
    out.begin_object();
    for (const Field<R, T>& f : fields) {
        if (f.written && !f.written(t)) continue;
        out.key(f.key);
        f.write(out, t);
    }
    out.end_object();
}

// The plain values, each checked for its kind and range.
inline Result<void> read_scalar(Reader& in, std::string& v) {
    ZUNT_TRY(s, in.string("a string"));
    v = std::move(s);
    return {};
}
inline Result<void> read_scalar(Reader& in, double& v) {
    ZUNT_TRY(x, in.f64());
    v = x;
    return {};
}
inline Result<void> read_scalar(Reader& in, float& v) {
    ZUNT_TRY(x, in.f32());
    v = x;
    return {};
}
inline Result<void> read_scalar(Reader& in, bool& v) {
    ZUNT_TRY(b, in.boolean());
    v = b;
    return {};
}
inline Result<void> read_scalar(Reader& in, std::uint8_t& v) {
    ZUNT_TRY(x, in.integer(0, 255, "u8"));
    v = static_cast<std::uint8_t>(x);
    return {};
}
inline Result<void> read_scalar(Reader& in, std::uint32_t& v) {
    ZUNT_TRY(x, in.integer(0, 0xFFFFFFFF, "u32"));
    v = static_cast<std::uint32_t>(x);
    return {};
}
inline Result<void> read_scalar(Reader& in, std::int32_t& v) {
    ZUNT_TRY(x, in.integer(INT32_MIN, INT32_MAX, "i32"));
    v = static_cast<std::int32_t>(x);
    return {};
}
inline Result<void> read_scalar(Reader& in, std::uint64_t& v) {
    ZUNT_TRY(x, in.u64());
    v = x;
    return {};
}

// A plain value, read by `read_scalar`.
template <class X>
concept Scalar = requires(Reader& in, X& x) {
    read_scalar(in, x);
};

// A pair: exactly two elements, read by `first(in)` and `second(in)`.
template <class R, class A, class B>
Result<void> read_pair_with(R& in, A&& first, B&& second) {
    constexpr std::string_view kWanted = "a tuple of size 2";
    if (in.peek() != '[') return fail(in.invalid_type(kWanted));
    ZUNT_CHECK(in.enter('['));
    for (int i = 0; i < 2; ++i) {
        ZUNT_TRY(more, in.next_element(']', i == 0));
        if (!more)
            return fail(in.error_at(fmt::format("invalid length {}, expected {}", i, kWanted),
                                    in.pos() - 1));
        ZUNT_CHECK(i == 0 ? first(in) : second(in));
    }
    ZUNT_TRY(more, in.next_element(']', false));
    if (more) return fail(in.error("trailing characters"));
    return {};
}

// A sequence, each element read by `element(in)`.
template <class R, class E>
Result<void> read_sequence_with(R& in, E&& element) {
    if (in.peek() != '[') return fail(in.invalid_type("a sequence"));
    ZUNT_CHECK(in.enter('['));
    for (bool first = true;; first = false) {
        ZUNT_TRY(more, in.next_element(']', first));
        if (!more) return {};
        ZUNT_CHECK(element(in));
    }
}

}  // namespace zunt::daw::json
