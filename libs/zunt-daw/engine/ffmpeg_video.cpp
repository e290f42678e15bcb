// The ffmpeg video call.

#include "zunt/daw/ffmpeg_video.hpp"

#include <fmt/format.h>

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/process/child_process.hpp"
#include "zunt/common/lossy_utf8.hpp"

namespace zunt::daw {

namespace {

// ffmpeg at -loglevel error writes a few lines; what it writes past this is only its tail.
constexpr std::size_t kKeptOutput = 64 * 1024;

// The child changes to its folder before the program is looked up, so a program found relative
// to our own folder is made absolute first.
std::string program_path(const std::string& program) {
    if (program.empty() || program.front() == '/') return program;
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(program, ec);
    return ec ? program : absolute.string();
}

// The last line of `err` without its line end ("\n" or "\r\n"), invalid UTF-8 replaced; none when
// it holds no line at all.
std::optional<std::string> last_error_line(std::string_view err) {
    if (err.empty()) return std::nullopt;
    if (err.ends_with('\n')) err.remove_suffix(1);
    if (err.ends_with('\r')) err.remove_suffix(1);
    const std::size_t cut = err.rfind('\n');
    std::string_view line = cut == std::string_view::npos ? err : err.substr(cut + 1);
    return lossy_utf8(line);
}

}  // namespace

Result<std::string> ffmpeg_run(const FfmpegVideoJob& job, const std::string& background) {
    const std::string folder = job.folder.empty() ? "." : job.folder;
    std::vector<std::string> argv = {program_path(job.program),
                                     "-y",
                                     "-hide_banner",
                                     "-loglevel",
                                     "error",
                                     "-f",
                                     "lavfi",
                                     "-i",
                                     background};
    if (job.has_audio) {
        argv.push_back("-i");
        argv.push_back("file:" + job.audio);
    }
    argv.push_back("-vf");
    argv.push_back(job.filter);
    for (const char* a : {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-preset", "veryfast"})
        argv.push_back(a);
    if (job.has_audio) {
        for (const char* a : {"-c:a", "aac", "-b:a", "192k", "-shortest"}) argv.push_back(a);
    } else {
        argv.push_back("-t");
        argv.push_back(fmt::format("{:.2f}", job.duration));
    }
    argv.push_back("file:" + job.output);

    platform::ChildSetup setup;
    setup.working_folder = folder;
    auto run = platform::run_child_captured(argv, setup, kKeptOutput);
    if (!run) return std::unexpected(fmt::format("ffmpeg: {}", run.error()));
    if (run->exit.success()) return fmt::format("{}/{}", folder, job.output);
    return std::unexpected(last_error_line(run->err).value_or("ffmpeg failed"));
}

}  // namespace zunt::daw
