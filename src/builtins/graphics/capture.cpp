// Canvas capture builtins: PNG screenshots into "screenshots", numbered binary PPM frames into
// "recordings", and the count of recorded frames. Paths are relative to the working directory,
// the program's folder.
//
// A file that cannot be written is reported to the script (the empty text from `screenshot`, -1
// from `record_frame`, and the frame counter stays), so a script never believes it recorded what
// is not on disk.
#include <stb_image_write.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/core.h>

#include "builtins/graphics/capture_record.hpp"
#include "builtins/graphics/gfx_support.hpp"
#include "builtins/registry.hpp"
#include "runtime/builtins.hpp"
#include "runtime/core_bodies.hpp"

namespace zunt {

using namespace raster;

namespace {

// The canvas as rows of red, green, blue bytes; marks and higher bits dropped.
std::vector<std::uint8_t> canvas_rgb(const GfxState& g) {
    const std::size_t n = std::min(g.framebuffer.size(), g.width * g.height);
    std::vector<std::uint8_t> rgb(g.width * g.height * 3, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t w = g.framebuffer[i];
        rgb[3 * i] = static_cast<std::uint8_t>(w >> 16);
        rgb[3 * i + 1] = static_cast<std::uint8_t>(w >> 8);
        rgb[3 * i + 2] = static_cast<std::uint8_t>(w);
    }
    return rgb;
}

void make_folder(const char* name) {
    std::error_code ec;
    std::filesystem::create_directories(name, ec);  // a failure shows when the file is written
}

bool write_file(const std::string& path, const std::string& header,
                const std::vector<std::uint8_t>& body) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // An empty body (an empty canvas) has no data pointer, and fwrite must not be given none.
    bool ok = std::fwrite(header.data(), 1, header.size(), f) == header.size() &&
              (body.empty() || std::fwrite(body.data(), 1, body.size(), f) == body.size());
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

EvalResult screenshot(Interp& st, Args& args) {
    const std::string name = sanitize_ident(arg_text(args, 0, "game"));
    const GfxState& g = gfx_of(st);
    const std::vector<std::uint8_t> rgb = canvas_rgb(g);
    make_folder("screenshots");
    const auto secs = static_cast<std::uint64_t>(epoch_now());
    const std::string path =
        fmt::format("screenshots/ss_{}_{}_{}x{}.png", secs, name, g.width, g.height);
    // A PNG holds at least one pixel: an empty canvas cannot be saved.
    const bool ok =
        g.width > 0 && g.height > 0 && g.width <= 0x7fffffff / 3 && g.height <= 0x7fffffff &&
        stbi_write_png(path.c_str(), static_cast<int>(g.width), static_cast<int>(g.height), 3,
                       rgb.data(), static_cast<int>(g.width * 3)) != 0;
    return Value::str(ok ? path : std::string());
}

EvalResult record_frame(Interp& st, Args&) {
    const std::uint32_t n = record_of<CaptureRecord>(st).frames;
    const GfxState& g = gfx_of(st);
    make_folder("recordings");
    const std::string path = fmt::format("recordings/frame_{:05}.ppm", n);
    if (!write_file(path, fmt::format("P6\n{} {}\n255\n", g.width, g.height), canvas_rgb(g)))
        return Value::number(-1);
    record_of<CaptureRecord>(st).frames = n + 1;
    return Value::number(n);
}

EvalResult record_count(Interp& st, Args&) {
    return Value::number(record_of<CaptureRecord>(st).frames);
}

using B = BuiltinId;

// clang-format off
constexpr BuiltinEntry kCaptureBuiltins[] = {
    {B::screenshot, screenshot},
    {B::record_frame, record_frame},
    {B::record_count, record_count},
};
// clang-format on

}  // namespace

void install_capture_builtins(BuiltinTable& t) {
    t.add_all(kCaptureBuiltins);
}

}  // namespace zunt
