#pragma once
// The entry points of FFmpeg's libavformat, libavcodec and libavutil that the decoder uses,
// loaded with dlopen on the first decode. The libraries pull in about a hundred shared libraries
// (over 100 ms), which a script that never decodes must not pay for at start; nothing links
// against them. Their headers give the types and, through decltype, each pointer's exact
// signature; the sonames follow the headers' major versions, so the record layouts agree.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

#include <string>

namespace zunt::music {

struct FfmpegApi {
    // libavutil
    decltype(&::av_malloc) malloc;
    decltype(&::av_freep) freep;
    decltype(&::av_frame_alloc) frame_alloc;
    decltype(&::av_frame_free) frame_free;
    decltype(&::av_frame_unref) frame_unref;
    decltype(&::av_strerror) strerror;
    decltype(&::av_log_set_level) log_set_level;
    decltype(&::av_rescale_q) rescale_q;
    // libavcodec
    decltype(&::avcodec_find_decoder) find_decoder;
    decltype(&::avcodec_get_name) codec_name;
    decltype(&::avcodec_alloc_context3) alloc_context;
    decltype(&::avcodec_free_context) free_context;
    decltype(&::avcodec_parameters_to_context) parameters_to_context;
    decltype(&::avcodec_open2) open;
    decltype(&::avcodec_send_packet) send_packet;
    decltype(&::avcodec_receive_frame) receive_frame;
    decltype(&::av_packet_alloc) packet_alloc;
    decltype(&::av_packet_free) packet_free;
    decltype(&::av_packet_unref) packet_unref;
    // libavformat
    decltype(&::avformat_alloc_context) format_alloc;
    decltype(&::avformat_open_input) open_input;
    decltype(&::avformat_close_input) close_input;
    decltype(&::av_probe_input_buffer2) probe;
    decltype(&::av_read_frame) read_frame;
    decltype(&::avio_alloc_context) io_alloc;
    decltype(&::avio_context_free) io_free;
};

// The loaded entry points, loaded once per process (thread-safe); null with the reason in
// `error` when a library or an entry point is missing. The libraries stay loaded for good.
const FfmpegApi* ffmpeg_api(std::string* error);

// FFmpeg's text for an error code, e.g. "Invalid data found when processing input".
std::string ffmpeg_error_text(const FfmpegApi& api, int code);

}  // namespace zunt::music
