// File, path, time and environment builtins. Each does its work at once on the script thread.
// Only read_file and write_file fail with an error; every other failure becomes the builtin's
// neutral answer (false, 0, -1, "missing", the default text, an empty list).
//
// Relative paths resolve against the working directory. Builtins marked "converted" below turn
// every backslash of their paths into "/" first; the others take the text as written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "builtins/core/path_pieces.hpp"
#include "builtins/registry.hpp"
#include "runtime/builtins.hpp"
#include "runtime/core_bodies.hpp"
#include "runtime/text_file.hpp"
#include "zunt/common/fd.hpp"

namespace zunt {
namespace {
namespace fs = std::filesystem;

// A path argument with backslashes turned into "/".
std::string converted_path(const Args& args, std::size_t pos) {
    // The replacement covers the whole text, so a file whose real name holds a backslash can't be
    // reached through a converted builtin.
    std::string p = arg_text(args, pos);
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

// Creates the parent folder of `path` when it names one; a failure shows in the open that follows.
void make_parent(const std::string& path) {
    // A bare name such as "b.txt" has an empty parent and needs no folder.
    fs::path parent = fs::path(path).parent_path();
    std::error_code ec;
    if (!parent.empty()) fs::create_directories(parent, ec);
}

// One write may take only part of the data, so the loop moves on by what was taken until nothing
// is left. A size of 0 succeeds without a write, which file_append_file relies on for an empty
// last block.
bool write_all(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        // A signal that arrives before any byte is written is no failure; the same bytes are tried
        // again.
        if (n < 0 && errno == EINTR) continue;
        // A count of 0 is failure too, since going round again without progress could loop for
        // ever.
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Reads into `buf` until it is full or the file ends; the count, or -1.
ssize_t read_full(int fd, char* buf, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = ::read(fd, buf + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        // End of file is the one way to return fewer bytes than asked for without an error, so
        // callers may take a short count as the end.
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

// Creates the file when it is missing, with mode 0666 cut down by the process umask. With
// `append`, each write goes to the current end of the file.
int open_for_write(const std::string& path, bool append) {
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
    return ::open(path.c_str(), flags, 0666);
}

// The error names the path after conversion, so a script that passed "a\b" sees "a/b" in the
// message. Content that is not valid UTF-8 is an error as well.
EvalResult read_file(Interp&, Args& args) {
    std::string path = converted_path(args, 0);
    Result<std::string> text = read_text_file(path);
    if (!text) return runtime_error(fmt::format("read_file '{}': {}", path, text.error()));
    return Value::str(std::move(*text));
}

// Replaces the old content. write_bytes_file answers 0 or an errno value, and write_file_error
// turns that value into the script error.
EvalResult write_file(Interp&, Args& args) {
    std::string path = converted_path(args, 0);
    std::string text = arg_text(args, 1);
    if (const int err = write_bytes_file(path, text, false)) return write_file_error(path, err);
    return Value();
}

// Returns the number of bytes added, or -1. The source is opened before the target, so a missing
// source does not leave a new empty target behind.
EvalResult file_append_file(Interp&, Args& args) {
    std::string target = converted_path(args, 0);
    std::string source = converted_path(args, 1);
    Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.ok()) return Value::number(-1);
    Fd out(open_for_write(target, true));
    if (!out.ok()) return Value::number(-1);
    // A file appended to itself (by the same name, a link or a hard link) would never reach its
    // end: it gets its content as it was when opened, once.
    std::uint64_t left = std::numeric_limits<std::uint64_t>::max();
    // Device and inode together identify a file whatever name led to it. The size is read after
    // the target is opened, which is harmless because O_APPEND does not truncate.
    struct stat in_sb, out_sb;
    if (::fstat(in.get(), &in_sb) == 0 && ::fstat(out.get(), &out_sb) == 0 &&
        in_sb.st_dev == out_sb.st_dev && in_sb.st_ino == out_sb.st_ino)
        left = static_cast<std::uint64_t>(in_sb.st_size);
    double total = 0;
    char buf[65536];
    // For two different files `left` starts at the maximum, so the short block at the end of the
    // source stops the loop, not a reported size. For a file of 150000 bytes appended to itself,
    // `left` allows blocks of 65536, 65536 and 18928 bytes and then reaches 0.
    while (left > 0) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buf, left));
        ssize_t n = read_full(in.get(), buf, want);
        // The test for a negative count must come first, as the cast would turn -1 into a huge
        // size.
        if (n < 0 || !write_all(out.get(), buf, static_cast<std::size_t>(n)))
            return Value::number(-1);
        total += static_cast<double>(n);
        left -= static_cast<std::uint64_t>(n);
        if (static_cast<std::size_t>(n) < want) break;
    }
    return Value::number(total);
}

// Answers true or false and never raises an error. A second argument that is missing or no list
// leaves `bytes` empty, so without append the file ends up empty.
EvalResult file_write_bytes(Interp&, Args& args) {
    std::string path = converted_path(args, 0);
    std::vector<std::uint8_t> bytes;
    if (args.size() > 1 && args[1].is_list()) bytes = values_to_bytes(args[1].as_list());
    bool append = false;
    if (args.size() > 2) {
        const Value& a = args[2];
        // A number above 0.5 or the boolean true appends. Any other kind, such as the text "yes",
        // leaves `append` false and the old content is replaced.
        append = (a.is_number() && a.as_number() > 0.5) || (a.is(ValueKind::Bool) && a.as_bool());
    }
    return Value::boolean(
        write_bytes_file(
            path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
            append) == 0);
}

// Follows links, so a link to a missing target counts as missing. `sb` may be read only after a
// true result.
bool stat_path(const std::string& path, struct stat& sb) {
    return ::stat(path.c_str(), &sb) == 0;
}

// Times before 1970 become 0, the same answer the callers give for a missing file. 5 s and
// 500000000 ns give 5.5; for present-day times a double keeps steps of about a quarter of a
// microsecond.
double seconds_of(std::int64_t sec, std::uint32_t nsec) {
    if (sec < 0) return 0;
    return static_cast<double>(sec) + static_cast<double>(nsec) / 1e9;
}

EvalResult file_exists(Interp&, Args& args) {
    struct stat sb;
    return Value::boolean(stat_path(converted_path(args, 0), sb));
}

// The answer 0 stands for a missing file as well as an empty one; file_exists tells them apart.
EvalResult file_size(Interp&, Args& args) {
    struct stat sb;
    if (!stat_path(arg_text(args, 0), sb)) return Value::number(0);
    return Value::number(static_cast<double>(sb.st_size));
}

EvalResult file_modified(Interp&, Args& args) {
    struct stat sb;
    if (!stat_path(arg_text(args, 0), sb)) return Value::number(0);
    return Value::number(
        seconds_of(sb.st_mtim.tv_sec, static_cast<std::uint32_t>(sb.st_mtim.tv_nsec)));
}

// Uses statx because plain stat has no creation time.
EvalResult file_created(Interp&, Args& args) {
    std::string path = arg_text(args, 0);
    struct statx sx;
    // The call can succeed on a file system that records no creation time, so the returned mask
    // must also show that the field was filled.
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &sx) != 0 || !(sx.stx_mask & STATX_BTIME))
        return Value::number(0);
    return Value::number(seconds_of(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec));
}

