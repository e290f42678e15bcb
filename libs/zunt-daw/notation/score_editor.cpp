// The score editor's search and launch.

#include "notation/score_editor.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "notation/pdf_print.hpp"
#include "platform/process/child_process.hpp"
#include "engine/io_error.hpp"

namespace zunt::daw {

namespace {

namespace fs = std::filesystem;

// Finds an installed MuseScore by trying candidate paths in order and starts it on a score without
// waiting for it to close. musescore_open checks the score, takes the first candidate that is a
// regular file, checks how many editors are running and starts the program. A detached thread then
// owns the child and waits for it. The count g_editors is the only state shared between calls:
// raised after a start, lowered when the editor ends.
bool regular_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Names in `folder` that begin `prefix` (and end `suffix`), in the order the system lists them.
std::vector<std::string> names_in(const fs::path& folder, std::string_view prefix,
                                  std::string_view suffix) {
    std::vector<std::string> out;
    std::error_code ec;
    // With the error code nothing is thrown here: a missing folder gives an empty list, and an
    // error midway keeps the names found so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.starts_with(prefix) && name.ends_with(suffix)) out.push_back(std::move(name));
    }
    return out;
}

// Editors still running; past this many an open is refused rather than piling up threads.
std::atomic<int> g_editors{0};
constexpr int kMostEditors = 16;

}  // namespace

std::vector<std::string> musescore_candidates() {
    std::vector<std::string> out;
    for (const char* var : {"ProgramFiles", "ProgramFiles(x86)", "LOCALAPPDATA"}) {
        const char* value = std::getenv(var);
        if (!value) continue;
        // Per-user installs usually sit in "Programs" under LOCALAPPDATA, so each root is tried
        // both ways.
        for (const fs::path& root : {fs::path(value), fs::path(value) / "Programs"}) {
            std::vector<std::string> installs = names_in(root, "MuseScore", "");
            // Descending text order puts "MuseScore 4" before "MuseScore 3"; the directory listing
            // alone promises no order.
            std::ranges::sort(installs, std::greater<>());
            for (const std::string& install : installs)
                for (const std::string& exe : names_in(root / install / "bin", "MuseScore", ".exe"))
                    out.push_back((root / install / "bin" / exe).string());
        }
    }
    for (const char* fixed : {"/Applications/MuseScore 4.app/Contents/MacOS/mscore",
                              "/Applications/MuseScore 3.app/Contents/MacOS/mscore",
                              "/usr/bin/musescore", "/usr/bin/mscore"})
        out.push_back(fixed);
    static constexpr const char* kNames[] = {"mscore4portable", "musescore4",     "mscore",
                                             "musescore",       "MuseScore4.exe", "mscore3",
                                             "musescore3"};
    for (std::string& c : search_path_candidates(kNames)) out.push_back(std::move(c));
    return out;
}

std::optional<std::string> find_musescore() {
    for (std::string& candidate : musescore_candidates())
        if (regular_file(candidate)) return std::move(candidate);
    return std::nullopt;
}

EditorLaunch musescore_open(const std::string& score) {
    if (!regular_file(score)) return {false, fmt::format("MuseScore: {} does not exist", score)};
    const std::optional<std::string> editor = find_musescore();
    if (!editor)
        return {false,
                "MuseScore was not found on this computer; open the .mxl in it yourself "
                "(https://musescore.org)"};
    if (g_editors.load() >= kMostEditors)
        return {false, fmt::format("{}: too many editors still open", *editor)};
    std::error_code ec;
    // If the path cannot be made absolute, ec is set and the score is passed as it was given.
    const std::string absolute = fs::absolute(score, ec).string();
    // A bare name comes from an empty PATH entry and means the working folder: "mscore3" becomes
    // "./mscore3".
    const std::string program = editor->find('/') == std::string::npos ? "./" + *editor : *editor;
    auto child = platform::ChildProcess::start(
        {program, ec ? score : absolute}, platform::ChildOutput::Null, platform::ChildOutput::Null);
    if (!child) return {false, io_error_with_context(*editor, child.error())};
    // Raised before the thread exists, so that a quickly ending editor cannot lower the count
    // first.
    ++g_editors;
    // The child moves into the thread, which keeps it alive until wait returns, long after this
    // function has ended.
    std::thread([running = std::move(*child)] {
        (void)running->wait();
        --g_editors;
    }).detach();
    return {true, "Opened in MuseScore"};
}

}  // namespace zunt::daw
