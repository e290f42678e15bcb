// Score pages as PNG images: the process's font database and its cache, the family aliases, the
// drawing and the private folder the images go to.
#include "notation/sheet_png.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <limits>
#include <mutex>

#include "interchange/page_markup.hpp"
#include "notation/sheet_types.hpp"
#include "platform/svg/svg_library.hpp"
#include "engine/io_error.hpp"
#include "zunt/common/fd.hpp"
#include "zunt/image/image_codec.hpp"
#include "zunt/common/whole_file.hpp"

namespace zunt::daw {

// One fontconfig configuration; `generation` tells the drawing threads' font maps that they
// have not read it yet.
struct SheetFontDatabase {
    FcConfig* config = nullptr;
    std::uint64_t generation = 0;
    // Runs when the last shared_ptr goes, be it the cache's own or one in a caller's SheetFonts.
    ~SheetFontDatabase() {
        if (config) platform::svg_library().config_destroy(config);
    }
};

namespace {

namespace fs = std::filesystem;
using platform::SvgLibrary;

// The font cache: one entry, the last fonts folder asked for.
struct FontCache {
    // Guards the fields below, and stays held while a database is built.
    std::mutex lock;
    // Tells an untouched cache from one filled for the empty folder text, since `folder` starts
    // empty too.
    bool filled = false;
    std::string folder;
    std::shared_ptr<const SheetFontDatabase> database;
    std::vector<SheetFontAlias> aliases;
    // Also the source of generations: the first database gets 1, which leaves 0 to mean that none
    // has been read.
    std::uint64_t built = 0;
};

FontCache& font_cache() {
    static FontCache cache;
    return cache;
}

// The system's fonts: fontconfig's own configuration, or without one the usual font folders.
FcConfig* system_fonts(const SvgLibrary& lib) {
    if (FcConfig* config = lib.load_config_and_fonts()) return config;
    FcConfig* config = lib.config_create();
    if (!config) return nullptr;
    std::vector<std::string> folders = {"/usr/share/fonts/", "/usr/local/share/fonts/"};
    if (const char* home = std::getenv("HOME"); home && *home) {
        folders.push_back((fs::path(home) / ".fonts").string());
        folders.push_back((fs::path(home) / ".local/share/fonts").string());
    }
    for (const std::string& folder : folders)
        lib.app_font_add_dir(config, reinterpret_cast<const FcChar8*>(folder.c_str()));
    return config;
}

// The first family of the file's first face; empty when it has none.
std::string first_family(const SvgLibrary& lib, const std::string& path) {
    int faces = 0;
    FcPattern* face =
        lib.freetype_query(reinterpret_cast<const FcChar8*>(path.c_str()), 0, nullptr, &faces);
    if (!face) return {};
    FcChar8* family = nullptr;
    std::string out;
    // The string belongs to the pattern, so it is copied out before the pattern is destroyed.
    if (lib.pattern_get_string(face, FC_FAMILY, 0, &family) == FcResultMatch && family)
        out = reinterpret_cast<const char*>(family);
    lib.pattern_destroy(face);
    return out;
}

// Application fonts are added on top of the system configuration, in table order. When no
// configuration can be had the result holds a null database and no aliases; a font file that fails
// is passed over and the rest still count.
SheetFonts build_fonts(const SvgLibrary& lib, const std::string& folder, std::uint64_t generation) {
    SheetFonts out;
    FcConfig* config = system_fonts(lib);
    if (!config) return out;
    // From here the database owns the configuration and frees it on whichever way out.
    auto database = std::make_shared<SheetFontDatabase>();
    database->config = config;
    database->generation = generation;
    for (const SheetFontRow& row : kSheetFonts) {
        std::error_code ec;
        const std::string path = fs::absolute(fs::path(folder) / row.file, ec).string();
        if (ec) continue;
        // Only a regular file that opens is handed on: a folder or a device at the name is skipped.
        auto fd = open_regular_file(path);
        if (!fd) continue;
        Fd opened(*fd);
        if (!lib.app_font_add_file(config, reinterpret_cast<const FcChar8*>(path.c_str())))
            continue;
        // A file without a family name stays in the database but gets no alias, so the page keeps
        // the sheet's own family name for it.
        if (std::string family = first_family(lib, path); !family.empty())
            out.aliases.push_back({row.family, std::move(family)});
    }
    out.database = std::move(database);
    return out;
}

// Makes `database` the configuration Pango reads, and has this thread's font map read it.
void use_database(const SvgLibrary& lib, const SheetFontDatabase& database) {
    // Two steps with different reach: the current configuration belongs to the process and is
    // switched under the lock, while `seen` belongs to the thread, because Pango keeps a font map
    // for each.
    static std::mutex lock;
    static std::uint64_t current = 0;
    {
        std::lock_guard hold(lock);
        // Generations are compared and not addresses, since a new database may be allocated where
        // a freed one stood.
        if (current != database.generation) {
            lib.config_set_current(database.config);
            current = database.generation;
        }
    }
    thread_local std::uint64_t seen = 0;
    if (seen == database.generation) return;
    seen = database.generation;
    void* map = lib.cairo_font_map_get_default();
    // The default map need not be a fontconfig one on every platform, and the change call is valid
    // just for that type.
    if (map && lib.instance_is_a(static_cast<GTypeInstance*>(map), lib.fc_font_map_get_type()))
        lib.fc_font_map_config_changed(map);
}

// The drawn surface (premultiplied native-endian ARGB) as straight RGBA bytes.
image::Image rgba_of(const SvgLibrary& lib, cairo_surface_t* surface, std::uint32_t width,
                     std::uint32_t height) {
    image::Image img{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
    const unsigned char* data = lib.surface_data(surface);
    // Cairo may pad its rows, so the source advances by stride while the output is packed at width
    // * 4 bytes.
    const auto stride = static_cast<std::size_t>(lib.surface_stride(surface));
    std::uint8_t* out = img.pixels.data();
    for (std::uint32_t y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
        for (std::uint32_t x = 0; x < width; ++x, out += 4) {
            // Reading the pixel as one 32-bit word puts alpha in the top bits whatever the
            // machine's byte order.
            const std::uint32_t p = row[x], a = p >> 24;
            std::uint32_t r = p >> 16 & 0xff, g = p >> 8 & 0xff, b = p & 0xff;
            // Undoes the premultiplication, rounding to nearest: alpha 128 with red 64 gives (64 *
            // 255 + 64) / 128 = 128. Alpha 255 needs no change, and alpha 0 would divide by zero.
            if (a != 255 && a != 0) {
                // The cap keeps a channel that exceeds its alpha from passing 255 and wrapping in
                // the cast to a byte.
                r = std::min(255u, (r * 255 + a / 2) / a);
                g = std::min(255u, (g * 255 + a / 2) / a);
                b = std::min(255u, (b * 255 + a / 2) / a);
            }
            out[0] = static_cast<std::uint8_t>(r);
            out[1] = static_cast<std::uint8_t>(g);
            out[2] = static_cast<std::uint8_t>(b);
            out[3] = static_cast<std::uint8_t>(a);
        }
    }
    return img;
}

// Writes beside the path and renames over it, so a reader never sees half an image. The folder
// is the process's own, so nothing in it is a link planted by another user.
Result<void> write_image(const std::string& path, const image::Image& img) {
    const std::string part = path + ".part.png";  // the codec goes by the extension
    if (auto written = image::image_encode(img, part); !written)
        return fail(io_error_with_context(path, written.error()));
    if (std::rename(part.c_str(), path.c_str()) != 0) {
        // Saved first, because unlink may overwrite errno.
        const int err = errno;
        ::unlink(part.c_str());
        return fail(io_error_with_context(path, err));
    }
    return {};
}

}  // namespace

// The lock is held through the build, so threads asking for the same folder at once wait and share
// one database. If the libraries failed to load, the empty result is returned before the cache is
// touched.
SheetFonts sheet_fonts_for(const std::string& fonts_folder) {
    const SvgLibrary& lib = platform::svg_library();
    if (!lib.error.empty()) return {};
    FontCache& cache = font_cache();
    std::lock_guard hold(cache.lock);
    if (!cache.filled || cache.folder != fonts_folder) {
        SheetFonts made = build_fonts(lib, fonts_folder, cache.built + 1);
        ++cache.built;
        // Set even when the build gave a null database, so a failed build is not tried again until
        // another folder is asked for.
        cache.filled = true;
        cache.folder = fonts_folder;
        // This drops just the cache's hold on the old database; a caller still drawing with it
        // keeps it alive through its own SheetFonts.
        cache.database = std::move(made.database);
        cache.aliases = std::move(made.aliases);
    }
    return {cache.database, cache.aliases};
}

std::uint64_t sheet_font_databases_built() {
    FontCache& cache = font_cache();
    std::lock_guard hold(cache.lock);
    return cache.built;
}

// Makes one pass over the page per alias, in list order, each working on the text the pass before
// it left.
std::string sheet_fonts_aliased(std::string page, const std::vector<SheetFontAlias>& aliases) {
    for (const SheetFontAlias& alias : aliases) {
        // An empty name would be found at every position without moving `from` on, and the search
        // would never end.
        if (alias.sheet_family.empty()) continue;
        const std::string family = xml_escape(alias.file_family);
        std::string out;
        out.reserve(page.size());
        std::size_t from = 0;
        // The search resumes after the match in the old text, so a replacement that contains the
        // sheet family is not replaced again within the pass.
        for (std::size_t at; (at = page.find(alias.sheet_family, from)) != std::string::npos;
             from = at + alias.sheet_family.size()) {
            out.append(page, from, at - from);
            out += family;
        }
        out.append(page, from);
        page = std::move(out);
    }
    return page;
}

Result<PageImageSize> draw_page_png(std::string_view page, const SheetFonts& fonts,
                                    std::uint32_t width, const std::string& path) {
    const SvgLibrary& lib = platform::svg_library();
    if (!lib.error.empty()) return fail("the page could not be drawn: " + lib.error);
    // With no database the drawing goes ahead with whatever configuration is already current.
    if (fonts.database) use_database(lib, *fonts.database);

    GError* error = nullptr;
    RsvgHandle* handle =
        lib.new_from_data(reinterpret_cast<const guint8*>(page.data()), page.size(), &error);
    if (!handle)
        return fail("the page could not be drawn: " +
                    platform::take_gerror(lib, error, "the page is not a document"));
    // Declared after the null check, so the handle is released on every return below and never
    // when there is none.
    struct HandleRef {
        const SvgLibrary& lib;
        RsvgHandle* h;
        ~HandleRef() { lib.object_unref(h); }
    } handle_ref{lib, handle};
    double tree_w = 0, tree_h = 0;
    // Written as negated comparisons so that NaN is refused as well as negative sizes.
    if (!lib.size_in_pixels(handle, &tree_w, &tree_h) || !(tree_w >= 0) || !(tree_h >= 0))
        return fail("the page could not be drawn: the page has no size");

    // A 990 by 1400 page drawn 500 wide has scale 0.505 and a height of 707.07, rounded up to 708.
    // Widths under one pixel count as 1, which avoids dividing by zero.
    const float scale = static_cast<float>(width) / std::max(static_cast<float>(tree_w), 1.0f);
    const float tall = std::ceil(static_cast<float>(tree_h) * scale);
    std::uint32_t height = 1;
    // Converting a float beyond the range of uint32 is undefined, so it is capped before the cast;
    // the side check below then refuses it.
    if (tall >= static_cast<float>(std::numeric_limits<std::uint32_t>::max()))
        height = std::numeric_limits<std::uint32_t>::max();
    else if (tall >= 1)
        height = static_cast<std::uint32_t>(tall);

    constexpr std::uint32_t kMaxSide = 32767;  // cairo's largest image side
    if (width > kMaxSide || height > kMaxSide) return fail("the page is too large to draw");
    cairo_surface_t* surface = lib.surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width),
                                                  static_cast<int>(height));
    struct SurfaceRef {
        const SvgLibrary& lib;
        cairo_surface_t* s;
        ~SurfaceRef() { lib.surface_destroy(s); }
    } surface_ref{lib, surface};
    // Cairo reports a failed creation through the status of the surface it returns, not by a null
    // pointer, and such a surface may still be destroyed.
    if (lib.surface_status(surface) != CAIRO_STATUS_SUCCESS)
        return fail("the page is too large to draw");