// Looks only at the first bytes, never at the name. A file that opens but cannot be read, such as
// a folder, gives n = -1, passes no length test and ends as "other".
EvalResult file_magic(Interp&, Args& args) {
    std::string path = arg_text(args, 0);
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.ok()) return Value::str("missing");
    unsigned char b[8] = {};
    ssize_t n = read_full(fd.get(), reinterpret_cast<char*>(b), sizeof b);
    static constexpr unsigned char kPng[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    if (n >= 2 && b[0] == 0x1F && b[1] == 0x8B) return Value::str("gzip");
    // Two letters are compared but four bytes must be present, so a file of just "PK" and one more
    // byte is "other".
    if (n >= 4 && b[0] == 'P' && b[1] == 'K') return Value::str("zip");
    if (n == 8 && std::memcmp(b, kPng, 8) == 0) return Value::str("png");
    return Value::str("other");
}

// The argument is the text to print, not a path to open. No newline is added, and the flush makes
// the output appear at once.
EvalResult print_file(Interp&, Args& args) {
    std::string text = arg_text(args, 0);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    return Value();
}

// Replaces an existing target. It fails when both paths name the same file or when the source is
// not a regular file, and it does not create folders.
bool copy_contents(const std::string& from, const std::string& to) {
    std::error_code ec;
    return fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec) && !ec;
}

