// Scopes: a shared block of entries, copied on the first write while shared.
#include "runtime/value.hpp"

namespace zunt {

namespace {
// Past this many entries a scope keeps a hash index beside its entries.
constexpr std::size_t kIndexThreshold = 24;

// Blocks are recycled: every call, do block, for iteration and match arm makes a scope, and a
// recycled block keeps the capacity of its entry list, so steady-state evaluation allocates none.
// The free list is a plain constant-initialised thread-local, so taking from it costs no guard.
constexpr std::uint32_t kPoolMax = 256;
thread_local Scope::Data* free_blocks = nullptr;
thread_local std::uint32_t free_count = 0;

Scope::Data* fresh_data() {
    Scope::Data* d = free_blocks;
    if (!d) return new Scope::Data();
    free_blocks = d->next_free;
    --free_count;
    d->refs = 1;
    return d;
}

Scope::Data* acquire(Scope::Data* d) noexcept {
    ++d->refs;
    return d;
}
void release(Scope::Data* d) noexcept {
    if (--d->refs != 0) return;
    // Releasing the values may release other scopes, which return to the pool first.
    d->entries.clear();
    if (d->index) d->index.reset();
    if (free_count < kPoolMax && d->entries.capacity() <= 64) {
        d->next_free = free_blocks;
        free_blocks = d;
        ++free_count;
    } else {
        delete d;
    }
}

// One shared empty block, so that making an empty scope allocates nothing. Its own hold is never
// released.
Scope::Data* empty_data() noexcept {
    static Scope::Data* d = new Scope::Data();
    return d;
}
}  // namespace

std::pair<Sym, Value>* Scope::Data::lookup_indexed(Sym name) noexcept {
    auto it = index->find(name);
    return it == index->end() ? nullptr : &entries[it->second];
}

Scope::Scope() noexcept : d_(acquire(empty_data())) {}
Scope Scope::fresh() {
    return Scope(fresh_data());
}
Scope::Scope(const Scope& o) noexcept : d_(acquire(o.d_)) {}
Scope::Scope(Scope&& o) noexcept : d_(o.d_) {
    o.d_ = acquire(empty_data());
}
Scope& Scope::operator=(const Scope& o) noexcept {
    Data* n = acquire(o.d_);
    release(d_);
    d_ = n;
    return *this;
}
Scope& Scope::operator=(Scope&& o) noexcept {
    std::swap(d_, o.d_);
    return *this;
}
Scope::~Scope() {
    release(d_);
}

void Scope::make_exclusive() {
    if (d_->refs == 1) return;
    Data* copy = fresh_data();
    copy->entries = d_->entries;
    if (d_->index)
        copy->index = std::make_unique<std::unordered_map<Sym, std::uint32_t>>(*d_->index);
    release(d_);
    d_ = copy;
}

Value* Scope::find_mut(Sym name) {
    if (!d_->lookup(name)) return nullptr;
    make_exclusive();
    return &d_->lookup(name)->second;
}

void Scope::set_slow(Sym name, Value v) {
    make_exclusive();
    if (auto* e = d_->lookup(name)) {
        e->second = std::move(v);
        return;
    }
    d_->entries.emplace_back(name, std::move(v));
    if (d_->index) {
        d_->index->emplace(name, static_cast<std::uint32_t>(d_->entries.size() - 1));
    } else if (d_->entries.size() > kIndexThreshold) {
        d_->index = std::make_unique<std::unordered_map<Sym, std::uint32_t>>();
        for (std::uint32_t i = 0; i < d_->entries.size(); ++i)
            d_->index->emplace(d_->entries[i].first, i);
    }
}

void Scope::bind_params(const std::vector<Sym>& names, Value* argv, std::size_t n) {
    if (n == 0) return;
    if (d_->refs != 1 || !d_->entries.empty() || n > kIndexThreshold) {
        for (std::size_t i = 0; i < n; ++i) set(names[i], std::move(argv[i]));
        return;
    }
    auto& entries = d_->entries;
    for (std::size_t i = 0; i < n; ++i) {
        bool repeated = false;
        for (auto& e : entries)
            if (e.first == names[i]) {
                e.second = std::move(argv[i]);
                repeated = true;
                break;
            }
        if (!repeated) entries.emplace_back(names[i], std::move(argv[i]));
    }
}

std::size_t Scope::size() const noexcept {
    return d_->entries.size();
}

const std::vector<std::pair<Sym, Value>>& Scope::entries() const noexcept {
    return d_->entries;
}

}  // namespace zunt
