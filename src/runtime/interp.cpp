/*
 * Stores the pending bindings as a vector in order of first registration, with a map from name to
 * vector position, and builds the state of a run.
 */
#include "runtime/interp.hpp"

#include "runtime/builtins.hpp"
#include "runtime/core_bodies.hpp"

namespace zunt {

void PendingBindings::set(Sym name, std::shared_ptr<const Expr> e) {
    if (auto it = index_.find(name); it != index_.end()) {
        entries_[it->second].second = std::move(e);
        return;
    }
    // The size is read before the append, so it is the new entry's position.
    index_.emplace(name, entries_.size());
    entries_.emplace_back(name, std::move(e));
}

const Expr* PendingBindings::find(Sym name) const {
    auto it = index_.find(name);
    return it == index_.end() ? nullptr : entries_[it->second].second.get();
}

std::unique_ptr<Interp> interp_new() {
    auto st = std::make_unique<Interp>();
    if (auto start = builtin_table().run_start) start(*st);
    st->start_time = epoch_now();
    return st;
}

}  // namespace zunt
