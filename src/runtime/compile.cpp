// The compiler from syntax trees to nodes (see code.hpp for what compiled code is).
//
// A body's layout is fixed before its nodes are built: captured names, parameters, then every name
// bound anywhere in the body outside nested closures. A name outside the layout is read by name.
// Blocks that run on a copy of the scope get the list of slots they may write at their own level
// (nested copy-blocks put back their own), which they save and restore.
#include <algorithm>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

#include "zunt/common/big_stack.hpp"
#include "runtime/body_layout.hpp"
#include "runtime/in_place_nodes.hpp"
#include "runtime/nodes.hpp"
#include "runtime/num_program.hpp"
#include "runtime/stack_guard.hpp"

namespace zunt {
namespace nodes {

bool match_pattern(const SlotPattern& p, const Value& v, Value* slots) {
    switch (p.kind) {
        case PatternKind::Wildcard: return true;
        case PatternKind::Str: return v.is_str() && v.as_str() == p.text;
        case PatternKind::Number:
            return v.is_number() && std::fabs(p.number - v.as_number()) < 1e-12;
        case PatternKind::Bool: return v.is(ValueKind::Bool) && v.as_bool() == p.boolean;
        case PatternKind::Ident: slots[p.slot] = v; return true;
        case PatternKind::Constructor: {
            static const Sym ok = intern("ok");
            if (p.name == ok) {
                if (v.is(ValueKind::Err)) return false;
                const Value& inner = v.is(ValueKind::Ok) ? v.inner() : v;
                return p.subs.empty() || match_pattern(p.subs[0], inner, slots);
            }
            if (!v.is(ValueKind::Err)) return false;
            return p.subs.empty() || match_pattern(p.subs[0], v.inner(), slots);
        }
        case PatternKind::Variant: {
            static const Sym err = intern("err");
            if (v.is(ValueKind::Err)) {
                if (p.name != err) return false;
                if (p.subs.empty()) return true;
                if (p.subs.size() == 1) return match_pattern(p.subs[0], v.inner(), slots);
                return false;
            }
            if (!v.is(ValueKind::Variant)) return false;
            const VariantObj& var = v.as_variant();
            if (var.variant != p.name || var.payload.size() != p.subs.size()) return false;
            for (std::size_t i = 0; i < p.subs.size(); ++i)
                if (!match_pattern(p.subs[i], var.payload[i], slots)) return false;
            return true;
        }
    }
    return false;
}

namespace {

// ---- node building ----

// Calls make.operator()<Op>() with the operator as a template argument, for the four ordering
// operators (null for the others), and for every operator.
template <class F>
NodePtr with_order_op(BinOpKind op, F&& make) {
    switch (op) {
        case BinOpKind::Lt: return make.template operator()<BinOpKind::Lt>();
        case BinOpKind::Gt: return make.template operator()<BinOpKind::Gt>();
        case BinOpKind::Le: return make.template operator()<BinOpKind::Le>();
        case BinOpKind::Ge: return make.template operator()<BinOpKind::Ge>();
        default: return nullptr;
    }
}

template <class F>
NodePtr with_op(BinOpKind op, F&& make) {
    switch (op) {
        case BinOpKind::Add: return make.template operator()<BinOpKind::Add>();
        case BinOpKind::Sub: return make.template operator()<BinOpKind::Sub>();
        case BinOpKind::Mul: return make.template operator()<BinOpKind::Mul>();
        case BinOpKind::Div: return make.template operator()<BinOpKind::Div>();
        case BinOpKind::Rem: return make.template operator()<BinOpKind::Rem>();
        case BinOpKind::Eq: return make.template operator()<BinOpKind::Eq>();
        case BinOpKind::Ne: return make.template operator()<BinOpKind::Ne>();
        case BinOpKind::And: return make.template operator()<BinOpKind::And>();
        case BinOpKind::Or: return make.template operator()<BinOpKind::Or>();
        default: return with_order_op(op, make);
    }
}

class Compiler {
  public:
    explicit Compiler(const Layout& layout) : layout_(layout) {}

    NodePtr block(const Block& b) { return block_from(b, 0, kMaxGuards); }

    // The statements of a block from b[from] on, as one node.
    NodePtr block_from(const Block& b, std::size_t from, int guards) {
        std::vector<NodePtr> stmts = statements(b, from, guards);
        // A bind gives Unit and a return its signal, as the block would.
        if (stmts.size() == 1) return std::move(stmts[0]);
        if (stmts.size() == 2)
            return std::make_unique<PairNode>(std::move(stmts[0]), std::move(stmts[1]));
        return std::make_unique<BlockNode>(std::move(stmts));
    }

