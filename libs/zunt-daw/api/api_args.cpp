// The argument readers of the workstation builtins.
#include <cmath>
#include <limits>
#include <string>

#include "zunt/common/numfmt.hpp"
#include "zunt/daw/script_api.hpp"

namespace zunt::daw {

// Missing, non-numeric, unparsable and non-finite arguments all read as 0, so callers never
// receive NaN or infinity.
double arg_num(std::span<const DawValue> args, std::size_t i) {
    if (i >= args.size()) return 0.0;
    if (const double* x = args[i].as_num()) return std::isfinite(*x) ? *x : 0.0;
    if (const std::string* s = args[i].as_str()) {
        const auto x = parse_decimal(*s);
        return x && std::isfinite(*x) ? *x : 0.0;
    }
    return 0.0;
}

std::string arg_str(std::span<const DawValue> args, std::size_t i) {
    if (i >= args.size()) return {};
    if (const std::string* s = args[i].as_str()) return *s;
    if (const double* x = args[i].as_num()) return format_decimal(*x);
    return {};
}

ArgIndex arg_index(std::span<const DawValue> args, std::size_t i) {
    // Negatives become 0 first, because converting a negative double to an unsigned integer is
    // undefined.
    const double x = std::max(arg_num(args, i), 0.0);
    // This is 2 to the 64th, the first double too large for the result; from there on the index
    // saturates.
    constexpr double kBeyond = 18446744073709551616.0;
    return {x >= kBeyond ? std::numeric_limits<std::uint64_t>::max()
                         : static_cast<std::uint64_t>(x),
            x};
}

std::vector<double> arg_num_list(std::span<const DawValue> args, std::size_t i) {
    std::vector<double> out;
    if (i >= args.size()) return out;
    if (const DawList* list = args[i].as_list()) {
        out.reserve(list->size());
        // A non-number becomes 0 instead of being dropped, so later items keep their positions;
        // text is not parsed here.
        for (const DawValue& item : *list) out.push_back(item.as_num() ? *item.as_num() : 0.0);
    }
    return out;
}

// Takes the first two values of each group of n and ignores an incomplete last group: 7 values
// with n = 3 use positions 0, 1 and 3, 4.
std::vector<std::pair<double, double>> value_list_to_pairs(const DawList& list, std::size_t n) {
    std::vector<std::pair<double, double>> out;
    // A step of 0 would never end, and 1 could read past the list.
    if (n < 2) n = 2;
    for (std::size_t at = 0; at + n <= list.size(); at += n) {
        const double* a = list[at].as_num();
        const double* b = list[at + 1].as_num();
        if (a && b) out.emplace_back(*a, *b);
    }
    return out;
}

DawValue list_from_numbers(std::span<const double> numbers) {
    DawList items;
    items.reserve(numbers.size());
    for (double x : numbers) items.push_back(DawValue::num(x));
    return DawValue::list(std::move(items));
}

}  // namespace zunt::daw
