/*
 * Creates the missing folders above a path, passing over a bare file name, whose parent path is
 * empty.
 */
#include "engine/io_error.hpp"

#include <filesystem>

namespace zunt::daw {

void make_folders_above(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    std::error_code ignored;
    if (!parent.empty()) std::filesystem::create_directories(parent, ignored);
}

}  // namespace zunt::daw
