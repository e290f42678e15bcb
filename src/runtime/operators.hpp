#pragma once
// The binary operators on two numbers, shared by the evaluator's generic and specialised paths.

#include <cmath>
#include <cstdint>
#include <limits>

#include "parser/ast.hpp"
#include "runtime/value.hpp"

namespace zunt {

// The remainder with the sign of the dividend (C's fmod). Scripts mostly take remainders of whole
// numbers, where integer division gives the same value much faster than fmod.
inline double remainder_of(double x, double y) {
    constexpr double kExact = 9007199254740992.0;  // 2^53: every integer below is exact
    if (x == std::trunc(x) && y == std::trunc(y) && std::fabs(x) < kExact &&
        std::fabs(y) < kExact && y != 0) {
        double r = static_cast<double>(static_cast<std::int64_t>(x) % static_cast<std::int64_t>(y));
        return r == 0 ? std::copysign(0.0, x) : r;
    }
    return std::fmod(x, y);
}

// The arithmetic and ordering operators, which work on two numbers (the others look at the values
// themselves: equality, and, or).
constexpr bool is_number_op(BinOpKind op) {
    return op != BinOpKind::Eq && op != BinOpKind::Ne && op != BinOpKind::And &&
           op != BinOpKind::Or;
}

inline Value number_op(BinOpKind op, double x, double y) {
    switch (op) {
        case BinOpKind::Add: return Value::number(x + y);
        case BinOpKind::Sub: return Value::number(x - y);
        case BinOpKind::Mul: return Value::number(x * y);
        case BinOpKind::Div: return Value::number(x / y);
        case BinOpKind::Rem: return Value::number(remainder_of(x, y));
        case BinOpKind::Lt: return Value::boolean(x < y);
        case BinOpKind::Gt: return Value::boolean(x > y);
        case BinOpKind::Le: return Value::boolean(x <= y);
        case BinOpKind::Ge: return Value::boolean(x >= y);
        default: return Value();
    }
}

// Truncates toward zero into a signed 64-bit integer; NaN gives 0, beyond the range the limit.
inline std::int64_t saturate_i64(double x) {
    if (std::isnan(x)) return 0;
    if (x >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (x <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(x);
}

// Any operator on any two values: text joining, equality, truth, numbers converted from text;
// "cannot add {} and {}" and the conversion errors otherwise.
EvalResult apply_operator(BinOpKind op, const Value& left, const Value& right);

}  // namespace zunt
