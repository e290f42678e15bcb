#pragma once
// The statements that change a variable's list or text in place instead of building a new one:
// `bind xs = list_push(xs, v)`, `bind xs = list_set(xs, i, v)` and `bind s = s + a + ...`. Each
// keeps the ordinary node of its statement for what it does not cover. Only the compiler builds
// them (compile.cpp).

#include <algorithm>
#include <iterator>

#include "runtime/nodes.hpp"

namespace zunt::nodes {

constexpr std::size_t kMaxAppendPieces = 16;  // longest "s + a + b ..." chain done in place

// The two statements done in place: `bind xs = list_push(xs, v)` and `bind xs = list_set(xs, i,
// v)` append to or change the list the variable holds when it is its only holder (the call is
// then the builtin's, unless a user function of that name exists).
struct InPlaceNames {
    Sym push[5] = {intern("list_push"), intern("列表添加"), intern("목록추가"),
                   intern("リスト追加"), intern("เพิ่มรายการ")};
    Sym set[5] = {intern("list_set"), intern("设元素"), intern("要素設定"), intern("요소설정"),
                  intern("ตั้งรายการ")};
};

inline const InPlaceNames& in_place_names() {
    static const InPlaceNames n;
    return n;
}

inline bool is_one_of(Sym s, const Sym (&list)[5]) {
    return std::find(std::begin(list), std::end(list), s) != std::end(list);
}

// Whether a user function has taken the builtin's name, in which case the in-place form stays
// out of the way; looked up again only when the function table changed.
class UserFunctionCheck {
  public:
    bool operator()(const Interp& st, Sym name) const {
        if (version_ != st.functions.version()) {
            taken_ = st.functions.contains(name);
            version_ = st.functions.version();
        }
        return taken_;
    }

  private:
    mutable std::uint64_t version_ = 0;  // 0 is never a table version
    mutable bool taken_ = false;
};

class PushInPlaceNode final : public Node {
  public:
    PushInPlaceNode(Slot slot, Sym name, Sym callee, NodePtr value, NodePtr general)
        : slot_(slot),
          name_(name),
          callee_(callee),
          value_(std::move(value)),
          general_(std::move(general)) {}
    Value eval(Frame& f) const override {
        if (user_function_(f.st, callee_)) return general_->eval(f);
        ZUNT_TRY_VALUE(v, value_->eval(f));
        Value& var = f.slots[slot_];
        if (var.is_list()) {
            var.list_mut().push_back(std::move(v));
            return Value();
        }
        ZUNT_TRY_VALUE(first, read_slot(f, slot_, name_));
        ZUNT_TRY_VALUE(r, take(f, call_builtin(f.st, callee_, {std::move(first), std::move(v)})));
        f.slots[slot_] = std::move(r);
        return Value();
    }

  private:
    Slot slot_;
    Sym name_, callee_;
    NodePtr value_, general_;
    UserFunctionCheck user_function_;
};

// The position is in one of the operand shapes of nodes.hpp (a variable, or any node).
template <class I>
class SetInPlaceNode final : public Node {
  public:
    SetInPlaceNode(Slot slot, Sym name, Sym callee, I index, NodePtr value, NodePtr general)
        : slot_(slot),
          name_(name),
          callee_(callee),
          index_(std::move(index)),
          value_(std::move(value)),
          general_(std::move(general)) {}
    Value eval(Frame& f) const override {
        if (user_function_(f.st, callee_)) return general_->eval(f);
        ZUNT_TRY_VALUE(idx, index_.get(f));
        // A position that does not convert, or a negative one, is an error and writes nothing.
        double num;
        if (idx.is_number()) [[likely]] {
            num = idx.as_number();
        } else {
            auto x = value_to_number(idx);
            if (!x) return f.fail(std::move(x.error()));
            num = *x;
        }
        if (std::trunc(num) < 0)
            return f.fail(fmt::format("index {} out of bounds", format_display_number(num)));
        const std::uint64_t pos = float_to_position(num);
        ZUNT_TRY_VALUE(v, value_->eval(f));
        Value& var = f.slots[slot_];
        if (var.is_list()) {
            if (pos < var.as_list().size()) var.list_mut()[pos] = std::move(v);
            return Value();
        }
        ZUNT_TRY_VALUE(first, read_slot(f, slot_, name_));
        ZUNT_TRY_VALUE(r, take(f, call_builtin(f.st, callee_,
                                               {std::move(first), std::move(idx), std::move(v)})));
        f.slots[slot_] = std::move(r);
        return Value();
    }

  private:
    Slot slot_;
    Sym name_, callee_;
    I index_;
    NodePtr value_, general_;
    UserFunctionCheck user_function_;
};

// bind s = s + a + b ..., with s a text held only by this variable: a text plus anything is that
// text joined with the other's display text, so each operand is appended in turn, after all of
// them were evaluated (a failure leaves the text unchanged). None of the operands can bind s
// (checked when compiling), so the text is still the only holder's when they are done.
class AppendInPlaceNode final : public Node {
  public:
    AppendInPlaceNode(Slot slot, std::vector<NodePtr> pieces, NodePtr general)
        : slot_(slot), pieces_(std::move(pieces)), general_(std::move(general)) {}
    Value eval(Frame& f) const override {
        const Value& cur = f.slots[slot_];
        if (!cur.is_str() || cur.holders() != 1) return general_->eval(f);
        return append(f);
    }

  private:
    [[gnu::noinline]] Value append(Frame& f) const {
        Value vals[kMaxAppendPieces];
        for (std::size_t i = 0; i < pieces_.size(); ++i) {
            vals[i] = pieces_[i]->eval(f);
            if (f.failed()) return std::move(vals[i]);
        }
        std::string& text = f.slots[slot_].str_mut();
        for (std::size_t i = 0; i < pieces_.size(); ++i) {
            if (vals[i].is_str())
                text += vals[i].as_str();
            else
                value_display(vals[i], text);
        }
        return Value();
    }

    Slot slot_;
    std::vector<NodePtr> pieces_;  // left to right
    NodePtr general_;
};

}  // namespace zunt::nodes
