#include "runtime/run.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace zunt {
namespace {

// Reports are compared uncoloured and in English, whatever the terminal and environment say.
class RunScriptTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("NO_COLOR", "1", 1);
        unsetenv("ZUNT_LANG");
    }
    // The report of a failed run, or "ok".
    static std::string run(std::string_view source, std::string_view folder = "zunt") {
        Result<void> r = run_script(source, folder);
        return r ? "ok" : r.error();
    }
};

constexpr const char* kLocation = "\n --> zunt/main.zunt";

TEST_F(RunScriptTest, EmptyEntrySucceeds) {
    EXPECT_EQ(run("bind start = do { }"), "ok");
}

TEST_F(RunScriptTest, ParseErrorBuildsNoRuntimeState) {
    testing::internal::CaptureStderr();
    std::string report = run("bind x == 1");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // no sound device was opened
    EXPECT_EQ(report, std::string("error[parse]: expected Eq, got EqEq") + kLocation);
}

TEST_F(RunScriptTest, GlobalsSeeEachOtherInEitherOrder) {
    EXPECT_EQ(run("bind b = a + 1\nbind a = 1\nbind start = do { b }"), "ok");
    EXPECT_EQ(run("bind a = 1\nbind b = a + 1\nbind start = do { b }"), "ok");
    // Two passes only: the end of a three-link chain written backwards stays undefined.
    std::string report = run("bind c = b + 1\nbind b = a + 1\nbind a = 1\nbind start = do { c }");
    EXPECT_TRUE(report.starts_with("error[runtime]: undefined: 'c'")) << report;
}

TEST_F(RunScriptTest, FunctionNamedStartIsNoEntry) {
    EXPECT_EQ(run("fn start() { 1 }"),
              std::string("error[runtime]: no entry point — need `bind start = do {...}` or "
                          "`ผูก เริ่ม = ทำ {...}`") +
                  kLocation + "\n  hint: add `bind start = do { ... }`");
}

TEST_F(RunScriptTest, EntryNamesBeatTheDoFallback) {
    // "main" is an entry name; "other" only a do binding written first.
    std::string report = run("bind other = do { first() }\nbind main = do { second() }");
    EXPECT_TRUE(report.starts_with("error[runtime]: unknown function 'second'")) << report;
    // Without entry names the first do binding runs, always with "start" on the stack.
    report = run("bind x = 1\nbind go = do { first() }\nbind later = do { second() }");
    EXPECT_NE(report.find("unknown function 'first'"), std::string::npos) << report;
    EXPECT_NE(report.find("\n    0: start\n"), std::string::npos) << report;
}

TEST_F(RunScriptTest, KeywordNameBindsItsEnglishFormAndStartsByFallback) {
    std::string report = run("bind 启 = do { inside() }");
    EXPECT_TRUE(report.starts_with("error[runtime]: unknown function 'inside'")) << report;
}

TEST_F(RunScriptTest, TracebackRunsFromStartToTheFailingFunction) {
    EXPECT_EQ(run("fn helper(x) { missing(x) }\nbind start = do { helper(1) }"),
              std::string("error[runtime]: unknown function 'missing'") + kLocation +
                  "\n  traceback (deepest call last):\n    0: start\n    1: helper"
                  "\n  hint: check the spelling, or `use` the module that defines it");
}

TEST_F(RunScriptTest, TopLevelReturnIsAnError) {
    EXPECT_EQ(run("bind start = do { return 1 }"),
              std::string("error[runtime]: unexpected top-level return") + kLocation);
}

TEST_F(RunScriptTest, GlobalsThatFailedLeaveNoTracebackBehind) {
    // A global fails inside `bad` (silently, in both passes); the report of the entry's own
    // failure shows only the entry's stack.
    const std::string items = "fn bad() { never() }\nfn work() { nope() }\nbind g = bad()\n";
    const struct {
        const char* entry;
        std::string want;
    } cases[] = {
        {"bind start = do { return 1 }",
         std::string("error[runtime]: unexpected top-level return") + kLocation},
        {"bind start = do { work() }",
         std::string("error[runtime]: unknown function 'nope'") + kLocation +
             "\n  traceback (deepest call last):\n    0: start\n    1: work"
             "\n  hint: check the spelling, or `use` the module that defines it"},
    };
    for (const auto& c : cases) EXPECT_EQ(run(items + c.entry), c.want) << c.entry;
}

TEST_F(RunScriptTest, RegistrationErrorIsARuntimeReportWithoutTraceback) {
    EXPECT_EQ(run("use \"nowhere\"\nbind start = do { }"),
              std::string("error[runtime]: use: cannot find module 'nowhere'") + kLocation);
}

TEST_F(RunScriptTest, ModulesResolveAgainstTheGivenFolder) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "zunt-run-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    std::ofstream(fs::path(pattern) / "util.zunt") << "fn helper() { 1 }";
    EXPECT_EQ(run("use \"util\" as u\nbind start = do { u::helper() }", pattern), "ok");
    fs::remove_all(pattern);
}

}  // namespace
}  // namespace zunt
