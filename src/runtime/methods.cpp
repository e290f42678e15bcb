// Method calls on values: a fixed table chosen by the receiver's kind. Methods see only the
// receiver and the arguments, never the runtime state, so scripts cannot add methods.
#include <algorithm>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "runtime/value.hpp"

namespace zunt {

namespace {

enum class MethodOp : std::uint8_t { Len, IsEmpty, ToString, Contains, PushStr, Push, Tag };

struct MethodName {
    MethodOp op;
    const char* name;
};

constexpr MethodName kMethodNames[] = {
#include "runtime/method_names_table.inc"
};

struct MethodSym {
    Sym sym;
    MethodOp op;
};

// The table's names interned once; every name belongs to exactly one operation.
const std::vector<MethodSym>& method_syms() {
    static const std::vector<MethodSym> syms = [] {
        std::vector<MethodSym> v;
        for (const auto& m : kMethodNames) v.push_back({intern(m.name), m.op});
        return v;
    }();
    return syms;
}

std::optional<MethodOp> find_method(Sym method) {
    const auto& syms = method_syms();
    auto it =
        std::find_if(syms.begin(), syms.end(), [&](const MethodSym& m) { return m.sym == method; });
    if (it == syms.end()) return std::nullopt;
    return it->op;
}

EvalResult no_method(Sym method, const Value& receiver) {
    return EvalResult::runtime(
        fmt::format("no method '{}' on {}", sym_name(method), display_string(receiver)));
}

}  // namespace

bool is_len_method(Sym method) {
    return find_method(method) == MethodOp::Len;
}

EvalResult call_method(Value receiver, Sym method, std::vector<Value> args) {
    switch (receiver.kind()) {
        case ValueKind::Ok:
        case ValueKind::Err: return Value(receiver.inner());
        case ValueKind::Struct: {
            if (!args.empty()) break;
            for (const auto& [name, value] : receiver.as_struct().fields())
                if (name == method) return value;
            return EvalResult::runtime(
                fmt::format("no field '{}' on {}", sym_name(method), display_string(receiver)));
        }
        case ValueKind::Str: {
            auto op = find_method(method);
            if (!op) break;
            const bool str_arg = !args.empty() && args[0].is_str();
            const std::string& text = receiver.as_str();
            switch (*op) {
                case MethodOp::Len: return Value::number(static_cast<double>(text.size()));
                case MethodOp::IsEmpty: return Value::boolean(text.empty());
                case MethodOp::ToString: return receiver;
                case MethodOp::Contains:
                    return Value::boolean(str_arg &&
                                          text.find(args[0].as_str()) != std::string::npos);
                case MethodOp::PushStr:
                    // A shared text is copied first: the receiver's variable keeps its text.
                    if (str_arg) receiver.str_mut() += args[0].as_str();
                    return receiver;
                default: break;
            }
            break;
        }
        case ValueKind::List: {
            auto op = find_method(method);
            if (op == MethodOp::Len)
                return Value::number(static_cast<double>(receiver.as_list().size()));
            if (op != MethodOp::Push) break;
            // A shared list is copied first: the receiver's variable keeps its items.
            if (!args.empty()) receiver.list_mut().push_back(std::move(args[0]));
            return receiver;
        }
        case ValueKind::Variant:
            if (args.empty() && find_method(method) == MethodOp::Tag)
                return Value::str(sym_name(receiver.as_variant().variant));
            break;
        default: break;
    }
    return no_method(method, receiver);
}

}  // namespace zunt