    // The nodes of the statements of a block from b[from] on. An `if` with one branch and no
    // else that is not the last statement takes the rest of the block into its node (GuardNode),
    // up to `guards` of them in a row: each holds the next, so the bound keeps their nesting
    // shallow.
    std::vector<NodePtr> statements(const Block& b, std::size_t from, int guards) {
        std::vector<NodePtr> stmts;
        stmts.reserve(b.size() - from);
        for (std::size_t i = from; i < b.size();) {
            if (NodePtr binds = num_binds(b, i)) {
                stmts.push_back(std::move(binds));
                continue;
            }
            if (guards > 0 && i + 1 < b.size() && is_if_then(b[i])) {
                const Expr& e = *b[i].value;
                NodePtr rest = block_from(b, i + 1, guards - 1);
                const Block& body = e.data->body;
                if (body.size() == 1 && body[0].kind == StmtKind::Return &&
                    peekable(*body[0].value)) {
                    stmts.push_back(with_condition(*e.a, [&]<class C>(C cond) -> NodePtr {
                        return std::make_unique<GuardReturnNode<C>>(
                            std::move(cond), expr(*body[0].value), std::move(rest));
                    }));
                    break;
                }
                stmts.push_back(with_condition(*e.a, [&]<class C>(C cond) -> NodePtr {
                    return std::make_unique<GuardNode<C>>(std::move(cond), block(body),
                                                          std::move(rest));
                }));
                break;
            }
            stmts.push_back(stmt(b[i++]));
        }
        return stmts;
    }

    NodePtr expr(const Expr& e) {
        switch (e.kind) {
            case ExprKind::Number: return std::make_unique<ConstNode>(Value::number(e.number));
            case ExprKind::Bool: return std::make_unique<ConstNode>(Value::boolean(e.boolean));
            case ExprKind::Unit:
            case ExprKind::Asm: return std::make_unique<ConstNode>(Value());
            // Texts are never changed while shared, so one value serves every evaluation.
            case ExprKind::Str: return std::make_unique<ConstNode>(Value::str(e.data->text));
            case ExprKind::Path:
                return std::make_unique<ConstNode>(
                    Value::str(sym_name(path_sym(e.data->segments))));
            case ExprKind::Ident:
                if (const Slot* s = layout_.find(e.name))
                    return std::make_unique<LocalNode>(*s, e.name);
                return std::make_unique<NameNode>(e.name);
            case ExprKind::Ref:
            case ExprKind::Await: return expr(*e.a);
            case ExprKind::BinOp: return binop(e);
            case ExprKind::Call: return call(e);
            case ExprKind::MethodCall: return method_call(e);
            case ExprKind::Range: return range(e);
            case ExprKind::Array: return std::make_unique<ArrayNode>(exprs(e.args));
            case ExprKind::Index: return index(e);
            case ExprKind::If: return if_node(e);
            case ExprKind::While: return while_node(e);
            case ExprKind::Do: return do_node(e);
            case ExprKind::For: return for_node(e);
            case ExprKind::Match: return match(e);
            case ExprKind::Closure: return closure(e);
        }
        return std::make_unique<ConstNode>(Value());
    }

  private:
    static constexpr int kMaxGuards = 16;  // `if` statements joined to the rest of a block

    static bool is_if_then(const Stmt& s) {
        return s.kind == StmtKind::Expr && s.value->kind == ExprKind::If &&
               s.value->data->elseifs.empty() && !s.value->data->else_body;
    }

    // The constructs below keep their own frames: expr() recurses as deep as expressions nest,
    // so its frame stays small.
    [[gnu::noinline]] NodePtr binop(const Expr& e) {
        if (auto program = num_program(e))
            return std::make_unique<NumNode>(std::move(*program), add_chain(e));
        return add_chain(e);
    }

    [[gnu::noinline]] NodePtr method_call(const Expr& e) {
        if (e.args.empty()) {
            if (const Slot* slot = local_slot(*e.a))
                return std::make_unique<FieldNode<LocalOperand>>(LocalOperand{*slot, e.a->name},
                                                                 e.name);
            return std::make_unique<FieldNode<PeekOperand>>(PeekOperand{expr(*e.a)}, e.name);
        }
        return std::make_unique<MethodCallNode>(expr(*e.a), e.name, exprs(e.args));
    }

    [[gnu::noinline]] NodePtr range(const Expr& e) {
        return std::make_unique<RangeNode>(expr(*e.a), expr(*e.b));
    }

    [[gnu::noinline]] NodePtr while_node(const Expr& e) {
        if (NodePtr loop = num_while(e)) return loop;
        return general_while(e);
    }

    NodePtr general_while(const Expr& e) {
        return with_condition(*e.a, [&]<class C>(C cond) -> NodePtr {
            return std::make_unique<WhileNode<C>>(std::move(cond),
                                                  statements(e.data->body, 0, kMaxGuards));
        });
    }

