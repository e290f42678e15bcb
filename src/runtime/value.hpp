#pragma once
// Runtime values. A `Value` is 16 bytes: a kind tag and one word, either the number or the truth
// value itself or a pointer to a reference-counted heap object. The language gives every copy of a
// value deep-copy semantics; we get that without copying by sharing objects that are never changed
// after they are built (texts, Ok/Err boxes, functions, structs, variants), and by copy-on-write
// for lists and for texts that are appended to in place: an object is only changed while it has
// exactly one holder, so no change is ever seen through another variable. Values may nest without
// limit (a list a million levels deep): releasing one frees the deeper levels from a work list and
// its texts are written by a loop, so neither depends on the native stack.
//
// Reference counts are not atomic: values belong to the script thread. Anything that crosses to
// another thread crosses as plain data (numbers, std::string, byte vectors), never as a Value.

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "zunt/common/result.hpp"
#include "zunt/common/symbol.hpp"
#include "parser/ast.hpp"

namespace zunt {

// The inline kinds come first, so that "points to a heap object" is one comparison.
enum class ValueKind : std::uint8_t { Number, Bool, Unit, Str, List, Ok, Err, Fn, Struct, Variant };

class Value;
class Scope;
struct FnCode;
// The names that compiled code captures, one per slot of a function value's `env`; defined with
// the code, so values never need the compiled form's layout.
const std::vector<Sym>& code_capture_names(const FnCode& code) noexcept;

// Header of every heap object a Value can point to.
struct HeapObj {
    std::uint32_t refs = 1;
};

struct StrObj : HeapObj {
    std::string text;
};
struct ListObj : HeapObj {
    std::vector<Value> items;
};
struct BoxObj;      // Ok / Err
struct FnObj;       // closure or function taken as a value
struct StructObj;   // instance of a form
struct VariantObj;  // variant of a choose

class Value {
  public:
    Value() noexcept : kind_(ValueKind::Unit) { word_.obj = nullptr; }
    Value(const Value& o) noexcept : kind_(o.kind_), word_(o.word_) {
        if (o.is_heap()) ++word_.obj->refs;
    }
    Value(Value&& o) noexcept : kind_(o.kind_), word_(o.word_) {
        o.kind_ = ValueKind::Unit;
        o.word_.obj = nullptr;
    }
    // Both assignments take what they need from `o` before releasing the old value: `o` may live
    // inside the old value (v = v.inner()), or be the same value.
    Value& operator=(const Value& o) noexcept {
        ValueKind k = o.kind_;
        auto w = o.word_;
        if (o.is_heap()) ++w.obj->refs;
        release();
        kind_ = k;
        word_ = w;
        return *this;
    }
    Value& operator=(Value&& o) noexcept {
        if (this == &o) return *this;
        ValueKind k = o.kind_;
        auto w = o.word_;
        o.kind_ = ValueKind::Unit;
        o.word_.obj = nullptr;
        release();
        kind_ = k;
        word_ = w;
        return *this;
    }
    ~Value() { release(); }
    void swap(Value& o) noexcept {
        std::swap(kind_, o.kind_);
        std::swap(word_, o.word_);
    }

