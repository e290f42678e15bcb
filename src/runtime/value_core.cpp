// Construction, release and copy-on-write of values.
#include "runtime/value.hpp"

#include <cstddef>
#include <cstdint>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>

#include "runtime/heap_pages.hpp"


namespace zunt {

namespace {

// Heap objects of values are made and released in great numbers, mostly of a few sizes up to a
// hundred bytes. Each thread carves such blocks out of chunks of its own, with no header per
// block, and keeps the blocks released, by size class of 8 bytes, to hand them out again. A block
// keeps its class for good: memory that once held values of a size serves values of that size
// (the C library, whose heap is kept from shrinking at start-up, would hold it as well). Larger
// objects go to the allocator. Under the address sanitizer every object does, so that use after
// release is still caught.
constexpr std::size_t kPoolGrain = 8;
constexpr std::size_t kPoolClasses = 16;      // blocks of up to 128 bytes
constexpr std::size_t kChunkBytes = 64 << 10;  // what a thread carves blocks from

struct FreeBlock {
    FreeBlock* next;
};

// A chunk's first bytes link it to the thread's previous chunk, so that every chunk stays
// reachable.
struct Chunk {
    Chunk* next;
};

struct ObjPool {
    FreeBlock* free[kPoolClasses] = {};
    char* carve = nullptr;  // the unused end of the current chunk
    std::size_t left = 0;   // its size
    Chunk* chunks = nullptr;
};

// Plain storage, so that the thread-local needs no initialisation check and no destructor.
constinit thread_local ObjPool obj_pool;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif

constexpr std::size_t pool_class(std::size_t bytes) {
    return (bytes + kPoolGrain - 1) / kPoolGrain - 1;
}

// What threads that ended left behind: their chunks and their released blocks, adopted by the
// next thread that runs out of its own. Threads come and go with connections and jobs, so without
// this every one of them would strand what it carved and released.
struct Orphans {
    std::mutex lock;
    ObjPool pool;
    bool any = false;  // read under the lock only
};

std::atomic<std::size_t> chunks_made{0};

Orphans& orphans() {
    static Orphans* o = new Orphans;  // never destroyed: threads may end after static destruction
    return *o;
}

// Moves every chunk and released block of `from` into `to`, leaving `from` empty; the unused end
// of `from`'s current chunk is dropped (at most one chunk's worth per ended thread).
void splice_pool(ObjPool& from, ObjPool& to) noexcept {
    for (std::size_t c = 0; c < kPoolClasses; ++c) {
        FreeBlock* head = from.free[c];
        if (head == nullptr) continue;
        FreeBlock* tail = head;
        while (tail->next != nullptr) tail = tail->next;
        tail->next = to.free[c];
        to.free[c] = head;
        from.free[c] = nullptr;
    }
    if (Chunk* head = from.chunks) {
        Chunk* tail = head;
        while (tail->next != nullptr) tail = tail->next;
        tail->next = to.chunks;
        to.chunks = head;
    }
    from.chunks = nullptr;
    from.carve = nullptr;
    from.left = 0;
}

// Hands the thread's pool to the orphans when the thread ends. Made when a thread first runs out
// of blocks, off the hot path; values never cross threads, so a thread that releases blocks has
// made some.
struct PoolExit {
    ~PoolExit() {
        Orphans& o = orphans();
        std::lock_guard hold(o.lock);
        splice_pool(obj_pool, o.pool);
        o.any = true;
    }
};

[[gnu::noinline]] void pool_watch_exit() noexcept {
    static thread_local PoolExit on_exit;
    (void)on_exit;
}

// Takes over what ended threads left, if anything.
bool pool_adopt() noexcept {
    Orphans& o = orphans();
    std::lock_guard hold(o.lock);
    if (!o.any) return false;
    splice_pool(o.pool, obj_pool);
    o.any = false;
    return true;
}

// A new block of `bytes` (a class's size): from what ended threads left, else from the current
// chunk, else from a new chunk from the allocator, the heap's growth followed for huge pages
// (heap_pages.hpp).
[[gnu::noinline]] void* pool_fresh(std::size_t bytes) {
    ObjPool& pool = obj_pool;
    if (pool.left < bytes) {
        pool_watch_exit();
        if (pool_adopt()) {
            const std::size_t c = bytes / kPoolGrain - 1;
            if (FreeBlock* b = pool.free[c]) {
                pool.free[c] = b->next;
                return b;
            }
        }
    }
    if (pool.left < bytes) {
        auto* chunk = static_cast<Chunk*>(::operator new(kChunkBytes));
        heap_pages_follow();
        chunks_made.fetch_add(1, std::memory_order_relaxed);
        chunk->next = pool.chunks;
        pool.chunks = chunk;
        constexpr std::size_t kHead = (sizeof(Chunk) + 15) / 16 * 16;
        pool.carve = reinterpret_cast<char*>(chunk) + kHead;
        pool.left = kChunkBytes - kHead;
    }
    void* p = pool.carve;
    pool.carve += bytes;
    pool.left -= bytes;
    return p;
}

// A block for an object of `bytes`, from its class's free list when it has one.
[[gnu::always_inline]] inline void* pool_alloc(std::size_t bytes) {
    const std::size_t c = pool_class(bytes);
    if (!kPooled || c >= kPoolClasses) return ::operator new(bytes);
    if (FreeBlock* b = obj_pool.free[c]) {
        obj_pool.free[c] = b->next;
        return b;
    }
    return pool_fresh((c + 1) * kPoolGrain);
}

// Keeps the block of a destroyed object of `bytes` for its class, or returns a large one.
[[gnu::always_inline]] inline void pool_free(void* p, std::size_t bytes) noexcept {
    const std::size_t c = pool_class(bytes);
    if (!kPooled || c >= kPoolClasses) {
        ::operator delete(p, bytes);
        return;
    }
    auto* b = static_cast<FreeBlock*>(p);
    b->next = obj_pool.free[c];
    obj_pool.free[c] = b;
}

template <typename T>
T* make_obj() {
    static_assert(pool_class(sizeof(T)) < kPoolClasses, "value object too large for the pool");
    return new (pool_alloc(sizeof(T))) T();
}

template <typename T>
void drop_obj(T* o) noexcept {
    o->~T();
    pool_free(o, sizeof(T));
}

std::size_t struct_bytes(std::uint32_t count) {
    return StructObj::kFieldsAt + count * sizeof(StructObj::Field);
}

// A record with room for `count` fields, not yet made.
StructObj* new_struct(Sym name, std::size_t count) {
    auto* o = new (pool_alloc(struct_bytes(static_cast<std::uint32_t>(count)))) StructObj();
    o->name = name;
    return o;
}

}  // namespace

std::size_t value_chunks_made() noexcept {
    return chunks_made.load(std::memory_order_relaxed);
}

Value Value::str(std::string text) {
    auto* o = make_obj<StrObj>();
    o->text = std::move(text);
    Value v;
    v.kind_ = ValueKind::Str;
    v.word_.obj = o;
    return v;
}

Value Value::list(std::vector<Value> items) {
    auto* o = make_obj<ListObj>();
    o->items = std::move(items);
    Value v;
    v.kind_ = ValueKind::List;
    v.word_.obj = o;
    return v;
}

Value Value::ok(Value inner) {
    auto* o = make_obj<BoxObj>();
    o->inner = std::move(inner);
    Value v;
    v.kind_ = ValueKind::Ok;
    v.word_.obj = o;
    return v;
}

Value Value::err(Value inner) {
    auto* o = make_obj<BoxObj>();
    o->inner = std::move(inner);
    Value v;
    v.kind_ = ValueKind::Err;
    v.word_.obj = o;
    return v;
}

Value Value::fn(std::vector<Sym> params, BlockPtr body, std::shared_ptr<const FnCode> code,
                std::vector<Value> env) {
    auto* o = make_obj<FnObj>();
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
    StructObj* o = new_struct(name, fields.size());
    auto* at = o->fields().data();
    for (auto& field : fields) new (&at[o->count++]) StructObj::Field(std::move(field));
    Value v;
    v.kind_ = ValueKind::Struct;
    v.word_.obj = o;
    return v;
}

Value Value::make_struct(Sym name, const std::vector<Sym>& names, Value* values) {
    const std::size_t n = names.size();
    StructObj* o = new_struct(name, n);
    auto* at = o->fields().data();
    for (std::size_t i = 0; i < n; ++i) new (&at[i]) StructObj::Field(names[i], std::move(values[i]));
    o->count = static_cast<std::uint32_t>(n);
    Value v;
    v.kind_ = ValueKind::Struct;
    v.word_.obj = o;
    return v;
}

Value Value::make_struct_to_fill(Sym name, const std::vector<Sym>& names,
                                 std::pair<Sym, Value>*& fields) {
    const std::size_t n = names.size();
    StructObj* o = new_struct(name, n);
    auto* at = o->fields().data();
    for (std::size_t i = 0; i < n; ++i) new (&at[i]) StructObj::Field(names[i], Value());
    o->count = static_cast<std::uint32_t>(n);
    fields = at;
    Value v;
    v.kind_ = ValueKind::Struct;
    v.word_.obj = o;
    return v;
}

Value Value::make_variant(Sym enum_name, Sym variant, std::vector<Value> payload) {
    auto* o = make_obj<VariantObj>();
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
    pool_free(o, sizeof(T));
}

// A record's fields are destroyed by hand: they are no member of the object.
inline void free_struct(HeapObj* obj, std::uint32_t room) noexcept {
    auto* o = static_cast<StructObj*>(obj);
    const std::uint32_t count = o->count;
    for (StructObj::Field& field : o->fields()) std::destroy_at(&field);
    o->~StructObj();
    release_room = room;
    pool_free(o, struct_bytes(count));
}

[[gnu::always_inline]] inline void free_object(ValueKind kind, HeapObj* obj,
                                               std::uint32_t room) noexcept {
    switch (kind) {
        case ValueKind::Str: free_as<StrObj>(obj, room); break;
        case ValueKind::List: free_as<ListObj>(obj, room); break;
        case ValueKind::Ok:
        case ValueKind::Err: free_as<BoxObj>(obj, room); break;
        case ValueKind::Fn: free_as<FnObj>(obj, room); break;
        case ValueKind::Struct: free_struct(obj, room); break;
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
        drop_obj(static_cast<StrObj*>(obj));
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

std::vector<Value>& Value::list_copy() {
    auto* o = static_cast<ListObj*>(word_.obj);
    auto* copy = make_obj<ListObj>();
    copy->items = o->items;
    --o->refs;
    word_.obj = copy;
    return copy->items;
}

std::string& Value::str_mut() {
    auto* o = static_cast<StrObj*>(word_.obj);
    if (o->refs > 1) {
        auto* copy = make_obj<StrObj>();
        copy->text = o->text;
        --o->refs;
        word_.obj = copy;
        o = copy;
    }
    return o->text;
}

}  // namespace zunt
