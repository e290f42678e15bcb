#pragma once
// The table of user functions (fn items and script-loaded functions), keyed by interned name.
//
// Calls by name are the hottest path of the evaluator, so the table is built for them: every
// change bumps a version that call sites compare to reuse their last lookup, and a call runs the
// function through a plain pointer instead of holding a counted reference. That is safe because a
// function replaced or removed while it may still be running (a script reloading itself) is not
// freed at once: it is retired, and freed once no frame of the call stack runs a function of
// that name any more.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "zunt/common/symbol.hpp"
#include "runtime/value.hpp"

namespace zunt {

class FunctionTable {
  public:
    using Ptr = std::shared_ptr<const FnDecl>;

    const FnDecl* get(Sym name) const {
        auto it = map_.find(name);
        return it == map_.end() ? nullptr : it->second.get();
    }
    bool contains(Sym name) const { return map_.contains(name); }
    std::size_t size() const { return map_.size(); }
    const std::unordered_map<Sym, Ptr>& entries() const { return map_; }
    std::uint64_t version() const { return version_; }

    // Adds or replaces.
    void set(Sym name, Ptr fn) {
        auto [it, added] = map_.try_emplace(name);
        if (!added) retire(name, std::move(it->second));
        it->second = std::move(fn);
        ++version_;
    }
    void erase(Sym name) {
        auto it = map_.find(name);
        if (it == map_.end()) return;
        retire(name, std::move(it->second));
        map_.erase(it);
        ++version_;
    }

    bool has_retired() const { return !retired_.empty(); }
    // Frees the retired functions whose names no frame of `call_stack` runs.
    void collect(const std::vector<Sym>& call_stack);

  private:
    void retire(Sym name, Ptr fn) { retired_.emplace_back(name, std::move(fn)); }

    std::unordered_map<Sym, Ptr> map_;
    std::vector<std::pair<Sym, Ptr>> retired_;  // replaced while possibly running
    std::uint64_t version_ = 1;  // 0 is never a version: call-site caches start there
};

}  // namespace zunt
