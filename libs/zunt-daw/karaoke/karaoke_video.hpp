#pragma once
// The karaoke video: ffmpeg burns the song's ASS subtitles into a generated background (a vertical
// gradient of the style's two background colours, or one colour) and encodes an MP4, on a thread
// of its own ("zunt-karaoke-video", started by the builtin) so that the script keeps running. The
// script follows the job through a slot the thread fills once; a new video replaces the state's
// slot and leaves the old thread to finish unobserved. Jobs are never cancelled and ffmpeg is
// never killed.
//
// Names from the script reach ffmpeg's filter graph escaped twice (as an option value, then as
// part of the graph), so a base name such as "Don't Stop: Live" names its file and nothing else.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "zunt/daw/ffmpeg_video.hpp"

namespace zunt::daw {

// One video job's outcome, shared by the state and the job's thread.
struct KaraokeVideoSlot {
    enum class State : std::uint8_t { Running, Done, Failed };
    std::mutex lock;
    State state = State::Running;
    std::string text;  // done: the video's path; failed: the message
};

// Everything the job's thread needs; it owns it.
struct KaraokeVideoJob {
    FfmpegVideoJob run;
    std::string background;    // the lavfi source tried first
    std::string size;          // "{w}x{h}"
    std::uint32_t colour = 0;  // the plain background of the retry (the style's top colour)
    std::shared_ptr<KaraokeVideoSlot> slot;
};

// The lavfi sources: one colour, or the two-colour vertical gradient (equal colours give the
// plain one), lasting `duration` seconds at 30 frames a second.
std::string karaoke_plain_background(std::uint32_t colour, std::string_view size, double duration);
std::string karaoke_video_background(std::uint32_t top, std::uint32_t bottom, std::uint32_t height,
                                     std::string_view size, double duration);

// `text` escaped as a filter option value, and then as part of a filter graph.
std::string ffmpeg_option_escape(std::string_view text);
std::string ffmpeg_graph_escape(std::string_view text);

// "ass={base}.ass", with ":fontsdir=fonts" when `folder` holds a "fonts" folder.
std::string karaoke_video_filter(const std::string& folder, std::string_view base);

// The thread's body: ffmpeg with the job's background, once more with the plain one when a
// gradient failed, and the outcome into the slot.
void karaoke_video_job(KaraokeVideoJob job);

// The job of a video of a song lasting `seconds` (two seconds more are rendered), in `folder`
// (empty: the working directory) from "{base}.ass" to "{base}.mp4" with the style's background
// and audio; none when there is no ffmpeg.
std::optional<KaraokeVideoJob> karaoke_video_plan(std::string folder, std::string_view base,
                                                  std::string_view style_text, double seconds);

}  // namespace zunt::daw
