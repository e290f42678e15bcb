// Sample files decoded for sampler zones, with the conversion by ffmpeg of what our decoder does
// not read and the private folder that keeps the conversions.
#include "sample_file.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/process/child_process.hpp"
#include "zunt/common/whole_file.hpp"
#include "zunt/daw/shared_audio.hpp"
#include "zunt/music/decoded_audio.hpp"

namespace zunt::daw::dsp {

namespace {

// Conversions are looked up under this name, so changing it leaves the existing ones behind
// unused.
constexpr std::string_view kCacheFolderName = "zididuroded-samples";
// Lower case and without the dot, as extension_of returns them. A file with one of these goes to
// ffmpeg whatever the decoder's error said.
constexpr std::array<std::string_view, 7> kConvertedExtensions{"ape", "tta", "wma", "m4a",
                                                               "mka", "wv",  "opus"};
// A "RIFF" file may carry an Ogg stream; its mark is looked for this far in.
constexpr std::size_t kOggMarkReach = 4096;

std::string system_text(int err) {
    return std::system_category().message(err);
}

Result<std::shared_ptr<const SampleData>> sample_from(music::DecodedAudio decoded) {
    auto data = std::make_shared<SampleData>();
    data->samples = std::move(decoded.stereo);
    data->rate = decoded.sample_rate;
    return std::shared_ptr<const SampleData>(std::move(data));
}

Result<std::shared_ptr<const SampleData>> decode_sample(const std::string& path) {
    auto decoded = music::decode_audio_file(path);
    if (!decoded) return fail(std::move(decoded.error()));
    return sample_from(std::move(*decoded));
}

// The extension of the path's last component, lower-cased; empty for none (".hidden", "..").
std::string extension_of(std::string_view path) {
    const std::string_view name = path.substr(path.rfind('/') + 1);  // npos + 1 is 0
    const std::size_t dot = name.rfind('.');
    // The dot must lie inside the last component: "a.b/kick" has no extension, "Kick.WAV" gives
    // "wav", and "take." gives an empty one.
    if (dot == std::string_view::npos || name == ".." || dot == 0) return {};
    std::string ext(name.substr(dot + 1));
    // Only ASCII letters change, so the locale has no influence on the match.
    for (char& ch : ext)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return ext;
}

bool starts_riff(const std::string& path) {
    auto fd = open_regular_file(path);
    if (!fd) return false;
    char head[4];
    std::size_t got = 0;
    // read may return fewer bytes than asked for or be interrupted by a signal, so it is repeated
    // until four bytes are in. End of file or an error stops it, and a file shorter than four
    // bytes is not RIFF.
    while (got < sizeof head) {
        const ssize_t n = ::read(*fd, head + got, sizeof head - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(*fd);
    return got == sizeof head && std::string_view(head, sizeof head) == "RIFF";
}

// An Ogg stream inside a "RIFF" file, decoded from its mark; none without one that decodes.
std::optional<music::DecodedAudio> embedded_ogg(const std::string& path) {
    // Four bytes decide first, so that other files are not read whole just to be turned away.
    if (!starts_riff(path)) return std::nullopt;
    auto bytes = read_regular_file(path);
    if (!bytes) return std::nullopt;
    const std::string_view all = *bytes;
    // The 3 extra bytes let a mark that starts on the last allowed offset, 4095, still fit whole:
    // its four bytes end at 4098.
    const std::size_t mark = all.substr(0, kOggMarkReach + 3).find("OggS");
    if (mark == std::string_view::npos) return std::nullopt;
    // The span runs from the mark to the end of the file, so the decoder sees the Ogg stream first
    // and whatever follows it in the RIFF file after that.
    auto decoded = music::decode_audio_bytes(
        std::span(reinterpret_cast<const std::uint8_t*>(all.data()) + mark, all.size() - mark));
    if (!decoded) return std::nullopt;
    return std::move(*decoded);
}

bool regular_file(const std::string& path) {
    // stat follows symbolic links, so a link to a regular file counts, as is common for installed
    // programs.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// ffmpeg in an absolute PATH entry (a relative one would depend on the working folder), else at
// one of the fallbacks.
std::optional<std::string> find_ffmpeg(const SampleConverter& converter) {
    if (const char* env = std::getenv("PATH")) {
        std::string_view rest = env;
        while (true) {
            const std::size_t colon = rest.find(':');
            const std::string_view dir = rest.substr(0, colon);
            // An empty entry stands for the working folder and is skipped like a relative one.
            // With "/usr/bin::bin:/opt/x/" the candidates are "/usr/bin/ffmpeg" and
            // "/opt/x/ffmpeg".
            if (!dir.empty() && dir.front() == '/') {
                std::string candidate(dir);
                if (candidate.back() != '/') candidate += '/';
                candidate += "ffmpeg";
                if (regular_file(candidate)) return candidate;
            }
            // The last entry has no colon behind it; it has been tried by now, and npos + 1 would
            // be 0 and never shorten the rest.
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    for (const std::string& candidate : converter.fallbacks)
        if (regular_file(candidate)) return candidate;
    return std::nullopt;
}

// Runs the child to its end, killing it (and what it started) once `limit` has passed; none when
// it was killed so.
std::expected<std::optional<platform::ChildExit>, std::string> run_limited(
    const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
    using platform::ChildOutput;
    auto child = platform::ChildProcess::start(argv, ChildOutput::Null, ChildOutput::Null);
    if (!child) return std::unexpected(std::move(child.error()));
    // Guards done and killed, which this thread and the watcher share.
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false, killed = false;
    std::thread watch;
    try {
        // The watcher holds references to locals of this function, so each path after its start
        // has to join it before returning; destroying a joinable std::thread would also end the
        // program.
        watch = std::thread([&] {
            std::unique_lock lock(mutex);
            // The predicate form returns false only if the limit has passed with done still false.
            // Spurious wake-ups, and a child that ended before the watcher began to wait,
            // therefore do not lead to a kill.
            if (!ended.wait_for(lock, limit, [&] { return done; }))
                killed = (*child)->signal(SIGKILL);
        });
    } catch (const std::system_error& e) {
        return std::unexpected(e.what());  // the handle ends the child
    }
    // Blocks until the child ends, on its own or through the watcher's signal, which is why the
    // time limit needs a thread of its own.
    auto exit = (*child)->wait();
    {
        // done changes under the lock because the watcher could otherwise test it, miss the
        // notification and sleep on until the limit, holding up the join.
        std::lock_guard lock(mutex);
        done = true;
    }
    ended.notify_one();
    // After the join no other thread touches killed, so it is read below without the lock.
    watch.join();
    if (!exit) return std::unexpected(std::move(exit.error()));
    if (killed) return std::optional<platform::ChildExit>();
    return std::optional(*exit);
}

bool older(const struct stat& a, const struct stat& b) {
    // Seconds decide first and nanoseconds break a tie; equal times are not older, so a conversion
    // stamped the same as its source still counts as current.
    if (a.st_mtim.tv_sec != b.st_mtim.tv_sec) return a.st_mtim.tv_sec < b.st_mtim.tv_sec;
    return a.st_mtim.tv_nsec < b.st_mtim.tv_nsec;
}

// Converts the source into the cache through ffmpeg and decodes the result.
Result<std::shared_ptr<const SampleData>> convert(const std::string& path,
                                                  const SampleConverter& converter) {
    const auto ffmpeg = find_ffmpeg(converter);
    if (!ffmpeg)
        return fail(fmt::format("{}: format not supported (install ffmpeg to read it)", path));
    struct stat source {};
    if (::stat(path.c_str(), &source) != 0)
        return fail(fmt::format("{}: {}", path, system_text(errno)));
    // ffmpeg would wait on a FIFO or read a device without end.
    if (!S_ISREG(source.st_mode)) return fail(fmt::format("{}: not a regular file", path));
    ZUNT_TRY(folder, sample_cache_folder());

    // The name comes from the path as given and the source's size, so a file that changes its
    // length gets a new entry. A change that keeps the length is caught by the time comparison
    // below.
    const std::string stem = fmt::format(
        "{}/{:016x}", folder, sample_cache_hash(path, static_cast<std::uint64_t>(source.st_size)));
    const std::string cached = stem + ".wav";
    struct stat have {};
    // lstat does not follow a link placed under the cached name. Anything but a regular file at
    // least as new as the source leads to a fresh conversion, whose rename then takes the name
    // over.
    if (::lstat(cached.c_str(), &have) == 0 && S_ISREG(have.st_mode) && !older(have, source))
        return decode_sample(cached);

    // The scratch file lies in the cache folder so that the later rename stays on one file system.
    // It ends in ".wav" because ffmpeg picks the output format from the extension.
    std::string scratch = stem + ".XXXXXX.wav";
    // Replaces the six X and keeps the 4 characters of ".wav". Each call creates a file of its
    // own, so two conversions of one source do not write into each other.
    const int fd = ::mkstemps(scratch.data(), 4);
    if (fd < 0) return fail(fmt::format("{}: {}", folder, system_text(errno)));
    ::close(fd);
    std::error_code ec;
    const std::string source_path = std::filesystem::absolute(path, ec).string();
    // The scratch file already exists, so -y is needed to let ffmpeg write it, and -nostdin keeps
    // it from waiting for an answer. The "file:" prefix makes a name with a colon or a leading
    // dash read as a path, and the protocol whitelist keeps the input to local files.
    const std::vector<std::string> argv{*ffmpeg,
                                        "-nostdin",
                                        "-y",
                                        "-hide_banner",
                                        "-loglevel",
                                        "error",
                                        "-protocol_whitelist",
                                        "file",
                                        "-i",
                                        "file:" + source_path,
                                        "-c:a",
                                        "pcm_s16le",
                                        scratch};
    auto run = run_limited(argv, converter.limit);
    // Each branch fills this in rather than returning, so that failures pass the unlink below.
    Result<std::shared_ptr<const SampleData>> answer;
    if (!run) {
        answer = fail(fmt::format("ffmpeg: {}", run.error()));
    } else if (!*run || !(*run)->success() || !regular_file(scratch)) {
        // Covers a run killed at the limit, an unsuccessful exit and a missing output. The empty
        // optional is tested first because success() needs a value.
        answer = fail(fmt::format("{}: ffmpeg could not read it", path));
    } else {
        answer = decode_sample(scratch);
        // Only a result that has decoded gets the cached name, and the rename puts it there in one
        // step, so another reader sees the old file or the complete new one. If the rename fails,
        // the samples are still returned and only the cache entry is lost.
        if (answer && ::rename(scratch.c_str(), cached.c_str()) == 0) return answer;
    }
    ::unlink(scratch.c_str());
    return answer;
}

}  // namespace

std::string zone_file_path(const std::string& file, const std::optional<std::string>& base) {
    // Without a base, or with an empty or absolute name, the text is returned untouched,
    // backslashes included.
    if (!base || file.empty() || file.front() == '/') return file;
    // A relative base is made absolute first: the joined name is what the sampler's configuration
    // then holds, and a configuration built again with the same base (undo, redo, render jobs)
    // must not join it twice.
    std::string joined = project_file_reference(file, base);
    // Runs over the joined name, base included, so "Drums\Kick.wav" ends in "Drums/Kick.wav".
    std::ranges::replace(joined, '\\', '/');
    return joined;
}

std::uint64_t sample_cache_hash(std::string_view path, std::uint64_t length) {
    std::uint64_t h = 0x14650FB0739D0383ull;
    // Each byte is xored in and then multiplied, wrapping modulo 2^64, so byte order matters.
    // Changing the constants or the order renames every cache entry.
    auto step = [&h](std::uint8_t b) { h = (h ^ b) * 0x100000001B3ull; };
    for (char ch : path) step(static_cast<std::uint8_t>(ch));
    // Feeds the length lowest byte first on any machine: 258 goes in as 2, 1 and six zeros.
    for (int i = 0; i < 8; ++i) step(static_cast<std::uint8_t>(length >> (8 * i)));
    return h;
}

Result<std::string> sample_cache_folder() {
    std::string base;
    // Only an absolute value counts; an unset, empty or relative one falls through to HOME, which
    // is held to the same rule.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        base = std::string(home) + "/.cache";
    } else {
        return fail("no cache folder (HOME is not set)");
    }
    std::error_code ec;
    std::filesystem::create_directories(base, ec);  // a failure shows at the folder below
    const std::string folder = base + "/" + std::string(kCacheFolderName);
    // The mode applies only to a folder made here. One that already exists is accepted for now and
    // has to pass the owner and mode tests below.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return fail(fmt::format("{}: {}", folder, system_text(errno)));
    // Tested on the open folder itself, so nothing can be swapped in between.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, since building the message could change errno.
        const int err = errno;
        // O_NOFOLLOW and O_DIRECTORY refuse a symbolic link or a plain file with one of these two
        // codes.
        if (err == ELOOP || err == ENOTDIR)
            return fail(fmt::format("{}: not a private folder of this user", folder));
        return fail(fmt::format("{}: {}", folder, system_text(err)));
    }
    struct stat st {};
    // The folder must belong to the effective user; only then are open group or other bits taken
    // away. Mode 0755 has 055 left under the mask and is set to 0700, while 0700 passes without a
    // change.
    const bool ours = ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() &&
                      ((st.st_mode & 077) == 0 || ::fchmod(fd, 0700) == 0);
    ::close(fd);
    if (!ours) return fail(fmt::format("{}: not a private folder of this user", folder));
    return folder;
}

Result<std::shared_ptr<const SampleData>> load_sample_file_with(const std::string& path,
                                                                const SampleConverter& converter) {
    // The cheapest route comes first: our decoder, then an Ogg stream inside RIFF, then ffmpeg.
    // The first decoder error is kept, because it decides about the conversion and is what the
    // caller gets when there is none.
    auto decoded = music::decode_audio_file(path);
    if (decoded) return sample_from(std::move(*decoded));
    if (auto ogg = embedded_ogg(path)) return sample_from(std::move(*ogg));
    const std::string ext = extension_of(path);
    const bool by_name = std::ranges::find(kConvertedExtensions, ext) != kConvertedExtensions.end();
    // The word "unsupported" in the decoder's message is a contract: rewording it there would stop
    // conversions for extensions not in the list. Any other error on such a file, say a damaged
    // WAV, is returned as it stands.
    if (!by_name && decoded.error().find("unsupported") == std::string::npos)
        return fail(std::move(decoded.error()));
    return convert(path, converter);
}

Result<std::shared_ptr<const SampleData>> load_sample_file(const std::string& path) {
    // Built with its default values on the first call and shared by later ones; C++ makes this
    // initialisation happen once even when threads race to it. A call that converts blocks until
    // ffmpeg ends or the limit passes.
    static const SampleConverter converter;
    return load_sample_file_with(path, converter);
}

}  // namespace zunt::daw::dsp
