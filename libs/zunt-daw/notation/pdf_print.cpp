// The browser search, the page URL, and one headless print run with its wait.

#include "notation/pdf_print.hpp"

#include "zunt/common/format_to.hpp"
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/process/child_process.hpp"
#include "engine/io_error.hpp"
#include "zunt/common/lossy_utf8.hpp"

namespace zunt::daw {

namespace {

namespace fs = std::filesystem;

// Turns an HTML page into a PDF by running an installed browser headless and watching the output
// file from outside. The search and URL helpers feed print_html_to_pdf, which resolves the page,
// makes a profile folder, clears the old output, starts the child and polls until the PDF holds,
// the child exits or time runs out. Success is read from the output's size, not from the exit
// status. The order matters: the checks for a browser and for the page come before the old PDF is
// deleted.
constexpr double kGiveUpSeconds = 90;
constexpr double kSettleSeconds = 2;  // a PDF seen earlier may still be the browser's first try
constexpr double kHoldSeconds = 0.4;  // a PDF must keep its size this long to count as done
constexpr double kPollSeconds = 0.1;

// The size of a regular file, or -1.
long long regular_size(const std::string& path) {
    // stat follows links, so a link to a regular file counts. An empty file gives 0 and a missing
    // one or a folder -1, which lets callers tell the two apart.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<long long>(st.st_size);
}

// A PDF ends with "%%EOF", perhaps followed by a line end.
bool ends_like_pdf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(0, std::ios::end);
    // tellg gives -1 when the file could not be opened, so the test below turns away unreadable
    // and too short files alike.
    const std::streamoff size = in.tellg();
    if (size < 5) return false;
    // Sixteen bytes hold the five of the marker and up to eleven line ends or spaces; a shorter
    // file is read whole, so the seek never goes before its start.
    const std::streamoff tail = std::min<std::streamoff>(size, 16);
    in.seekg(size - tail);
    std::string bytes(static_cast<std::size_t>(tail), '\0');
    in.read(bytes.data(), tail);
    while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r' || bytes.back() == ' '))
        bytes.pop_back();
    return bytes.ends_with("%%EOF");
}

bool is_regular(const std::string& path) {
    return regular_size(path) >= 0;
}

std::string temp_folder() {
    const char* dir = std::getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

// A bare name (from an empty PATH entry) is started from the working folder, not looked up.
std::string program_to_start(const std::string& path) {
    return path.find('/') == std::string::npos ? "./" + path : path;
}

}  // namespace

PdfWaitClock pdf_steady_clock() {
    // A steady clock is not moved by changes to the system time. Its zero point means nothing, so
    // only differences may be used.
    return {[] {
                return std::chrono::duration<double>(
                           std::chrono::steady_clock::now().time_since_epoch())
                    .count();
            },
            [](double seconds) {
                std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
            }};
}

std::vector<std::string> search_path_candidates(std::span<const char* const> names) {
    std::vector<std::string> out;
    const char* path = std::getenv("PATH");
    if (!path) return out;
    const std::string_view text(path);
    // The "<=" allows one more pass at the end of the text, so an empty PATH or a trailing colon
    // still gives its empty entry. "/a::/c" gives "/a", "" and "/c"; the last stops at size 6 and
    // sets from to 7.
    for (std::size_t from = 0; from <= text.size();) {
        const std::size_t colon = std::min(text.find(':', from), text.size());
        const std::string entry(text.substr(from, colon - from));
        from = colon + 1;
        // All names are tried in one folder before the next folder, so PATH order outranks name
        // order.
        for (const char* name : names)
            out.push_back(entry.empty() ? name : (fs::path(entry) / name).string());
    }
    return out;
}

std::vector<std::string> browser_candidates() {
    std::vector<std::string> out;
    static constexpr const char* kWindows[] = {
        "Microsoft/Edge/Application/msedge.exe", "Google/Chrome/Application/chrome.exe",
        "Chromium/Application/chrome.exe", "BraveSoftware/Brave-Browser/Application/brave.exe"};
    for (const char* var : {"ProgramFiles(x86)", "ProgramFiles", "LOCALAPPDATA"}) {
        const char* root = std::getenv(var);
        if (!root) continue;
        for (const char* rel : kWindows) out.push_back((fs::path(root) / rel).string());
    }
    out.push_back("/Applications/Google Chrome.app/Contents/MacOS/Google Chrome");
    out.push_back("/Applications/Microsoft Edge.app/Contents/MacOS/Microsoft Edge");
    out.push_back("/Applications/Chromium.app/Contents/MacOS/Chromium");
    static constexpr const char* kNames[] = {"google-chrome",  "google-chrome-stable",
                                             "chromium",       "chromium-browser",
                                             "microsoft-edge", "chrome",
                                             "msedge"};
    for (std::string& c : search_path_candidates(kNames)) out.push_back(std::move(c));
    return out;
}

std::optional<std::string> find_browser() {
    // Execute permission is not looked at: a file without it is still chosen, and the start then
    // reports the error.
    for (std::string& candidate : browser_candidates())
        if (is_regular(candidate)) return std::move(candidate);
    return std::nullopt;
}

std::string page_file_url(const std::string& absolute_path) {
    std::string text = lossy_utf8(absolute_path);
    // Runs before the prefix test so that a Windows long path matches it: "\\?\C:\x" becomes
    // "//?/C:/x", then "C:/x".
    for (char& c : text)
        if (c == '\\') c = '/';
    if (text.starts_with("//?/")) text.erase(0, 4);
    text.erase(0, text.find_first_not_of('/') == std::string::npos ? text.size()
                                                                   : text.find_first_not_of('/'));
    std::string url = "file:///";
    // "%", "?" and "#" are left out on purpose: unencoded, they would read as an escape, a query
    // or a fragment.
    static constexpr std::string_view kKept = "-._~!$&'()*+,;=:@/";
    for (const char c : text) {
        // Unsigned, so that the byte C3 is written as "%C3" and not as a negative number.
        const auto u = static_cast<unsigned char>(c);
        const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                           (u >= '0' && u <= '9') || kKept.find(c) != std::string_view::npos;
        if (plain)
            url += c;
        else
            fmt::format_to(std::back_inserter(url), "%{:02X}", u);
    }
    return url;
}

Result<void> print_html_to_pdf(const std::string& input, const std::string& output) {
    return print_html_to_pdf(input, output, pdf_steady_clock());
}

Result<void> print_html_to_pdf(const std::string& input, const std::string& output,
                               const PdfWaitClock& clock) {
    const std::optional<std::string> browser = find_browser();
    if (!browser)
        return fail(
            "no Chrome / Edge / Chromium found to make the PDF; open the .html in a "
            "browser and print to PDF");
    std::error_code ec;
    // canonical needs the page to exist, so a missing one ends here with the old output untouched.
    const fs::path page = fs::canonical(input, ec);
    if (ec) return fail(io_error_with_context(input, ec));
    const std::string url = page_file_url(page.string());

    // The profile folder is made here, private to us, so that no one else can plant one.
    std::string profile = (fs::path(temp_folder()) / "kwb_pdf_XXXXXX").string();
    // mkdtemp writes the real name over the X's in place; the browser argument and the cleanup
    // both use the changed string.
    if (!::mkdtemp(profile.data())) return fail(io_error_with_context(profile, errno));
    // Every return after this point must call it first, or the folder stays behind.
    const auto drop_profile = [&profile] {
        std::error_code ignored;
        fs::remove_all(profile, ignored);
    };
    fs::remove(output, ec);

    const std::vector<std::string> argv = {program_to_start(*browser),
                                           "--headless=new",
                                           "--disable-gpu",
                                           "--no-first-run",
                                           "--no-pdf-header-footer",
                                           "--run-all-compositor-stages-before-draw",
                                           "--virtual-time-budget=4000",
                                           "--user-data-dir=" + profile,
                                           "--print-to-pdf=" + output,
                                           url};
    auto started = platform::ChildProcess::start(argv, platform::ChildOutput::Null,
                                                 platform::ChildOutput::Null);
    if (!started) {
        drop_profile();
        return fail(io_error_with_context(*browser, started.error()));
    }
    platform::ChildProcess& child = **started;

    const double begin = clock.now();
    bool exited = false;
    long long held = -1;  // the size seen one hold ago, -1 while none is
    for (;;) {
        // Tested once a pass, so the wait can overrun the limit by about one sleep.
        if (clock.now() - begin >= kGiveUpSeconds) break;
        if (child.exited()) {
            exited = true;
            break;
        }
        const long long size = regular_size(output);
        // Two looks must agree: a PDF whole from the start is first noted at 2 s and accepted at
        // 2.4 s. If it grew in between, held takes the new size and another hold begins.
        if (size > 0 && clock.now() - begin >= kSettleSeconds) {
            if (size == held && ends_like_pdf(output)) break;
            held = size;
            clock.sleep(kHoldSeconds);
            continue;
        }
        held = -1;
        clock.sleep(kPollSeconds);
    }
    // Without the kill, wait would block for as long as the browser runs on. The profile is
    // removed only after the wait, once the child no longer uses it.
    if (!exited) (void)child.signal(SIGKILL);
    (void)child.wait();
    drop_profile();

    if (regular_size(output) > 0) return {};
    return fail(fmt::format("{} did not produce {}", *browser, output));
}

}  // namespace zunt::daw
