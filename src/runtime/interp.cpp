#include "runtime/interp.hpp"

#include "runtime/core_bodies.hpp"

#include <cstdio>

namespace zunt {

void PendingBindings::set(Sym name, std::shared_ptr<const Expr> e) {
    if (auto it = index_.find(name); it != index_.end()) {
        entries_[it->second].second = std::move(e);
        return;
    }
    index_.emplace(name, entries_.size());
    entries_.emplace_back(name, std::move(e));
}

const Expr* PendingBindings::find(Sym name) const {
    auto it = index_.find(name);
    return it == index_.end() ? nullptr : entries_[it->second].second.get();
}

std::unique_ptr<Interp> interp_new() {
    auto st = std::make_unique<Interp>();
    // The script audio engine arrives with the sound subsystem; until then there is no output.
    std::fprintf(stderr, "audio init failed (no sound): %s\n", "no default audio output device");
    st->start_time = epoch_now();
    return st;
}

}  // namespace zunt
