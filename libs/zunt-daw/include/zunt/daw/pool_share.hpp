#pragma once
// Lets one costly instrument hand part of a long render to the engine's pool. In an offline batch
// every track renders on one thread at a time, so the whole render takes at least as long as the
// costliest track: an instrument that plays dozens of voices can split them, render one part itself
// and offer the other, which a runner takes between its chunks or an idle pool thread takes (or
// the instrument renders it too where nobody came). The split must not change the sound: an
// instrument that splits gives the same bits as when it does not, whatever thread renders which
// part.

namespace zunt::daw {

// Whether the calling thread renders for the engine's pool and may hand work to it. Off on every
// other thread (the live audio thread, a one-thread render): there a split would only cost.
bool pool_share_allowed();

// Turns sharing on for the calling thread while it lives (a runner of the pool's batch).
class PoolShareScope {
  public:
    PoolShareScope();
    ~PoolShareScope();
    PoolShareScope(const PoolShareScope&) = delete;
    PoolShareScope& operator=(const PoolShareScope&) = delete;

  private:
    bool was_;
};

// Runs the part some render has offered, if any: a runner calls it between chunks, so that the
// costliest track's voices are shared while every thread still has tracks of its own.
void pool_share_help();

namespace detail {
void run_beside(void (*other)(const void*), const void* other_context, void (*own)(const void*),
                const void* own_context);
}

// Runs `other` where an idle thread of the pool or a runner between chunks may take it (more
// than one may run it, one after the other or at once: it must share out its own work) and `own`
// on the calling thread; returns when both are done and no other thread is still in `other`. The
// waiting thread runs nothing but `other` meanwhile, so a render never finds itself inside another
// track's work.
template <typename Other, typename Own>
void run_beside(const Other& other, const Own& own) {
    const auto call = [](const void* f) { (*static_cast<const Other*>(f))(); };
    const auto call_own = [](const void* f) { (*static_cast<const Own*>(f))(); };
    ::zunt::daw::detail::run_beside(call, &other, call_own, &own);
}

}  // namespace zunt::daw
