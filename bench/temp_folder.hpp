#pragma once
// The temporary folder a benchmark writes its input files into: made on first use under the
// system's temporary directory, removed with everything in it when the process exits.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace zunt::bench {

// One folder per process, named after `prefix` on the first call. The path is never destroyed,
// so the removal at exit (which runs after the destructors of statics made before it) still
// knows it.
inline const std::filesystem::path& temp_folder(const char* prefix) {
    static const std::filesystem::path* dir = [prefix] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (!mkdtemp(pattern.data())) std::abort();
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(temp_folder(""), ec);
        });
        return new std::filesystem::path(pattern);
    }();
    return *dir;
}

}  // namespace zunt::bench
