#pragma once
// The one call of the outside program ffmpeg that encodes a video: a generated background (a lavfi
// source), an optional audio file and a video filter become an H.264 MP4 file (AAC sound when
// there is audio). ffmpeg runs in the job's folder, started directly with an argument list, and
// the call waits for it; what it prints is read as it comes, and only the last line of its error
// output matters.
//
// The names a caller hands in (audio, output) reach ffmpeg as "file:" names: ffmpeg would read a
// name such as "concat:a|b", "pipe:1" or "-x" as a protocol or an option.

#include <string>

#include "zunt/common/result.hpp"

namespace zunt::daw {

struct FfmpegVideoJob {
    std::string program;  // the ffmpeg the caller found
    std::string folder;   // ffmpeg's working folder; names below are relative to it ("" is ".")
    bool has_audio = false;
    std::string audio;    // used only with `has_audio`
    std::string filter;   // the "-vf" filter graph, escaped by the caller
    double duration = 0;  // seconds, used only without audio
    std::string output;   // the file name written
};

// "{folder}/{output}" once ffmpeg exits with success; otherwise "ffmpeg: {system text}" when it
// cannot be started, the last line of its error output, or "ffmpeg failed" when it wrote none.
Result<std::string> ffmpeg_run(const FfmpegVideoJob& job, const std::string& background);

}  // namespace zunt::daw