    static Value number(double x) noexcept {
        Value v;
        v.kind_ = ValueKind::Number;
        v.word_.num = x;
        return v;
    }
    static Value boolean(bool b) noexcept {
        Value v;
        v.kind_ = ValueKind::Bool;
        v.word_.bits = b ? 1 : 0;  // the whole word: a byte store then a word load would stall
        return v;
    }
    static Value unit() noexcept { return Value(); }
    // What a variable slot of a running body holds before anything is bound to it. Reads of such
    // a slot go on to the names outside; scripts never see it.
    static Value unbound() noexcept {
        Value v;
        v.word_.bits = 1;
        return v;
    }
    static Value str(std::string text);
    static Value str(std::string_view text) { return str(std::string(text)); }
    static Value str(const char* text) { return str(std::string(text)); }
    static Value list(std::vector<Value> items);
    static Value ok(Value inner);
    static Value err(Value inner);
    // A function value from compiled code: `env` holds one value per captured name of the code.
    static Value fn(std::vector<Sym> params, BlockPtr body, std::shared_ptr<const FnCode> code,
                    std::vector<Value> env);
    static Value make_struct(Sym name, std::vector<std::pair<Sym, Value>> fields);
    // A record of the fields `names` with the values in `values` (moved out), one per name.
    static Value make_struct(Sym name, const std::vector<Sym>& names, Value* values);
    // A record of the fields `names`, each holding Unit, for its maker to fill in place (a
    // constructor's arguments evaluated straight into it): `fields` is set to its fields, which
    // nothing else sees while the maker alone holds the value.
    static Value make_struct_to_fill(Sym name, const std::vector<Sym>& names,
                                     std::pair<Sym, Value>*& fields);
    static Value make_variant(Sym enum_name, Sym variant, std::vector<Value> payload);

    ValueKind kind() const noexcept { return kind_; }
    bool is(ValueKind k) const noexcept { return kind_ == k; }
    bool is_number() const noexcept { return kind_ == ValueKind::Number; }
    bool is_str() const noexcept { return kind_ == ValueKind::Str; }
    bool is_list() const noexcept { return kind_ == ValueKind::List; }
    bool is_unbound() const noexcept { return kind_ == ValueKind::Unit && word_.bits == 1; }

    // Accessors; the kind must match.
    double as_number() const noexcept { return word_.num; }
    bool as_bool() const noexcept { return word_.bits != 0; }
    const std::string& as_str() const noexcept { return static_cast<StrObj*>(word_.obj)->text; }
    const std::vector<Value>& as_list() const noexcept {
        return static_cast<ListObj*>(word_.obj)->items;
    }
    const Value& inner() const noexcept;  // Ok / Err
    const FnObj& as_fn() const noexcept { return *reinterpret_cast<const FnObj*>(word_.obj); }
    const StructObj& as_struct() const noexcept {
        return *reinterpret_cast<const StructObj*>(word_.obj);
    }
    const VariantObj& as_variant() const noexcept {
        return *reinterpret_cast<const VariantObj*>(word_.obj);
    }

    // Replaces the value with a number or a truth value.
    void set_number(double x) noexcept {
        release();
        kind_ = ValueKind::Number;
        word_.num = x;
    }
    void set_bool(bool b) noexcept {
        release();
        kind_ = ValueKind::Bool;
        word_.bits = b ? 1 : 0;
    }

    // The list's items for changing in place: the list is first copied when shared.
    std::vector<Value>& list_mut() {
        auto* o = static_cast<ListObj*>(word_.obj);
        if (o->refs > 1) [[unlikely]]
            return list_copy();
        return o->items;
    }
    // The text for appending in place: copied first when shared.
    std::string& str_mut();
    // Number of holders of the heap object (1 for inline kinds); for tests and in-place checks.
    std::uint32_t holders() const noexcept { return is_heap() ? word_.obj->refs : 1; }

  private:
    bool is_heap() const noexcept { return kind_ >= ValueKind::Str; }
    void release() noexcept {
        if (is_heap() && --word_.obj->refs == 0) destroy();
    }
    void destroy() noexcept;
    std::vector<Value>& list_copy();  // list_mut of a shared list

    ValueKind kind_;
    union {
        double num;
        std::uint64_t bits;  // Bool: 0 or 1
        HeapObj* obj;
    } word_;
};

static_assert(sizeof(Value) == 16);

// Variable environment: a map from name to value with the semantics of a value (copying a scope
// copies its entries). Copies are O(1): entries live in a shared block that is copied on the first
// write while shared. Small scopes are searched linearly; large ones (globals) get a hash index.
class Scope {
  public:
    struct Data;  // the shared block of entries

