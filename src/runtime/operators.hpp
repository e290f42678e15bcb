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
    // Below 2^53 (NaN is not) the conversions are defined; whole numbers convert back unchanged.
    if (std::fabs(x) < kExact && std::fabs(y) < kExact) {
        const auto ix = static_cast<std::int64_t>(x);
        const auto iy = static_cast<std::int64_t>(y);
        if (static_cast<double>(ix) == x && static_cast<double>(iy) == y && iy != 0) {
            const double r = static_cast<double>(ix % iy);
            return r == 0 ? std::copysign(0.0, x) : r;
        }
    }
    return std::fmod(x, y);
}

// The arithmetic and ordering operators, which work on two numbers (the others look at the values
// themselves: equality, and, or).
constexpr bool is_number_op(BinOpKind op) {
    return op != BinOpKind::Eq && op != BinOpKind::Ne && op != BinOpKind::And &&
           op != BinOpKind::Or;
}

// The five operators that give a number, and the four orderings.
constexpr bool is_arith_op(BinOpKind op) {
    return op == BinOpKind::Add || op == BinOpKind::Sub || op == BinOpKind::Mul ||
           op == BinOpKind::Div || op == BinOpKind::Rem;
}

inline double number_arith(BinOpKind op, double x, double y) {
    switch (op) {
        case BinOpKind::Add: return x + y;
        case BinOpKind::Sub: return x - y;
        case BinOpKind::Mul: return x * y;
        case BinOpKind::Div: return x / y;
        case BinOpKind::Rem: return remainder_of(x, y);
        default: return 0;
    }
}

inline bool number_order(BinOpKind op, double x, double y) {
    switch (op) {
        case BinOpKind::Lt: return x < y;
        case BinOpKind::Gt: return x > y;
        case BinOpKind::Le: return x <= y;
        case BinOpKind::Ge: return x >= y;
        default: return false;
    }
}

// Equality of two numbers: within an absolute tolerance (NaN equals nothing).
inline bool numbers_equal(double x, double y) {
    return std::fabs(x - y) < 1e-12;
}

inline Value number_op(BinOpKind op, double x, double y) {
    if (is_arith_op(op)) return Value::number(number_arith(op, x, y));
    if (is_number_op(op)) return Value::boolean(number_order(op, x, y));
    return Value();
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
