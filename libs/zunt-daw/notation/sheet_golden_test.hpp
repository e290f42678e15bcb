#pragma once
// Test kit of the sheet pages: a body wrapped in a page and compared with testdata/NAME.svg
// (ZUNT_UPDATE_GOLDEN=1 rewrites the file), then read by xmllint and drawn by rsvg-convert.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "notation/sheet_text.hpp"
#include "zunt/common/test_command.hpp"

namespace zunt::daw {

// The body inside an svg element of the page's size.
inline std::string sheet_page_document(const std::string& body, double w, double h) {
    std::string page = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 ";
    sheet_fmt(page, "{} {}\">\n", {w, h});
    page += body;
    page += "</svg>\n";
    return page;
}

// Reads and draws a page document at `file` with programs that are not ours.
inline void check_page_readers(const std::string& file) {
    if (!have_program("xmllint") || !have_program("rsvg-convert")) {
        ADD_FAILURE() << "xmllint and rsvg-convert are needed (scripts/setup)";
        return;
    }
    EXPECT_EQ(run_command_output("xmllint --noout '" + file + "' 2>&1"),
              (std::pair<std::string, int>{"", 0}))
        << file;
    const std::string png = file + ".png";
    EXPECT_EQ(run_command_output("rsvg-convert -o '" + png + "' '" + file + "' 2>&1").second, 0)
        << file;
    std::ifstream drawn(png, std::ios::binary | std::ios::ate);
    EXPECT_GT(drawn.tellg(), 100) << file;
}

// Compares with the stored page, then checks the page in `scratch` (a folder of the test's own).
inline void check_sheet_golden(const std::string& scratch, const std::string& name,
                               const std::string& body, double w = 1400, double h = 990) {
    const std::string page = sheet_page_document(body, w, h);
    const std::string stored = std::string(ZUNT_SHEET_TESTDATA) + "/" + name + ".svg";
    if (std::getenv("ZUNT_UPDATE_GOLDEN")) {
        std::ofstream(stored, std::ios::binary) << page;
    } else {
        std::ifstream in(stored, std::ios::binary);
        std::stringstream expected;
        expected << in.rdbuf();
        EXPECT_EQ(page, expected.str()) << name;
    }
    const std::string file = scratch + "/" + name + ".svg";
    std::ofstream(file, std::ios::binary) << page;
    check_page_readers(file);
}

inline std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

}  // namespace zunt::daw
