// The bodies of the file-system builtins: listing a folder, testing for one, taking paths apart
// and joining them, the home and working folders, copying, deleting and creating, and showing a
// path in the desktop's file manager. They take no lock and touch neither the project nor the
// engine; failure shows in the result (0, "" or an empty list), never as an error. Paths the
// system hands back become text with each invalid UTF-8 sequence replaced by U+FFFD.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <thread>

#include <tbb/task_group.h>

#include "api_arms.hpp"
#include "platform/process/child_process.hpp"
#include "zunt/common/lossy_utf8.hpp"
#include "zunt/common/unicode_text.hpp"

namespace zunt::daw {

namespace {

// An environment variable that is set and valid UTF-8.
std::optional<std::string> env_text(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    const std::string value = v;
    if (lossy_utf8(value) != value) return std::nullopt;
    return value;
}

// Lower case for sorting: ASCII names (most) without ICU, the same result as full lower-casing.
std::string sort_key(const std::string& name) {
    if (std::ranges::any_of(name, [](char ch) { return static_cast<unsigned char>(ch) >= 0x80; }))
        return unicode_lower(name);
    std::string key = name;
    for (char& ch : key)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return key;
}

struct Entry {
    std::string name;
    std::string key;  // the name lower-cased, the sort key within its group
    double size = 0;
    bool folder = false;
};

// Reads the entry's own metadata (a link is not followed; an entry whose metadata cannot be read
// counts as no folder of size 0), then makes its name text and its sort key.
void read_entry(int fd, Entry& e) {
    struct stat st {};
    if (::fstatat(fd, e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        e.folder = S_ISDIR(st.st_mode);
        e.size = static_cast<double>(st.st_size);
    }
    e.name = lossy_utf8(e.name);
    e.key = sort_key(e.name);
}

DawResult fs_list(DawCall& c) {
    const std::string folder = arg_str(c.args, 0);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return DawResult::of(DawValue::list({}));
    const int fd = ::dirfd(dir);
    // Each entry's metadata is one system call, nearly all kernel time: batches of entries go to
    // the pool as the folder is read (a deque keeps the batches in place while it grows), and the
    // folder stays open until they are done.
    constexpr std::size_t kBatch = 512;
    std::deque<std::vector<Entry>> batches;
    tbb::task_group readers;
    const auto hand_out = [&] {
        std::vector<Entry>& batch = batches.back();
        readers.run([fd, &batch] {
            for (Entry& e : batch) read_entry(fd, e);
        });
    };
    while (const dirent* d = ::readdir(dir)) {
        if (d->d_name[0] == '.') continue;  // hidden files, "." and ".."
        if (batches.empty() || batches.back().size() == kBatch) {
            if (!batches.empty()) hand_out();
            batches.emplace_back().reserve(kBatch);
        }
        batches.back().emplace_back().name = d->d_name;
    }
    if (!batches.empty()) hand_out();
    readers.wait();
    ::closedir(dir);
    // The entries stay in their batches; the sort orders pointers to them, in reading order.
    std::vector<Entry*> entries;
    entries.reserve(batches.size() * kBatch);
    for (std::vector<Entry>& batch : batches)
        for (Entry& e : batch) entries.push_back(&e);
    std::ranges::stable_sort(entries, [](const Entry* a, const Entry* b) {
        if (a->folder != b->folder) return a->folder;
        return a->key < b->key;  // byte by byte, a prefix first
    });
    DawList out;
    out.reserve(entries.size() * 3);
    for (Entry* e : entries) {
        out.push_back(DawValue::str(std::move(e->name)));
        out.push_back(DawValue::num(e->folder ? 1 : 0));
        out.push_back(DawValue::num(e->size));
    }
    return DawResult::of(DawValue::list(std::move(out)));
}

bool is_folder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

DawResult fs_is_dir(DawCall& c) {
    return flag(is_folder(arg_str(c.args, 0)));
}

DawResult fs_parent(DawCall& c) {
    return text_result(path_parent(arg_str(c.args, 0)));
}

DawResult fs_join(DawCall& c) {
    std::string base = arg_str(c.args, 0);
    std::string part = arg_str(c.args, 1);
    if (part.starts_with('/')) return text_result(std::move(part));
    if (!base.empty() && !base.ends_with('/')) base += '/';
    return text_result(base + part);
}

DawResult fs_home(DawCall&) {
    return text_result(home_folder());
}

DawResult fs_cwd(DawCall&) {
    std::error_code ec;
    const auto cwd = std::filesystem::current_path(ec);
    return text_result(ec ? std::string() : lossy_utf8(cwd.native()));
}

// Copies a regular file's bytes and permission bits. Copying a file onto itself (the same device
// and inode, however named) would truncate it first: that answers false and leaves it whole.
bool copy_file(const std::string& from, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat src {};
    if (::fstat(in, &src) != 0 || !S_ISREG(src.st_mode)) {
        ::close(in);
        return false;
    }
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    struct stat dst {};
    bool ok = out >= 0 && ::fstat(out, &dst) == 0 &&
              !(dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) && ::ftruncate(out, 0) == 0;
    while (ok) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, std::size_t{1} << 30, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL)) {
            // Another file system or kernel: plain reads and writes.
            char buf[1 << 16];
            for (;;) {
                const ssize_t r = ::read(in, buf, sizeof buf);
                if (r < 0 && errno == EINTR) continue;
                if (r <= 0) {
                    ok = r == 0;
                    break;
                }
                for (ssize_t w = 0; w < r && ok;) {
                    const ssize_t k = ::write(out, buf + w, static_cast<std::size_t>(r - w));
                    if (k < 0 && errno == EINTR) continue;
                    ok = k > 0;
                    w += std::max<ssize_t>(k, 0);
                }
            }
            break;
        }
        if (n <= 0) {
            ok = n == 0;
            break;
        }
    }
    ok = ok && ::fchmod(out, src.st_mode & 07777) == 0;
    if (out >= 0) ok = ::close(out) == 0 && ok;
    ::close(in);
    return ok;
}

