#pragma once
// Test helper: font files made in memory, small enough to reason about point by point.
//
// `variable_test_font` is a TrueType font with one glyph, "I": the rectangle (0, 0)-(500, 700) in
// 1000 units per em, advance 600, ascender 800, descender -200, and a "wght" axis from 100 to 900
// (default 400) whose maximum moves the right side and the advance 200 units to the right.
// `sfnt_directory` builds just a header and table directory for the checks of the sfnt reader.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace zunt::fonts::test {

inline void put16(std::string& s, std::uint32_t v) {
    s += static_cast<char>(v >> 8 & 0xff);
    s += static_cast<char>(v & 0xff);
}
inline void put32(std::string& s, std::uint32_t v) {
    put16(s, v >> 16);
    put16(s, v & 0xffff);
}

using Table = std::pair<std::string, std::string>;  // tag, bytes

// An sfnt with `magic` and the tables in the order given (records sorted as the format asks).
inline std::string sfnt(std::uint32_t magic, const std::vector<Table>& tables) {
    std::string out;
    put32(out, magic);
    put16(out, static_cast<std::uint32_t>(tables.size()));
    put16(out, 0);
    put16(out, 0);
    put16(out, 0);
    std::size_t offset = 12 + 16 * tables.size();
    std::string body;
    for (const auto& [tag, bytes] : tables) {
        out += tag;
        put32(out, 0);  // checksum: FreeType does not verify it
        put32(out, static_cast<std::uint32_t>(offset + body.size()));
        put32(out, static_cast<std::uint32_t>(bytes.size()));
        body += bytes;
        while (body.size() % 4) body += '\0';
    }
    return out + body;
}

inline std::string head_table(std::uint32_t units_per_em = 1000) {
    std::string t;
    put32(t, 0x00010000);  // version
    put32(t, 0x00010000);  // font revision
    put32(t, 0);           // checksum adjustment
    put32(t, 0x5F0F3CF5);  // magic number
    put16(t, 0);           // flags
    put16(t, units_per_em);
    t += std::string(16, '\0');  // created, modified
    put16(t, 0);                 // x min
    put16(t, 0);                 // y min
    put16(t, 700);               // x max
    put16(t, 700);               // y max
    put16(t, 0);                 // mac style
    put16(t, 8);                 // lowest readable size
    put16(t, 2);                 // direction hint
    put16(t, 0);                 // short loca offsets
    put16(t, 0);                 // glyph data format
    return t;
}

inline std::string hhea_table() {
    std::string t;
    put32(t, 0x00010000);
    put16(t, 800);     // ascender
    put16(t, 0xff38);  // descender -200
    put16(t, 0);       // line gap
    put16(t, 800);     // advance width max
    put16(t, 0);       // min left side bearing
    put16(t, 0);       // min right side bearing
    put16(t, 700);     // x max extent
    put16(t, 1);       // caret slope rise
    put16(t, 0);       // caret slope run
    put16(t, 0);       // caret offset
    t += std::string(8, '\0');
    put16(t, 0);  // metric data format
    put16(t, 2);  // number of horizontal metrics
    return t;
}

inline std::string maxp_table() {
    std::string t;
    put32(t, 0x00010000);
    put16(t, 2);  // glyphs
    put16(t, 4);  // max points
    put16(t, 1);  // max contours
    put16(t, 0);
    put16(t, 0);
    put16(t, 2);  // max zones
    for (int i = 0; i < 8; ++i) put16(t, 0);
    return t;
}