    [[gnu::noinline]] NodePtr do_node(const Expr& e) {
        std::vector<Slot> writes;
        add_block_writes(e.data->body, layout_, writes);
        writes = unique_sorted(std::move(writes));
        if (writes.empty()) return block(e.data->body);
        return std::make_unique<DoNode>(block(e.data->body), std::move(writes));
    }

    [[gnu::noinline]] NodePtr for_node(const Expr& e) {
        const Slot var = layout_.at(e.name);
        std::vector<Slot> writes{var};
        add_block_writes(e.data->body, layout_, writes);
        writes = unique_sorted(std::move(writes));
        std::vector<std::uint32_t> stale =
            stale_between_iterations(e.data->body, var, writes, layout_);
        return std::make_unique<ForNode>(var, expr(*e.a), block(e.data->body), std::move(writes),
                                         std::move(stale));
    }

    std::vector<NodePtr> exprs(const std::vector<ExprPtr>& list) {
        std::vector<NodePtr> out;
        out.reserve(list.size());
        for (const ExprPtr& x : list) out.push_back(expr(*x));
        return out;
    }
    NodePtr stmt(const Stmt& s) {
        switch (s.kind) {
            case StmtKind::Expr: return expr(*s.value);
            case StmtKind::Return:
                if (const Slot* at = local_slot(*s.value))
                    return std::make_unique<ReturnLocalNode>(*at, s.value->name);
                return std::make_unique<ReturnNode>(expr(*s.value));
            case StmtKind::Bind: break;
        }
        const Slot slot = layout_.at(s.name);
        NodePtr general = std::make_unique<BindNode>(slot, expr(*s.value));
        if (NodePtr in_place = in_place_bind(s, slot, general)) general = std::move(in_place);
        const Expr& e = *s.value;
        if (e.kind == ExprKind::BinOp && is_number_op(e.op) && e.a->kind == ExprKind::Ident &&
            e.a->name == s.name && e.b->kind == ExprKind::Number)
            return with_op(e.op, [&]<BinOpKind Op>() -> NodePtr {
                return std::make_unique<BindArithNode<Op>>(slot, e.b->number, std::move(general));
            });
        if (auto program = num_program(e))
            return std::make_unique<BindNumNode>(slot, std::move(*program), std::move(general));
        return general;
    }

    // The in-place form of a bind statement, when it has one (it keeps the general form for the
    // cases it does not cover); null otherwise.
    NodePtr in_place_bind(const Stmt& s, Slot slot, NodePtr& general) {
        const Expr& e = *s.value;
        if (e.kind == ExprKind::Call && e.a->kind == ExprKind::Ident) {
            const InPlaceNames& n = in_place_names();
            const Sym callee = e.a->name;
            const bool push = e.args.size() == 2 && is_one_of(callee, n.push);
            const bool set = e.args.size() == 3 && is_one_of(callee, n.set);
            if (!push && !set) return nullptr;
            if (e.args[0]->kind != ExprKind::Ident || e.args[0]->name != s.name) return nullptr;
            if (push)
                return std::make_unique<PushInPlaceNode>(slot, s.name, callee, expr(*e.args[1]),
                                                         std::move(general));
            const Expr& index = *e.args[1];
            if (const Slot* at = local_slot(index))
                return std::make_unique<SetInPlaceNode<LocalOperand>>(
                    slot, s.name, callee, LocalOperand{*at, index.name}, expr(*e.args[2]),
                    std::move(general));
            return std::make_unique<SetInPlaceNode<AnyOperand>>(
                slot, s.name, callee, AnyOperand{expr(index)}, expr(*e.args[2]),
                std::move(general));
        }
        if (e.kind != ExprKind::BinOp || e.op != BinOpKind::Add) return nullptr;
        std::vector<const Expr*> pieces;  // right to left
        const Expr* left = &e;
        while (left->kind == ExprKind::BinOp && left->op == BinOpKind::Add) {
            if (pieces.size() == kMaxAppendPieces) return nullptr;
            pieces.push_back(left->b.get());
            left = left->a.get();
        }
        if (left->kind != ExprKind::Ident || left->name != s.name) return nullptr;
        std::vector<Slot> writes;
        for (const Expr* p : pieces) add_writes(*p, layout_, writes);
        if (std::find(writes.begin(), writes.end(), slot) != writes.end()) return nullptr;
        std::vector<NodePtr> nodes;
        for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) nodes.push_back(expr(**it));
        return std::make_unique<AppendInPlaceNode>(slot, std::move(nodes), std::move(general));
    }

