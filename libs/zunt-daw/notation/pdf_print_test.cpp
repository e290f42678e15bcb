// The browser and editor searches in order, the page URL, and print runs with fake browsers on
// PATH (exit 1 with a PDF, an empty file, a PDF while it runs on, nothing at all under the test's
// own clock, a missing page) and a fake editor that records its argument.

#include "notation/pdf_print.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <thread>

#include "notation/score_editor.hpp"
#include "engine/io_error.hpp"
#include "zunt/common/test_dir.hpp"

namespace zunt::daw {
namespace {

namespace fs = std::filesystem;

// Sets environment variables for one test and puts the old values back afterwards.
class EnvGuard {
  public:
    // Saves a value only on the first call for a name. PATH is set in SetUp and again in tests,
    // and a second save would put the test's own value in place of the original.
    void set(const char* name, const std::optional<std::string>& value) {
        if (!saved_.contains(name)) {
            const char* old = std::getenv(name);
            // nullopt records that the variable was not set, which the destructor must tell apart
            // from an empty value.
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        // nullopt removes the variable while "" sets it empty; the PATH search treats these two
        // differently.
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~EnvGuard() {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

  private:
    std::map<std::string, std::optional<std::string>> saved_;
};

// Gives each test an environment of its own: no Windows folders, a PATH of one empty bin folder,
// and a TMPDIR inside the test directory. Searches then meet only what the test plants, besides
// the fixed /Applications and /usr/bin paths. The order of set-up matters, since dir_ is used only
// after the base SetUp has run.
class OutsidePrograms : public TempDirTest {
  protected:
    void SetUp() override {
        TempDirTest::SetUp();
        for (const char* v : {"ProgramFiles", "ProgramFiles(x86)", "LOCALAPPDATA"})
            env.set(v, std::nullopt);
        fs::create_directories(dir_ / "bin");
        fs::create_directories(dir_ / "tmp");
        // With only this folder on PATH, the fake programs have to name /bin/sleep and /bin/mv in
        // full.
        env.set("PATH", (dir_ / "bin").string());
        env.set("TMPDIR", (dir_ / "tmp").string());
        // The space, "#" and "?" make the print runs depend on the URL encoding too.
        page = path("My Song #2?.html");
        std::ofstream(page) << "<html></html>";
    }
    void script(const std::string& file, const std::string& body, bool executable = true) {
        fs::create_directories(fs::path(file).parent_path());
        // The stream is a temporary, closed at the end of this statement. A script still open for
        // writing could not be started.
        std::ofstream(file) << "#!/bin/sh\n" << body;
        ::chmod(file.c_str(), executable ? 0755 : 0644);
    }
    // A browser that logs its arguments, then runs `then` with $out the PDF path.
    void browser(const std::string& then, const std::string& name = "chromium") {
        // The first loop appends one argument per line to the log, so several runs in one test add
        // up there. The second strips "--print-to-pdf=" from its argument and leaves the path in
        // $out.
        script((dir_ / "bin" / name).string(),
               "for a in \"$@\"; do echo \"$a\" >> " + path("args") +
                   "; done\nfor a in \"$@\"; do case \"$a\" in --print-to-pdf=*) "
                   "out=\"${a#--print-to-pdf=}\";; esac; done\n" +
                   then + "\n");
    }
    std::string args() {
        // A log that was never written reads as an empty string, which is how a test sees that no
        // browser was started.
        std::ifstream f(path("args"));
        return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    }
    // The test's clock: each sleep moves it on at once (after a short real pause, so that the
    // child gets to run).
    PdfWaitClock test_clock() {
        // Both functions capture this and share now, so a test can read the waited time
        // afterwards.
        return {[this] { return now; },
                [this](double s) {
                    // Moves the clock by the full sleep for 2 ms of real time: the 900 polls of a
                    // 90 second wait take about two seconds.
                    now += s;
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }};
    }
    EnvGuard env;
    std::string page;
    // Runs on from one print to the next within a test; the wait measures from its own start, so
    // it need not be reset.
    double now = 0;
};

// Escaped for C++ and again for printf: "\\n" reaches printf as "\n", and "%%%%EOF" comes out as
// "%%EOF". The file ends with a line end, which ends_like_pdf has to strip.
constexpr const char* kPdf = "printf '%%PDF-1.4\\n1 0 obj\\n%%%%EOF\\n' > \"$out\"";

TEST_F(OutsidePrograms, BrowserCandidatesInOrder) {
    env.set("ProgramFiles(x86)", "/x86");
    env.set("ProgramFiles", "/pf");
    env.set("PATH", "/a::/c");
    const std::vector<std::string> c = browser_candidates();
    // Two set variables by four browsers make 8, then 3 bundles, then three PATH entries by seven
    // names make 21.
    ASSERT_EQ(c.size(), 8U + 3 + 21);
    EXPECT_EQ(c[0], "/x86/Microsoft/Edge/Application/msedge.exe");
    EXPECT_EQ(c[1], "/x86/Google/Chrome/Application/chrome.exe");
    EXPECT_EQ(c[4], "/pf/Microsoft/Edge/Application/msedge.exe");
    EXPECT_EQ(c[7], "/pf/BraveSoftware/Brave-Browser/Application/brave.exe");
    EXPECT_EQ(c[8], "/Applications/Google Chrome.app/Contents/MacOS/Google Chrome");
    // Index 11 is 8 + 3, the first PATH candidate. Each entry takes seven places, so the empty one
    // starts at 18 with bare names and "/c" at 25.
    EXPECT_EQ(c[11], "/a/google-chrome");
    EXPECT_EQ(c[17], "/a/msedge");
    EXPECT_EQ(c[18], "google-chrome");
    EXPECT_EQ(c[25], "/c/google-chrome");
    env.set("PATH", std::nullopt);
    EXPECT_EQ(browser_candidates().size(), 8U + 3);
    // An empty PATH still holds one empty entry, so the last candidate is a bare name; an unset
    // PATH gave none at all.
    env.set("PATH", "");
    EXPECT_EQ(browser_candidates().back(), "msedge");
}

TEST_F(OutsidePrograms, BrowserSearchTakesRegularFilesThroughLinks) {
    const std::string other = (dir_ / "other").string();
    env.set("PATH", (dir_ / "bin").string() + ":" + other);
    // This folder and the dangling link below carry the first two names searched for, so the
    // search has to pass over both.
    fs::create_directories(dir_ / "bin" / "google-chrome");                       // a folder
    fs::create_symlink(dir_ / "missing", dir_ / "bin" / "google-chrome-stable");  // dangling
    script(other + "/chromium", "", false);  // not executable: still found
    EXPECT_EQ(find_browser(), other + "/chromium");
    script((dir_ / "real").string(), "");
    // "chromium" stands before "chromium-browser" in the name list, but this link wins because its
    // folder comes first on PATH.
    fs::create_symlink(dir_ / "real", dir_ / "bin" / "chromium-browser");
    EXPECT_EQ(find_browser(), (dir_ / "bin" / "chromium-browser").string());
    // Within one Windows folder Edge comes first, and ProgramFiles(x86) before ProgramFiles.
    script((dir_ / "pf" / "Google/Chrome/Application/chrome.exe").string(), "");
    // Planted while its variable is still unset, so the next check sees only the ProgramFiles
    // copy.
    script((dir_ / "x86" / "Google/Chrome/Application/chrome.exe").string(), "");
    env.set("ProgramFiles", (dir_ / "pf").string());
    EXPECT_EQ(find_browser(), (dir_ / "pf" / "Google/Chrome/Application/chrome.exe").string());
    env.set("ProgramFiles(x86)", (dir_ / "x86").string());
    EXPECT_EQ(find_browser(), (dir_ / "x86" / "Google/Chrome/Application/chrome.exe").string());
}

TEST_F(OutsidePrograms, PageUrlIsPercentEncoded) {
    EXPECT_EQ(page_file_url("/home/ann/My Song #2.html"), "file:///home/ann/My%20Song%20%232.html");
    EXPECT_EQ(page_file_url("/a/What?.html"), "file:///a/What%3F.html");
    // The "%" is encoded to "%25", and the delimiters that a URL path may hold stay as they are.
    EXPECT_EQ(page_file_url("/a/100%/b&c=d;e@f:g~h_(i)!'*+,$.html"),
              "file:///a/100%25/b&c=d;e@f:g~h_(i)!'*+,$.html");
    // C3 B6 is valid UTF-8 and keeps its two bytes. The lone FF is not, so it becomes U+FFFD,
    // whose three bytes are EF BF BD.
    EXPECT_EQ(page_file_url("/a/Str\xC3\xB6me\xFF.html"), "file:///a/Str%C3%B6me%EF%BF%BD.html");
    EXPECT_EQ(page_file_url("\\\\?\\C:\\Users\\ann\\song.html"), "file:///C:/Users/ann/song.html");
}

// Both failures must return before the step that deletes the output.
TEST_F(OutsidePrograms, NoBrowserAndMissingPageKeepTheOldPdf) {
    const std::string pdf = path("old.pdf");
    std::ofstream(pdf) << "old";
    EXPECT_EQ(print_html_to_pdf(page, pdf).error(),
              "no Chrome / Edge / Chromium found to make the PDF; open the .html in a browser and "
              "print to PDF");
    browser(kPdf);
    EXPECT_EQ(print_html_to_pdf(path("nope.html"), pdf).error(),
              io_error_with_context(path("nope.html"), ENOENT));
    EXPECT_TRUE(fs::exists(pdf));
    // The fake browser logs its arguments first of all, so an empty log shows that it was never
    // started.
    EXPECT_EQ(args(), "");
}

TEST_F(OutsidePrograms, ABrowserFailingWithAPdfSucceeds) {
    // The exit status must not matter once a PDF is there.
    browser(std::string(kPdf) + "\nexit 1");
    const std::string pdf = path("out.pdf");
    ASSERT_TRUE(print_html_to_pdf(page, pdf, test_clock()));
    const std::string a = args();
    // mkdtemp picks the end of the folder name, so only its start can be compared.
    const std::string profile_prefix = "--user-data-dir=" + (dir_ / "tmp" / "kwb_pdf_").string();
    EXPECT_NE(a.find(profile_prefix), std::string::npos);
    EXPECT_EQ(a.substr(0, a.find("--user-data-dir")),
              "--headless=new\n--disable-gpu\n--no-first-run\n--no-pdf-header-footer\n"
              "--run-all-compositor-stages-before-draw\n--virtual-time-budget=4000\n");
    EXPECT_NE(a.find("\n--print-to-pdf=" + pdf + "\nfile://" +
                     (fs::canonical(dir_) / "My%20Song%20%232%3F.html").string().substr(0) + "\n"),
              std::string::npos)
        << a;
    EXPECT_TRUE(fs::is_empty(dir_ / "tmp"));  // the profile is gone
}

TEST_F(OutsidePrograms, EmptyOrMissingPdfFails) {
    const std::string pdf = path("out.pdf");
    const std::string chromium = (dir_ / "bin" / "chromium").string();
    // Creates a file of zero bytes, which the "size > 0" test must not take for a PDF.
    browser(": > \"$out\"");
    EXPECT_EQ(print_html_to_pdf(page, pdf, test_clock()).error(),
              chromium + " did not produce " + pdf);
    // The shell cannot create a file in a missing folder, so the browser runs and exits but leaves
    // nothing.
    const std::string nowhere = path("no/such/folder/out.pdf");
    EXPECT_EQ(print_html_to_pdf(page, nowhere, test_clock()).error(),
              chromium + " did not produce " + nowhere);
    // Not executable: found, but it cannot start.
    ::chmod(chromium.c_str(), 0644);
    EXPECT_EQ(print_html_to_pdf(page, pdf, test_clock()).error(), chromium + ": Permission denied");
}

TEST_F(OutsidePrograms, ABrowserThatRunsOnIsKilledOnceThePdfHolds) {
    // Writes a whole PDF at once, then would run for ten minutes.
    browser(std::string(kPdf) + "\nexec /bin/sleep 600");
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_TRUE(print_html_to_pdf(page, path("out.pdf"), test_clock()));
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(20));
    // 2 s to settle and one hold of 0.4 s make 2.4.
    EXPECT_GE(now, 2.4);  // settled, then held for one more look
    EXPECT_LT(now, 5);
}

TEST_F(OutsidePrograms, AGrowingPdfIsNotCutShort) {
    // A PDF without its end at first: the wait goes on until it is complete and holds.
    const std::string flag = path("go");
    // The file keeps one size but lacks its end until the flag appears, so here only ends_like_pdf
    // keeps the wait going.
    browser("printf '%%PDF-1.4\\n' > \"$out\"\nwhile [ ! -e " + flag +
            " ]; do /bin/sleep 0.01; done\nprintf '%%%%EOF\\n' >> \"$out\"\nexec /bin/sleep 600");
    PdfWaitClock clock = test_clock();
    // A copy taken before the member is replaced; the new function holds it by value, or it would
    // end up calling itself.
    const auto sleep = clock.sleep;
    clock.sleep = [&, sleep](double s) {
        sleep(s);
        // Lets the script finish its PDF at 10 s on the test's clock.
        if (now >= 10 && !fs::exists(flag)) std::ofstream(flag) << "";
    };
    ASSERT_TRUE(print_html_to_pdf(page, path("out.pdf"), clock));
    // The finished file has a new size, so it needs a full hold of its own after the 10 s.
    EXPECT_GE(now, 10.4);
    std::ifstream f(path("out.pdf"));
    const std::string pdf((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(pdf.ends_with("%%EOF\n")) << pdf;
}

TEST_F(OutsidePrograms, ABrowserThatNeverWritesIsKilledAtNinetySeconds) {
    browser("exec /bin/sleep 600");
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(print_html_to_pdf(page, path("out.pdf"), test_clock()).error(),
              (dir_ / "bin" / "chromium").string() + " did not produce " + path("out.pdf"));
    EXPECT_GE(now, 90);
    // With no file the loop sleeps 0.1 s at a time, so it ends within about one poll of the limit.
    EXPECT_LT(now, 90.2);
    // In real time the fake would run for 600 s, so returning early shows that it was killed.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(30));
}

TEST_F(OutsidePrograms, MuseScoreCandidatesInOrder) {
    // "musescore 5" fails the case-sensitive prefix, and "MuseScore 10" has an empty bin folder,
    // so neither gives a candidate.
    for (const char* install : {"MuseScore 3", "MuseScore 4", "musescore 5", "MuseScore 10"}) {
        fs::create_directories(dir_ / "pf" / install / "bin");
    }
    script((dir_ / "pf/MuseScore 3/bin/MuseScore3.exe").string(), "");
    script((dir_ / "pf/MuseScore 4/bin/MuseScore4.exe").string(), "");
    script((dir_ / "pf/MuseScore 4/bin/musescore4.exe").string(), "");
    script((dir_ / "pf/musescore 5/bin/MuseScore5.exe").string(), "");
    fs::create_directories(dir_ / "local/Programs/MuseScore 4/bin");
    script((dir_ / "local/Programs/MuseScore 4/bin/MuseScore4.exe").string(), "");
    env.set("ProgramFiles", (dir_ / "pf").string());
    env.set("LOCALAPPDATA", (dir_ / "local").string());
    // One folder and, after the colon, an empty entry, which gives the seven bare names at the
    // end.
    env.set("PATH", "/p:");
    const std::vector<std::string> c = musescore_candidates();
    const std::vector<std::string> expected = {
        (dir_ / "pf/MuseScore 4/bin/MuseScore4.exe").string(),
        (dir_ / "pf/MuseScore 3/bin/MuseScore3.exe").string(),
        (dir_ / "local/Programs/MuseScore 4/bin/MuseScore4.exe").string(),
        "/Applications/MuseScore 4.app/Contents/MacOS/mscore",
        "/Applications/MuseScore 3.app/Contents/MacOS/mscore",
        "/usr/bin/musescore",
        "/usr/bin/mscore",
        "/p/mscore4portable",
        "/p/musescore4",
        "/p/mscore",
        "/p/musescore",
        "/p/MuseScore4.exe",
        "/p/mscore3",
        "/p/musescore3",
        "mscore4portable",
        "musescore4",
        "mscore",
        "musescore",
        "MuseScore4.exe",
        "mscore3",
        "musescore3"};
    EXPECT_EQ(c, expected);
    EXPECT_EQ(find_musescore(), expected[0]);
}

TEST_F(OutsidePrograms, MuseScoreOpenStartsTheEditorOnTheAbsolutePath) {
    const std::string score = path("-x.musicxml");
    EXPECT_EQ(musescore_open(score).status, "MuseScore: " + score + " does not exist");
    // A folder exists but is not a regular file, so it gets the same answer as a missing score.
    EXPECT_EQ(musescore_open(dir_.string()).status,
              "MuseScore: " + dir_.string() + " does not exist");
    std::ofstream(score) << "<score-partwise/>";
    // An editor in /usr/bin is found before any on PATH, so the fake could not be reached on such
    // a machine and the rest is skipped.
    if (!fs::exists("/usr/bin/musescore") && !fs::exists("/usr/bin/mscore")) {
        const EditorLaunch none = musescore_open(score);
        EXPECT_FALSE(none.started);
        EXPECT_EQ(none.status,
                  "MuseScore was not found on this computer; open the .mxl in it yourself "
                  "(https://musescore.org)");
        const std::string editor = (dir_ / "bin" / "mscore3").string();
        // Written under another name and then moved, so that the polling below never reads a
        // half-written file.
        script(editor,
               "echo \"$@\" > " + path("opened") + ".part; /bin/mv " + path("opened") + ".part " +
                   path("opened") + "\n",
               false);
        const EditorLaunch refused = musescore_open(score);
        EXPECT_FALSE(refused.started);
        EXPECT_EQ(refused.status, editor + ": Permission denied");
        ::chmod(editor.c_str(), 0755);
        const fs::path cwd = fs::current_path();
        // The relative name must resolve inside the test directory. The old folder can come back
        // right after the call, because the path was made absolute during it.
        fs::current_path(dir_);
        const EditorLaunch opened = musescore_open("-x.musicxml");
        fs::current_path(cwd);
        EXPECT_TRUE(opened.started);
        EXPECT_EQ(opened.status, "Opened in MuseScore");
        // musescore_open does not wait for the editor, so the test gives it up to 1000 pauses of 5
        // ms, about 5 s.
        for (int i = 0; i < 1000 && !fs::exists(path("opened")); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::ifstream f(path("opened"));
        std::string line;
        std::getline(f, line);
        EXPECT_EQ(line, score);
    }
}

}  // namespace
}  // namespace zunt::daw
