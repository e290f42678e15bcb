// Writing body files whole.
#include "zunt/body/body_file.hpp"

#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "zunt/common/replace_file.hpp"
#include "zunt/common/whole_file.hpp"

namespace zunt::body {

// Makes missing parent folders first; a bare file name has none, so `ec` stays clear. A folder
// error returns before the file is touched, and both errors carry the path in front.
Result<void> write_file_with_context(const std::string& path, std::string_view bytes) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    std::error_code ec;
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    if (ec) return fail(fmt::format("{}: {}", path, os_error_text(ec.value())));
    if (auto r = replace_file_with(path, bytes); !r)
        return fail(fmt::format("{}: {}", path, r.error()));
    return {};
}

}  // namespace zunt::body