    // target[index] with a variable, a constant or a node read in place as either operand.
    [[gnu::noinline]] NodePtr index(const Expr& e) {
        auto make = [&]<class T>(T target) -> NodePtr {
            const Expr& i = *e.b;
            if (const Slot* slot = local_slot(i))
                return std::make_unique<IndexNode<T, LocalOperand>>(std::move(target),
                                                                    LocalOperand{*slot, i.name});
            if (i.kind == ExprKind::Number)
                return std::make_unique<IndexNode<T, ConstOperand>>(
                    std::move(target), ConstOperand{Value::number(i.number)});
            if (auto program = num_program(i, 1); program && !program->truth)
                return std::make_unique<IndexNode<T, NumPosition>>(
                    std::move(target), NumPosition{std::move(*program), expr(i)});
            if constexpr (std::is_same_v<T, LocalOperand>) {
                std::vector<Slot> writes;
                add_writes(i, layout_, writes);
                if (std::find(writes.begin(), writes.end(), target.slot) == writes.end())
                    return std::make_unique<IndexNode<T, PositionFirst>>(std::move(target),
                                                                         PositionFirst{{expr(i)}});
            }
            return std::make_unique<IndexNode<T, PeekOperand>>(std::move(target),
                                                               PeekOperand{expr(i)});
        };
        if (const Slot* slot = local_slot(*e.a)) return make(LocalOperand{*slot, e.a->name});
        return make(PeekOperand{expr(*e.a)});
    }

    // A chain of two or more additions as one node; any other operator as a binary node.
    NodePtr add_chain(const Expr& e) {
        std::vector<const Expr*> pieces;  // right to left
        const Expr* left = &e;
        while (left->kind == ExprKind::BinOp && left->op == BinOpKind::Add) {
            pieces.push_back(left->b.get());
            left = left->a.get();
        }
        if (pieces.size() < 2) return binary(e);
        pieces.push_back(left);
        std::vector<NodePtr> nodes;
        for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) nodes.push_back(expr(**it));
        return std::make_unique<AddChainNode>(std::move(nodes));
    }

    NodePtr binary(const Expr& e) {
        const Expr& a = *e.a;
        const Expr& b = *e.b;
        const Slot* la = a.kind == ExprKind::Ident ? layout_.find(a.name) : nullptr;
        const Slot* lb = b.kind == ExprKind::Ident ? layout_.find(b.name) : nullptr;
        const bool cb = b.kind == ExprKind::Number;
        if (la && cb)
            return with_op(e.op, [&]<BinOpKind Op>() -> NodePtr {
                return std::make_unique<BinaryNode<Op, LocalOperand, ConstOperand>>(
                    LocalOperand{*la, a.name}, ConstOperand{Value::number(b.number)});
            });
        if (la && lb)
            return with_op(e.op, [&]<BinOpKind Op>() -> NodePtr {
                return std::make_unique<BinaryNode<Op, LocalOperand, LocalOperand>>(
                    LocalOperand{*la, a.name}, LocalOperand{*lb, b.name});
            });
        if (cb)
            return with_op(e.op, [&]<BinOpKind Op>() -> NodePtr {
                return std::make_unique<BinaryNode<Op, AnyOperand, ConstOperand>>(
                    AnyOperand{expr(a)}, ConstOperand{Value::number(b.number)});
            });
        return with_op(e.op, [&]<BinOpKind Op>() -> NodePtr {
            return std::make_unique<BinaryNode<Op, AnyOperand, AnyOperand>>(AnyOperand{expr(a)},
                                                                            AnyOperand{expr(b)});
        });
    }

    // Calls `make` with the condition `e` in its best shape: a comparison of a variable with a
    // number constant or with another variable, or any expression.
    template <class Make>
    NodePtr with_condition(const Expr& e, Make&& make) {
        const bool compare =
            e.kind == ExprKind::BinOp && (e.op == BinOpKind::Lt || e.op == BinOpKind::Gt ||
                                          e.op == BinOpKind::Le || e.op == BinOpKind::Ge);
        const Slot* la =
            compare && e.a->kind == ExprKind::Ident ? layout_.find(e.a->name) : nullptr;
        if (la && e.b->kind == ExprKind::Number)
            return with_order_op(e.op, [&]<BinOpKind Op>() -> NodePtr {
                return make(CompareCondition<Op, LocalOperand, ConstOperand>{
                    LocalOperand{*la, e.a->name}, ConstOperand{Value::number(e.b->number)}});
            });
        const Slot* lb = la && e.b->kind == ExprKind::Ident ? layout_.find(e.b->name) : nullptr;
        if (lb)
            return with_order_op(e.op, [&]<BinOpKind Op>() -> NodePtr {
                return make(CompareCondition<Op, LocalOperand, LocalOperand>{
                    LocalOperand{*la, e.a->name}, LocalOperand{*lb, e.b->name}});
            });
        // An element of a list compared with a variable or a constant.
        if (compare && e.a->kind == ExprKind::Index) {
            const Slot* rb = local_slot(*e.b);
            if (rb)
                return with_order_op(e.op, [&]<BinOpKind Op>() -> NodePtr {
                    return make(CompareCondition<Op, PeekOperand, LocalOperand>{
                        PeekOperand{expr(*e.a)}, LocalOperand{*rb, e.b->name}});
                });
            if (e.b->kind == ExprKind::Number)
                return with_order_op(e.op, [&]<BinOpKind Op>() -> NodePtr {
                    return make(CompareCondition<Op, PeekOperand, ConstOperand>{
                        PeekOperand{expr(*e.a)}, ConstOperand{Value::number(e.b->number)}});
                });
        }
        if (auto program = num_program(e))
            return make(NumCondition{std::move(*program), binary(e)});
        return make(NodeCondition{expr(e)});
    }