    Scope() noexcept;
    // An empty scope with a block of its own (from the pool), ready to be filled in place.
    static Scope fresh();
    Scope(const Scope& o) noexcept;
    Scope(Scope&& o) noexcept;
    Scope& operator=(const Scope& o) noexcept;
    Scope& operator=(Scope&& o) noexcept;
    ~Scope();

    const Value* find(Sym name) const noexcept;
    // The entry for changing in place (the block is made exclusive first), or null.
    Value* find_mut(Sym name);
    // Inserts or replaces.
    void set(Sym name, Value v);
    // Binds names[i] to argv[i] (moved) for i < n in a scope that is still empty; a name given
    // twice keeps its later value. The call path's fast way to build a function's scope.
    void bind_params(const std::vector<Sym>& names, Value* argv, std::size_t n);
    std::size_t size() const noexcept;
    bool empty() const noexcept { return size() == 0; }
    // Entries in insertion order of first appearance (nothing in the language depends on order).
    const std::vector<std::pair<Sym, Value>>& entries() const noexcept;

  private:
    explicit Scope(Data* d) noexcept : d_(d) {}
    void make_exclusive();
    void set_slow(Sym name, Value v);
    Data* d_;
};

struct BoxObj : HeapObj {
    Value inner;
};
struct FnObj : HeapObj {
    std::vector<Sym> params;
    BlockPtr body;
    std::shared_ptr<const FnCode> code;  // the compiled body (absent only without a body)
    std::vector<Value> env;  // captured values, one per captured name of `code` (unbound: none)
};
// A record's fields live in the same block, right after the object: a record is one allocation.
struct StructObj : HeapObj {
    using Field = std::pair<Sym, Value>;
    static const std::size_t kFieldsAt;  // where the fields start, past the object, aligned

    Sym name = 0;
    std::uint32_t count = 0;  // number of fields

    std::span<const Field> fields() const noexcept;
    std::span<Field> fields() noexcept;
};

inline constexpr std::size_t StructObj::kFieldsAt =
    (sizeof(StructObj) + alignof(Field) - 1) / alignof(Field) * alignof(Field);

inline std::span<const StructObj::Field> StructObj::fields() const noexcept {
    return {reinterpret_cast<const Field*>(reinterpret_cast<const char*>(this) + kFieldsAt), count};
}
inline std::span<StructObj::Field> StructObj::fields() noexcept {
    return {reinterpret_cast<Field*>(reinterpret_cast<char*>(this) + kFieldsAt), count};
}
struct VariantObj : HeapObj {
    Sym enum_name = 0;
    Sym variant = 0;
    std::vector<Value> payload;
};

inline const Value& Value::inner() const noexcept {
    return reinterpret_cast<const BoxObj*>(word_.obj)->inner;
}

// The non-local outcome of an evaluation.
enum class SignalKind : std::uint8_t { None, Runtime, Return, Break };

// A value, or a signal. Runtime carries its message as a Str in `value`; Return carries the
// returned value; Break carries nothing. Kept small and allocation-free for Return and Break.
struct EvalResult {
    Value value;
    SignalKind signal = SignalKind::None;

    EvalResult() = default;
    EvalResult(Value v) noexcept : value(std::move(v)) {}  // NOLINT: a value is a result
    static EvalResult runtime(std::string message) {
        EvalResult r(Value::str(std::move(message)));
        r.signal = SignalKind::Runtime;
        return r;
    }
    static EvalResult ret(Value v) noexcept {
        EvalResult r(std::move(v));
        r.signal = SignalKind::Return;
        return r;
    }
    static EvalResult brk() noexcept {
        EvalResult r;
        r.signal = SignalKind::Break;
        return r;
    }
    bool ok() const noexcept { return signal == SignalKind::None; }
    bool is_signal() const noexcept { return signal != SignalKind::None; }
    const std::string& message() const noexcept { return value.as_str(); }  // Runtime only
};

// A user function as stored in the function table.
struct FnDecl {
    Sym name = 0;  // own name, without module prefix
    std::vector<Sym> params;
    BlockPtr body;
    bool is_async = false;
    mutable std::shared_ptr<const FnCode> code;  // compiled on the first call
};

// ---- scope internals, inline for the evaluator's hot path ----

struct Scope::Data {
    std::uint32_t refs = 1;
    Data* next_free = nullptr;  // link in the free list while recycled
    std::vector<std::pair<Sym, Value>> entries;
    // Built once entries exceed the linear-search threshold (scope.cpp).
    std::unique_ptr<std::unordered_map<Sym, std::uint32_t>> index;

