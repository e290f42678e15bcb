/*
 * Copies script values into new f32 arrays and back, one element at a time. The list argument
 * reader checks the index and the type, then passes the list on to the filtering conversion.
 */
#include "builtins/graphics/gfx_args.hpp"

namespace zunt {

std::vector<float> arg_list_numbers_f32(const Args& args, std::size_t index) {
    // The index is tested first, so `args[index]` is read only when that argument exists.
    if (index >= args.size() || !args[index].is_list()) return {};
    return values_filter_numbers_f32(args[index].as_list());
}

std::vector<float> values_filter_numbers_f32(std::span<const Value> values) {
    // The result can be shorter than the input, so positions in it need not match positions in
    // `values`.
    std::vector<float> out;
    for (const Value& v : values)
        if (v.is_number()) out.push_back(static_cast<float>(v.as_number()));
    return out;
}

std::vector<float> values_to_f32_or_zero(std::span<const Value> values) {
    std::vector<float> out;
    out.reserve(values.size());
    for (const Value& v : values)
        out.push_back(v.is_number() ? static_cast<float>(v.as_number()) : 0.0f);
    return out;
}

std::vector<float> values_to_f32_parsed(std::span<const Value> values) {
    std::vector<float> out;
    out.reserve(values.size());
    for (const Value& v : values) {
        // The error of a failed conversion is dropped here; the 0 keeps later elements at their
        // own index.
        const Result<double> n = value_to_number(v);
        out.push_back(n ? static_cast<float>(*n) : 0.0f);
    }
    return out;
}

std::vector<Value> values_from_f32_slice(std::span<const float> xs) {
    std::vector<Value> out;
    out.reserve(xs.size());
    for (float x : xs) out.push_back(Value::number(static_cast<double>(x)));
    return out;
}

}  // namespace zunt
