/*
 * Walks the "/"-separated components of a path and keeps the last one that counts; stem and
 * extension are then cut from that name at its last dot. The answers are views into the caller's
 * text, so they must not outlive it.
 */
#include "builtins/core/path_pieces.hpp"

namespace zunt {
namespace {

struct NameSplit {
    std::string_view stem;
    // Present but empty for a name that ends in a dot: "a." gives stem "a" and extension "".
    std::optional<std::string_view> ext;
};

// A leading dot starts a hidden name, not an extension.
NameSplit split_name(std::string_view name) {
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {name, std::nullopt};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

}  // namespace

std::optional<std::string_view> path_file_name(std::string_view path) {
    std::string_view last;
    bool any = false;
    std::size_t i = 0;
    // An index equal to the size still reads one empty part, which is skipped.
    while (i <= path.size()) {
        std::size_t end = path.find('/', i);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(i, end - i);
        if (!part.empty() && part != ".") {
            last = part;
            any = true;
        }
        i = end + 1;
    }
    // Only the final component matters: "a/.." has no name, "../a" has "a".
    if (!any || last == "..") return std::nullopt;
    return last;
}

std::optional<std::string_view> path_file_stem(std::string_view path) {
    auto name = path_file_name(path);
    if (!name) return std::nullopt;
    return split_name(*name).stem;
}

std::optional<std::string_view> path_extension(std::string_view path) {
    auto name = path_file_name(path);
    if (!name) return std::nullopt;
    return split_name(*name).ext;
}

}  // namespace zunt
