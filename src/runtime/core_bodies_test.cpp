/*
 * Checks the shared bodies against exact expected results, mostly through tables of inputs and
 * wanted outputs that a loop runs through. The noise tests compare with values derived
 * independently of the code under test, and the decoding tests fix the wording and precedence of
 * the error messages. The screen tests run a real child process, using a fixture that replaces
 * PATH with a folder holding a scripted program. That fixture changes the environment of the whole
 * process and restores it after each test.
 */
#include "runtime/core_bodies.hpp"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace zunt {
namespace {

Value S(const char* s) {
    return Value::str(s);
}
Value N(double x) {
    return Value::number(x);
}

struct FormatCase {
    std::vector<Value> args;
    const char* want;
};

// The cases cover the fallbacks as well as plain use: an unreadable precision means 2 decimals, a
// missing argument prints nothing, and a first value that is not a string prints alone. "{:.0}" of
// 2.5 gives "2" because the tie goes to the even digit.
TEST(Format, Placeholders) {
    const FormatCase cases[] = {
        {{S("{} + {} = {}"), N(1), N(2), N(3)}, "1 + 2 = 3"},
        {{S("{}")}, ""},
        {{S("a{}b")}, "ab"},
        {{S("{:.3}"), N(2)}, "2.000"},
        {{S("{:.1f}"), N(0.26)}, "0.3"},
        {{S("{:.+2f}"), N(3.14159)}, "3.14"},
        {{S("{:.x}"), N(1)}, "1.00"},
        {{S("{:.+}"), N(1)}, "1.00"},
        {{S("{:.-1}"), N(1)}, "1.00"},
        {{S("{:.2}"), S("hi")}, "hi"},
        {{S("{name}"), N(7)}, "7"},
        {{S("{{}}"), N(5)}, "5}"},
        {{S("x{"), N(5)}, "x5"},
        {{
             S("x{"),
         },
         "x"},
        {{S("{:.2"), N(1.5)}, "1.50"},
        {{S("a}b{}"), N(1), N(2)}, "a}b1"},
        {{S("{:.0}"), N(2.5)}, "2"},
        {{S("{:.2}"), N(-1.0 / 0.0)}, "-inf"},
        {{S("{:.2}"), N(std::nan(""))}, "NaN"},
        {{S("{} {}"), S("é"), Value::boolean(true)}, "é true"},
        {{N(5), S("ignored")}, "5"},
        {{}, ""},
    };
    for (const auto& c : cases) {
        auto got = format(c.args);
        // Stops the test before a failed result is dereferenced.
        ASSERT_TRUE(got) << c.want;
        EXPECT_EQ(*got, c.want);
    }
}

TEST(Format, FixedIsExactDecimalRoundedHalfEven) {
    EXPECT_EQ(format_fixed(0.125, 2), "0.12");  // exact tie goes to the even digit
    EXPECT_EQ(format_fixed(0.375, 2), "0.38");
    EXPECT_EQ(format_fixed(2.675, 2), "2.67");  // the double lies below 2.675
    EXPECT_EQ(format_fixed(-0.001, 2), "-0.00");
    // 1e300 has 301 digits before the point, and ".00" makes 304. The digits after the first 17
    // are those of the nearest double, not zeros.
    std::string big = format_fixed(1e300, 2);
    EXPECT_EQ(big.size(), 304u);
    EXPECT_EQ(big.substr(0, 20), "10000000000000000525");
    EXPECT_TRUE(big.ends_with(".00"));
    // The smallest subnormal has 751 significant digits; all of them, then zeros.
    std::string tiny = format_fixed(5e-324, 1100);
    EXPECT_EQ(tiny.size(), 1102u);
    // The literal rounds to about 4.94065e-324, so 323 zeros follow "0." and the first significant
    // digit sits at index 325.
    EXPECT_EQ(tiny.substr(325, 6), "494065");
    EXPECT_EQ(tiny.find_last_not_of('0'), 1075u);  // "0." and 1074 decimals
}

TEST(Format, PrecisionLimits) {
    auto ok = format({S("{:.65535}"), N(1.0 / 3)});
    ASSERT_TRUE(ok);
    // "0." and 65535 decimals.
    EXPECT_EQ(ok->size(), 65537u);
    // The smallest precision that is refused.
    EXPECT_FALSE(format({S("{:.65536}"), N(1)}));
    // A number too long for any integer is no precision at all, so the default applies.
    EXPECT_EQ(*format({S("{:.99999999999999999999999}"), N(1)}), "1.00");
}

TEST(FormatJoin, DisplayTextsConcatenated) {
    EXPECT_EQ(format_join({N(1), S("a"), Value::list({N(2)})}), "1a[2]");
    EXPECT_EQ(format_join({}), "");
    // The expected list starts at index 1, so the leading 3 is skipped.
    EXPECT_EQ(print_color_args({N(3), S("a"), N(2)}, 1), (std::vector<std::string>{"a", "2"}));
    EXPECT_TRUE(print_color_args({N(3)}, 5).empty());
}

// The two readers differ only for "%+5x": one keeps the "%" and turns the plus into a space, the
// other takes "%+5" as the byte 5. The lone byte 0xFF is not UTF-8 and becomes U+FFFD.
TEST(Decode, PercentAndUrl) {
    struct Case {
        const char* in;
        const char* percent;
        const char* url;
    };
    const Case cases[] = {
        {"a%20b+c%zz%4", "a b c%zz%4", "a b c%zz%4"},
        {"%2B+", "+ ", "+ "},
        {"%", "%", "%"},
        {"%4", "%4", "%4"},
        {"%41", "A", "A"},
        {"%+5x", "% 5x", "\x05x"},
        {"%e2%82%ac", "€", "€"},
        {"%ff", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(percent_decode(c.in), c.percent) << c.in;
        EXPECT_EQ(url_decode(c.in), c.url) << c.in;
    }
}

TEST(Base64Inflate, DecodesZlibStream) {
    // zlib.compress(b"hello hello hello")
    auto out = base64_inflate("  eJzLSM3JyVfIQJAAOi4GfQ==\n");
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(std::string(out->begin(), out->end()), "hello hello hello");
}

// Base64 faults come before anything zlib could object to. "QR==" fails because R is 17, whose low
// four bits are not zero and belong to no output byte. "QUJD" is valid base64 for "ABC", which is
// no zlib header, so it fails one stage later.
TEST(Base64Inflate, Faults) {
    const std::pair<const char*, const char*> cases[] = {
        {"eJzL*M3J", "base64: Invalid symbol 42, offset 4."},
        {"eJzLS", "base64: Invalid input length: 5"},
        {"eJz!", "base64: Invalid symbol 33, offset 3."},
        {"QQ", "base64: Invalid padding"},
        {"QQ=", "base64: Invalid padding"},
        {"Q===", "base64: Invalid symbol 61, offset 1."},
        {"QQ==QQ==", "base64: Invalid symbol 61, offset 2."},
        {"QR==", "base64: Invalid last symbol 82, offset 1."},
        {"QUJD", "inflate: corrupt deflate stream"},
        {"eJzLSM3J", "inflate: corrupt deflate stream"},                  // cut short
        {"eJzLSM3JyVfIQJAAOi4GfA==", "inflate: corrupt deflate stream"},  // bad checksum
    };
    for (const auto& [in, want] : cases) {
        auto out = base64_inflate(in);
        ASSERT_FALSE(out) << in;
        EXPECT_EQ(out.error(), want) << in;
    }
}

// At an integer point the weights select a single corner, and its offsets are all 0, so any
// gradient gives 0. 255 and 256 cover the step where the table index wraps.
TEST(Noise, PerlinIsZeroAtIntegerPoints) {
    for (float x : {0.f, 1.f, -3.f, 17.f, 255.f, 256.f})
        for (float y : {0.f, 2.f, -1.f})
            for (float z : {0.f, 5.f}) EXPECT_EQ(perlin3(x, y, z), 0.0f);
}

TEST(Noise, PerlinAtHalfPointsWorkedByHand) {
    // With fz = 0 the far corners get weight 0 and each fade weight of 1/2 is 1/2, so the value
    // is the mean of the four near gradients g(h, u, v, 0).
    // (0.5, 0.5, 0): A = P[0] + 0 = 151, AA = P[151] = 56, AB = P[152] = 245, B = P[1] = 160,
    // BA = P[160] = 210, BB = P[161] = 205; hashes P[56] = 174, P[210] = 200, P[245] = 72,
    // P[205] = 145: g(174, .5, .5) = .5, g(200, -.5, .5) = .5, g(72, .5, -.5) = -.5,
    // g(145, -.5, -.5) = .5 - .5 = 0; mean 0.125.
    EXPECT_FLOAT_EQ(perlin3(0.5f, 0.5f, 0.0f), 0.125f);
    // (-0.5, -0.5, 0): lattice -1 wraps to 255: A = P[255] - 1 = 28, AA = P[28] = 23,
    // AB = P[29] = 190, B = P[0] - 1 = 150, BA = P[150] = 157, BB = P[151] = 56; hashes 99, 16,
    // 94, 174: g = -1, 0, -.5, -.5; mean -0.5.
    EXPECT_FLOAT_EQ(perlin3(-0.5f, -0.5f, 0.0f), -0.5f);
}

TEST(Noise, VnoiseAtIntegerPointsIsTheCornerHash) {
    // n = 3 + 7*1234567891 + 2*2654435769 (mod 2^32), then the corner hash written out again here.
    std::uint32_t n = 3u + 7u * 1234567891u + 2u * 2654435769u;
    // The constants are repeated as literals so that changing either the hash or the row step
    // makes this test fail.
    std::uint32_t h = (n ^ (n >> 16)) * 73244475u;
    h ^= h >> 16;
    // Exact comparison works because both fractions are 0, which leaves the corner value without
    // any blending.
    EXPECT_EQ(vnoise(7, 3.0f, 2.0f), static_cast<float>(h) * 0x1p-32f);
}

TEST(Noise, VnoiseStaysInUnitRange) {
    for (int i = 0; i < 2000; ++i) {
        // Every sample has its own seed. x runs from -300 to about 440 and y from 50 down to about
        // -1769, so cells on both sides of zero are visited.
        float v = vnoise(static_cast<std::uint32_t>(i), i * 0.37f - 300.f, i * -0.91f + 50.f);
        EXPECT_GE(v, 0.0f);
        EXPECT_LT(v, 1.0f);
    }
}

// With several starred rates the largest wins, even from another line. Rates are rounded before
// the limits apply, so 143.98 gives 144 and 1000.5 falls outside, while 20 is below the minimum
// and yields the default.
TEST(Xrandr, RefreshFromOutput) {
    const std::pair<const char*, int> cases[] = {
        {"   1920x1080     60.00*+  144.00  ", 60},
        {"   2560x1440     143.98*+ 59.95", 144},
        {"  1920x1080 59.95*+\n  1280x720 144.00*", 144},
        {"  640x480 20.00*", 60},
        {"Screen 0: minimum 8 x 8", 60},
        {"", 60},
        {"  800x600 1000.4*", 1000},
        {"  800x600 1000.5*", 60},
        {"  800x600 *", 60},
        {"  800x600 75\xC2\xA0"
         "60.00*",
         60},  // a no-break space separates the pieces
    };
    for (const auto& [out, want] : cases) EXPECT_EQ(xrandr_refresh_from_output(out), want) << out;
}

// A fake `xrandr` first on PATH: the mode comes from running it.
class FakeXrandr : public ::testing::Test {
  protected:
    // PATH holds the temporary folder alone, so an installed xrandr cannot be found. The process
    // id in the name keeps test processes running at the same time apart.
    void SetUp() override {
        dir_ =
            std::filesystem::temp_directory_path() / ("zunt_xrandr_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        // The text is copied before setenv, which may invalidate the pointer that getenv returned.
        old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", dir_.c_str(), 1);
    }
    void TearDown() override {
        ::setenv("PATH", old_path_.c_str(), 1);
        std::filesystem::remove_all(dir_);
    }
    // With PATH replaced, the body can rely only on commands built into the shell, such as echo,
    // exit and "[".
    void write_fake(const std::string& body) {
        auto path = dir_ / "xrandr";
        // The temporary stream closes at the end of this statement, so the script is complete and
        // no longer open for writing when it is run.
        std::ofstream(path) << "#!/bin/sh\n" << body;
        // Grants the execute permission, without which the script could not be started.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    std::filesystem::path dir_;
    std::string old_path_;
};

TEST_F(FakeXrandr, ReadsTheCurrentMode) {
    // The script exits with 3 unless its first argument is "--current", and that would turn the
    // result into 60. The expected 144 therefore also checks the command line.
    write_fake(
        "[ \"$1\" = --current ] || exit 3\n"
        "echo 'Screen 0: minimum 320 x 200, current 1920 x 1080'\n"
        "echo '   1920x1080     60.00 + 143.98*'\n");
    ScreenMode m = xrandr_current_mode();
    EXPECT_EQ(m.refresh, 144);
    // These equal the defaults of ScreenMode, which the function leaves in place.
    EXPECT_EQ(m.width, 1920);
    EXPECT_EQ(m.height, 1080);
}

TEST_F(FakeXrandr, FailureStatusGives60) {
    // The rate printed is valid, so 60 shows that the exit status alone discards the output.
    write_fake("echo '   1920x1080 144.00*'\nexit 1\n");
    EXPECT_EQ(xrandr_current_mode().refresh, 60);
}

TEST_F(FakeXrandr, MissingProgramGives60) {
    // No script has been written, so the folder on PATH is empty and the program cannot start.
    EXPECT_EQ(xrandr_current_mode().refresh, 60);
}

TEST(CliArg, ValueAfterTheFirstKey) {
    std::vector<std::string> args = {"prog", "--port", "9000", "--port", "1"};
    EXPECT_EQ(cli_arg_from(args, "port", "80"), "9000");
    // A key in last place has no value, so the default is returned.
    EXPECT_EQ(cli_arg_from({"prog", "--port"}, "port", "80"), "80");
    EXPECT_EQ(cli_arg_from({"prog", "port", "1"}, "port", "80"), "80");
    // The value is taken as it stands, even when it looks like a key.
    EXPECT_EQ(cli_arg_from({"--port", "--port"}, "port", "80"), "--port");
}

TEST(CliArg, ProcessArgumentsStartWithTheProgram) {
    auto args = process_args();
    ASSERT_FALSE(args.empty());
    // Depends on the test program's path containing this text; renaming the program breaks the
    // check.
    EXPECT_NE(args[0].find("runtime_test"), std::string::npos);
    Value list = args_to_values();
    ASSERT_TRUE(list.is_list());
    EXPECT_EQ(list.as_list().size(), args.size());
}

TEST(Helpers, SanitizeIdentAndOffsets) {
    EXPECT_EQ(sanitize_ident("a-b c.d"), "a_b_c_d");
    // The letters are alphabetic to Unicode and the last character is an Arabic-Indic digit, so
    // nothing is replaced.
    EXPECT_EQ(sanitize_ident("日本語_x٣"), "日本語_x٣");
    EXPECT_EQ(sanitize_ident("½ ☃"), "½__");  // ½ is numeric (No); the snowman is neither
    // "é" takes two bytes, so offset 3 lies just after the second character.
    EXPECT_EQ(text_char_offset("héllo", 3), 2.0);
    EXPECT_EQ(text_char_offset("日本", 6), 2.0);
    EXPECT_EQ(trim_unicode_space("\u3000\t x y\u00A0\n"), "x y");
    EXPECT_EQ(trim_unicode_space(" \t "), "");
    EXPECT_EQ(trim_unicode_space("a b"), "a b");
    // Here and in the next case one end is a multi-byte space and the other plain ASCII, so both
    // ends must be looked at before the shortcut is taken.
    EXPECT_EQ(trim_unicode_space("a\u2003"), "a");
    EXPECT_EQ(trim_unicode_space("\u2003a"), "a");
    EXPECT_EQ(trim_unicode_space("a\n"), "a");
}

TEST(Helpers, ErrorShapes) {
    Value v = list_false_texts("a", "b");
    EXPECT_EQ(display_string(v), "[false, a, b]");
    EvalResult r = write_file_error("/x/y", ENOENT);
    ASSERT_EQ(r.signal, SignalKind::Runtime);
    // The number in parentheses is the value of ENOENT on Linux.
    EXPECT_EQ(r.message(), "write_file '/x/y': No such file or directory (os error 2)");
}

}  // namespace
}  // namespace zunt