    std::pair<Sym, Value>* lookup(Sym name) noexcept {
        if (index) return lookup_indexed(name);
        for (auto& e : entries)
            if (e.first == name) return &e;
        return nullptr;
    }
    std::pair<Sym, Value>* lookup_indexed(Sym name) noexcept;
};

inline const Value* Scope::find(Sym name) const noexcept {
    auto* e = d_->lookup(name);
    return e ? &e->second : nullptr;
}

inline void Scope::set(Sym name, Value v) {
    if (d_->refs == 1 && !d_->index) {
        for (auto& e : d_->entries)
            if (e.first == name) {
                e.second = std::move(v);
                return;
            }
    }
    set_slow(name, std::move(v));
}

// How many chunks the value heap has taken from the allocator so far, on all threads. What a
// thread carved and released is handed on when it ends, so threads that come and go do not add
// chunks of their own.
std::size_t value_chunks_made() noexcept;

// ---- text forms, truthiness, equality, conversions ----

void value_display(const Value& v, std::string& out);
void value_debug(const Value& v, std::string& out);
std::string display_string(const Value& v);
std::string debug_string(const Value& v);
std::string signal_debug(const EvalResult& r);

bool is_truthy_slow(const Value& v) noexcept;
inline bool is_truthy(const Value& v) noexcept {
    return v.is(ValueKind::Bool) ? v.as_bool() : is_truthy_slow(v);
}
bool values_equal(const Value& a, const Value& b) noexcept;

// A value as a number: text is parsed; other kinds fail with "expected number, got {}".
Result<double> value_to_number(const Value& v);
// A text parsed as `value_to_number` parses a Str: whole, without trimming; nothing when it
// does not parse.
std::optional<double> parse_number_text(std::string_view s);
// A value as an unsigned count: negative and NaN give 0, failures 999999.
std::uint64_t value_to_count(const Value& v);
// A float truncated toward zero into an unsigned position: negative and NaN give 0, beyond the
// range the largest position.
inline std::uint64_t float_to_position(double x) noexcept {
    if (std::isnan(x) || x <= 0) return 0;
    if (x >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(x);
}

std::vector<std::string> values_to_strings(const std::vector<Value>& values);
std::vector<std::uint8_t> values_to_bytes(const std::vector<Value>& values);
std::vector<Value> strings_to_values(const std::vector<std::string>& texts);
Value value_list(std::vector<Value> values);
Value f32_iter_to_list(const std::vector<float>& xs);
std::vector<Value> split_to_values(const std::vector<std::string_view>& pieces);
std::vector<std::pair<Sym, Value>> bind_params_to_args(const std::vector<Sym>& names,
                                                       const std::vector<Value>& values);

// Method calls on values (text and list operations, field reads, Ok/Err unwrapping, variant tag).
EvalResult call_method(Value receiver, Sym method, std::vector<Value> args);
// Whether `method` is a name of the length method, which on a list counts its items and on a
// text its bytes (a record's field of that name comes first).
bool is_len_method(Sym method);
// The length that method gives on a list or a text; -1 for any other value.
inline double value_length(const Value& v) noexcept {
    if (v.is_list()) return static_cast<double>(v.as_list().size());
    if (v.is_str()) return static_cast<double>(v.as_str().size());
    return -1;
}

}  // namespace zunt