inline std::string variable_test_font() {
    std::string cmap;  // format 4: "I" (0x49) -> glyph 1
    put16(cmap, 0);
    put16(cmap, 1);
    put16(cmap, 3);
    put16(cmap, 1);
    put32(cmap, 12);
    std::string sub;
    put16(sub, 4);
    put16(sub, 32);  // length
    put16(sub, 0);
    put16(sub, 4);  // 2 segments
    put16(sub, 4);
    put16(sub, 1);
    put16(sub, 0);
    put16(sub, 0x49);
    put16(sub, 0xffff);
    put16(sub, 0);
    put16(sub, 0x49);
    put16(sub, 0xffff);
    put16(sub, (1 - 0x49) & 0xffff);
    put16(sub, 1);
    put16(sub, 0);
    put16(sub, 0);
    cmap += sub;

    std::string glyph;  // one contour, four on-curve points
    put16(glyph, 1);
    put16(glyph, 0);
    put16(glyph, 0);
    put16(glyph, 500);
    put16(glyph, 700);
    put16(glyph, 3);  // last point of the contour
    put16(glyph, 0);  // no instructions
    glyph += std::string(4, '\x01');
    for (std::uint32_t dx : {0u, 500u, 0u, static_cast<std::uint32_t>(-500) & 0xffff})
        put16(glyph, dx);
    for (std::uint32_t dy : {0u, 0u, 700u, 0u}) put16(glyph, dy);
    std::string loca;
    put16(loca, 0);
    put16(loca, 0);
    put16(loca, static_cast<std::uint32_t>(glyph.size() / 2));

    std::string hmtx;
    put16(hmtx, 500);
    put16(hmtx, 0);
    put16(hmtx, 600);
    put16(hmtx, 0);

    std::string fvar;
    put16(fvar, 1);
    put16(fvar, 0);
    put16(fvar, 16);  // axes offset
    put16(fvar, 2);
    put16(fvar, 1);   // axes
    put16(fvar, 20);  // axis size
    put16(fvar, 0);   // instances
    put16(fvar, 8);   // instance size
    fvar += "wght";
    put32(fvar, 100 << 16);
    put32(fvar, 400 << 16);
    put32(fvar, 900 << 16);
    put16(fvar, 0);
    put16(fvar, 256);

    // One tuple at the axis maximum, applying to all points: the four outline points and the four
    // phantom points (the second of which is the advance).
    std::string deltas(1, '\0');            // a point count of 0: every point
    deltas += static_cast<char>(0x40 | 7);  // eight x deltas as words
    for (std::uint32_t dx : {0u, 200u, 200u, 0u, 0u, 200u, 0u, 0u}) put16(deltas, dx);
    deltas += static_cast<char>(0x80 | 7);  // eight zero y deltas
    std::string var;
    put16(var, 1);   // one tuple, no shared points
    put16(var, 10);  // data offset
    put16(var, static_cast<std::uint32_t>(deltas.size()));
    put16(var, 0xA000);  // embedded peak, own point numbers
    put16(var, 0x4000);  // peak 1.0
    var += deltas;
    while (var.size() % 2) var += '\0';
    std::string gvar;
    put16(gvar, 1);
    put16(gvar, 0);
    put16(gvar, 1);   // axes
    put16(gvar, 0);   // shared tuples
    put32(gvar, 0);   // shared tuples offset
    put16(gvar, 2);   // glyphs
    put16(gvar, 0);   // short offsets
    put32(gvar, 26);  // variation data offset: after the header (20) and three offsets
    put16(gvar, 0);
    put16(gvar, 0);
    put16(gvar, static_cast<std::uint32_t>(var.size() / 2));
    gvar += var;

    return sfnt(0x00010000, {{"cmap", cmap},
                             {"fvar", fvar},
                             {"glyf", glyph},
                             {"gvar", gvar},
                             {"head", head_table()},
                             {"hhea", hhea_table()},
                             {"hmtx", hmtx},
                             {"loca", loca},
                             {"maxp", maxp_table()}});
}

// Writes bytes to a file and returns its path.
inline std::string write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
}

inline const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const char* kDejaVuSansBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
inline const char* kCantarell = "/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf";

// Runs a test in a fresh working directory of its own, so cache files never meet.
class ScratchDir {
  public:
    ScratchDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zunt-font-XXXXXX").string();
        path_ = ::mkdtemp(tmpl.data());
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
    }
    ~ScratchDir() {
        std::filesystem::current_path(old_);
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_, old_;
};

}  // namespace zunt::fonts::test
