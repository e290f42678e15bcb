// Opening shared libraries and resolving their symbols.
#include "platform/dynlib/dynamic_library.hpp"

#include <dlfcn.h>

namespace zunt::platform {

DynamicLibrary::DynamicLibrary(const char* soname) : soname_(soname) {
    // RTLD_NOW makes unresolved references fail here and not at a later call; RTLD_LOCAL keeps the
    // symbols out of other libraries' lookups.
    handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) error_ = "cannot load " + soname_;
}

void* DynamicLibrary::address(const char* symbol) {
    void* at = handle_ ? dlsym(handle_, symbol) : nullptr;
    // Only the first failure is kept.
    if (!at && error_.empty()) error_ = soname_ + " lacks " + symbol;
    return at;
}

}  // namespace zunt::platform