    // ---- number programs (num_program.hpp) ----

    // The slot of a variable of this body, or null.
    const Slot* local_slot(const Expr& e) const {
        return e.kind == ExprKind::Ident ? layout_.find(e.name) : nullptr;
    }

    // Whether the expression can be read in place (Node::peek): variables with a slot,
    // constants, and elements and fields of such.
    bool peekable(const Expr& e) const {
        switch (e.kind) {
            case ExprKind::Ident: return layout_.find(e.name) != nullptr;
            case ExprKind::Number:
            case ExprKind::Str:
            case ExprKind::Bool: return true;
            case ExprKind::Index: return peekable(*e.a) && peekable(*e.b);
            case ExprKind::MethodCall: return e.args.empty() && peekable(*e.a);
            default: return false;
        }
    }

    enum class NumType : std::uint8_t { None, Number, Truth };

    // Adds the steps of `e`, run with `depth` values on the stack; None when it is not a number
    // expression. `work` counts its operators and in-place reads.
    NumType num_steps(const Expr& e, NumProgram& p, int depth, int& work) {
        if (depth >= kNumStack) return NumType::None;
        switch (e.kind) {
            case ExprKind::Number:
                p.steps.push_back({.code = kPushConst, .value = e.number});
                return NumType::Number;
            case ExprKind::Bool:
                p.steps.push_back({.code = kPushConst, .value = e.boolean ? 1.0 : 0.0});
                return NumType::Truth;
            case ExprKind::Ident:
                if (const Slot* slot = layout_.find(e.name)) {
                    p.steps.push_back({.code = kPushSlot, .slot = *slot});
                    return NumType::Number;
                }
                return NumType::None;
            case ExprKind::Index:
            case ExprKind::MethodCall: {
                // xs.len() on a variable: a record's field of that name stops the program.
                if (e.kind == ExprKind::MethodCall && e.args.empty() && is_len_method(e.name))
                    if (const Slot* list = local_slot(*e.a)) {
                        ++work;
                        p.steps.push_back({.code = kPushLen, .slot = *list});
                        return NumType::Number;
                    }
                if (!peekable(e)) return NumType::None;
                ++work;
                // xs[i] and m[i][j] on variables have steps of their own.
                const Expr* row = e.kind == ExprKind::Index ? e.a.get() : nullptr;
                const Slot* col = row ? local_slot(*e.b) : nullptr;
                const Slot* list = col ? local_slot(*row) : nullptr;
                const Slot* list2 = col && row->kind == ExprKind::Index ? local_slot(*row->a) : nullptr;
                const Slot* index2 = list2 ? local_slot(*row->b) : nullptr;
                if (list) {
                    p.steps.push_back({.code = kPushElement, .slot = *list, .slot2 = *col});
                } else if (index2) {
                    p.steps.push_back(
                        {.code = kPushElement2, .slot = *list2, .slot2 = *index2, .slot3 = *col});
                } else {
                    p.reads.push_back(expr(e));
                    p.steps.push_back({.code = kPushPeek, .node = p.reads.back().get()});
                }
                return NumType::Number;
            }
            case ExprKind::Call: return num_call(e, p, depth, work);
            case ExprKind::BinOp: break;
            default: return NumType::None;
        }
        const std::size_t start = p.steps.size();
        const NumType a = num_steps(*e.a, p, depth, work);
        if (a == NumType::None) return NumType::None;
        const std::size_t mark = p.steps.size();
        const NumType b = num_steps(*e.b, p, depth + 1, work);
        if (b == NumType::None) return NumType::None;
        const bool numbers = a == NumType::Number && b == NumType::Number;
        const bool truths = a == NumType::Truth && b == NumType::Truth;
        NumOp op = NumOp::Add;
        NumType type = NumType::Truth;
        switch (e.op) {
            case BinOpKind::Add: op = NumOp::Add; type = NumType::Number; break;
            case BinOpKind::Sub: op = NumOp::Sub; type = NumType::Number; break;
            case BinOpKind::Mul: op = NumOp::Mul; type = NumType::Number; break;
            case BinOpKind::Div: op = NumOp::Div; type = NumType::Number; break;
            case BinOpKind::Rem: op = NumOp::Rem; type = NumType::Number; break;
            case BinOpKind::Lt: op = NumOp::Lt; break;
            case BinOpKind::Gt: op = NumOp::Gt; break;
            case BinOpKind::Le: op = NumOp::Le; break;
            case BinOpKind::Ge: op = NumOp::Ge; break;
            case BinOpKind::Eq: op = truths ? NumOp::Same : NumOp::Eq; break;
            case BinOpKind::Ne: op = truths ? NumOp::Differ : NumOp::Ne; break;
            case BinOpKind::And: op = NumOp::And; break;
            case BinOpKind::Or: op = NumOp::Or; break;
        }
        // Arithmetic and orderings take numbers; == and != two of one type; && and || either.
        if (e.op != BinOpKind::And && e.op != BinOpKind::Or && !numbers && !truths)
            return NumType::None;
        if (truths && e.op != BinOpKind::Eq && e.op != BinOpKind::Ne && e.op != BinOpKind::And &&
            e.op != BinOpKind::Or)
            return NumType::None;
        ++work;
        // An operand that is a variable or a constant is taken by the operation itself.
        NumStep step;
        NumFrom from = NumFrom::Stack;
        if (p.steps.size() == mark + 1 &&
            (p.steps[mark].code == kPushSlot || p.steps[mark].code == kPushConst)) {
            step = p.steps[mark];
            from = step.code == kPushSlot ? NumFrom::Slot : NumFrom::Const;
            p.steps.pop_back();
        }
        // A variable as a, with b a variable or a constant, is pushed by the operation too.
        if (from != NumFrom::Stack && mark == start + 1 && p.steps[start].code == kPushSlot) {
            const Slot a_slot = p.steps[start].slot;
            p.steps.pop_back();
            if (from == NumFrom::Slot) step.slot2 = step.slot;
            step.slot = a_slot;
            from = from == NumFrom::Slot ? NumFrom::SlotSlot : NumFrom::SlotConst;
        }
        step.code = num_code(op, from);
        p.steps.push_back(step);
        return type;
    }

