// Names of files beside a file, held to its folder.
#include "zunt/common/folder_file.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "zunt/common/whole_file.hpp"

namespace zunt {
namespace {

// The path with every link followed, or the errno value of the failure.
Result<std::string> real_path(const std::string& path) {
    // realpath allocates its result with malloc when given a null buffer, so it must go back
    // through free.
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (!real) return fail(os_error_text(errno));
    return std::string(real.get());
}

}  // namespace

Result<std::string> resolve_in_folder(std::string_view folder, std::string_view ref) {
    if (ref.empty()) return fail("empty file name");
    if (ref.find('\0') != std::string_view::npos)
        return fail("file names may not hold a zero byte");
    if (ref.starts_with('/') || ref.starts_with('\\')) return fail("absolute paths are refused");
    const std::size_t colon = ref.find(':');
    if (colon != std::string_view::npos && ref.find_first_of("/\\") > colon)
        return fail("only data URIs may name a scheme");
    // Tests each segment between slashes of either kind: "a/../b" is refused at its second
    // segment, while "a..b" is one segment and passes. The min turns npos into the size, so the
    // last segment is tested as well.
    for (std::size_t at = 0; at <= ref.size();) {
        const std::size_t end = std::min(ref.find_first_of("/\\", at), ref.size());
        if (ref.substr(at, end - at) == "..") return fail("paths may not leave the model's folder");
        at = end + 1;
    }

    std::string base(folder.empty() ? "." : folder);
    std::string joined = base;
    if (!joined.ends_with('/')) joined += '/';
    joined += ref;
    ZUNT_TRY(real_base, real_path(base));
    // Resolving needs the file to exist, so a missing one fails here.
    ZUNT_TRY(real_file, real_path(joined));
    // The closing slash keeps a sibling out: "/m/model2/x" starts with "/m/model" but not with
    // "/m/model/".
    if (!real_base.ends_with('/')) real_base += '/';
    if (real_file + '/' != real_base && !real_file.starts_with(real_base))
        return fail("links out of the model's folder are refused");
    return joined;
}

}  // namespace zunt
