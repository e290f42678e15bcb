// Client bytes as inbox and event texts: invalid UTF-8 replaced, trailing line ends cut, user
// names made safe for a line-based event queue.
#include "zunt/ssh/session_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zunt::ssh {
namespace {

const std::string kFffd = "\xEF\xBF\xBD";

TEST(SessionText, ChannelDataBecomesOneEntryWithoutTrailingLineEnds) {
    struct Case {
        std::string bytes;
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {"abc\r\n", "abc"},
        {"\r\n\n\r", std::nullopt},
        {"", std::nullopt},
        {"a\nb\n", "a\nb"},
        {" a b \r", " a b "},
        {"\r\nabc", "\r\nabc"},
        {"a\xFF", "a" + kFffd},
        {"\xE2\x82", kFffd},                 // a cut sequence is one replacement
        {"\xF0\x9F\x98\x80\n", "\xF0\x9F\x98\x80"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) EXPECT_EQ(channel_data_entry(c.bytes), c.want) << c.bytes;
}

TEST(SessionText, UserNamesLoseControlCharactersAndLength) {
    EXPECT_EQ(event_user_name("demo"), "demo");
    EXPECT_EQ(event_user_name(""), "");
    EXPECT_EQ(event_user_name("x\nconnect:7"), "x" + kFffd + "connect:7");
    EXPECT_EQ(event_user_name("a\r\x7F\xC2\x85" "b"), "a" + kFffd + kFffd + kFffd + "b");
    EXPECT_EQ(event_user_name("\xFF"), kFffd);
    EXPECT_EQ(event_user_name(std::string(300, 'u')), std::string(kMaxEventUserBytes, 'u'));
    // Cut on a character boundary: 85 three-byte characters fit in 256 bytes, the 86th does not.
    std::string wide;
    for (int i = 0; i < 100; ++i) wide += "\xE2\x82\xAC";
    EXPECT_EQ(event_user_name(wide), wide.substr(0, 85 * 3));
    EXPECT_EQ(event_user_name(std::string(1 << 20, '\n')).size(), 85u * 3);
}

TEST(SessionText, ValidityAgreesWithTheLossyDecodingAtEveryOffset) {
    const std::string bad[] = {"\xFF", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82",
                               "\x80"};
    const std::string good[] = {"", "a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
    for (std::size_t pad = 0; pad < 20; ++pad) {
        const std::string ascii(pad, 'x');
        for (const std::string& b : bad) {
            EXPECT_FALSE(valid_utf8(ascii + b)) << pad;
            EXPECT_FALSE(valid_utf8(ascii + b + ascii)) << pad;
        }
        for (const std::string& g : good) {
            const std::string text = ascii + g + ascii + g;
            EXPECT_TRUE(valid_utf8(text)) << pad;
            EXPECT_EQ(lossy_utf8(text), text);
        }
    }
}

}  // namespace
}  // namespace zunt::ssh
