/*
 * Chooses the data folder and the Python interpreter, keeps the recognition script up to date in
 * that folder, and runs short child processes to learn whether faster_whisper imports and which
 * models are installed. Working out the folder creates nothing; stt_install_script first has
 * stt_prepare_data_dir make and check it, and writes only after that. stt_models builds on this:
 * it installs the script, runs it and passes the output to read_models_output. The only state kept
 * between calls is the remembered answer in stt_available, which has its own mutex.
 */
#include "builtins/speech/stt_setup.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>

#include "zunt/common/json_parse.hpp"

#include "platform/process/child_process.hpp"
#include "runtime/text_file.hpp"

namespace zunt::stt {

namespace fs = std::filesystem;

namespace {

// Unset and empty look the same to the caller. stt_python() calls getenv itself because there the
// difference matters.
std::string env_or_empty(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The home folder of this user in the password database, empty when there is none.
std::string passwd_home() {
    // sysconf gives -1 when the system names no size; 16 KiB is used then.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd pw{};
    passwd* found = nullptr;
    // A user without an entry is no error: the call returns 0 and leaves found null, so both are
    // tested.
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found ||
        !found->pw_dir)
        return "";
    // pw_dir points into buf, so the text is copied into the returned string before buf goes away.
    return found->pw_dir;
}

// Whether a folder in the temporary directory is this user's own: a directory, no symbolic
// link, owned by us, mode 0700.
bool private_folder(const fs::path& path) {
    struct stat st {};
    // lstat looks at a link itself, not at its target. The mask 07777 takes in the set-id and
    // sticky bits, so a mode of 01700 is refused as well.
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 07777) == 0700;
}

bool trusted(const DataDir& dir) {
    return !dir.shared_temp || private_folder(dir.path);
}

// Follows symbolic links, so a venv's linked bin/python counts; any error means no.
bool regular_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// Whether the file holds exactly `text`.
bool file_holds(const fs::path& file, std::string_view text) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::error_code ec;
    // Comparing sizes first spares reading a file of another length.
    if (fs::file_size(file, ec) != text.size() || ec) return false;
    const std::string have{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return have == text;
}

bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        // write may take only part of the text; the loop goes on with the rest and repeats a call
        // that a signal interrupted.
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        // A result of 0 counts as failure too, or the loop could run without end.
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

DataDir stt_data_dir_for(std::string_view home, std::string_view tmpdir) {
    if (!home.empty()) return {fs::path(home) / ".local" / "share" / "zididuroded" / "stt", false};
    const fs::path temp = tmpdir.empty() ? fs::path("/tmp") : fs::path(tmpdir);
    return {temp / "zididuroded-stt", true};
}

DataDir stt_data_dir() {
    std::string home = env_or_empty("HOME");
    if (home.empty()) home = passwd_home();
    return stt_data_dir_for(home, env_or_empty("TMPDIR"));
}

bool stt_prepare_data_dir(const DataDir& dir) {
    std::error_code ec;
    if (!dir.shared_temp) {
        fs::create_directories(dir.path, ec);
        // create_directories returns false for a folder that is already there, so the answer comes
        // from looking at the folder instead.
        return fs::is_directory(dir.path, ec);
    }
    // Only the parents are made this way. The folder itself needs mkdir, which gives it mode 0700
    // from the start; one that already exists passes here and is judged by the check at the end.
    fs::create_directories(dir.path.parent_path(), ec);
    if (::mkdir(dir.path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return private_folder(dir.path);
}

std::string stt_python() {
    if (const char* chosen = std::getenv("ZUNT_STT_PYTHON")) return chosen;
    const DataDir dir = stt_data_dir();
    if (trusted(dir)) {
        for (const char* name : {"Scripts/python.exe", "bin/python"}) {
            const fs::path python = dir.path / "venv" / name;
            if (regular_file(python)) return python.string();
        }
    }
    return "python3";
}

std::optional<fs::path> stt_install_script(const DataDir& dir) {
    if (!stt_prepare_data_dir(dir)) return std::nullopt;
    const fs::path file = dir.path / "zunt_stt.py";
    const std::string_view text = stt_script_text();
    if (file_holds(file, text)) return file;
    // The temporary file is in the same folder because rename replaces a file in one step only
    // within a file system. A Python starting meanwhile finds the old script or the whole new one.
    std::string temp = (dir.path / ".zunt_stt.py.XXXXXX").string();
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    const bool written = write_all(fd, text);
    // The order matters: close comes first so that the descriptor is released even after a failed
    // write, and rename is reached only when both succeeded.
    if (::close(fd) != 0 || !written || ::rename(temp.c_str(), file.c_str()) != 0) {
        ::unlink(temp.c_str());
        return std::nullopt;
    }
    return file;
}

std::optional<fs::path> stt_install_script() {
    return stt_install_script(stt_data_dir());
}

bool stt_available() {
    static std::mutex mutex;
    static std::optional<std::pair<std::string, bool>> known;  // interpreter, answer
    const std::string python = stt_python();
    {
        std::lock_guard lock(mutex);
        if (known && known->first == python && known->second) return true;
    }
    using platform::ChildOutput;
    // The mutex is not held while the child runs, so a slow import does not block other callers.
    // Two threads may both ask; the later answer is kept.
    auto run = platform::run_child({python, "-c", "import faster_whisper"}, ChildOutput::Null);
    const bool yes = run && run->exit.success();
    std::lock_guard lock(mutex);
    // There is one entry, so asking about another interpreter replaces the earlier answer.
    known = {python, yes};
    return yes;
}

std::vector<std::pair<std::string, double>> read_models_output(std::string_view out) {
    using nlohmann::json;
    const std::string text = utf8_lossy(out);
    std::vector<std::pair<std::string, double>> models;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        // A last line without a line end is read too; pos then passes the end of the text and the
        // loop stops.
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + pos, end - pos);
        pos = end + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);
        const json obj = json_parse(line);
        if (obj.is_discarded() || !obj.is_object()) continue;
        auto type = obj.find("type");
        if (type == obj.end() || !type->is_string() ||
            type->get_ref<const std::string&>() != "models")
            continue;
        auto list = obj.find("models");
        // A "models" line whose list is no array still ends the search, with an empty result.
        if (list == obj.end() || !list->is_array()) return models;
        for (const json& m : *list) {
            // An element that is no object, or lacks a usable field, still gives a pair with an
            // empty name or a size of 0.
            std::string name;
            double size = 0;
            if (m.is_object()) {
                if (auto n = m.find("name"); n != m.end() && n->is_string())
                    name = n->get<std::string>();
                if (auto s = m.find("size_mb"); s != m.end() && s->is_number())
                    size = s->get<double>();
            }
            models.emplace_back(std::move(name), size);
        }
        return models;
    }
    return models;
}

std::vector<std::pair<std::string, double>> stt_models() {
    const auto script = stt_install_script();
    if (!script) return {};
    auto run = platform::run_child({stt_python(), script->string(), "models"},
                                   platform::ChildOutput::Pipe);
    // Only a failure to run the child is caught here; its exit status is not looked at, and the
    // output alone decides.
    if (!run) return {};
    return read_models_output(run->out);
}

}  // namespace zunt::stt
