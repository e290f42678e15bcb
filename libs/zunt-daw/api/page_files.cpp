// The printable pages' output folder, files and embedded fonts.

#include "page_files.hpp"

#include <filesystem>
#include <system_error>

#include "engine/io_error.hpp"
#include "zunt/common/replace_file.hpp"
#include "zunt/common/whole_file.hpp"

namespace zunt::daw {

namespace {

namespace fs = std::filesystem;

// The fonts a page may embed, tried in this order.
struct PageFontRow {
    const char* file;
    const char* family;
    const char* mime;
};
// The order here is the order of the fonts in the result of `read_page_fonts`.
constexpr PageFontRow kPageFonts[] = {
    {"Rudadu.otf", "KWBDurovu", "font/otf"},
    {"Voroduzi.ttf", "KWBVoroduzi", "font/ttf"},
};

}  // namespace

// The path library inserts the separator where needed; an empty folder leaves `name` alone, and an
// absolute `name` replaces the folder.
std::string in_folder(const std::string& folder, const std::string& name) {
    return (fs::path(folder) / name).string();
}

Result<void> make_folder(const std::string& folder) {
    if (folder.empty()) return {};
    std::error_code ec;
    fs::create_directories(folder, ec);
    // A folder that already exists sets no error, so repeated calls succeed.
    if (ec) return fail(io_error_with_context(folder, ec));
    return {};
}

Result<void> write_named(const std::string& folder, const std::string& name,
                         std::string_view bytes) {
    // The full path is used for writing, but the error carries only `name`.
    if (auto ok = replace_file_with(in_folder(folder, name), bytes); !ok)
        return fail(io_error_with_context(name, ok.error()));
    return {};
}

std::vector<EmbeddedFont> read_page_fonts(const std::string& fonts_folder) {
    std::vector<EmbeddedFont> fonts;
    for (const PageFontRow& row : kPageFonts) {
        auto bytes = read_regular_file(in_folder(fonts_folder, row.file));
        // A font that cannot be read is left out without an error, so the result holds between
        // zero and two fonts.
        if (!bytes) continue;
        fonts.push_back(
            {std::vector<std::uint8_t>(bytes->begin(), bytes->end()), row.family, row.mime});
    }
    return fonts;
}

}  // namespace zunt::daw
