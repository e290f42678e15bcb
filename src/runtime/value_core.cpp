// Construction, release and copy-on-write of values.
#include "runtime/value.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "runtime/code.hpp"

namespace zunt {

Value Value::str(std::string text) {
    auto* o = new StrObj();
    o->text = std::move(text);
    Value v;
    v.kind_ = ValueKind::Str;
    v.word_.obj = o;
    return v;
}

Value Value::list(std::vector<Value> items) {
    auto* o = new ListObj();
    o->items = std::move(items);
    Value v;
    v.kind_ = ValueKind::List;
    v.word_.obj = o;
    return v;
}

Value Value::ok(Value inner) {
    auto* o = new BoxObj();
    o->inner = std::move(inner);
    Value v;
    v.kind_ = ValueKind::Ok;
    v.word_.obj = o;
    return v;
}

Value Value::err(Value inner) {
    auto* o = new BoxObj();
    o->inner = std::move(inner);
    Value v;
    v.kind_ = ValueKind::Err;
    v.word_.obj = o;
    return v;
}

Value Value::fn(std::vector<Sym> params, BlockPtr body, Scope captured) {
    std::shared_ptr<const FnCode> code;
    std::vector<Value> env;
    if (body) {
        std::vector<Sym> names;
        for (const auto& [name, value] : captured.entries()) {
            names.push_back(name);
            env.push_back(value);
        }
        code = compile_function(names, params, *body);
    }
    return fn(std::move(params), std::move(body), std::move(code), std::move(env));
}

Value Value::fn(std::vector<Sym> params, BlockPtr body, std::shared_ptr<const FnCode> code,
                std::vector<Value> env) {
    auto* o = new FnObj();
    o->params = std::move(params);
    o->body = std::move(body);
    o->code = std::move(code);
    o->env = std::move(env);
    Value v;
    v.kind_ = ValueKind::Fn;
    v.word_.obj = o;
    return v;
}

Value Value::make_struct(Sym name, std::vector<std::pair<Sym, Value>> fields) {
    auto* o = new StructObj();
    o->name = name;
    o->fields = std::move(fields);
    Value v;
    v.kind_ = ValueKind::Struct;
    v.word_.obj = o;
    return v;
}

Value Value::make_variant(Sym enum_name, Sym variant, std::vector<Value> payload) {
    auto* o = new VariantObj();
    o->enum_name = enum_name;
    o->variant = variant;
    o->payload = std::move(payload);
    Value v;
    v.kind_ = ValueKind::Variant;
    v.word_.obj = o;
    return v;
}

namespace {

// Objects nested deeper than this below the value being released are not freed by recursion but
// from a work list: a list nested a million levels deep, or a chain of closures each holding the
// previous one, would otherwise run the native stack out. Shallow values never touch the list,
// and releasing them costs a counter.
constexpr std::uint32_t kDirectDepth = 16;

// An object whose last holder is gone, waiting to be freed.
struct Doomed {
    ValueKind kind;
    HeapObj* obj;
};

// Objects waiting to be freed: plain storage, so that the thread-local needs no initialisation
// check and no destructor. Its buffer lives only while a deep release runs.
struct ReleaseQueue {
    Doomed* items = nullptr;
    std::size_t size = 0;
    std::size_t capacity = 0;
    bool draining = false;  // a release is freeing the queued objects
};

// How many more releases may run inside each other on this thread before objects are queued.
constinit thread_local std::uint32_t release_room = kDirectDepth;
constinit thread_local ReleaseQueue release_queue;

// Destroys the object, whose members may release what they hold with `room` less one, then puts
// `room` back before freeing the memory, so that this last call ends the release.
template <typename T>
[[gnu::always_inline]] inline void free_as(HeapObj* obj, std::uint32_t room) noexcept {
    T* o = static_cast<T*>(obj);
    o->~T();
    release_room = room;
    ::operator delete(o, sizeof(T));
}

[[gnu::always_inline]] inline void free_object(ValueKind kind, HeapObj* obj,
                                               std::uint32_t room) noexcept {
    switch (kind) {
        case ValueKind::Str: free_as<StrObj>(obj, room); break;
        case ValueKind::List: free_as<ListObj>(obj, room); break;
        case ValueKind::Ok:
        case ValueKind::Err: free_as<BoxObj>(obj, room); break;
        case ValueKind::Fn: free_as<FnObj>(obj, room); break;
        case ValueKind::Struct: free_as<StructObj>(obj, room); break;
        case ValueKind::Variant: free_as<VariantObj>(obj, room); break;
        default: release_room = room; break;
    }
}

// Queues the object. The first release to get here then frees the queued objects one after
// another, while the releases that freeing them starts, all out of room, only add to the queue.
[[gnu::noinline]] void free_through_queue(ValueKind kind, HeapObj* obj) noexcept {
    ReleaseQueue& q = release_queue;
    if (q.size == q.capacity) {
        std::size_t capacity = q.capacity ? q.capacity * 2 : 64;
        void* grown = std::realloc(q.items, capacity * sizeof(Doomed));
        if (!grown) std::abort();  // out of memory while freeing
        q.items = static_cast<Doomed*>(grown);
        q.capacity = capacity;
    }
    q.items[q.size++] = {kind, obj};
    if (q.draining) return;
    q.draining = true;
    while (q.size != 0) {
        Doomed d = q.items[--q.size];
        free_object(d.kind, d.obj, 0);
    }
    std::free(q.items);
    q = ReleaseQueue{};
}

}  // namespace

void Value::destroy() noexcept {
    const ValueKind kind = kind_;
    HeapObj* obj = word_.obj;
    // Texts hold no values: nothing below them to release.
    if (kind == ValueKind::Str) {
        delete static_cast<StrObj*>(obj);
        return;
    }
    const std::uint32_t room = release_room;
    if (room == 0) [[unlikely]] {
        free_through_queue(kind, obj);
        return;
    }
    release_room = room - 1;
    free_object(kind, obj, room);
}

std::vector<Value>& Value::list_mut() {
    auto* o = static_cast<ListObj*>(word_.obj);
    if (o->refs > 1) {
        auto* copy = new ListObj();
        copy->items = o->items;
        --o->refs;
        word_.obj = copy;
        o = copy;
    }
    return o->items;
}

std::string& Value::str_mut() {
    auto* o = static_cast<StrObj*>(word_.obj);
    if (o->refs > 1) {
        auto* copy = new StrObj();
        copy->text = o->text;
        --o->refs;
        word_.obj = copy;
        o = copy;
    }
    return o->text;
}

}  // namespace zunt