    // A call by name of a builtin with a number body of as many numbers as the call gives (a
    // user function of that name, should one appear, stops the program when it runs).
    NumType num_call(const Expr& e, NumProgram& p, int depth, int& work) {
        if (e.a->kind != ExprKind::Ident || e.args.size() > kMaxNumCallArgs) return NumType::None;
        const NumberBody body = number_builtin(e.a->name);
        if (!body.fn || body.arity != e.args.size()) return NumType::None;
        for (std::size_t i = 0; i < e.args.size(); ++i)
            if (num_steps(*e.args[i], p, depth + static_cast<int>(i), work) != NumType::Number)
                return NumType::None;
        ++work;
        auto call = std::make_unique<NumCall>();
        call->name = e.a->name;
        call->argc = body.arity;
        p.steps.push_back({.code = kCallNumber, .call = call.get()});
        p.calls.push_back(std::move(call));
        return NumType::Number;
    }

    // The program of a number expression that is worth one: at least two operators, or one and
    // an in-place read (single operators on variables and constants have nodes of their own);
    // `min_work` 1 takes a single operator too.
    std::optional<NumProgram> num_program(const Expr& e, int min_work = 2) {
        if (e.kind != ExprKind::BinOp) return std::nullopt;
        NumProgram p;
        int work = 0;
        const NumType type = num_steps(e, p, 0, work);
        if (type == NumType::None || work < min_work) return std::nullopt;
        p.steps.push_back({.code = kNumEnd});
        p.truth = type == NumType::Truth;
        return p;
    }

    // Adds the steps of the binds of number expressions from b[at] on, each ending in its store,
    // and gives the position past the last one taken.
    std::size_t bind_steps(const Block& b, std::size_t at, NumProgram& p) {
        for (; at < b.size(); ++at) {
            const Stmt& s = b[at];
            if (s.kind != StmtKind::Bind) break;
            const ExprKind kind = s.value->kind;
            if (kind != ExprKind::BinOp && kind != ExprKind::Number) break;
            const std::size_t mark = p.steps.size();
            int work = 0;
            const NumType type = num_steps(*s.value, p, 0, work);
            if (type == NumType::None) {
                p.steps.resize(mark);
                break;
            }
            p.steps.push_back({.code = type == NumType::Truth ? kStoreTruth : kStoreNumber,
                               .slot = layout_.at(s.name)});
        }
        return at;
    }

