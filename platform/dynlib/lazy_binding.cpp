// Binding of a lazy stub on its first call (see lazy_binding.hpp).
#include "platform/dynlib/lazy_binding.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" [[gnu::visibility("hidden")]] void* zunt_lazy_resolve(void** slot) noexcept;

namespace {

void lazy_binding_fail(const char* what, const char* name, const char* detail) noexcept {
    const char* parts[] = {what, name, ": ", detail ? detail : "unknown error", "\n"};
    for (const char* part : parts) {
        if (::write(STDERR_FILENO, part, std::strlen(part)) < 0) break;
    }
    std::abort();
}

}  // namespace

// The slot is laid out by ZUNT_LAZY_FUNCTION_AS: the bound address, the distance from this
// field to the library's record, the symbol's name. Two threads binding the same stub at once
// both find the same address; storing it twice is harmless, and dlopen counts its handles.
extern "C" void* zunt_lazy_resolve(void** slot) noexcept {
    const auto* distance = reinterpret_cast<const std::int64_t*>(slot + 1);
    auto** library = reinterpret_cast<void**>(
        const_cast<char*>(reinterpret_cast<const char*>(distance) + *distance));
    const char* soname = reinterpret_cast<const char*>(library + 1);
    const char* symbol = reinterpret_cast<const char*>(distance + 1);
    void* handle = __atomic_load_n(library, __ATOMIC_ACQUIRE);
    if (handle == nullptr) {
        handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) lazy_binding_fail("cannot load ", soname, ::dlerror());
        __atomic_store_n(library, handle, __ATOMIC_RELEASE);
    }
    void* address = ::dlsym(handle, symbol);
    if (address == nullptr) lazy_binding_fail("cannot bind ", symbol, ::dlerror());
    __atomic_store_n(slot, address, __ATOMIC_RELEASE);
    return address;
}

// Entered from a stub with %r11 = its slot and the caller's arguments untouched: saves the
// argument registers (seven general ones with %rax, eight vector ones; the stack is then 16-byte
// aligned for the call), binds, restores them and jumps to the bound function, so the caller's
// return address is the function's own.
asm(R"(
    .text
    .globl zunt_lazy_bind
    .hidden zunt_lazy_bind
    .type zunt_lazy_bind, @function
    .balign 16
zunt_lazy_bind:
    pushq %rdi
    pushq %rsi
    pushq %rdx
    pushq %rcx
    pushq %r8
    pushq %r9
    pushq %rax
    subq $128, %rsp
    movdqu %xmm0, 0(%rsp)
    movdqu %xmm1, 16(%rsp)
    movdqu %xmm2, 32(%rsp)
    movdqu %xmm3, 48(%rsp)
    movdqu %xmm4, 64(%rsp)
    movdqu %xmm5, 80(%rsp)
    movdqu %xmm6, 96(%rsp)
    movdqu %xmm7, 112(%rsp)
    movq %r11, %rdi
    call zunt_lazy_resolve
    movq %rax, %r11
    movdqu 0(%rsp), %xmm0
    movdqu 16(%rsp), %xmm1
    movdqu 32(%rsp), %xmm2
    movdqu 48(%rsp), %xmm3
    movdqu 64(%rsp), %xmm4
    movdqu 80(%rsp), %xmm5
    movdqu 96(%rsp), %xmm6
    movdqu 112(%rsp), %xmm7
    addq $128, %rsp
    popq %rax
    popq %r9
    popq %r8
    popq %rcx
    popq %rdx
    popq %rsi
    popq %rdi
    jmp *%r11
    .size zunt_lazy_bind, .-zunt_lazy_bind
)");