EvalResult copy_file(Interp&, Args& args) {
    std::string from = arg_text(args, 0);
    std::string to = arg_text(args, 1);
    // Runs before the copy is tried, so the target's folder is created even when the source turns
    // out to be missing.
    make_parent(to);
    return Value::boolean(copy_contents(from, to));
}

// A rename across file systems falls back to copy and remove. When the old file cannot be
// removed, the copy is taken back and the call fails: reporting success would leave two files.
EvalResult rename_file(Interp&, Args& args) {
    std::string from = arg_text(args, 0);
    std::string to = arg_text(args, 1);
    if (::rename(from.c_str(), to.c_str()) == 0) return Value::boolean(true);
    // Every failed rename comes here, whatever its cause. A missing source fails again in the copy
    // and gives false.
    if (!copy_contents(from, to)) return Value::boolean(false);
    if (::unlink(from.c_str()) == 0) return Value::boolean(true);
    ::unlink(to.c_str());
    return Value::boolean(false);
}

// unlink refuses folders, so those give false, and a link is removed without touching its target.
EvalResult remove_file(Interp&, Args& args) {
    return Value::boolean(::unlink(arg_text(args, 0).c_str()) == 0);
}

// A link is removed itself, never followed; a path that is neither a folder nor a link fails.
EvalResult remove_dir_all(Interp&, Args& args) {
    std::string path = arg_text(args, 0);
    std::error_code ec;
    fs::file_status s = fs::symlink_status(path, ec);
    // A path that is already gone counts as removed, so a repeated call still answers true. This
    // stands before the test of `ec` because a missing path may set `ec` too.
    if (s.type() == fs::file_type::not_found) return Value::boolean(true);
    if (ec) return Value::boolean(false);
    if (s.type() == fs::file_type::symlink) return Value::boolean(::unlink(path.c_str()) == 0);
    // fs::remove_all would also delete a plain file, so the type has to be checked here.
    if (s.type() != fs::file_type::directory) return Value::boolean(false);
    fs::remove_all(path, ec);
    return Value::boolean(!ec);
}

// Creates missing parents too. create_directories returns false for a folder that already exists,
// so success is read from `ec` instead; a regular file in the way does set it.
EvalResult make_dir(Interp&, Args& args) {
    std::error_code ec;
    fs::create_directories(arg_text(args, 0), ec);
    return Value::boolean(!ec);
}

// The file type is a field of several bits within st_mode, hence the mask and the comparison with
// `Type`. Links are followed, and a failed stat ends the test before `sb` is read.
template <mode_t Type>
EvalResult is_type(Interp&, Args& args) {
    struct stat sb;
    return Value::boolean(stat_path(converted_path(args, 0), sb) && (sb.st_mode & S_IFMT) == Type);
}

// No extension and an empty one look the same to a script: "archive" and "a." both give the empty
// text.
EvalResult path_ext(Interp&, Args& args) {
    return Value::str(path_extension(converted_path(args, 0)).value_or(""));
}

EvalResult path_name(Interp&, Args& args) {
    return Value::str(path_file_name(converted_path(args, 0)).value_or(""));
}

// Works on the text alone: the path need not exist, and "." or ".." pieces stay in it. When the
// working directory cannot be read, a relative path comes back with only its backslashes changed.
EvalResult absolute_path(Interp&, Args& args) {
    std::string path = arg_text(args, 0);
    std::string out = path;
    if (!path.starts_with('/')) {
        std::error_code ec;
        fs::path cwd = fs::current_path(ec);
        if (!ec) out = utf8_lossy((cwd / path).native());
    }
    std::replace(out.begin(), out.end(), '\\', '/');
    return Value::str(std::move(out));
}

