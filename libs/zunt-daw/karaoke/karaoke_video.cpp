// The karaoke video job.

#include "karaoke/karaoke_video.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <filesystem>

#include "karaoke/karaoke_files.hpp"
#include "karaoke/karaoke_style.hpp"

namespace zunt::daw {

namespace {

bool is_regular_file_at(const std::filesystem::path& path) {
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file counts. A missing path makes stat
    // fail and gives false.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_folder_at(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Backslashes before the characters in `special`, and before white space at either end (which
// ffmpeg's reader would drop).
std::string backslash_escape(std::string_view text, std::string_view special) {
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A text of one space is both first and last but gets a single backslash. White space
        // inside the text is left alone.
        const bool edge = (i == 0 || i + 1 == text.size()) && is_space(c);
        if (edge || special.find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

std::string karaoke_plain_background(std::uint32_t colour, std::string_view size, double duration) {
    // The mask keeps the colour at six digits. 0x10182A at 1920x1080 for 12.5 seconds gives
    // "color=c=0x10182A:s=1920x1080:r=30:d=12.50".
    return fmt::format("color=c=0x{:06X}:s={}:r=30:d={:.2f}", colour & 0xFFFFFF, size, duration);
}

std::string karaoke_video_background(std::uint32_t top, std::uint32_t bottom, std::uint32_t height,
                                     std::string_view size, double duration) {
    // Both sides are masked, so colours that differ only above the low 24 bits count as equal.
    if ((top & 0xFFFFFF) == (bottom & 0xFFFFFF))
        return karaoke_plain_background(top, size, duration);
    // The line from (0,0) to (0,height) makes the gradient vertical. karaoke_video_job recognises
    // this source by its leading "gradients", so the two must change together.
    return fmt::format(
        "gradients=s={}:c0=0x{:06X}:c1=0x{:06X}:x0=0:y0=0:x1=0:y1={}:speed=0.0001:rate=30:"
        "duration={:.2f}",
        size, top & 0xFFFFFF, bottom & 0xFFFFFF, height, duration);
}

std::string ffmpeg_option_escape(std::string_view text) {
    return backslash_escape(text, "\\':=");
}

std::string ffmpeg_graph_escape(std::string_view text) {
    // Applied to text already escaped as an option, this escapes the backslashes again: Don't
    // becomes Don\'t and then Don\\\'t.
    return backslash_escape(text, "\\'[],;");
}

std::string karaoke_video_filter(const std::string& folder, std::string_view base) {
    // The option escape goes first because ffmpeg undoes the graph level before it reads the
    // options. Swapping the two would unescape the name wrongly.
    std::string filter =
        "ass=" + ffmpeg_graph_escape(ffmpeg_option_escape(std::string(base) + ".ass"));
    // Appended after the escaping, since this colon has to stay a real option separator.
    if (is_folder_at(std::filesystem::path(folder) / "fonts")) filter += ":fontsdir=fonts";
    return filter;
}

void karaoke_video_job(KaraokeVideoJob job) {
    Result<std::string> result = ffmpeg_run(job.run, job.background);
    // Only a gradient is tried again. The second result replaces the first, so if both fail the
    // slot carries the message of the plain run.
    if (!result && job.background.starts_with("gradients"))
        result =
            ffmpeg_run(job.run, karaoke_plain_background(job.colour, job.size, job.run.duration));
    // The lock is taken only once ffmpeg has finished, so a reader never waits for the encoding.
    // State and text change under one hold, so a reader that locks sees them together.
    std::lock_guard hold(job.slot->lock);
    job.slot->state = result ? KaraokeVideoSlot::State::Done : KaraokeVideoSlot::State::Failed;
    job.slot->text = result ? std::move(*result) : std::move(result.error());
}

std::optional<KaraokeVideoJob> karaoke_video_plan(std::string folder, std::string_view base,
                                                  std::string_view style_text, double seconds) {
    KaraokeVideoJob job;
    job.run.program = find_ffmpeg();
    if (job.run.program.empty()) return std::nullopt;
    const KaraokeStyle style = karaoke_style_parse(style_text);
    // ffmpeg would run in our own folder, and the video's path would read "/{name}".
    if (folder.empty()) folder = ".";
    // Set before the background is built, which takes its length from this field.
    job.run.duration = seconds + 2.0;
    job.slot = std::make_shared<KaraokeVideoSlot>();
    job.run.audio = style.audio;
    // A named sound that is not a regular file leaves has_audio false and does not stop the plan.
    // An absolute audio path replaces the folder when the two are joined.
    job.run.has_audio =
        !style.audio.empty() && is_regular_file_at(std::filesystem::path(folder) / style.audio);
    job.size = fmt::format("{}x{}", style.w, style.h);
    job.colour = style.bg1;
    job.background =
        karaoke_video_background(style.bg1, style.bg2, style.h, job.size, job.run.duration);
    job.run.filter = karaoke_video_filter(folder, base);
    job.run.output = std::string(base) + ".mp4";
    // Moved last, because the audio check and the filter above still read the folder.
    job.run.folder = std::move(folder);
    return job;
}

}  // namespace zunt::daw