DawResult fs_copy(DawCall& c) {
    return flag(copy_file(arg_str(c.args, 0), arg_str(c.args, 1)));
}

// How deep a folder tree `fs_delete` goes; deeper trees fail (what lies above stays).
constexpr int kDeepestTree = 256;

// Removes the entry `name` of the folder `parent` and, for a folder, everything below it; links
// are removed themselves, never followed.
bool remove_at(int parent, const char* name, int depth) {
    struct stat st {};
    if (::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!S_ISDIR(st.st_mode)) return ::unlinkat(parent, name, 0) == 0;
    if (depth >= kDeepestTree) return false;
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool ok = true;
    std::vector<std::string> names;
    while (const dirent* d = ::readdir(dir)) {
        const std::string_view n = d->d_name;
        if (n != "." && n != "..") names.emplace_back(n);
    }
    for (const std::string& n : names) ok = remove_at(fd, n.c_str(), depth + 1) && ok;
    ::closedir(dir);
    return ok && ::unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

bool is_root(const struct stat& st) {
    struct stat root {};
    return ::stat("/", &root) == 0 && root.st_dev == st.st_dev && root.st_ino == st.st_ino;
}

DawResult fs_delete(DawCall& c) {
    const std::string path = arg_str(c.args, 0);
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0 || is_root(st)) return flag(false);
    return flag(remove_at(AT_FDCWD, path.c_str(), 0));
}

DawResult fs_mkdir(DawCall& c) {
    const std::string path = arg_str(c.args, 0);
    if (path.empty()) return flag(false);
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    return flag(is_folder(path));
}

// Openers still running; past this many a reveal is dropped rather than piling up threads.
std::atomic<int> g_openers{0};
constexpr int kMostOpeners = 32;

DawResult fs_reveal(DawCall& c) {
    // An absolute path: xdg-open would read one beginning with "-" as an option.
    const std::string path = path_absolute(arg_str(c.args, 0));
    if (path.empty() || g_openers.load() >= kMostOpeners) return DawResult::unit();
    auto child = platform::ChildProcess::start({"xdg-open", path}, platform::ChildOutput::Null,
                                               platform::ChildOutput::Null);
    if (!child) return DawResult::unit();
    // Not waited for here; a thread of its own reaps it, so no zombie stays behind.
    ++g_openers;
    std::thread([opener = std::move(*child)] {
        (void)opener->wait();
        --g_openers;
    }).detach();
    return DawResult::unit();
}

constexpr DawArmEntry kFileArms[] = {
    {"fs_list", fs_list},     {"fs_is_dir", fs_is_dir}, {"fs_parent", fs_parent},
    {"fs_join", fs_join},     {"fs_home", fs_home},     {"fs_cwd", fs_cwd},
    {"fs_copy", fs_copy},     {"fs_delete", fs_delete}, {"fs_mkdir", fs_mkdir},
    {"fs_reveal", fs_reveal},
};

}  // namespace

std::string path_parent(std::string_view path) {
    std::vector<std::size_t> ends;  // where each component ends in the text
    std::size_t at = 0;
    if (path.starts_with('/')) {
        ends.push_back(1);
        at = 1;
    }
    bool first = ends.empty();
    while (at < path.size()) {
        const std::size_t slash = std::min(path.find('/', at), path.size());
        const std::string_view part = path.substr(at, slash - at);
        if (!part.empty() && (part != "." || first)) ends.push_back(slash);
        if (!part.empty()) first = false;
        at = slash + 1;
    }
    if (ends.size() < 2) return {};
    return std::string(path.substr(0, ends[ends.size() - 2]));
}

std::string home_folder() {
    if (auto v = env_text("USERPROFILE")) return *v;
    return env_text("HOME").value_or(std::string());
}

std::string path_absolute(const std::string& path) {
    if (path.empty()) return {};
    std::string out;
    if (path.starts_with('/')) {
        out = path.starts_with("//") && !path.starts_with("///") ? "//" : "/";
    } else {
        std::error_code ec;
        const auto cwd = std::filesystem::current_path(ec);
        if (ec) return path;
        out = cwd.native();
    }
    std::size_t at = 0;
    while (at < path.size()) {
        const std::size_t slash = std::min(path.find('/', at), path.size());
        const std::string_view part(path.data() + at, slash - at);
        if (!part.empty() && part != ".") {
            if (!out.ends_with('/')) out += '/';
            out.append(part);
        }
        at = slash + 1;
    }
    if (path.ends_with('/') && !out.ends_with('/')) out += '/';
    return out;
}

std::span<const DawArmEntry> file_arms() {
    return kFileArms;
}

}  // namespace zunt::daw
