// Line splitting: a table of received byte streams with the lines they give and whether the
// connection survives, each fed whole and again one byte at a time (a read may end anywhere,
// even inside a character).
#include "zunt/net/line_splitter.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zunt::net {
namespace {

struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;  // lines given, including the last one at the end of stream
    bool ok;                         // the stream ends cleanly
};

struct Outcome {
    std::vector<std::string> lines;
    bool ok;
};

Outcome split(const std::string& bytes, std::size_t chunk) {
    LineSplitter splitter;
    Outcome out{{}, true};
    for (std::size_t at = 0; at < bytes.size() && out.ok; at += chunk)
        out.ok = splitter.feed(std::string_view(bytes).substr(at, chunk), out.lines);
    if (out.ok) out.ok = splitter.finish(out.lines);
    return out;
}

TEST(LineSplitter, SplitsOnLineFeedsAndTrimsTheEndOfEachLine) {
    const std::string max(kMaxLineBytes, 'a');
    const Case cases[] = {
        {"crlf", "hello\r\n", {"hello"}, true},
        {"two carriage returns", "a\r\r\n", {"a"}, true},
        {"inner carriage return stays", "x\ry\n", {"x\ry"}, true},
        {"unended line at close", "bye", {"bye"}, true},
        {"lone carriage return at close", "\r", {""}, true},
        {"empty line", "\n\n", {"", ""}, true},
        {"several lines", "one\ntwo\r\nthree", {"one", "two", "three"}, true},
        {"multibyte text", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\n", {"\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"}, true},
        {"invalid byte ends the stream", "ok\n\xff\nlater\n", {"ok"}, false},
        {"overlong form", "\xc0\xaf\n", {}, false},
        {"surrogate", "\xed\xa0\x80\n", {}, false},
        {"cut character at close", "fine\n\xc3", {"fine"}, false},
        {"longest line", max + "\n", {max}, true},
        {"longest line and its carriage return", max + "\r\n", {}, false},
        {"line too long, unended", max + "b", {}, false},
        {"too long line stops what follows", "x\n" + max + "bb\ny\n", {"x"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t chunk : {c.bytes.size() + 1, std::size_t{1}, std::size_t{8192}}) {
            SCOPED_TRACE(chunk);
            Outcome got = split(c.bytes, chunk);
            EXPECT_EQ(got.ok, c.ok);
            EXPECT_TRUE(got.lines == c.lines) << got.lines.size() << " lines";
        }
    }
}

TEST(LineSplitter, AFailedSplitterTakesNothingMore) {
    LineSplitter splitter;
    std::vector<std::string> lines;
    EXPECT_FALSE(splitter.feed("\xfe\n", lines));
    EXPECT_FALSE(splitter.feed("fine\n", lines));
    EXPECT_FALSE(splitter.finish(lines));
    EXPECT_TRUE(lines.empty());
}

}  // namespace
}  // namespace zunt::net
