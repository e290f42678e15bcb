/*
 * Checks the SVG text of QR codes in two ways: by exact text for a small code, and by painting the
 * squares and letting the external zbarimg program read them. For the second, the path is parsed
 * into a bitmap, written as a PBM file and decoded through a pipe. That round trip needs zbarimg
 * on the command path; the text checks do not.
 */
#include "zunt/image/qr.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "zunt/common/test_dir.hpp"

namespace zunt::image {
namespace {

// The picture of a QR document: its size and the dark squares of its path, painted into a
// bitmap the way a browser would.
struct QrPicture {
    // Side in pixels; stays 0 when the document has no width, as with the empty string of a failed
    // encode.
    int size = 0;
    std::vector<bool> dark;
};

QrPicture rasterise(const std::string& svg) {
    QrPicture pic;
    std::smatch m;
    // The search runs from the start, so it finds the svg tag's width before the background
    // rect's.
    if (!std::regex_search(svg, m, std::regex(R"~(width="(\d+)")~"))) return pic;
    pic.size = std::stoi(m[1]);
    pic.dark.assign(std::size_t(pic.size) * pic.size, false);
    const std::regex square(R"~(M(\d+) (\d+)h(\d+)v(\d+)H(\d+)V(\d+))~");
    for (std::sregex_iterator it(svg.begin(), svg.end(), square), end; it != end; ++it) {
        const int x = std::stoi((*it)[1]), y = std::stoi((*it)[2]);
        const int w = std::stoi((*it)[3]), h = std::stoi((*it)[4]);
        EXPECT_EQ((*it)[5], (*it)[1]);  // the square closes where it started
        EXPECT_EQ((*it)[6], (*it)[2]);
        for (int j = y; j < y + h && j < pic.size; ++j)
            for (int i = x; i < x + w && i < pic.size; ++i)
                pic.dark[std::size_t(j) * pic.size + i] = true;
    }
    return pic;
}

// Plain PBM: after the header, one digit per pixel where 1 is black, so dark maps without
// inversion.
void write_pbm(const QrPicture& pic, const std::string& path) {
    std::ofstream out(path);
    out << "P1\n" << pic.size << ' ' << pic.size << '\n';
    for (int y = 0; y < pic.size; ++y) {
        for (int x = 0; x < pic.size; ++x)
            out << (pic.dark[std::size_t(y) * pic.size + x] ? '1' : '0');
        out << '\n';
    }
}

// What zbarimg reads from the picture (its --raw output).
std::string zbar_read(const std::string& path) {
    const std::string cmd = "zbarimg --raw -q '" + path + "' 2>/dev/null";
    std::FILE* p = popen(cmd.c_str(), "r");
    if (!p) return "<popen failed>";
    std::string out;
    char buf[256];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    pclose(p);
    return out;
}

using QrSvg = TempDirTest;

TEST(QrSvgText, LayoutOfAVersionOneCode) {
    const std::string svg = qr_svg("hello");
    // 21 modules and the quiet zone: 29 steps of 9 pixels, at least 240 wide.
    const std::string head =
        "<?xml version=\"1.0\" standalone=\"yes\"?>"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"261\" height=\"261\" "
        "viewBox=\"0 0 261 261\" shape-rendering=\"crispEdges\">"
        "<rect x=\"0\" y=\"0\" width=\"261\" height=\"261\" fill=\"#ffffff\"/>"
        "<path fill=\"#1a0f3d\" d=\"M36 36h9v9H36V36M45 36h9v9H45V36";  // the finder's top row
    // Four quiet modules of 9 pixels put the first square at 36; steps of 8 would give only 29 x 8
    // = 232.
    EXPECT_EQ(svg.substr(0, head.size()), head);
    EXPECT_TRUE(svg.ends_with("\"/></svg>"));
    EXPECT_EQ(svg.find('\n'), std::string::npos);
}

TEST(QrSvgText, TooLongGivesEmptyAndEmptyTextStillEncodes) {
    // 3,000 bytes pass the 65,536 limit in qr_svg, so the refusal comes from the encoder.
    EXPECT_EQ(qr_svg(std::string(3000, 'a')), "");
    EXPECT_TRUE(qr_svg("").starts_with("<?xml"));
}

TEST_F(QrSvg, SquaresDecodeBackToTheText) {
    const std::vector<std::string> texts = {"hello", "HELLO 0123456789 mixed Modes",
                                            std::string(300, 'q')};
    for (const std::string& text : texts) {
        const QrPicture pic = rasterise(qr_svg(text));
        // Stops at a failed encode, whose size is 0, before zbarimg runs.
        ASSERT_GE(pic.size, 240) << text;
        write_pbm(pic, path("qr.pbm"));
        EXPECT_EQ(zbar_read(path("qr.pbm")), text + "\n");
    }
}

}  // namespace
}  // namespace zunt::image
