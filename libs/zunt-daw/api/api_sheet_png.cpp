// `daw_sheet_png`: one page of the cached engraving drawn as a PNG image in the process's private
// temporary folder, remembered per edit count, options, fonts folder, page and width so that a
// script asking for the same page on every frame gets the stored answer at once. The engine lock
// is taken only to read the edit count and, on a miss, inside the engraving; the drawing happens
// without it.

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>

#include "api_sheet.hpp"
#include "notation/sheet_png.hpp"
#include "zunt/daw/engine.hpp"

namespace zunt::daw {

namespace {

constexpr std::size_t kDrawnEntries = 8;

std::uint64_t edit_count(DawState& state) {
    DawEngine& engine = *state.output->engine;
    std::lock_guard hold(engine.lock);
    return state.revision + engine.change_counter;
}

std::uint32_t png_width(std::span<const DawValue> args) {
    return static_cast<std::uint32_t>(std::clamp(arg_num(args, 3), 200.0, 3200.0));
}

}  // namespace

DawResult sheet_png(DawState& state, std::span<const DawValue> args) {
    const std::string options_text = arg_str(args, 0);
    const std::string fonts_folder = arg_str(args, 1);
    const std::uint64_t asked = arg_index(args, 2).index;
    const std::uint32_t width = png_width(args);
    std::string key = fmt::format("{}|{}|{}|{}|{}", edit_count(state), options_text, fonts_folder,
                                  asked, width);
    for (const auto& [k, result] : state.sheet_png_cache)
        if (k == key) return DawResult::of(DawValue::list(result));

    const auto render = sheet_render_cached(state, options_text);
    if (render->parts == 0 || render->pages.empty()) {
        state.sheet_png_cache.emplace_back(std::move(key), DawList{});
        return DawResult::of(DawValue::list({}));
    }
    const SheetOptions options = parse_sheet_options(options_text);
    const std::uint64_t page = std::min<std::uint64_t>(asked, render->pages.size() - 1);
    const std::string text = page_file_text(render->pages[page], options.landscape, "");

    ++state.png_serial;
    const auto failed = [&](const std::string& message) {
        state.status = fmt::format("Sheet music: {}", message);
        return DawResult::of(DawValue::list({}));
    };
    auto folder = sheet_png_folder();
    if (!folder) return failed(folder.error());
    const std::string path =
        (std::filesystem::path(*folder) / fmt::format("kwb_sheet_{}_p{}.png", ::getpid(), page))
            .string();
    const SheetFonts fonts = sheet_fonts_for(fonts_folder);
    auto drawn = draw_page_png(sheet_fonts_aliased(text, fonts.aliases), fonts, width, path);
    if (!drawn) return failed(drawn.error());

    DawList result{DawValue::num(static_cast<double>(render->pages.size())),
                   DawValue::num(static_cast<double>(render->bars)),
                   DawValue::num(static_cast<double>(render->parts)),
                   DawValue::num(drawn->width),
                   DawValue::num(drawn->height),
                   DawValue::num(static_cast<double>(state.png_serial)),
                   DawValue::str(path)};
    // The file an older entry names has just been drawn over.
    std::erase_if(state.sheet_png_cache, [&](const auto& entry) {
        const DawList& old = entry.second;
        return old.size() >= 7 && old[6].as_str() && *old[6].as_str() == path;
    });
    state.sheet_png_cache.emplace_back(std::move(key), result);
    if (state.sheet_png_cache.size() > kDrawnEntries)
        state.sheet_png_cache.erase(state.sheet_png_cache.begin());
    return DawResult::of(DawValue::list(std::move(result)));
}

}  // namespace zunt::daw