EvalResult env_get(Interp&, Args& args) {
    std::string name = arg_text(args, 0);
    const char* v = std::getenv(name.c_str());
    // A value that is not valid UTF-8 is treated like an unset variable and gives the default.
    if (!v || !is_valid_utf8(v)) return Value::str(arg_text(args, 1));
    return Value::str(v);
}

EvalResult cli_arg(Interp&, Args& args) {
    // The qualifier is needed: a plain `cli_arg` here would find this builtin itself instead of
    // the function in namespace zunt.
    return Value::str(zunt::cli_arg(arg_text(args, 0), arg_text(args, 1)));
}

EvalResult get_args(Interp&, Args&) {
    return args_to_values();
}

// Seconds since the interpreter's start_time. Both ends come from the epoch clock, so setting the
// system clock shifts the result.
EvalResult time_now(Interp& st, Args&) {
    return Value::number(epoch_now() - st.start_time);
}

// Seconds since the Unix epoch: the body of both datetime and now_unix.
EvalResult epoch(Interp&, Args&) {
    return Value::number(epoch_now());
}

// Little-endian 32-bit words of a packed text: floats, or signed integers when `ints`.
EvalResult blob_decode(Args& args, bool ints) {
    // The text is base64 around compressed data. A failure at this stage is reported on stderr and
    // the script goes on with an empty list.
    Result<std::vector<std::uint8_t>> bytes = base64_inflate(arg_text(args, 0));
    if (!bytes) {
        std::fputs(fmt::format("blob decode failed: {}\n", bytes.error()).c_str(), stderr);
        return Value::list({});
    }
    std::vector<Value> out;
    out.reserve(bytes->size() / 4);
    // One to three bytes left over at the end are dropped without an error.
    for (std::size_t i = 0; i + 4 <= bytes->size(); i += 4) {
        const std::uint8_t* b = bytes->data() + i;
        // The top byte is widened to unsigned before its shift, since 0x80 and above would not fit
        // a signed int. Bytes 00 00 C0 3F make 0x3FC00000, which is 1.5 as a float and 1069547520
        // as an integer; FF FF FF FF is -1 as an integer.
        std::uint32_t word =
            b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
        double x = ints ? static_cast<double>(static_cast<std::int32_t>(word))
                        : static_cast<double>(std::bit_cast<float>(word));
        out.push_back(Value::number(x));
    }
    return Value::list(std::move(out));
}

EvalResult blob_f32(Interp&, Args& args) {
    return blob_decode(args, false);
}

EvalResult blob_i32(Interp&, Args& args) {
    return blob_decode(args, true);
}

using B = BuiltinId;

// clang-format off
constexpr BuiltinEntry kFileBuiltins[] = {
    {B::read_file, read_file},
    {B::write_file, write_file},
    {B::file_append_file, file_append_file},
    {B::file_write_bytes, file_write_bytes},
    {B::file_exists, file_exists},
    {B::file_size, file_size},
    {B::file_modified, file_modified},
    {B::file_created, file_created},
    {B::file_magic, file_magic},
    {B::print_file, print_file},
    {B::copy_file, copy_file},
    {B::rename_file, rename_file},
    {B::remove_file, remove_file},
    {B::remove_dir_all, remove_dir_all},
    {B::make_dir, make_dir},
    {B::is_dir, is_type<S_IFDIR>},
    {B::is_file, is_type<S_IFREG>},
    {B::path_ext, path_ext},
    {B::path_name, path_name},
    {B::absolute_path, absolute_path},
    {B::env_get, env_get},
    {B::cli_arg, cli_arg},
    {B::get_args, get_args},
    {B::time_now, time_now},
    {B::datetime, epoch},
    {B::now_unix, epoch},
    {B::blob_f32, blob_f32},
    {B::blob_i32, blob_i32},
};
// clang-format on

}  // namespace

// Makes the entries above available by id. datetime and now_unix share one body, and is_dir and
// is_file are two instances of one template.
void install_file_builtins(BuiltinTable& t) {
    t.add_all(kFileBuiltins);
}

}  // namespace zunt
