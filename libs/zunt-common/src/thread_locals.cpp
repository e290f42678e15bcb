#include "zunt/common/thread_locals.hpp"

#include <link.h>

#include <cstddef>
#include <cstdlib>

namespace zunt {

namespace {

#if defined(__GLIBC__) && defined(__x86_64__)

// The argument of the x86-64 ABI's __tls_get_addr: a module's number and an offset in its block.
struct TlsIndex {
    unsigned long module;
    unsigned long offset;
};

// Libraries with thread-local data this thread has no block of yet, at most as many as fit.
struct Missing {
    static constexpr std::size_t kMost = 32;
    TlsIndex index[kMost];
    std::size_t bytes[kMost];  // what glibc allocates for the block
    std::size_t count = 0;
};

int note_missing(dl_phdr_info* info, std::size_t size, void* data) {
    auto& missing = *static_cast<Missing*>(data);
    // A block in the static area, given with the thread's stack, has its address here already.
    if (size < offsetof(dl_phdr_info, dlpi_tls_data) + sizeof info->dlpi_tls_data ||
        info->dlpi_tls_modid == 0 || info->dlpi_tls_data != nullptr)
        return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& h = info->dlpi_phdr[i];
        if (h.p_type != PT_TLS || missing.count == Missing::kMost) continue;
        // glibc takes the block from malloc, with room to align it when malloc's alignment is
        // not enough.
        const bool aligned = h.p_align <= alignof(std::max_align_t);
        missing.index[missing.count] = {info->dlpi_tls_modid, 0};
        missing.bytes[missing.count] = h.p_memsz + (aligned ? 0 : h.p_align);
        ++missing.count;
    }
    return 0;
}

#endif

}  // namespace

#if defined(__GLIBC__) && defined(__x86_64__)
extern "C" void* __tls_get_addr(TlsIndex* index);

bool prepare_thread_locals() noexcept {
    Missing missing;
    dl_iterate_phdr(note_missing, &missing);
    void* probes[Missing::kMost] = {};
    bool all = true;
    for (std::size_t i = 0; i < missing.count && all; ++i)
        all = (probes[i] = std::malloc(missing.bytes[i])) != nullptr;
    for (std::size_t i = missing.count; i-- > 0;) std::free(probes[i]);
    if (!all) return false;
    for (std::size_t i = 0; i < missing.count; ++i) __tls_get_addr(&missing.index[i]);
    return true;
}
#else
bool prepare_thread_locals() noexcept {
    return true;
}
#endif

}  // namespace zunt
