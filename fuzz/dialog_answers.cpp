// Fuzz target: what a file dialog answers (any bytes) through both readers, the portal's file URI
// and zenity's output line.
#include <string_view>

#include "fuzz_target.hpp"
#include "platform/dialog/file_dialog.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (auto path = zunt::platform::file_uri_path(bytes)) {
        if (path->empty() || path->front() != '/') __builtin_trap();  // always a local path
    }
    (void)zunt::platform::zenity_path(bytes);
    return 0;
}
