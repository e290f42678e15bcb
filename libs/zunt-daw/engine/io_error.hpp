#pragma once
// The one wording of a file-system failure in the workstation's messages: "{context}: {system
// text}", the context being what the caller names (a path, a bare file name, a folder).

#include <fmt/format.h>

#include <string>
#include <string_view>
#include <system_error>

#include "zunt/common/whole_file.hpp"

namespace zunt::daw {

// With the system's text already in hand (as the file writers hand it back).
inline std::string io_error_with_context(std::string_view context, std::string_view system_text) {
    return fmt::format("{}: {}", context, system_text);
}

inline std::string io_error_with_context(std::string_view context, int err) {
    return io_error_with_context(context, os_error_text(err));
}

inline std::string io_error_with_context(std::string_view context, const std::error_code& ec) {
    return io_error_with_context(context, os_error_text(ec.value()));
}

// Makes the folders above a file about to be written. A folder that cannot be made is not reported
// here: the file's own open fails then, and names the path.
void make_folders_above(const std::string& path);

}  // namespace zunt::daw