    cairo_t* cr = lib.create(surface);
    // A new ARGB32 surface starts transparent, so white is painted over the whole of it before the
    // page.
    lib.set_source_rgba(cr, 1, 1, 1, 1);
    lib.paint(cr);
    lib.scale(cr, scale, scale);
    // The viewport is in the page's own units, as the context is already scaled; using pixel sizes
    // here would apply the scale twice.
    const RsvgRectangle viewport{0, 0, tree_w, tree_h};
    const bool drawn = lib.render_document(handle, cr, &viewport, &error);
    // Released before the result is looked at, so that failure and success both free it.
    lib.destroy(cr);
    if (!drawn)
        return fail("the page could not be drawn: " +
                    platform::take_gerror(lib, error, "the renderer failed"));
    // Cairo requires pending drawing to be flushed before the pixels are read directly.
    lib.surface_flush(surface);

    if (auto written = write_image(path, rgba_of(lib, surface, width, height)); !written)
        return fail(written.error());
    return PageImageSize{width, height};
}

Result<std::string> sheet_png_folder() {
    static std::mutex lock;
    static std::string made_under, folder;
    const char* tmpdir = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    const std::string root = tmpdir && *tmpdir ? tmpdir : "/tmp";
    std::lock_guard hold(lock);
    if (!folder.empty() && made_under == root) return folder;
    std::string pattern = (fs::path(root) / "kwb_sheet_XXXXXX").string();
    // mkdtemp writes the chosen name over the Xs of its argument, so it gets a copy and the
    // pattern stays intact for the error text.
    std::string made = pattern;
    if (!::mkdtemp(made.data())) return fail(io_error_with_context(pattern, errno));
    // Recorded just after success: a failure leaves the earlier root and folder in place, and the
    // next call tries again.
    made_under = root;
    folder = std::move(made);
    return folder;
}

}  // namespace zunt::daw
