// sheet_pages DOCUMENT FOLDER [OPTIONS]: writes the sheet pages of a project document as
// FOLDER/page-N.svg, to look at while working on the engraving. The document is read and loaded
// into an engine as the workstation does; OPTIONS is the sheet options text ("style=grid;bars=6").

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "notation/sheet_layout.hpp"
#include "zunt/daw/engine.hpp"
#include "zunt/daw/project_doc.hpp"
#include "zunt/daw/project_load.hpp"
#include "zunt/daw/shared_audio.hpp"

int main(int argc, char** argv) {
    using namespace zunt::daw;
    if (argc < 3) {
        std::fprintf(stderr, "usage: sheet_pages DOCUMENT FOLDER [OPTIONS]\n");
        return 2;
    }
    const std::string path = argv[1];
    const std::filesystem::path folder = argv[2];
    const SheetOptions options = parse_sheet_options(argc > 3 ? argv[3] : "");
    auto doc = project_doc_read(path);
    if (!doc) {
        std::fprintf(stderr, "sheet_pages: %s\n", doc.error().c_str());
        return 1;
    }
    DawEngine engine(48000, 1);
    AudioMap audio;
    SheetRender render;
    {
        std::lock_guard hold(engine.lock);
        engine_load_project(engine, *doc, std::filesystem::path(path).parent_path().string(),
                            audio);
        render = engrave_sheet_svg(engine.project, options, nullptr, nullptr);
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const char* box = options.landscape ? "0 0 1400 990" : "0 0 990 1400";
    for (std::size_t i = 0; i < render.pages.size(); ++i) {
        const std::filesystem::path file = folder / ("page-" + std::to_string(i + 1) + ".svg");
        std::ofstream out(file, std::ios::binary);
        out << "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"" << box << "\">\n"
            << render.pages[i] << "</svg>\n";
        if (!out) {
            std::fprintf(stderr, "sheet_pages: %s: cannot write\n", file.c_str());
            return 1;
        }
    }
    std::printf("%zu pages, %llu bars, %llu parts\n", render.pages.size(),
                static_cast<unsigned long long>(render.bars),
                static_cast<unsigned long long>(render.parts));
    return 0;
}
