/*
 * Pins the exact text of fatal reports, from the choice of language and colour up to whole parse
 * and runtime reports. The formatting functions take colour and language as arguments, so their
 * results don't depend on the terminal or the environment. Only the LangFromEnv and ColourEnabled
 * tests consult the process environment, and they change it through a guard object that undoes the
 * change when its scope ends. The pieces are checked before the reports joined from them, so a
 * failure in the later tests alone points at the joining.
 */
#include "runtime/report.hpp"

#include <unistd.h>
#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace zunt {
namespace {

TEST(LangFromText, TrimsLowerCasesAndComparesWhole) {
    struct Case {
        const char* text;
        Lang lang;
    };
    // Trimming touches the ends only: " JA\n" becomes "ja" and matches, while "j a" keeps its
    // inner space and "jap" merely begins like a known name, so both fall back to English. The
    // last row encodes a surrogate, which UTF-8 forbids.
    const Case cases[] = {
        {" JA\n", Lang::Japanese},
        {"Japanese", Lang::Japanese},
        {"ja", Lang::Japanese},
        {"\u00a0\u3000zh\u2003", Lang::Chinese},  // Unicode spaces trim too
        {"ภาษาไทย", Lang::Thai},
        {"FaRsI", Lang::Persian},
        {"\tur ", Lang::Urdu},
        {"עברית", Lang::Hebrew},
        {"한국어", Lang::Korean},
        {"العربية", Lang::Arabic},
        {"en", Lang::English},
        {"english", Lang::English},
        {"", Lang::English},
        {"j a", Lang::English},
        {"jap", Lang::English},
        {"ja\xff", Lang::English},  // invalid UTF-8 counts as empty
        {"\xed\xa0\x80", Lang::English},
    };
    for (const Case& c : cases) EXPECT_EQ(lang_from_text(c.text), c.lang) << c.text;
}

// Sets or removes an environment variable for one test and puts the old value back.
class EnvVar {
  public:
    // A null value removes the variable, while "" sets it to empty; the colour rules tell the two
    // apart. The old value is copied into a string first, because setenv may invalidate the
    // pointer that getenv returned.
    EnvVar(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~EnvVar() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

  private:
    // Only the pointer is kept, so the name must outlive the object; the callers here pass string
    // literals.
    const char* name_;
    // No value means the variable was absent, so the destructor removes it again instead of
    // leaving it set to an empty string.
    std::optional<std::string> old_;
};

TEST(LangFromEnv, ReadsZuntLang) {
    {
        // The inner block ends this object's life, and so restores the variable, before the next
        // one records the old value.
        EnvVar lang("ZUNT_LANG", " Chinese ");
        EXPECT_EQ(lang_from_env(), Lang::Chinese);
    }
    EnvVar unset("ZUNT_LANG", nullptr);
    EXPECT_EQ(lang_from_env(), Lang::English);
}

TEST(ColourEnabled, PresenceOfNoColorAndClicolorForce) {
    struct Case {
        const char* no_color;
        const char* force;
        bool expected;
    };
    // The last row has neither variable set, so its answer depends on where the tests run and is
    // asked of the system here.
    const bool tty = isatty(STDERR_FILENO) == 1;
    const Case cases[] = {
        {"", "1", false},                             // NO_COLOR wins, even empty
        {"1", nullptr, false}, {nullptr, "0", true},  // presence forces, whatever the value
        {nullptr, "", true},   {nullptr, nullptr, tty},
    };
    for (const Case& c : cases) {
        // Both variables are set or removed for every row, since one inherited from the shell
        // would decide the result. They are restored at the end of each pass.
        EnvVar a("NO_COLOR", c.no_color), b("CLICOLOR_FORCE", c.force);
        EXPECT_EQ(colour_enabled(), c.expected)
            << (c.no_color ? c.no_color : "(unset)") << " / " << (c.force ? c.force : "(unset)");
    }
}

TEST(Paint, SequencesAndPlainText) {
    EXPECT_EQ(paint(false, {1, 2, 3}, true, "x"), "x");
    // Colour parts are written in plain decimal without padding: {1, 20, 255} gives 1;20;255.
    EXPECT_EQ(paint(true, {1, 20, 255}, false, "x"), "\x1b[38;2;1;20;255mx\x1b[0m");
    EXPECT_EQ(paint(true, {0, 0, 0}, true, "x"), "\x1b[38;2;0;0;0m\x1b[1mx\x1b[0m");
}

TEST(ErrorHeader, ColouredBytes) {
    // Four pieces are painted separately, each with its own reset; the space after the colon lies
    // outside them all.
    EXPECT_EQ(error_header(true, Lang::English, "runtime", "boom"),
              "\x1b[38;2;232;74;111m\x1b[1merror\x1b[0m"
              "\x1b[38;2;141;153;174m[runtime]\x1b[0m"
              "\x1b[38;2;232;74;111m\x1b[1m:\x1b[0m "
              "\x1b[38;2;230;230;235m\x1b[1mboom\x1b[0m");
}

TEST(ErrorHeader, KindWordsByLanguage) {
    EXPECT_EQ(error_header(false, Lang::English, "parse", "m"), "error[parse]: m");
    EXPECT_EQ(error_header(false, Lang::Japanese, "runtime", "m"), "エラー[実行時]: m");
    EXPECT_EQ(error_header(false, Lang::Thai, "error", "m"), "ข้อผิดพลาด[ข้อผิดพลาด]: m");
    EXPECT_EQ(error_header(false, Lang::Urdu, "runtime", "m"), "خرابی[دوران\u0650 عمل]: m");
    // An unknown kind is shown as the English "error" in every language.
    EXPECT_EQ(error_header(false, Lang::Korean, "other", "m"), "오류[error]: m");
}

TEST(LocationLine, NamesTheEntryScript) {
    EXPECT_EQ(location_line(false), "\n --> zunt/main.zunt");
    // The line feed and the indenting space come before the colour sequence; arrow and path are
    // painted as one piece.
    EXPECT_EQ(location_line(true), "\n \x1b[38;2;141;153;174m--> zunt/main.zunt\x1b[0m");
}

TEST(LocaliseMessage, PrefixesAndWholeMessages) {
    struct Case {
        const char* message;
        Lang lang;
        const char* expected;
    };
    // A prefix counts only at the very start, and the text after it is kept: "division by zero!"
    // keeps its "!". The no-entry message is replaced whole, so "need something" disappears. A
    // message without a translation comes back unchanged.
    const Case cases[] = {
        {"unknown function 'x'", Lang::Chinese, "未知函数 'x'"},
        {"index out of range", Lang::Thai, "ดัชนีเกินขอบเขต range"},
        {"undefined: 'q'", Lang::Chinese, "未定义\uff1a 'q'"},
        {"undefined: 'q'", Lang::Persian, "تعریف\u200cنشده: 'q'"},
        {"cannot call 1", Lang::Hebrew, "לא ניתן לקרוא ל\u05be 1"},
        {"division by zero!", Lang::Korean, "0으로 나눔!"},
        {"no entry point — need something", Lang::Japanese,
         "エントリポイントがありません — `bind 始め = do {...}` が必要です"},
        {"unknown function 'x'", Lang::English, "unknown function 'x'"},
        {"calling unknown function 'x'", Lang::Chinese, "calling unknown function 'x'"},
        {"unknown function", Lang::Chinese, "unknown function"},  // shorter than the prefix
        {"unexpected top-level return", Lang::Arabic, "unexpected top-level return"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(localise_message(c.message, c.lang), c.expected) << c.message;
    }
}

TEST(ParseReport, HeaderAndLocation) {
    EXPECT_EQ(parse_report(false, Lang::English, "expected Eq, got EqEq"),
              "error[parse]: expected Eq, got EqEq\n --> zunt/main.zunt");
}

TEST(RuntimeReport, UncolouredShapeWithTracebackAndHint) {
    // Frames are numbered from 0 in the order given, so the entry comes first and the deepest call
    // last. The report ends without a line feed.
    EXPECT_EQ(runtime_report(false, Lang::English, "unknown function 'x'", {"start", "helper"}),
              "error[runtime]: unknown function 'x'\n"
              " --> zunt/main.zunt\n"
              "  traceback (deepest call last):\n"
              "    0: start\n"
              "    1: helper\n"
              "  hint: check the spelling, or `use` the module that defines it");
}

TEST(RuntimeReport, HintIsChosenOnTheEnglishMessage) {
    // The printed message is already Chinese, yet the hint is found, so it can't be chosen on the
    // translated text. An empty stack leaves out the traceback heading too.
    EXPECT_EQ(runtime_report(false, Lang::Chinese, "unknown function 'x'", {}),
              "错误[运行时]: 未知函数 'x'\n --> zunt/main.zunt\n"
              "  提示: 检查拼写，或 `use` 定义它的模块");
    EXPECT_EQ(runtime_report(false, Lang::English, "no entry point — need it", {}),
              "error[runtime]: no entry point — need it\n --> zunt/main.zunt\n"
              "  hint: add `bind start = do { ... }`");
    // "undefined" in the middle of a message still selects the spelling hint, though translation
    // needs it at the start; the message therefore stays English under a Thai header and hint.
    EXPECT_EQ(runtime_report(false, Lang::Thai, "x is undefined here", {}),
              "ข้อผิดพลาด[ขณะทำงาน]: x is undefined here\n --> zunt/main.zunt\n"
              "  คำแนะนำ: ตรวจการสะกด หรือ `use` โมดูลที่กำหนดมัน");
    EXPECT_EQ(runtime_report(false, Lang::English, "unexpected top-level return", {}),
              "error[runtime]: unexpected top-level return\n --> zunt/main.zunt");
}

TEST(RuntimeReport, ColouredTracebackAndHint) {
    std::string r = runtime_report(true, Lang::English, "undefined: 'y'", {"start"});
    // The colon after the traceback title is uncoloured, while the one after "hint" is painted as
    // a piece of its own.
    std::string tail =
        "\n  \x1b[38;2;42;157;143m\x1b[1mtraceback (deepest call last)\x1b[0m:"
        "\n    \x1b[38;2;141;153;174m0:\x1b[0m \x1b[38;2;42;157;143mstart\x1b[0m"
        "\n  \x1b[38;2;127;176;105m\x1b[1mhint\x1b[0m\x1b[38;2;127;176;105m\x1b[1m:\x1b[0m "
        "\x1b[38;2;141;153;174mcheck the spelling, or `use` the module that defines it\x1b[0m";
    // Without this stop, a shorter report would make the unsigned subtraction below wrap round,
    // and substr would throw instead of showing a plain failure.
    ASSERT_GE(r.size(), tail.size());
    EXPECT_EQ(r.substr(r.size() - tail.size()), tail);
}

}  // namespace
}  // namespace zunt