    // Two or more consecutive binds of number expressions from b[at] on, as one program
    // (num_program.hpp); null otherwise. Moves `at` past the binds taken.
    NodePtr num_binds(const Block& b, std::size_t& at) {
        NumProgram p;
        const std::size_t end = bind_steps(b, at, p);
        if (end == at) return nullptr;
        // An `if` right after the binds, of a number condition without else-ifs, joins them:
        // the program ends with its condition.
        const Stmt* next = end < b.size() ? &b[end] : nullptr;
        const Expr* test = next && next->kind == StmtKind::Expr && next->value->kind == ExprKind::If &&
                                   next->value->data->elseifs.empty()
                               ? next->value.get()
                               : nullptr;
        int work = 0;
        if (test && num_steps(*test->a, p, 0, work) == NumType::None) return nullptr;
        if (!test && end - at < 2) return nullptr;
        p.steps.push_back({.code = kNumEnd});
        std::vector<NodePtr> binds;
        for (; at < end; ++at) binds.push_back(stmt(b[at]));
        if (!test) return std::make_unique<NumBindsNode>(std::move(p), std::move(binds));
        ++at;
        NodePtr else_body = test->data->else_body ? block(*test->data->else_body) : nullptr;
        return std::make_unique<NumBindsIfNode>(std::move(p), std::move(binds), expr(*test),
                                                block(test->data->body), std::move(else_body));
    }

    // A while loop of a number condition whose body only binds number expressions, two or more
    // (a single bind runs about as fast as a node of its own, and entering a program costs more
    // than a loop of few turns gains), as one program; null otherwise.
    NodePtr num_while(const Expr& e) {
        const Block& body = e.data->body;
        if (body.size() < 2) return nullptr;
        NumProgram p;
        int work = 0;
        if (num_steps(*e.a, p, 0, work) == NumType::None) return nullptr;
        const std::size_t jump = p.steps.size();
        p.steps.push_back({.code = kJumpUnless});
        if (bind_steps(body, 0, p) != body.size()) return nullptr;
        p.steps.push_back({.code = kJumpBack, .slot = 0});
        p.steps[jump].slot = static_cast<std::uint32_t>(p.steps.size());
        p.steps.push_back({.code = kNumEnd});
        std::vector<NodePtr> binds;
        for (const Stmt& s : body) binds.push_back(stmt(s));
        return std::make_unique<NumWhileNode>(std::move(p), std::move(binds), general_while(e));
    }

    [[gnu::noinline]] NodePtr call(const Expr& e) {
        if (e.a->kind == ExprKind::Ident) {
            if (e.args.size() <= kInlineArgs)
                return std::make_unique<CallNameNode>(e.a->name, exprs(e.args));
            return std::make_unique<CallFixedNode>(e.a->name, exprs(e.args));
        }
        if (e.a->kind == ExprKind::Path)
            return std::make_unique<CallFixedNode>(path_sym(e.a->data->segments), exprs(e.args));
        std::vector<NodePtr> args = exprs(e.args);
        return std::make_unique<CallValueNode>(expr(*e.a), std::move(args), callee_first(e));
    }

    // Whether the callee of a call of a function value may be read in place before its arguments
    // are evaluated: it reads only variables of this body, constants and their elements and
    // fields, and no argument binds any of those variables. Such a read has no effect and cannot
    // fail, so it gives what it would give after the arguments.
    bool callee_first(const Expr& call) const {
        std::vector<Slot> reads;
        if (!peek_reads(*call.a, reads)) return false;
        std::vector<Slot> writes;
        for (const ExprPtr& x : call.args) add_writes(*x, layout_, writes);
        for (Slot s : reads)
            if (std::find(writes.begin(), writes.end(), s) != writes.end()) return false;
        return true;
    }

    // The slots an expression read in place (`peekable`) reads; false for any other expression.
    bool peek_reads(const Expr& e, std::vector<Slot>& out) const {
        switch (e.kind) {
            case ExprKind::Ident:
                if (const Slot* s = layout_.find(e.name)) {
                    out.push_back(*s);
                    return true;
                }
                return false;
            case ExprKind::Number:
            case ExprKind::Str:
            case ExprKind::Bool: return true;
            case ExprKind::Index: return peek_reads(*e.a, out) && peek_reads(*e.b, out);
            case ExprKind::MethodCall: return e.args.empty() && peek_reads(*e.a, out);
            case ExprKind::BinOp: return peek_reads(*e.a, out) && peek_reads(*e.b, out);
            // A block of one expression compiles to that expression's node.
            case ExprKind::Do: {
                const Block& body = e.data->body;
                return body.size() == 1 && body[0].kind == StmtKind::Expr &&
                       peek_reads(*body[0].value, out);
            }
            default: return false;
        }
    }

