#pragma once
// Shared libraries loaded at run time with dlopen: the program starts, and fails cleanly, on
// machines without them, and a feature pays for its libraries only when it is first used. A
// `DynamicLibrary` opens one library and fills function pointers by symbol name, remembering the
// first failure ("cannot load NAME", "NAME lacks SYMBOL") for the caller's error text. Libraries
// are never closed: the code stays loaded for the life of the process.

#include <string>

namespace zunt::platform {

class DynamicLibrary {
  public:
    explicit DynamicLibrary(const char* soname);

    // Sets `out` to the symbol's address, or to null (recording the failure) when it is missing.
    template <class Fn>
    void operator()(const char* symbol, Fn& out) {
        out = reinterpret_cast<Fn>(address(symbol));
    }

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }  // empty while all went well

  private:
    void* address(const char* symbol);

    std::string soname_;
    void* handle_ = nullptr;
    std::string error_;
};

}  // namespace zunt::platform