    [[gnu::noinline]] NodePtr if_node(const Expr& e) {
        if (e.data->elseifs.empty() && !e.data->else_body)
            return with_condition(*e.a, [&]<class C>(C cond) -> NodePtr {
                return std::make_unique<IfThenNode<C>>(std::move(cond), block(e.data->body));
            });
        std::vector<IfNode::Branch> branches;
        branches.push_back({expr(*e.a), block(e.data->body)});
        for (const ElseIf& b : e.data->elseifs) branches.push_back({expr(*b.cond), block(b.body)});
        NodePtr else_body = e.data->else_body ? block(*e.data->else_body) : nullptr;
        return std::make_unique<IfNode>(std::move(branches), std::move(else_body));
    }

    SlotPattern pattern(const Pattern& p) {
        SlotPattern out;
        out.kind = p.kind;
        out.boolean = p.boolean;
        out.number = p.number;
        out.text = p.text;
        out.name = p.name;
        if (p.kind == PatternKind::Ident) out.slot = layout_.at(p.name);
        for (const Pattern& sub : p.subs) out.subs.push_back(pattern(sub));
        return out;
    }

    [[gnu::noinline]] NodePtr match(const Expr& e) {
        std::vector<MatchNode::Arm> arms;
        std::vector<Slot> writes;
        for (const MatchArm& arm : e.data->arms) {
            std::vector<Sym> names;
            pattern_names(arm.pattern, names);
            for (Sym n : names) writes.push_back(layout_.at(n));
            add_writes(*arm.body, layout_, writes);
            arms.push_back({pattern(arm.pattern), expr(*arm.body)});
        }
        return std::make_unique<MatchNode>(expr(*e.a), std::move(arms),
                                           unique_sorted(std::move(writes)));
    }

    // The closure takes along every variable of this body that its own body reads.
    [[gnu::noinline]] NodePtr closure(const Expr& e) {
        const Block& body = *e.data->closure_body;
        std::unordered_set<Sym> reads;
        add_reads(body, reads);
        std::vector<std::pair<Slot, Sym>> taken;
        for (Sym name : reads)
            if (const Slot* s = layout_.find(name)) taken.emplace_back(*s, name);
        std::sort(taken.begin(), taken.end());
        std::vector<Sym> names;
        std::vector<Slot> sources;
        for (const auto& [slot, name] : taken) {
            sources.push_back(slot);
            names.push_back(name);
        }
        return std::make_unique<ClosureNode>(e.data->params, e.data->closure_body,
                                             compile_function(names, e.data->params, body),
                                             std::move(sources));
    }

    const Layout& layout_;
};

}  // namespace
}  // namespace nodes

namespace {

// Closures nested hundreds deep are compiled one inside another. When less than this is left of
// the stack, the closure is compiled on a fresh stack of kCompileStack bytes.
constexpr std::size_t kCompileRoom = 256 * 1024;
constexpr std::size_t kCompileStack = 64 * 1024 * 1024;

std::shared_ptr<const FnCode> compile_function_here(const std::vector<Sym>& captures,
                                                    const std::vector<Sym>& params,
                                                    const Block& body) {
    nodes::Layout layout;
    auto code = std::make_shared<FnCode>();
    code->captures = captures;
    for (Sym c : captures) layout.add(c);
    for (Sym p : params) code->param_slots.push_back(layout.add(p));
    code->params_follow = true;
    for (std::size_t i = 0; i < code->param_slots.size(); ++i)
        if (code->param_slots[i] != captures.size() + i) code->params_follow = false;
    code->params_lead = code->params_follow && captures.empty();
    nodes::BoundNames bound{layout};
    nodes::walk_block(body, bound, bound);
    code->body = nodes::Compiler(layout).block(body);
    code->slots = layout.size();
    return code;
}

}  // namespace

std::shared_ptr<const FnCode> compile_function(const std::vector<Sym>& captures,
                                               const std::vector<Sym>& params, const Block& body) {
    if (stack_room_below(kCompileRoom)) [[unlikely]]
        return call_with_stack(kCompileStack,
                               [&] { return compile_function_here(captures, params, body); });
    return compile_function_here(captures, params, body);
}

std::shared_ptr<const FnCode> compile_expression(const Expr& e) {
    nodes::Layout layout;
    auto code = std::make_shared<FnCode>();
    nodes::BoundNames bound{layout};
    nodes::walk_body(e, bound, bound);
    code->body = nodes::Compiler(layout).expr(e);
    code->slots = layout.size();
    return code;
}

}  // namespace zunt
